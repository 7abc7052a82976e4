/*
 * Turns a track and a sector number into a store position and reads just the user bytes there.
 */
#include "image/sector_reader.h"

#include "image/layout.h"
#include "platform/platform.h"

int64_t user_data_offset(const DiscTrack& t) {
  if (t.mode == Audio) return -1;
  switch (t.sector_size) {
    case 2048:
      return 0;
    case 2336:
      return 8;
    case 2352:
    case 2352 + 16:
    case 2352 + 96:
      return t.mode == Mode2 ? 24 : 16;
    default:
      return -1;
  }
}

bool read_user_sector(const SectorStore& store, const DiscTrack& t, int64_t k, uint8_t* out) {
  const int64_t offset = user_data_offset(t);
  if (offset < 0 || k < 0 || k >= t.length || t.data_at < 0) return false;
  // Sector 2 of a raw Mode 1 track is read from data_at + 2 * 2352 + 16, or data_at + 4720.
  return read_stored(store, t.data_at + k * t.sector_size + offset, out, kUserDataSize);
}
