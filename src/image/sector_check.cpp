#include "image/sector_check.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "image/edc_ecc.h"
#include "image/layout.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kSectorsAPiece = 256;  // about 600 KB read at a time
constexpr size_t kNamed = 10;
// Pieces in flight at once: memory stays within kMostWorkers pieces, about 10 MB.
constexpr int64_t kMostWorkers = 16;

// Runs kept by one thread: enough that, pieces shared out as they are, the first ten runs of
// the track are among those the threads keep.
constexpr size_t kRangesKept = 64;

// What one thread found, kept apart until the threads are done.
struct Share {
  int64_t checked = 0;
  int64_t bad = 0;
  std::vector<int64_t> first_bad;  // in order
  std::vector<LbaRange> ranges;    // in order
  int64_t unchecked = 0;
  int64_t unreadable = 0;
  std::vector<int64_t> first_unreadable;  // in order
  bool read_failed = false;
  int read_error = 0;
};

void name_lba(std::vector<int64_t>& lbas, int64_t lba) {
  if (lbas.size() < kNamed) lbas.push_back(lba);
}

void add_to_ranges(std::vector<LbaRange>& ranges, int64_t lba) {
  if (!ranges.empty() && ranges.back().last + 1 == lba) {
    ranges.back().last = lba;
  } else if (ranges.size() < kRangesKept) {
    ranges.push_back({lba, lba});
  }
}

// The first ten runs of all the threads' runs, neighbours joined.
void merge_ranges(std::vector<LbaRange>& into, const std::vector<Share>& shares) {
  std::vector<LbaRange> all = into;
  for (const Share& s : shares) all.insert(all.end(), s.ranges.begin(), s.ranges.end());
  std::sort(all.begin(), all.end(),
            [](const LbaRange& a, const LbaRange& b) { return a.first < b.first; });
  into.clear();
  for (const LbaRange& r : all) {
    if (!into.empty() && into.back().last + 1 >= r.first) {
      into.back().last = std::max(into.back().last, r.last);
    } else {
      into.push_back(r);
    }
  }
  if (into.size() > kNamed) into.resize(kNamed);
}

// Keeps the ten lowest of the LBAs the shares named.
void merge_lbas(std::vector<int64_t>& into, const std::vector<int64_t>& from) {
  into.insert(into.end(), from.begin(), from.end());
  std::sort(into.begin(), into.end());
  if (into.size() > kNamed) into.resize(kNamed);
}

}  // namespace

bool has_sector_codes(const DiscTrack& t) {
  if (t.mode == Audio || t.total <= 0) return false;
  return t.sector_size == 2336 || t.sector_size == 2352 || t.sector_size == 2352 + 16 ||
         t.sector_size == 2352 + 96;
}

TrackSectors unchecked_track(const DiscTrack& t) {
  TrackSectors r;
  r.track = t.number;
  r.no_codes = true;
  r.unchecked = std::max<int64_t>(0, t.total);
  return r;
}

void check_sector_span(const SectorStore& store, const DiscTrack& t, int64_t from, int64_t count,
                       TrackSectors& r) {
  r.track = t.number;
  count = std::min<int64_t>(count, static_cast<int64_t>(t.total) - from);
  if (!has_sector_codes(t) || t.stored_at < 0 || from < 0 || count <= 0) return;
  // A stored sector's frame address is the track's start and its place from the pregap.
  const auto lba_of = [&](int64_t stored) { return t.start + stored - kLeadInFrames; };
  // The pieces are shared out among the machine's cores, each with a buffer of its own and
  // reads at a position, which threads may make side by side.
  const int64_t pieces = (count + kSectorsAPiece - 1) / kSectorsAPiece;
  const int workers = static_cast<int>(
      std::max<int64_t>(1, std::min<int64_t>({pieces, kMostWorkers,
                                              std::max(1u, std::thread::hardware_concurrency())})));
  std::vector<Share> shares(static_cast<size_t>(workers));
  auto check = [&](Share& share, const uint8_t* s, int64_t stored) {
    const SectorCodes codes = t.sector_size == 2336 ? mode2_sector_codes(s) : raw_sector_codes(s);
    if (codes == SectorCodes::None) {
      ++share.unchecked;
      return;
    }
    ++share.checked;
    if (codes == SectorCodes::Hold) return;
    ++share.bad;
    name_lba(share.first_bad, lba_of(stored));
    add_to_ranges(share.ranges, lba_of(stored));
  };
  auto work = [&](int id) {
    Share& share = shares[static_cast<size_t>(id)];
    std::vector<uint8_t> piece(static_cast<size_t>(kSectorsAPiece * t.sector_size));
    for (int64_t p = id; p < pieces; p += workers) {
      const int64_t first = from + p * kSectorsAPiece;
      const int64_t n = std::min<int64_t>(kSectorsAPiece, from + count - first);
      const int64_t at = t.stored_at + first * t.sector_size;
      if (read_stored(store, at, piece.data(), static_cast<size_t>(n * t.sector_size))) {
        for (int64_t k = 0; k < n; ++k) check(share, piece.data() + k * t.sector_size, first + k);
        continue;
      }
      // The piece could not be read whole: each of its sectors is tried on its own, so that a
      // failing spot of a card or a drive costs only the sectors it holds.
      for (int64_t k = 0; k < n; ++k) {
        errno = 0;
        if (read_stored(store, at + k * t.sector_size, piece.data(),
                        static_cast<size_t>(t.sector_size))) {
          check(share, piece.data(), first + k);
          continue;
        }
        if (!share.read_failed) share.read_error = errno;
        share.read_failed = true;
        ++share.unreadable;
        name_lba(share.first_unreadable, lba_of(first + k));
      }
    }
  };
  std::vector<std::thread> threads;
  for (int id = 1; id < workers; ++id) threads.emplace_back(work, id);
  work(0);
  for (std::thread& th : threads) th.join();
  for (const Share& share : shares) {
    r.checked += share.checked;
    r.bad += share.bad;
    r.unchecked += share.unchecked;
    if (share.read_failed && r.unreadable == 0) r.read_error = share.read_error;
    r.unreadable += share.unreadable;
    merge_lbas(r.first_bad, share.first_bad);
    merge_lbas(r.first_unreadable, share.first_unreadable);
  }
  merge_ranges(r.bad_ranges, shares);
}
