// The repair of session 1, on the disc's values: first track by track, one walk per track with
// every short audio track handed to the policy in every walk; where that leaves a track short,
// the plan across each run of audio tracks instead; and the verdict. Nothing is written here;
// the caller writes the new values back only for the verdict Fixed.
#pragma once

#include "image/disc.h"
#include "repair/repair_log.h"

enum class Verdict {
  NothingToDo,  // no short audio track was met
  Fixed,        // every short audio track now has at least MinTrackSectors
  NotFixed,     // a short audio track is left
  SingleTrack,  // the session's one track is a short audio track
  Damaged,      // a descriptor that the walk needed failed its check: disc.fault names it
};

// Session 1 must count 1 to 99 tracks. The disc's values are changed as the transfers are made
// (its tracks placed again); every step is recorded in log, in the order of the transcript.
[[nodiscard]] Verdict repair_session(Disc& disc, RepairLog& log);
