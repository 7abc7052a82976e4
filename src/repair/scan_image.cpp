#include "repair/scan_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "image/encode.h"
#include "image/image_file.h"
#include "image/journal.h"
#include "image/layout.h"
#include "image/session.h"
#include "image/trailer.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "repair/journal_check.h"
#include "repair/repair_session.h"

namespace {

constexpr char kNoHeader[] = "Bad format: Could not find header";
constexpr char kNothingWritten[] = "\n\nNothing was written";

Outcome failed(const std::string& box) {
  return {OutcomeKind::NotProcessed, false, box};
}

Outcome changed() {
  return failed("The image changed while Merrow was reading it\n\nNothing was written");
}

// An image Merrow does not read, or cannot repair: nothing was written, and the box says so.
Outcome refused(OutcomeKind kind, std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return {kind, false, text + kNothingWritten};
}

void io_error(EventSink& events, const std::string& path, const std::string& reason) {
  events.on_event({EventKind::IoError, 0, 0, 0, 0, path, reason});
}

Outcome open_failed(const std::string& path, const OpenResult& r, EventSink& events) {
  switch (r.fault) {
    case OpenFault::NotFound:
      io_error(events, path, strerror(r.error));
      return failed(
          "File not found\n\nYou may have typed a wrong name or path to source CDI image");
    case OpenFault::Directory:
      io_error(events, path, strerror(r.error));
      return failed("Could not open the image\n\nIt is a directory");
    case OpenFault::NotRegular:
      io_error(events, path, "Not a regular file");
      return failed("Could not open the image\n\nIt is not a regular file");
    default:
      io_error(events, path, strerror(r.error));
      return failed(std::string("Could not open the image\n\n") + strerror(r.error));
  }
}

Outcome read_failed(const std::string& path, EventSink& events) {
  io_error(events, path, strerror(errno != 0 ? errno : EIO));
  return failed("Could not read the image\n\nIt was left unchanged");
}

Outcome commit_failed(const std::string& path, const CommitResult& r, EventSink& events) {
  if (r.outcome == CommitOutcome::Changed) {
    return changed();
  }
  if (r.outcome == CommitOutcome::NoJournal) {
    // Without its journal a commit cut short could not be put right: it is not made.
    io_error(events, journal_path(path), strerror(r.error));
    return failed(std::string("Could not write the repair's journal beside the image\n\n") +
                  strerror(r.error) + kNothingWritten);
  }
  io_error(events, path, strerror(r.error));
  switch (r.outcome) {
    case CommitOutcome::NotWritten:
      return failed("Could not write the image\n\nIt was left unchanged");
    case CommitOutcome::WrittenAnyway:
      return failed(
          "Could not write the image\n\nThe repair is in the image, although the system reported "
          "an error");
    case CommitOutcome::NotSynced:
      return failed(
          "Could not write the image\n\nThe repair may not have reached the disk; its journal "
          "lets the next run finish it");
    default:
      return failed(
          "Could not write the image\n\nIt may be damaged: the next run finishes the repair "
          "from its journal, or restore it from a copy");
  }
}

Outcome fixed(bool journal_left, int journal_error) {
  if (!journal_left) return {OutcomeKind::Fixed, true, "\nImage is now fixed!"};
  return {OutcomeKind::FixedJournalLeft, false,
          std::string("\nImage is now fixed!\n\nIts journal could not be removed (") +
              strerror(journal_error) + "); the next run removes it"};
}

// Writes the repaired values back, as one span, to the file that was read.
Outcome commit(const ImageFile& img, const Session& before, const Session& after,
               EventSink& events) {
  const HeaderSpan span = encode_changes(img.header, before, after);
  pause_here_for_tests("before-commit", img.path);
  FILE* out = open_for_update(img.path);
  if (out == nullptr) {
    const int error = errno;
    // The name no longer holds the file that was read: gone, or something other than a file.
    if (error == ENOENT || error == EINVAL || error == EISDIR) {
      return changed();
    }
    io_error(events, img.path, strerror(error));
    return failed(std::string("Could not open the image for writing\n\n") + strerror(error) +
                  kNothingWritten);
  }
  CommitResult r{CommitOutcome::Unknown};
  {
    const SignalHold hold;
    r = commit_span(img, span, out);
  }
  if (r.journal_left) io_error(events, journal_path(img.path), strerror(r.journal_error));
  if (r.outcome != CommitOutcome::Written) return commit_failed(img.path, r, events);
  return fixed(r.journal_left, r.journal_error);
}

// What a journal beside the image comes to. A failure ends the run with its outcome; otherwise
// the run goes on, with the image as before the interrupted repair or as after it.
struct JournalStep {
  bool ends_run = false;
  Outcome outcome;
  bool completed = false;  // this run finished an interrupted repair
  bool journal_left = false;
  int journal_error = 0;
};

JournalStep journal_ends(Outcome outcome) {
  JournalStep step;
  step.ends_run = true;
  step.outcome = std::move(outcome);
  return step;
}

JournalStep mismatch(EventSink& events, const std::string& journal, const char* why) {
  io_error(events, journal, why);
  return journal_ends(
      failed("The journal beside the image does not match it\n\nNothing was written. Remove the "
             "journal if no other program is repairing the image"));
}

JournalStep settle_journal(ImageFile& img, uint32_t version, bool may_write, EventSink& events) {
  const std::string journal = journal_path(img.path);
  const FoundJournal found = find_journal(img, may_write);
  switch (found.kind) {
    case JournalFound::None:
      return {};
    case JournalFound::NotAJournal:
      return mismatch(events, journal, "is not a journal of Merrow's");
    case JournalFound::Unreadable:
      io_error(events, journal, strerror(found.error));
      return journal_ends(failed(
          "Could not finish the repair that was cut short\n\nIts journal is kept for the next "
          "run"));
    case JournalFound::Found:
      break;
  }
  // A journal anyone could have put there is acted on only when it is this file's and records
  // the very repair Merrow makes of the bytes it says were there.
  if (!journal_describes(found.record, img)) {
    return mismatch(events, journal, "does not match the image");
  }
  if (!records_own_repair(img.header, version, found.record.span)) {
    return mismatch(events, journal, "does not record a repair of this image");
  }
  const RecoveryResult r = [&] {
    const SignalHold hold;
    return apply_journal(img, found.record, may_write);
  }();
  JournalStep step;
  step.journal_left = r.journal_left;
  step.journal_error = r.error;
  switch (r.kind) {
    case Recovery::RolledBack:
      events.on_event({EventKind::RolledBack});
      break;
    case Recovery::Completed:
      // The trailer is as it was: a commit writes only the header's fields.
      events.on_event({EventKind::Completed});
      step.completed = true;
      break;
    case Recovery::LeftFinished:
      events.on_event({EventKind::FinishedJournal});
      break;
    case Recovery::Mismatch:
      return mismatch(events, journal, "does not match the image");
    case Recovery::Changed:
      return journal_ends(changed());
    case Recovery::Pending:
      return journal_ends(
          failed("A repair of this image was cut short\n\nRun merrow without --check to finish it "
                 "from its journal. Nothing was written"));
    case Recovery::Failed:
      io_error(events, journal, strerror(r.error));
      return journal_ends(failed(
          "Could not finish the repair that was cut short\n\nIts journal is kept for the next "
          "run"));
  }
  if (r.journal_left) io_error(events, journal, strerror(r.error));
  return step;
}

}  // namespace

