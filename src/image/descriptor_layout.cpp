#include "image/descriptor_layout.h"

#include "image/layout.h"

namespace {

// The position of the first field behind the CD-Text blocks that start at blocks_at, or -1
// when a block runs out of the header copy.
int64_t skip_cd_text(const HeaderCopy& header, int64_t blocks_at, uint32_t blocks) {
  int64_t at = blocks_at;
  for (uint32_t field = 0; field < blocks * desc::kCdTextFields; ++field) {
    uint8_t length = 0;
    if (!header_u8(header, at, length)) return -1;
    at += 1 + length;
  }
  return at;
}

}  // namespace

LayoutFault parse_descriptor(const HeaderCopy& header, uint32_t version, int64_t flag_at,
                             DescriptorLayout& out, bool any_index_count) {
  using namespace desc;
  // Identification: the marks must stand where the flag puts them. A wrong flag, a wrong
  // block or a descriptor that is not there all end here, before any field is trusted.
  uint32_t flag = 0;
  if (!header_u32(header, flag_at, flag)) return LayoutFault::NoTrackStart;
  const int64_t p = flag_at + kFlagAndFirstMark + (flag != 0 ? kFlagBlock : 0);
  uint16_t marker = 0;
  if (!header_u16(header, p + kMarker, marker) || marker != kMarkerValue ||
      !header_matches(header, p + kSecondMark, kStartMark, kMarkLength)) {
    return LayoutFault::NoTrackStart;
  }
  uint8_t name_length = 0;
  if (!header_u8(header, p + kNameLength, name_length)) return LayoutFault::NoTrackStart;
  const int64_t own_size = version == V2 ? kEndV2 : kEndV3;
  // Even without any block the descriptor must lie before the trailer.
  if (!header_holds(header, p, own_size + name_length)) return LayoutFault::NoTrackStart;

  int64_t base = p + name_length;  // P + L
  const int64_t capacity_at = base + kCapacityFlag;
  uint32_t capacity = 0;
  header_u32(header, capacity_at, capacity);
  if (capacity == kCapacityFlagValue) base += kCapacityBlock;  // P + L + A

  uint16_t elements = 0;
  uint32_t blocks = 0;
  if (!header_u16(header, base + kElementCount, elements)) return LayoutFault::NoTrackStart;
  if (elements != kElementsHandled && (!any_index_count || elements < 1 || elements > 100)) {
    return LayoutFault::ElementCount;
  }
  // Each element past the usual two moves every field behind it by its u32.
  const int64_t more = 4 * (static_cast<int64_t>(elements) - kElementsHandled);
  if (!header_u32(header, base + kCdTextCount + more, blocks) || blocks > kMaxCdTextBlocks) {
    return LayoutFault::NoTrackStart;
  }
  const int64_t indexes_at = base + kPregapLength;
  const int64_t track_length_at = base + kTrackLength;
  const int64_t cd_text_at = base + kCdTextBlocks + more;
  const int64_t behind_blocks = skip_cd_text(header, cd_text_at, blocks);
  if (behind_blocks < 0) return LayoutFault::NoTrackStart;
  base = behind_blocks - kCdTextBlocks;  // P + L + A + B, and the extra elements

  int64_t end = base + own_size;
  uint32_t extra = 0;
  if (version != V2) {
    if (!header_u32(header, base + kExtraFlag, extra)) return LayoutFault::NoTrackStart;
    if (extra == kExtraFlagValue) end += kExtraBlock;
  }
  if (!header_holds(header, p, end - p)) return LayoutFault::NoTrackStart;

  out.flag_at = flag_at;
  out.flag_block = flag != 0;
  out.capacity_at = capacity_at;
  out.capacity_block = capacity == kCapacityFlagValue;
  out.extra_block = version != V2 && extra == kExtraFlagValue;
  out.at = p;
  out.index_count = elements;
  out.indexes_at = indexes_at;
  out.cd_text_at = cd_text_at;
  out.cd_text_blocks = blocks;
  out.track_length_at = track_length_at;
  out.mode_at = base + kMode;
  out.track_start_at = base + kTrackStart;
  out.total_length_at = base + kTotalLength;
  out.read_mode_at = base + kReadMode;
  out.total_length_copy_at = base + kTotalLengthCopy;
  out.end_at = end;
  return LayoutFault::None;
}
