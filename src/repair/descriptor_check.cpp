#include "repair/descriptor_check.h"

#include "image/layout.h"

namespace {
constexpr char kNoTrackStart[] = "Unsupported format: Could not find the track start";
constexpr char kBadElements[] = "Unsupported format: Track elements is other than 2 (pregap/track)";
constexpr char kBadMode[] = "Unsupported format: Track type not recognized";
}  // namespace

const char* check_descriptor(const ImageFile& img, uint32_t version, int64_t at, TrackFields& out) {
  uint16_t marker = 0;
  if (!header_u16(img, at + desc::kMarker, marker) || marker != desc::kMarkerValue) {
    return kNoTrackStart;
  }
  uint8_t name_length = 0;
  if (!header_u8(img, at + desc::kNameLength, name_length)) return kNoTrackStart;
  // The header copy ends before the trailer, so a descriptor that it holds whole cannot run
  // into the trailer or past the end of the file.
  const int64_t size = descriptor_size(version, name_length);
  if (!header_holds(img, at, size)) return kNoTrackStart;

  uint16_t elements = 0;
  header_u16(img, at + desc::kElementCount + name_length, elements);
  if (elements != desc::kElementsHandled) return kBadElements;

  int32_t length = 0;
  uint8_t mode = 0;
  header_i32(img, at + desc::kTrackLength + name_length, length);
  header_u8(img, at + desc::kMode + name_length, mode);
  if (mode > Mode2) return kBadMode;

  out.track_length = length;
  out.mode = mode;
  out.next_at = at + size;
  return nullptr;
}
