/*
 * Walks the sessions and tracks of the header copy into a Disc, then works out where each track
 * lies in the image and on the disc. A descriptor's end is known only once it is parsed, so
 * parse_disc goes from one to the next and stops at the first that read_track cannot read.
 * place_tracks then runs over the tracks that were read, and disc_end_lba and stored_data_end rely
 * on its positions. whole tells whether the walk got through; fault and repairable speak of
 * session 1 alone.
 */
#include "image/disc.h"

#include <algorithm>
#include <utility>

#include "image/layout.h"

namespace {

std::string cd_text_title(const HeaderCopy& header, const DescriptorLayout& d) {
  if (d.cd_text_blocks == 0) return "";
  constexpr int kTitleField = 10;  // the eleventh of a block's eighteen fields, from 0
  int64_t at = d.cd_text_at;
  for (int field = 0; field < desc::kCdTextFields; ++field) {
    uint8_t n = 0;
    if (!header_u8(header, at, n)) return "";
    if (field == kTitleField) {
      // Positions count from header.at, indexes into bytes from 0. parse_descriptor has already
      // stepped over all the fields of the block, so the title's bytes lie inside the copy.
      const int64_t from = at + 1 - header.at;
      return std::string(header.bytes.begin() + from, header.bytes.begin() + from + n);
    }
    at += 1 + n;
  }
  return "";
}

// Reads the track whose descriptor's flag lies at flag_at. False when the descriptor cannot be
// read as a track: the walk of the disc ends there. fault says what a repair makes of it.
bool read_track(const HeaderCopy& header, uint32_t version, int64_t flag_at, DiscTrack& t,
                SessionFault& fault) {
  DescriptorLayout& d = t.layout;
  // A repair takes two elements only, and says so before anything behind the count is read;
  // the report reads on, with the other counts.
  LayoutFault layout = parse_descriptor(header, version, flag_at, d);
  fault = SessionFault::None;
  // Other element counts are a fault for a repair but not for the report: the second parse can
  // still succeed, and then the track is read with BadElements set.
  if (layout == LayoutFault::ElementCount) {
    fault = SessionFault::BadElements;
    layout = parse_descriptor(header, version, flag_at, d, true);
  }
  if (layout != LayoutFault::None) {
    if (fault == SessionFault::None) fault = SessionFault::NoTrackStart;
    return false;
  }
  uint8_t mode = 0;
  uint32_t read_mode = 0, pregap = 0;
  header_u8(header, d.mode_at, mode);
  header_u32(header, d.indexes_at, pregap);
  int64_t length = 0;
  // Element 0 is the pregap, so the length is the sum of the rest: elements of 150, 1000 and 500
  // give a pregap of 150 and a length of 1500.
  for (int i = 1; i < d.index_count; ++i) {
    uint32_t n = 0;
    header_u32(header, d.indexes_at + 4 * i, n);
    length += static_cast<int32_t>(n);
  }
  header_i32(header, d.track_start_at, t.start);
  header_i32(header, d.total_length_at, t.total);
  header_i32(header, d.total_length_copy_at, t.total_copy);
  header_u32(header, d.read_mode_at, read_mode);
  t.mode = mode;
  t.read_mode = read_mode;
  t.sector_size = sector_size(read_mode);
  t.pregap = static_cast<int32_t>(pregap);
  t.length = static_cast<int32_t>(length);
  t.index_count = d.index_count;
  t.cd_text_blocks = d.cd_text_blocks;
  t.title = cd_text_title(header, d);
  // An earlier BadElements is kept, but an unknown mode ends the walk either way.
  if (fault == SessionFault::None && mode > Mode2) fault = SessionFault::BadMode;
  return mode <= Mode2;
}

}  // namespace

