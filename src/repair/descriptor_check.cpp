/*
 * Turns the parser's layout fault, or a track mode above Mode2, into the fixed text that names it,
 * and returns null when neither applies.
 */
#include "repair/descriptor_check.h"

#include "image/layout.h"
#include "image/track_reads.h"

namespace {
constexpr char kNoTrackStart[] = "Unsupported format: Could not find the track start";
constexpr char kBadElements[] = "Unsupported format: Track elements is other than 2 (pregap/track)";
constexpr char kBadMode[] = "Unsupported format: Track type not recognized";
}  // namespace

const char* check_descriptor(const ImageFile& img, uint32_t version, int64_t flag_at,
                             DescriptorLayout& out) {
  switch (parse_descriptor(img, version, flag_at, out)) {
    case LayoutFault::NoTrackStart:
      return kNoTrackStart;
    case LayoutFault::ElementCount:
      return kBadElements;
    case LayoutFault::None:
      break;
  }
  // The mode is found through the layout in out, so this has to follow a parse without fault.
  if (read_track_mode(img, out) > Mode2) return kBadMode;
  return nullptr;
}
