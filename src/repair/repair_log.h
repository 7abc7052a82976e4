// What the repair did, step by step, as records: the lines of its transcript, which the engine
// passes on and the front words. Tracks are counted from 1.
#pragma once

#include <cstdint>
#include <vector>

enum class RepairStepKind {
  Listing,         // track, mode; sectors: its length
  DataTrackShort,  // track: a short track that is not audio
  Trying,          // sectors asked of the next track (the previous one, for the last)
  Transferred,     // track: the donor; other: the short track; sectors moved
  Retry,           // the attempt failed; the track is tried again in the next pass
  TryingPrevious,  // sectors asked of the previous track
  LastRefused,     // the last track's previous track refused
  PlanStart,       // the track-by-track repair left a short track: a plan across each run
  PlanMove,        // track: the donor; other: its neighbour; sectors moved
  RunLacks,        // track to other: a run that holds sectors and needs needs
  NoNeighbour,     // track: a short audio track with no audio neighbour of its sector size
  PlanOutOfRange,  // the plan would take a length, start or total out of its 32-bit field
};

struct RepairStep {
  RepairStepKind kind;
  int track = 0;
  int other = 0;
  int mode = 0;
  int64_t sectors = 0;
  int64_t needs = 0;
};

using RepairLog = std::vector<RepairStep>;
