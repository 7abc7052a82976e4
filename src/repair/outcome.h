// How a run ended: what the box says and the exit status that scripts act on. The engine
// returns one for every image; only the front shows it and ends the process.
#pragma once

#include <string>

enum class OutcomeKind {
  NothingToDo,       // no short audio track
  Fixed,             // every short audio track lengthened, on the disk
  FixedJournalLeft,  // fixed, but the journal beside it could not be removed
  CanBeFixed,        // --check: a real run would fix it
  NotFixed,          // an audio track is left short
  SingleTrack,       // one audio track and nothing to take sectors from
  NotProcessed,      // not found, not openable, not readable or writable, not an image Merrow reads
};

// Exit statuses, one bit each, so that a batch's status is the OR of its images'.
enum ExitStatus : int {
  kStatusNothingToDo = 0,
  kStatusFixed = 1,
  kStatusCanBeFixed = 2,
  kStatusLeftShort = 4,
  kStatusNotProcessed = 8,
  kStatusUsage = 16,
  kStatusCancelled = 32,
};

struct Outcome {
  OutcomeKind kind = OutcomeKind::NotProcessed;
  bool success = false;  // an information box titled "Success"; otherwise an error box
  std::string box;       // the box's text
};

inline int exit_status(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::NothingToDo:
      return kStatusNothingToDo;
    case OutcomeKind::Fixed:
      return kStatusFixed;
    case OutcomeKind::FixedJournalLeft:
      return kStatusFixed | kStatusNotProcessed;
    case OutcomeKind::CanBeFixed:
      return kStatusCanBeFixed;
    case OutcomeKind::NotFixed:
    case OutcomeKind::SingleTrack:
      return kStatusLeftShort;
    case OutcomeKind::NotProcessed:
      break;
  }
  return kStatusNotProcessed;
}
