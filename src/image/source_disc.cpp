#include "image/source_disc.h"

#include <algorithm>
#include <cstring>

#include "image/layout.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kIsoSector = 2048;
constexpr int32_t kLeadInPregap = 150;  // the pregap a session's first track has on a disc
constexpr int64_t kBetweenSessions = 11400;
constexpr int64_t kBootAreaSectors = 18;  // a data+data disc's session 1 keeps these of the ISO

// A piece of a track as it is laid out, before its place in the model is known.
struct Part {
  int64_t sectors = 0;
  PieceForm form = PieceForm::Made;
  FILE* file = nullptr;
  int64_t file_at = 0;
};

// A sheet's track is laid out as five parts: the pregap made here, the pregap in the previous
// file, the pregap in its own file, its body, and the postgap made here.
constexpr size_t kBodyPart = 3;

struct Laid {
  int session = 1;
  int mode = 0;
  int64_t sector_size = 0;
  int32_t pregap = 0;
  int32_t length = 0;
  std::string title;
  std::vector<Part> parts;
};

uint32_t read_mode_of(int64_t size) {
  return size == 2048 ? 0 : size == 2336 ? 1 : 2;
}

// The model of the tracks laid out: each placed as a CDI built from them places it, session 2
// 11,400 sectors past the end of session 1.
SourceDisc place(const std::vector<Laid>& laid) {
  SourceDisc out;
  Disc& d = out.disc;
  d.version = V35;
  int64_t lba = 0, stored = 0;
  for (size_t i = 0; i < laid.size(); ++i) {
    const Laid& l = laid[i];
    if (d.sessions.empty() || static_cast<int>(d.sessions.size()) < l.session) {
      if (!d.sessions.empty()) {
        const DiscTrack& last = d.sessions.back().tracks.back();
        lba = last.lba + last.length + kBetweenSessions;
      }
      d.sessions.emplace_back();
    } else {
      lba += l.pregap;
    }
    DiscTrack t;
    t.number = static_cast<int>(i + 1);
    t.session = static_cast<int>(d.sessions.size());
    t.mode = l.mode;
    t.read_mode = read_mode_of(l.sector_size);
    t.sector_size = l.sector_size;
    t.pregap = l.pregap;
    t.length = l.length;
    t.total = l.pregap + l.length;
    t.total_copy = t.total;
    t.lba = lba;
    t.start = static_cast<int32_t>(lba - l.pregap + kLeadInFrames);
    t.index_count = 2;
    t.title = l.title;
    t.cd_text_blocks = l.title.empty() ? 0 : 1;
    t.stored_at = stored;
    t.data_at = stored + int64_t{l.pregap} * l.sector_size;
    int64_t sector = 0;
    for (const Part& p : l.parts) {
      if (p.sectors == 0) continue;
      StorePiece piece;
      piece.at = stored + sector * l.sector_size;
      piece.sectors = p.sectors;
      piece.sector_size = l.sector_size;
      piece.form = p.form;
      piece.file = p.file;
      piece.file_at = p.file_at;
      piece.mode = l.mode;
      piece.lba = lba - l.pregap + sector;
      out.store.pieces.push_back(piece);
      sector += p.sectors;
    }
    stored += int64_t{t.total} * l.sector_size;
    lba += l.length;
    d.sessions.back().tracks.push_back(t);
  }
  d.session_count = static_cast<int>(d.sessions.size());
  d.header_at = stored;
  d.first_session_tracks = d.sessions.empty() ? 0 : static_cast<int>(d.sessions[0].tracks.size());
  d.repairable = d.first_session_tracks;
  return out;
}

SourceDisc refused(SourceFault fault, size_t file, int track, int64_t a = 0, int64_t b = 0) {
  SourceDisc d;
  d.fault = fault;
  d.file = file;
  d.track = track;
  d.a = a;
  d.b = b;
  return d;
}

// Where one track lies in its file, in sectors.
struct InFile {
  int64_t first = 0;   // its first index: INDEX 00 where it has one
  int64_t index1 = 0;  // INDEX 01
  int64_t end = 0;     // the next track's first index in the file, or the file's end
};

}  // namespace

