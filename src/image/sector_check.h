// The check of every sector of a data track that stores its EDC and parity: raw 2352-byte
// sectors (with or without sub-channel data behind them) and 2336-byte Mode 2 sectors, pregap
// included. It reads the whole track, in pieces of bounded size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "image/disc.h"

struct TrackSectors {
  int track = 0;                   // the track's number on the disc
  int64_t checked = 0;             // sectors read and checked
  int64_t bad = 0;                 // of them, unsound
  std::vector<int64_t> first_bad;  // the LBAs of the first ten
  bool read_failed = false;
};

// Whether the track's sectors carry codes to check.
bool has_sector_codes(const DiscTrack& t);

// Checks count stored sectors of the track from its stored sector first (0: the first of its
// pregap), adding what it finds to r; r.track is set. A caller that shows progress checks a
// track a span at a time.
void check_sector_span(FILE* stream, const DiscTrack& t, int64_t first, int64_t count,
                       TrackSectors& r);
