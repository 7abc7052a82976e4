#include "export/cue_sheet.h"

#include <cstdio>

#include "image/edc_ecc.h"
#include "image/layout.h"
#include "image/msf.h"
#include "image/utf8.h"

namespace {

CuePlan refuse(ExportCode code, int session, int track, int64_t a, int64_t b = 0) {
  CuePlan plan;
  plan.refusal.format = ExportFormat::Cue;
  plan.refusal.code = code;
  plan.refusal.session = session;
  plan.refusal.track = track;
  plan.refusal.a = a;
  plan.refusal.b = b;
  return plan;
}

// The form the track's sectors take in its file; false when no CUE type holds them.
bool choose_form(const DiscTrack& t, const ExportRequest& r, SectorForm& form) {
  if (!raw_form(t, form)) return false;
  // Without --raw, data keeps the form it is stored in where a CUE type holds it: Mode 1 in
  // 2048 bytes, Mode 2 in 2336. Mode 2 user data alone has no type that readers share: it is
  // rebuilt whatever --raw says.
  const bool kept =
      form == SectorForm::RawFrom2336 || (form == SectorForm::RawFrom2048 && t.mode != Mode2);
  if (!r.raw && kept) form = SectorForm::AsStored;
  return true;
}

std::string type_of(const DiscTrack& t, int64_t size) {
  if (t.mode == Audio) return "AUDIO";
  const char* mode = t.mode == Mode2 ? "MODE2/" : "MODE1/";
  return mode + std::to_string(size);
}

std::string two_digits(int n) {
  char text[16];
  snprintf(text, sizeof text, "%02d", n);
  return text;
}

}  // namespace

std::string cue_quotable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    const size_t n = utf8_sequence(text, i, c);
    if (n == 0) {
      // A byte of another character set stays, unless a terminal could take it as C1.
      const unsigned char u = static_cast<unsigned char>(text[i]);
      if (u < 0x80 || u > 0x9F) out += text[i];
      ++i;
      continue;
    }
    if (c == '"') {
      out += '\'';
    } else if (!is_control(c)) {
      out.append(text, i, n);
    }
    i += n;
  }
  return out;
}

CuePlan plan_cue(const Disc& disc, const std::string& name, const ExportRequest& request) {
  if (!disc.whole || disc.sessions.empty()) return refuse(ExportCode::DiscNotRead, 0, 0, 0);
  if (disc.sessions.size() > 2) {
    return refuse(ExportCode::TooManySessions, 0, 0, static_cast<int64_t>(disc.sessions.size()));
  }
  for (const DiscSession& s : disc.sessions) {
    if (s.tracks.empty()) return refuse(ExportCode::DiscNotRead, 0, 0, 0);
  }
  // Readers count a sheet's tracks from LBA 0, file after file, and a second session from
  // 11,400 sectors past the end of the first: a track the image puts elsewhere would move,
  // and a boot track that moves boots nowhere.
  const DiscTrack& first = disc.sessions.front().tracks.front();
  if (first.lba != 0) return refuse(ExportCode::SessionMisplaced, 1, first.number, first.lba, 0);
  if (disc.sessions.size() == 2) {
    const DiscTrack& last = disc.sessions[0].tracks.back();
    const DiscTrack& next = disc.sessions[1].tracks.front();
    const int64_t placed = last.lba + last.length + kSessionGap;
    if (next.lba != placed) {
      return refuse(ExportCode::SessionMisplaced, 2, next.number, next.lba, placed);
    }
  }

  CuePlan plan;
  plan.refusal.format = ExportFormat::Cue;
  const std::string base = cue_quotable(name);
  for (const DiscSession& s : disc.sessions) {
    for (size_t i = 0; i < s.tracks.size(); ++i) {
      const DiscTrack& t = s.tracks[i];
      if (!sectors_fit(t)) {
        return refuse(ExportCode::TrackValues, t.session, t.number,
                      static_cast<int64_t>(t.pregap) + t.length, t.total);
      }
      SectorForm form = SectorForm::AsStored;
      if (has_subchannel(t) && !request.drop_subchannel) {
        return refuse(ExportCode::Subchannel, t.session, t.number, t.sector_size);
      }
      if (!choose_form(t, request, form)) {
        return refuse(ExportCode::SectorForm, t.session, t.number, t.sector_size, t.mode);
      }
      if (form == SectorForm::DropSubchannel) {
        plan.notes.push_back({ExportNote::SubchannelDropped, t.number, t.sector_size, ""});
      }
      if (t.mode == Mode2 && t.sector_size == 2048) {
        plan.notes.push_back({ExportNote::Mode2Rebuilt, t.number, 0, ""});
      }
      if (t.mode == Audio && t.length < MinTrackSectors) {
        plan.notes.push_back({ExportNote::ShortAudio, t.number, t.length, ""});
      }
      CueFile f;
      f.name = base + " (Track " + two_digits(t.number) + ").bin";
      f.track = &t;
      f.sector_size = output_sector_size(t, form);
      f.type = type_of(t, f.sector_size);
      if (i == 0 && disc.sessions.size() > 1) f.session_mark = t.session;
      // A session's first pregap lies in its lead-in on a disc, and the gap between sessions
      // counts it: it is left out. Any other pregap ends the previous track's file where that
      // file is of the same type: readers type a file's sectors by its track, so an audio
      // pregap folded into a data track's file would be read, and burned, as data.
      if (i > 0 && t.pregap > 0) {
        CueFile& before = plan.files.back();
        if (before.type == f.type) {
          before.pieces.push_back({&t, 0, t.pregap, form});
          f.folded = t.pregap;
        } else {
          f.index0 = t.pregap;
          f.pieces.push_back({&t, 0, t.pregap, form});
          plan.notes.push_back({ExportNote::PregapInOwnFile, t.number, t.pregap, before.type});
        }
      }
      f.pieces.push_back({&t, t.pregap, t.length, form});
      plan.files.push_back(f);
    }
  }
  return plan;
}

std::string cue_sheet(const CuePlan& plan) {
  std::string text;
  for (const CueFile& f : plan.files) {
    if (f.session_mark > 0) text += "REM SESSION " + two_digits(f.session_mark) + "\r\n";
    text += "FILE \"" + f.name + "\" BINARY\r\n";
    text += "  TRACK " + two_digits(f.track->number) + " " + f.type + "\r\n";
    const std::string title = cue_quotable(f.track->title);
    if (!title.empty()) text += "    TITLE \"" + title + "\"\r\n";
    // Readers take the previous file's last sectors as the previous track's; this says whose
    // they are, for a reader that builds the disc back (Merrow's own).
    if (f.folded > 0) text += "    REM PREGAP IN PREVIOUS FILE " + msf(f.folded) + "\r\n";
    if (f.index0 > 0) text += "    INDEX 00 00:00:00\r\n";
    text += "    INDEX 01 " + msf(f.index0) + "\r\n";
  }
  return text;
}