bool wave_samples(const uint8_t* head, size_t n, int64_t& at, int64_t& bytes) {
  const auto u32 = [&](size_t i) {
    return static_cast<uint32_t>(head[i]) | static_cast<uint32_t>(head[i + 1]) << 8 |
           static_cast<uint32_t>(head[i + 2]) << 16 | static_cast<uint32_t>(head[i + 3]) << 24;
  };
  if (n < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    return false;
  }
  bool format = false;
  for (size_t i = 12; i + 8 <= n;) {
    const uint32_t size = u32(i + 4);
    if (std::memcmp(head + i, "fmt ", 4) == 0 && i + 8 + 16 <= n) {
      const uint8_t* f = head + i + 8;
      const uint32_t tag = f[0] | f[1] << 8, channels = f[2] | f[3] << 8, bits = f[14] | f[15] << 8;
      const uint32_t rate =
          static_cast<uint32_t>(f[4]) | f[5] << 8 | f[6] << 16 | static_cast<uint32_t>(f[7]) << 24;
      format = tag == 1 && channels == 2 && bits == 16 && rate == 44100;
    } else if (std::memcmp(head + i, "data", 4) == 0) {
      at = static_cast<int64_t>(i + 8);
      bytes = size;
      return format;
    }
    i += 8 + size + (size & 1);
  }
  return false;
}

SourceDisc lay_out_cue(const CueSheet& sheet, const std::vector<SheetFile>& files) {
  const size_t count = sheet.tracks.size();
  std::vector<InFile> where(count);
  // Each file: its tracks share one sector size, which its bytes are a whole number of.
  for (size_t f = 0; f < sheet.files.size(); ++f) {
    std::vector<size_t> in;
    for (size_t i = 0; i < count; ++i) {
      if (sheet.tracks[i].file == f) in.push_back(i);
    }
    if (in.empty()) continue;
    const int64_t size = sheet.tracks[in.front()].sector_size;
    for (size_t i : in) {
      if (sheet.tracks[i].sector_size != size) return refused(SourceFault::MixedSizes, f, 0);
    }
    const int64_t bytes =
        sheet.files[f].type == CueFileType::Wave ? files[f].audio_bytes : files[f].size;
    if (bytes % size != 0) return refused(SourceFault::NotWhole, f, 0, bytes, size);
    const int64_t sectors = bytes / size;
    for (size_t k = 0; k < in.size(); ++k) {
      const SheetTrack& t = sheet.tracks[in[k]];
      InFile& w = where[in[k]];
      w.first = t.indexes.front().at;
      for (const SheetIndex& x : t.indexes) {
        if (x.number == 1) w.index1 = x.at;
        if (x.at > sectors) {
          return refused(SourceFault::IndexPastEnd, f, static_cast<int>(in[k] + 1), x.at, sectors);
        }
      }
      w.end = k + 1 < in.size() ? sheet.tracks[in[k + 1]].indexes.front().at : sectors;
      if (w.end < w.index1) {
        return refused(SourceFault::IndexPastEnd, f, static_cast<int>(in[k] + 1), w.index1, w.end);
      }
    }
  }

  std::vector<Laid> laid(count);
  for (size_t i = 0; i < count; ++i) {
    const SheetTrack& t = sheet.tracks[i];
    const SheetEntry& file = sheet.files[t.file];
    const SheetFile& facts = files[t.file];
    Laid& l = laid[i];
    l.session = t.session;
    l.mode = t.mode;
    l.sector_size = t.sector_size;
    l.title = t.title;
    const PieceForm form =
        file.type == CueFileType::Motorola ? PieceForm::Swapped : PieceForm::AsStored;
    const int64_t base = file.type == CueFileType::Wave ? facts.audio_at : 0;
    const auto from_file = [&](int64_t first, int64_t n) {
      return Part{n, form, facts.stream, base + first * t.sector_size};
    };
    const bool session_first = i == 0 || sheet.tracks[i - 1].session != t.session;
    int32_t made = t.pregap + t.lead_in_pregap;
    Part previous;
    if (t.pregap_in_previous > 0) {
      // Merrow's own sheets: the pregap ends the previous track's file, of the same type.
      if (i == 0 || sheet.tracks[i - 1].sector_size != t.sector_size ||
          sheet.tracks[i - 1].mode != t.mode || session_first) {
        return refused(SourceFault::NoPrevious, t.file, static_cast<int>(i + 1));
      }
      Laid& before = laid[i - 1];
      Part& body = before.parts[kBodyPart];
      if (body.sectors < t.pregap_in_previous) {
        return refused(SourceFault::NoPrevious, t.file, static_cast<int>(i + 1));
      }
      body.sectors -= t.pregap_in_previous;
      before.length -= t.pregap_in_previous;
      previous = body;
      previous.file_at = body.file_at + body.sectors * t.sector_size;
      previous.sectors = t.pregap_in_previous;
    }
    const InFile& w = where[i];
    const int64_t in_file_pregap = w.index1 - w.first;
    // A session's first track on a disc has its pregap in the lead-in: where no file holds
    // one, the CDI gets the two seconds it has.
    if (session_first && made + previous.sectors + in_file_pregap == 0) made = kLeadInPregap;
    l.parts.push_back(Part{made, PieceForm::Made, nullptr, 0});
    l.parts.push_back(previous);
    l.parts.push_back(from_file(w.first, in_file_pregap));
    l.parts.push_back(from_file(w.index1, w.end - w.index1));
    l.parts.push_back(Part{t.postgap, PieceForm::Made, nullptr, 0});
    l.pregap = static_cast<int32_t>(made + previous.sectors + in_file_pregap);
    l.length = static_cast<int32_t>(w.end - w.index1 + t.postgap);
  }
  return place(laid);
}