Outcome scan_image(const std::string& path, const RunOptions& options, EventSink& events) {
  events.on_event({EventKind::Processing, 0, 0, 0, 0, path});
  ImageFile img;
  const OpenResult opened = open_image(path, img);
  if (opened.fault != OpenFault::None) return open_failed(path, opened, events);
  // Held until the image is closed, at the end of the run: another run's write can never fall
  // between this run's read and its own write.
  errno = 0;
  const LockResult lock = lock_image(img.stream, !options.check);
  if (lock == LockResult::InUse) {
    return failed("The image is in use by another program\n\nNothing was written");
  }
  const int lock_error = errno != 0 ? errno : ENOLCK;
  // Where the file system has no locks, another run could write between this run's read and
  // its write, or take its journal away: such a run writes nothing.
  const bool locked = lock == LockResult::Locked;
  if (!locked) {
    events.on_event({EventKind::NotLocked, options.check, 0, 0, 0, "", strerror(lock_error)});
  }
  const bool may_write = locked && !options.check;

  uint8_t trailer[kTrailerSize];
  if (!read_trailer(img, trailer)) return read_failed(path, events);
  if (img.size < kTrailerSize) return refused(OutcomeKind::NotProcessed, kNoHeader);
  const uint32_t version = get_u32_le(trailer + kTrailerVersion);
  const int64_t header_at =
      header_position(version, get_u32_le(trailer + kTrailerHeaderOffset), img.size);
  if (header_at < 0) return refused(OutcomeKind::NotProcessed, kNoHeader);
  const int64_t trailer_at = img.size - kTrailerSize;
  if (!load_header(img, header_at, std::min(trailer_at - header_at, kMaxHeaderSpan))) {
    return read_failed(path, events);
  }
  // A repair that was cut short is put right first: the image is then as before it or as after.
  const JournalStep journal = settle_journal(img, version, may_write, events);
  if (journal.ends_run) return journal.outcome;
  events.on_event({EventKind::HeaderOffset, header_at});

  const Session read = parse_session(img.header, version);
  events.on_event({EventKind::Analyzing});
  // The session count is checked before the version, so that an image with no session gets
  // the header's text whatever its version says.
  if (read.session_count == 0) return refused(OutcomeKind::NotProcessed, kNoHeader);
  if (version != V2 && version != V3 && version != V35) {
    return refused(OutcomeKind::NotProcessed, "Unsupported image version\n");
  }
  events.on_event({EventKind::Version, version});
  events.on_event({EventKind::Sessions, read.session_count});
  events.on_event({EventKind::SessionTracks, read.track_count});
  if (read.track_count > kMaxTracks) return refused(OutcomeKind::NotProcessed, "Too many tracks!");
  if (read.track_count == 0) return refused(OutcomeKind::NotProcessed, "Too few tracks!");

  Session repaired = read;
  switch (repair_session(repaired, events)) {
    case Verdict::NothingToDo:
      // An interrupted repair finished from its journal is this run's repair.
      if (journal.completed) return fixed(journal.journal_left, journal.journal_error);
      return {OutcomeKind::NothingToDo, true, "\nImage seems right... Nothing to do!\n"};
    case Verdict::NotFixed:
      return refused(OutcomeKind::NotFixed, "Image could not be fixed");
    case Verdict::SingleTrack:
      return refused(OutcomeKind::SingleTrack,
                     "Sorry... Single audio track images cannot be fixed");
    case Verdict::Damaged:
      return refused(OutcomeKind::NotProcessed, repaired.fault);
    case Verdict::Fixed:
      break;
  }
  if (options.check) {
    return {OutcomeKind::CanBeFixed, true,
            "\nImage can be fixed\n\nA run without --check will fix it"};
  }
  if (!may_write) {
    return failed(std::string("Could not lock the image\n\n") + strerror(lock_error) +
                  ": another run could write it at the same time" + kNothingWritten);
  }
  return commit(img, read, repaired, events);
}
