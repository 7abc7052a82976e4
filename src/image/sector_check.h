// The check of every sector of a data track that stores its EDC and parity: raw 2352-byte
// sectors (with or without sub-channel data behind them) and 2336-byte Mode 2 sectors, pregap
// included. It reads the whole track, in pieces of bounded size. A sector that cannot be read
// is counted as such, never as sound; one that carries no codes is counted as unchecked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "image/disc.h"
#include "image/sector_store.h"

// Sectors from first to last, LBAs.
struct LbaRange {
  int64_t first = 0;
  int64_t last = 0;
  bool operator==(const LbaRange& o) const { return first == o.first && last == o.last; }
};

struct TrackSectors {
  int track = 0;                     // the track's number on the disc
  int64_t checked = 0;               // sectors read and checked by their codes
  int64_t bad = 0;                   // of them, those whose codes do not hold
  std::vector<int64_t> first_bad;    // the LBAs of the first ten
  std::vector<LbaRange> bad_ranges;  // the first ten runs of neighbouring bad sectors
  // Sectors read that carry no codes to check (Mode 0, Form 2 without its EDC); or, for a
  // track stored without them (2048-byte sectors), all of its sectors, with no_codes set.
  int64_t unchecked = 0;
  bool no_codes = false;
  // Sectors that could not be read: the system failed the read, or the file ended before them.
  int64_t unreadable = 0;
  std::vector<int64_t> first_unreadable;  // the LBAs of the first ten
  int read_error = 0;                     // errno of the first failed read; 0: the file ended
};

// Whether the track's sectors carry codes to check.
bool has_sector_codes(const DiscTrack& t);

// Checks count stored sectors of the track from its stored sector first (0: the first of its
// pregap), adding what it finds to r; r.track is set. A caller that shows progress checks a
// track a span at a time.
void check_sector_span(const SectorStore& store, const DiscTrack& t, int64_t first, int64_t count,
                       TrackSectors& r);

// What the check says of a data track whose sectors store no codes: every sector unchecked.
TrackSectors unchecked_track(const DiscTrack& t);
