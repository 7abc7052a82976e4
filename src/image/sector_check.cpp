#include "image/sector_check.h"

#include <algorithm>

#include "image/edc_ecc.h"
#include "image/layout.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kSectorsAPiece = 256;  // about 600 KB read at a time
constexpr size_t kBadNamed = 10;

}  // namespace

bool has_sector_codes(const DiscTrack& t) {
  if (t.mode == Audio || t.total <= 0) return false;
  return t.sector_size == 2336 || t.sector_size == 2352 || t.sector_size == 2352 + 16 ||
         t.sector_size == 2352 + 96;
}

TrackSectors check_track_sectors(FILE* stream, const DiscTrack& t) {
  TrackSectors r;
  r.track = t.number;
  if (!has_sector_codes(t) || t.stored_at < 0) return r;
  std::vector<uint8_t> piece(static_cast<size_t>(kSectorsAPiece * t.sector_size));
  for (int64_t first = 0; first < t.total; first += kSectorsAPiece) {
    const int64_t n = std::min<int64_t>(kSectorsAPiece, t.total - first);
    if (!read_at(stream, t.stored_at + first * t.sector_size, piece.data(),
                 static_cast<size_t>(n * t.sector_size))) {
      r.read_failed = true;
      return r;
    }
    for (int64_t k = 0; k < n; ++k) {
      const uint8_t* s = piece.data() + k * t.sector_size;
      const bool sound = t.sector_size == 2336 ? mode2_sector_is_sound(s) : raw_sector_is_sound(s);
      ++r.checked;
      if (sound) continue;
      ++r.bad;
      // A stored sector's frame address is the track's start and its place from the pregap on.
      if (r.first_bad.size() < kBadNamed)
        r.first_bad.push_back(t.start + first + k - kLeadInFrames);
    }
  }
  return r;
}