SourceDisc lay_out_iso(FILE* iso, int64_t size, IsoLayout layout) {
  if (size % kIsoSector != 0) return refused(SourceFault::IsoNotWhole, 0, 0, size);
  uint8_t pvd[kIsoSector];
  if (size < 17 * kIsoSector || !read_at(iso, 16 * kIsoSector, pvd, sizeof pvd) || pvd[0] != 1 ||
      std::memcmp(pvd + 1, "CD001", 5) != 0) {
    return refused(SourceFault::NotAnIso, 0, 0);
  }
  const int64_t sectors = size / kIsoSector;
  // The file system's own start, as the check finds it on any disc: its root directory's
  // extent less the sector that holds it.
  Disc probe_disc;
  probe_disc.sessions.emplace_back();
  DiscTrack t;
  t.number = 1;
  t.session = 1;
  t.mode = Mode1;
  t.sector_size = kIsoSector;
  t.length = static_cast<int32_t>(sectors);
  t.total = t.length;
  probe_disc.sessions[0].tracks.push_back(t);
  probe_disc.session_count = 1;
  SectorStore store;
  store.image = iso;
  const BootProbe probe = probe_boot_track(store, probe_disc);
  const int64_t first_session = probe.built_for - kBetweenSessions;
  if (probe.built_for < 0 || first_session < kLeastFirstSession) {
    return refused(SourceFault::IsoBuiltFor, 0, 0, probe.built_for);
  }
  std::vector<Laid> laid(2);
  Laid& one = laid[0];
  one.session = 1;
  one.pregap = kLeadInPregap;
  one.length = static_cast<int32_t>(first_session);
  one.parts.push_back(Part{kLeadInPregap, PieceForm::Made, nullptr, 0});
  if (layout == IsoLayout::AudioData) {
    one.mode = Audio;
    one.sector_size = 2352;
    one.parts.push_back(Part{first_session, PieceForm::Made, nullptr, 0});
  } else {
    // As the self-boot writers lay data+data out: session 1 a data track that begins with the
    // ISO's boot area and volume descriptors, padded with zero sectors.
    one.mode = Mode1;
    one.sector_size = kIsoSector;
    const int64_t kept = std::min(kBootAreaSectors, first_session);
    one.parts.push_back(Part{kept, PieceForm::AsStored, iso, 0});
    one.parts.push_back(Part{first_session - kept, PieceForm::Made, nullptr, 0});
  }
  Laid& two = laid[1];
  two.session = 2;
  two.mode = Mode2;
  two.sector_size = 2336;
  two.pregap = kLeadInPregap;
  two.length = static_cast<int32_t>(sectors);
  two.parts.push_back(Part{kLeadInPregap, PieceForm::Made, nullptr, 0});
  two.parts.push_back(Part{sectors, PieceForm::FromUser, iso, 0});
  return place(laid);
}
