#include "repair/transfer.h"

#include "image/layout.h"

namespace {

bool fits_32_bits(int32_t value, int64_t delta) {
  const int64_t sum = int64_t{value} + delta;
  return sum >= INT32_MIN && sum <= INT32_MAX;
}

// Whether the track's length, start and total stay 32-bit numbers after the change. A total or
// start far off the track's length is already damaged; wrapped round, it would be damaged
// worse, with a value of the opposite sign.
bool new_values_fit(const DiscTrack& t, int64_t length_delta, int64_t start_delta) {
  return fits_32_bits(t.length, length_delta) && fits_32_bits(t.start, start_delta) &&
         fits_32_bits(t.total, length_delta);
}

void move(DiscTrack& t, int64_t length_delta, int64_t start_delta) {
  t.length = static_cast<int32_t>(t.length + length_delta);
  t.start = static_cast<int32_t>(t.start + start_delta);
  t.total = static_cast<int32_t>(t.total + length_delta);
  t.total_copy = t.total;  // the repair writes the copy with the total
}

}  // namespace

bool try_transfer(Disc& disc, size_t donor, size_t recipient, int64_t steal_count, Direction from) {
  DiscTrack& d = first_tracks(disc)[donor];
  DiscTrack& r = first_tracks(disc)[recipient];
  if (steal_count <= 0 || d.mode != Audio) return false;
  // Sectors of another size would move every later track's data away from where readers and
  // burners look for it: the data in front of it would no longer add up to its start.
  if (d.sector_size == 0 || d.sector_size != r.sector_size) return false;
  if (d.length - steal_count < MinTrackSectors) return false;
  const int64_t donor_shift = from == Direction::FromNext ? steal_count : 0;
  const int64_t recipient_shift = from == Direction::FromPrevious ? -steal_count : 0;
  if (!new_values_fit(d, -steal_count, donor_shift) ||
      !new_values_fit(r, steal_count, recipient_shift)) {
    return false;
  }
  move(d, -steal_count, donor_shift);
  move(r, steal_count, recipient_shift);
  return true;
}