void place_tracks(Disc& disc) {
  // Tracks are stored back to back, each taking its total. With 2336-byte sectors, a pregap of 150
  // and a total of 1650, the first track's data begins at 350400 and the next track at 3854400.
  int64_t at = 0;
  for (DiscSession& s : disc.sessions) {
    for (DiscTrack& t : s.tracks) {
      t.stored_at = at;
      t.data_at = at + static_cast<int64_t>(t.pregap) * t.sector_size;
      t.lba = static_cast<int64_t>(t.start) + t.pregap - kLeadInFrames;
      at += static_cast<int64_t>(t.total) * t.sector_size;
    }
  }
}

Disc parse_disc(const HeaderCopy& header, uint32_t version) {
  Disc disc;
  disc.version = version;
  disc.header_at = header.at;
  uint8_t count = 0;
  header_u8(header, header.at + kSessionCountAt, count);
  disc.session_count = count;
  count = 0;
  header_u8(header, header.at + kSessionStartAt, count);
  disc.first_session_tracks = count;
  int64_t count_at = header.at + kSessionStartAt;
  int number = 1;
  disc.sessions.reserve(static_cast<size_t>(disc.session_count));
  for (int s = 1; s <= disc.session_count && disc.whole; ++s) {
    uint8_t tracks = 0;
    // number is the next track's number, so with 4 and two tracks the last would be 5; that last
    // one must not pass kMaxTracks.
    if (!header_u8(header, count_at, tracks) || number + tracks - 1 > kMaxTracks) {
      disc.whole = false;
      disc.broken_session = s;
      break;
    }
    DiscSession session;
    session.count_at = count_at;
    int64_t flag_at = count_at + 2;
    for (int i = 0; i < tracks; ++i) {
      DiscTrack t;
      t.number = number++;
      t.session = s;
      SessionFault fault = SessionFault::None;
      const bool read = read_track(header, version, flag_at, t, fault);
      // A repair takes session 1's descriptors up to the first that fails its checks.
      if (s == 1 && disc.fault == SessionFault::None) {
        if (fault == SessionFault::None) {
          ++disc.repairable;
        } else {
          disc.fault = fault;
        }
      }
      if (!read) {
        disc.whole = false;
        disc.broken_session = s;
        break;
      }
      flag_at = t.layout.end_at;
      session.tracks.push_back(std::move(t));
    }
    session.tail_at = flag_at;
    // A session whose walk broke off is kept too, with the tracks read before the break.
    disc.sessions.push_back(std::move(session));
    count_at = flag_at + session_tail_size(version);
  }
  // This is the end of the session blocks only where whole is still true.
  disc.sessions_end = count_at;
  place_tracks(disc);
  return disc;
}

int64_t disc_end_lba(const Disc& disc) {
  int64_t end = 0;
  for (const DiscSession& s : disc.sessions) {
    // The last session with tracks decides, not the highest address; a disc without tracks gives
    // 0.
    if (!s.tracks.empty()) end = s.tracks.back().lba + s.tracks.back().length;
  }
  return end;
}

int64_t stored_data_end(const Disc& disc) {
  int64_t end = 0;
  for (const DiscSession& s : disc.sessions) {
    for (const DiscTrack& t : s.tracks) {
      // A track with a total of 0 or less holds no stored sectors and does not count.
      if (t.total > 0)
        end = std::max(end, t.stored_at + static_cast<int64_t>(t.total) * t.sector_size);
    }
  }
  return end;
}

bool sectors_fit(const DiscTrack& t) {
  // The total may be larger than pregap and length together, but not smaller. The sum is made in
  // 64 bits, as two large values could overflow 32.
  return t.pregap >= 0 && t.length >= 0 &&
         static_cast<int64_t>(t.pregap) + t.length <= static_cast<int64_t>(t.total);
}

std::vector<const DiscTrack*> all_tracks(const Disc& disc) {
  std::vector<const DiscTrack*> out;
  size_t count = 0;
  for (const DiscSession& s : disc.sessions) count += s.tracks.size();
  out.reserve(count);
  for (const DiscSession& s : disc.sessions) {
    // The pointers lead into the disc's own vectors, so they hold only while the disc lives and
    // its tracks are not added to or moved.
    for (const DiscTrack& t : s.tracks) out.push_back(&t);
  }
  return out;
}
