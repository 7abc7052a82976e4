/*
 * Reads session 1's two counts, then walks its descriptors as a chain: each parse yields the
 * layout that locates the track's values and the end where the next descriptor is sought. The
 * first fault stops the walk.
 */
#include "image/session.h"

namespace {

// None when the descriptor whose flag lies at flag_at passes every check; t then holds it.
SessionFault read_track(const HeaderCopy& header, uint32_t version, int64_t flag_at, Track& t) {
  switch (parse_descriptor(header, version, flag_at, t.layout)) {
    case LayoutFault::NoTrackStart:
      return SessionFault::NoTrackStart;
    case LayoutFault::ElementCount:
      return SessionFault::BadElements;
    case LayoutFault::None:
      break;
  }
  // The parse has found every field inside the copy.
  uint8_t mode = 0;
  uint32_t read_mode = 0;
  header_u8(header, t.layout.mode_at, mode);
  header_i32(header, t.layout.track_length_at, t.length);
  header_i32(header, t.layout.track_start_at, t.start);
  header_i32(header, t.layout.total_length_at, t.total);
  header_u32(header, t.layout.read_mode_at, read_mode);
  t.mode = mode;
  t.sector_size = sector_size(read_mode);
  // Tested last, so a track refused for its mode still has its other values filled in.
  return mode > Mode2 ? SessionFault::BadMode : SessionFault::None;
}

}  // namespace

Session parse_session(const HeaderCopy& header, uint32_t version) {
  Session s;
  s.version = version;
  uint8_t count = 0;
  header_u8(header, header.at + kSessionCountAt, count);
  s.session_count = count;
  count = 0;
  header_u8(header, header.at + kSessionStartAt, count);
  s.track_count = count;
  // Returns with parsed 0 and fault still None, so fault alone does not show that tracks were
  // read. The upper bound keeps the loop's index inside the array.
  if (s.track_count == 0 || s.track_count > kMaxTracks) return s;

  int64_t flag_at = header.at + kFirstFlagAt;
  for (; s.parsed < s.track_count; ++s.parsed) {
    Track& t = s.tracks[static_cast<size_t>(s.parsed)];
    s.fault = read_track(header, version, flag_at, t);
    if (s.fault != SessionFault::None) break;
    flag_at = t.layout.end_at;
  }
  return s;
}
