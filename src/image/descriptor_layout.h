// One track descriptor, parsed once into the positions of the fields that Merrow reads or
// rewrites, and into where the descriptor behind it begins. Nothing else adds offsets to a
// descriptor position: the checks, the reads and the transfer all work from this record.
#pragma once

#include <cstdint>

#include "image/header_copy.h"

struct DescriptorLayout {
  int64_t flag_at = 0;          // the u32 flag in front of the marks
  bool flag_block = false;      // a non-zero flag, and the 8-byte block behind it
  int64_t capacity_at = 0;      // the capacity flag, P + L + 36
  bool capacity_block = false;  // the capacity flag and its 8-byte block
  bool extra_block = false;     // V3 and V3.5: the 78-byte block at the descriptor's end
  int64_t at = 0;               // P: the marker, the first mark's last two bytes
  int index_count = 0;          // the element count: a pregap element, then the track's indexes
  int64_t indexes_at = 0;       // the first element's length (the pregap), then one u32 each
  int64_t cd_text_at = 0;       // the first CD-Text block
  uint32_t cd_text_blocks = 0;
  int64_t track_length_at = 0;
  int64_t mode_at = 0;
  int64_t track_start_at = 0;
  int64_t total_length_at = 0;
  int64_t read_mode_at = 0;
  int64_t total_length_copy_at = 0;
  int64_t end_at = 0;  // where its own bytes end: the next descriptor's flag
};

enum class LayoutFault {
  None,
  NoTrackStart,  // no marks where the flag says, or the descriptor does not lie before the trailer
  ElementCount,  // other than a pregap and a track element: the fields behind are unknown
};

// Parses the descriptor whose flag lies at flag_at. Every byte it reads, and the whole
// descriptor, must lie inside the header copy, which ends before the trailer. A repair handles
// only two elements; a reader of the whole disc also takes other counts (any_index_count),
// whose extra lengths move the fields behind them, and then track_length_at means nothing.
LayoutFault parse_descriptor(const HeaderCopy& header, uint32_t version, int64_t flag_at,
                             DescriptorLayout& out, bool any_index_count = false);
