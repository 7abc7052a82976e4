// The repair of a whole session, on its values: first track by track, one walk per track with
// every short audio track handed to the policy in every walk; where that leaves a track short,
// the plan across each run of audio tracks instead; and the verdict. Nothing is written here;
// the caller writes the new values back only for the verdict Fixed.
#pragma once

#include "image/session.h"
#include "repair/events.h"

enum class Verdict {
  NothingToDo,  // no short audio track was met
  Fixed,        // every short audio track now has at least MinTrackSectors
  NotFixed,     // a short audio track is left
  SingleTrack,  // the session's one track is a short audio track
  Damaged,      // a descriptor that the walk needed failed its check: s.fault names it
};

// s must hold 1 to 99 tracks. Its values are changed as the transfers are made.
Verdict repair_session(Session& s, EventSink& events);
