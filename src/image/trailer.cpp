#include "image/trailer.h"

#include "image/layout.h"

int64_t header_position(uint32_t version, uint32_t field, int64_t file_size) {
  const int64_t trailer_at = file_size - kTrailerSize;
  const int64_t value = field;
  if (version == V35) {
    // Counted back from the end: a length of the file size puts the header at its first byte.
    if (value < kTrailerSize + kFirstDescriptorAt || value > file_size) return -1;
    return file_size - value;
  }
  if (value == 0 || value + kFirstDescriptorAt > trailer_at) return -1;
  if (trailer_at - value > kMaxHeaderReach) return -1;
  return value;
}
