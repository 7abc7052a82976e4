// Deciding how one short audio track gets its sectors: from the next track, else from the
// previous one, else again in the next pass with the shortfall carried along.
#pragma once

#include "image/session.h"
#include "repair/events.h"
#include "repair/repair_state.h"

enum class RepairEnd {
  GoOn,         // the track was repaired, or will be tried again in the next pass
  SingleTrack,  // the session has this one track: nothing to take sectors from
  LastRefused,  // the last track's previous track refused: the run cannot fix the image
};

// Repairs s.tracks[index], an audio track shorter than MinTrackSectors. The track before it and
// the one behind it, where there are such, must have been parsed.
RepairEnd repair_short_track(Session& s, int index, RepairState& state, EventSink& events);
