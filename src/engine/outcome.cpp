/*
 * Reduces the detailed code of a run to a broader kind, and the kind to the exit status.
 * make_outcome sets code and kind together so that they agree; code that changes one later must
 * change the other.
 */
#include "engine/outcome.h"

OutcomeKind outcome_kind(OutcomeCode code) {
  switch (code) {
    case OutcomeCode::NothingToDo:
      return OutcomeKind::NothingToDo;
    case OutcomeCode::Fixed:
    case OutcomeCode::FixedCopy:
      return OutcomeKind::Fixed;
    case OutcomeCode::FixedJournalLeft:
      return OutcomeKind::FixedJournalLeft;
    case OutcomeCode::CanBeFixed:
      return OutcomeKind::CanBeFixed;
    case OutcomeCode::NotFixed:
      return OutcomeKind::NotFixed;
    case OutcomeCode::SingleTrack:
      return OutcomeKind::SingleTrack;
    case OutcomeCode::NotLocked:
    case OutcomeCode::OpenForWritingFailed:
    case OutcomeCode::NoJournal:
    case OutcomeCode::NotWritten:
    case OutcomeCode::NotSynced:
    case OutcomeCode::WriteUnknown:
      return OutcomeKind::NotWritten;
    // A code added to the enum without a case here lands here silently and counts as not
    // processed.
    default:
      return OutcomeKind::NotProcessed;
  }
}

Outcome make_outcome(OutcomeCode code, int error) {
  Outcome o;
  o.code = code;
  o.kind = outcome_kind(code);
  o.error = error;
  return o;
}

int exit_status(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::NothingToDo:
      return kStatusNothingToDo;
    case OutcomeKind::Fixed:
      return kStatusFixed;
    case OutcomeKind::FixedJournalLeft:
      // Two bits at once, 1 | 8 = 9: the image is fixed, but something is left to deal with.
      return kStatusFixed | kStatusNotProcessed;
    // As e2fsck -n: an error is left, whether or not a real run would mend it.
    case OutcomeKind::CanBeFixed:
    case OutcomeKind::NotFixed:
    case OutcomeKind::SingleTrack:
      return kStatusErrorsLeft;
    // The image is still short, and the repair could not be made.
    case OutcomeKind::NotWritten:
      return kStatusErrorsLeft | kStatusNotProcessed;
    case OutcomeKind::NotProcessed:
      break;
  }
  // Reached by NotProcessed and by a value outside the enum. The switch has no default, so a
  // compiler can warn of a kind without a case.
  return kStatusNotProcessed;
}
