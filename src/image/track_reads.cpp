/*
 * The first two reads preset their result and ignore whether the header read worked, so the preset
 * answers for an unread field; the third checks and returns 0.
 */
#include "image/track_reads.h"

#include "image/layout.h"

int32_t read_track_length(const ImageFile& img, const DescriptorLayout& d) {
  int32_t length = MinTrackSectors;
  header_i32(img, d.track_length_at, length);
  return length;
}

int read_track_mode(const ImageFile& img, const DescriptorLayout& d) {
  uint8_t mode = 255;
  header_u8(img, d.mode_at, mode);
  return mode;
}

int64_t read_sector_size(const ImageFile& img, const DescriptorLayout& d) {
  uint32_t read_mode = 0;
  if (!header_u32(img, d.read_mode_at, read_mode)) return 0;
  return sector_size(read_mode);
}
