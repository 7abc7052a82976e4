// A repair plan across each run of audio tracks, for the images that the track-by-track repair
// leaves short. A run is a maximal sequence of neighbouring audio tracks that store their
// sectors in one size: sectors can cross the boundary between two of them, and no other. A run
// of m tracks holding S sectors can give each of them MinTrackSectors exactly when
// S >= MinTrackSectors * m; the plan then moves the fewest sectors that do it, summed over the
// boundaries, passing sectors through tracks where that is shorter. Pregaps never move.
#pragma once

#include <cstdint>
#include <vector>

#include "image/disc.h"

struct PlanMove {
  int donor;      // tracks counted from 0
  int recipient;  // a neighbour of the donor
  int64_t sectors;
};

// A run that holds a short track and cannot be fixed.
struct LackingRun {
  int first, last;  // tracks counted from 0
  int64_t holds;    // the sectors in its tracks' lengths
  int64_t needs;    // MinTrackSectors for each of its tracks
};

struct Plan {
  std::vector<PlanMove> moves;      // one per boundary that moves, left to right
  std::vector<LackingRun> lacking;  // runs of two or more tracks that hold too little
  std::vector<int> alone;           // short audio tracks with no neighbour of their sector size
  bool fixes() const { return lacking.empty() && alone.empty(); }
};

// Plans from session 1's values, the tracks that pass the repair's checks; runs without a
// short track are left alone.
Plan plan_session(const Disc& disc);

// Applies the plan's moves to session 1's values: lengths, totals (and their copies) and
// starts, as one transfer after the other would leave them. False, with nothing changed, when
// a new value would leave the 32-bit range of its field.
[[nodiscard]] bool apply_plan(Disc& disc, const Plan& plan);
