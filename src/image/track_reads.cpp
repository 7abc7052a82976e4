#include "image/track_reads.h"

#include "image/layout.h"

bool field_position(const ImageFile& img, int64_t descriptor_at, int64_t offset, int64_t& out) {
  uint8_t name_length = 0;
  if (!header_u8(img, descriptor_at + desc::kNameLength, name_length)) return false;
  out = descriptor_at + offset + name_length;
  return true;
}

int32_t read_track_length(const ImageFile& img, int64_t descriptor_at) {
  int64_t at = 0;
  int32_t length = MinTrackSectors;
  if (field_position(img, descriptor_at, desc::kTrackLength, at)) header_i32(img, at, length);
  return length;
}

int read_track_mode(const ImageFile& img, int64_t descriptor_at) {
  int64_t at = 0;
  uint8_t mode = 255;
  if (field_position(img, descriptor_at, desc::kMode, at)) header_u8(img, at, mode);
  return mode;
}
