#include "image/sector_check.h"

#include <algorithm>
#include <thread>

#include "image/edc_ecc.h"
#include "image/layout.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kSectorsAPiece = 256;  // about 600 KB read at a time
constexpr size_t kBadNamed = 10;
// Pieces in flight at once: memory stays within kMostWorkers pieces, about 10 MB.
constexpr int64_t kMostWorkers = 16;

}  // namespace

bool has_sector_codes(const DiscTrack& t) {
  if (t.mode == Audio || t.total <= 0) return false;
  return t.sector_size == 2336 || t.sector_size == 2352 || t.sector_size == 2352 + 16 ||
         t.sector_size == 2352 + 96;
}

void check_sector_span(FILE* stream, const DiscTrack& t, int64_t from, int64_t count,
                       TrackSectors& r) {
  r.track = t.number;
  count = std::min<int64_t>(count, static_cast<int64_t>(t.total) - from);
  if (!has_sector_codes(t) || t.stored_at < 0 || from < 0 || count <= 0 || r.read_failed) return;
  // The pieces are shared out among the machine's cores, each with a buffer of its own and
  // reads at a position, which threads may make side by side.
  const int64_t pieces = (count + kSectorsAPiece - 1) / kSectorsAPiece;
  const int workers = static_cast<int>(
      std::max<int64_t>(1, std::min<int64_t>({pieces, kMostWorkers,
                                              std::max(1u, std::thread::hardware_concurrency())})));
  struct Share {
    int64_t checked = 0;
    std::vector<int64_t> bad;  // the LBAs of its first bad sectors, in order
    int64_t bad_count = 0;
    bool read_failed = false;
  };
  std::vector<Share> shares(static_cast<size_t>(workers));
  auto work = [&](int id) {
    Share& share = shares[static_cast<size_t>(id)];
    std::vector<uint8_t> piece(static_cast<size_t>(kSectorsAPiece * t.sector_size));
    for (int64_t p = id; p < pieces; p += workers) {
      const int64_t first = from + p * kSectorsAPiece;
      const int64_t n = std::min<int64_t>(kSectorsAPiece, from + count - first);
      if (!read_at(stream, t.stored_at + first * t.sector_size, piece.data(),
                   static_cast<size_t>(n * t.sector_size))) {
        share.read_failed = true;
        return;
      }
      for (int64_t k = 0; k < n; ++k) {
        const uint8_t* s = piece.data() + k * t.sector_size;
        const bool sound =
            t.sector_size == 2336 ? mode2_sector_is_sound(s) : raw_sector_is_sound(s);
        ++share.checked;
        if (sound) continue;
        ++share.bad_count;
        // A stored sector's frame address is the track's start and its place from the pregap.
        if (share.bad.size() < kBadNamed) share.bad.push_back(t.start + first + k - kLeadInFrames);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int id = 1; id < workers; ++id) threads.emplace_back(work, id);
  work(0);
  for (std::thread& th : threads) th.join();
  for (const Share& share : shares) {
    r.checked += share.checked;
    r.bad += share.bad_count;
    r.read_failed = r.read_failed || share.read_failed;
    r.first_bad.insert(r.first_bad.end(), share.bad.begin(), share.bad.end());
  }
  std::sort(r.first_bad.begin(), r.first_bad.end());
  if (r.first_bad.size() > kBadNamed) r.first_bad.resize(kBadNamed);
}
