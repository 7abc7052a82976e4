// Deciding how one short audio track gets its sectors: from the next track, else from the
// previous one, else again in the next pass with the shortfall carried along.
#pragma once

#include "image/disc.h"
#include "repair/repair_log.h"
#include "repair/repair_state.h"

enum class RepairEnd {
  GoOn,         // the track was repaired, or will be tried again in the next pass
  SingleTrack,  // the session has this one track: nothing to take sectors from
  LastRefused,  // the last track's previous track refused: the run cannot fix the image
};

// Repairs track index of session 1 (from 0), an audio track shorter than MinTrackSectors. The
// track before it and the one behind it, where there are such, must have passed the repair's
// checks.
[[nodiscard]] RepairEnd repair_short_track(Disc& disc, int index, RepairState& state,
                                           RepairLog& log);
