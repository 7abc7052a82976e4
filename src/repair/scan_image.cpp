#include "repair/scan_image.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "check/check_disc.h"
#include "image/boot_probe.h"
#include "image/disc.h"
#include "image/encode.h"
#include "image/image_file.h"
#include "image/journal.h"
#include "image/layout.h"
#include "image/not_an_image.h"
#include "image/sector_check.h"
#include "image/session.h"
#include "image/trailer.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "repair/journal_check.h"
#include "repair/repair_session.h"

namespace {

using Code = OutcomeCode;

void io_error(EventSink& events, const std::string& path, int error,
              IoReason reason = IoReason::System) {
  Event e(EventKind::IoError, 0, 0, 0, 0, path);
  e.error = error;
  e.reason = reason;
  events.on_event(e);
}

int error_or_eio(int error) {
  return error != 0 ? error : EIO;
}

Outcome open_failed(const std::string& path, const OpenResult& r, EventSink& events) {
  switch (r.fault) {
    case OpenFault::NotFound:
      io_error(events, path, r.error);
      return make_outcome(Code::NotFound);
    case OpenFault::Directory:
      io_error(events, path, r.error);
      return make_outcome(Code::Directory);
    case OpenFault::NotRegular:
      io_error(events, path, 0, IoReason::NotRegular);
      return make_outcome(Code::NotRegular);
    default:
      io_error(events, path, r.error);
      return make_outcome(Code::OpenFailed, r.error);
  }
}

Outcome read_failed(const std::string& path, EventSink& events) {
  io_error(events, path, error_or_eio(errno));
  return make_outcome(Code::ReadFailed);
}

Outcome commit_failed(const std::string& path, const CommitResult& r, EventSink& events) {
  if (r.outcome == CommitOutcome::Changed) return make_outcome(Code::Changed);
  if (r.outcome == CommitOutcome::NoJournal) {
    // Without its journal a commit cut short could not be put right: it is not made.
    io_error(events, journal_path(path), r.error);
    return make_outcome(Code::NoJournal, r.error);
  }
  io_error(events, path, r.error);
  switch (r.outcome) {
    case CommitOutcome::NotWritten:
      return make_outcome(Code::NotWritten);
    case CommitOutcome::WrittenAnyway:
      return make_outcome(Code::WrittenAnyway);
    case CommitOutcome::NotSynced:
      return make_outcome(Code::NotSynced);
    default:
      return make_outcome(Code::WriteUnknown);
  }
}

Outcome fixed(bool journal_left, int journal_error) {
  if (!journal_left) return make_outcome(Code::Fixed);
  return make_outcome(Code::FixedJournalLeft, journal_error);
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
    if (error == ENOENT || error == EINVAL || error == EISDIR) return make_outcome(Code::Changed);
    io_error(events, img.path, error);
    return make_outcome(Code::OpenForWritingFailed, error);
  }
  CommitResult r{CommitOutcome::Unknown};
  {
    const SignalHold hold;
    r = commit_span(img, span, out);
  }
  if (r.journal_left) io_error(events, journal_path(img.path), r.journal_error);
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

JournalStep mismatch(EventSink& events, const std::string& journal, IoReason why) {
  io_error(events, journal, 0, why);
  return journal_ends(make_outcome(Code::JournalMismatch));
}

JournalStep settle_journal(ImageFile& img, uint32_t version, bool may_write, EventSink& events) {
  const std::string journal = journal_path(img.path);
  if (may_write) {
    // What a run killed while it wrote this image's journal can have left: the bytes of the
    // journal this run would write, as far as they reached the disk.
    const HeaderSpan own = own_repair(img.header, version);
    std::vector<uint8_t> expected;
    if (!own.empty()) {
      expected = encode_journal({img.identity.device, img.identity.inode, img.size, own});
    }
    if (settle_unfinished_journal(img, expected) == Unfinished::Left) {
      io_error(events, unfinished_journal_path(journal), 0, IoReason::NotOwnUnfinished);
    }
  }
  const FoundJournal found = find_journal(img);
  switch (found.kind) {
    case JournalFound::None:
      return {};
    case JournalFound::NotAJournal:
      return mismatch(events, journal, IoReason::NotAJournal);
    case JournalFound::Unreadable:
      io_error(events, journal, found.error);
      return journal_ends(make_outcome(Code::JournalUnfinished));
    case JournalFound::Found:
      break;
  }
  // A journal anyone could have put there is acted on only when it is this file's and records
  // the very repair Merrow makes of the bytes it says were there.
  if (!journal_describes(found.record, img)) {
    return mismatch(events, journal, IoReason::JournalNotThisImage);
  }
  if (!records_own_repair(img.header, version, found.record.span)) {
    return mismatch(events, journal, IoReason::JournalNotOwnRepair);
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
      return mismatch(events, journal, IoReason::JournalNotThisImage);
    case Recovery::Changed:
      return journal_ends(make_outcome(Code::Changed));
    case Recovery::Pending:
      return journal_ends(make_outcome(Code::JournalPending));
    case Recovery::Failed:
      io_error(events, journal, r.error);
      return journal_ends(make_outcome(Code::JournalUnfinished));
  }
  if (r.journal_left) io_error(events, journal, r.error);
  return step;
}

// No header where the trailer says: the transcript says what the file is, where it can tell.
Outcome no_header(const ImageFile& img, uint32_t version, uint32_t field, EventSink& events) {
  // V2 and V3 give the header's position, V3.5 its length back from the end.
  const bool past_end = version != V35 && static_cast<int64_t>(field) >= img.size;
  const NotAnImage what = classify_non_image(img.stream, img.size, version, past_end);
  if (what != NotAnImage::Unknown) {
    Event e(EventKind::NotAnImage, static_cast<int64_t>(what));
    e.second = img.size;
    e.other = static_cast<int>(version);
    events.on_event(e);
  }
  return make_outcome(Code::NoHeader);
}

Code damage_code(SessionFault fault) {
  switch (fault) {
    case SessionFault::BadElements:
      return Code::BadElements;
    case SessionFault::BadMode:
      return Code::BadMode;
    default:
      return Code::NoTrackStart;
  }
}

// The whole disc as the run leaves it, and what the checks find in it: read from the header
// copy and a few sectors of the boot track.
// Every data sector that stores its codes, checked a span at a time, so that a long check can
// show how far it has come.
std::vector<TrackSectors> check_every_sector(const ImageFile& img, const Disc& disc,
                                             EventSink& events) {
  constexpr int64_t kSpan = 16384;  // sectors: about 38 MB
  std::vector<const DiscTrack*> tracks;
  Event progress(EventKind::Progress);
  std::vector<TrackSectors> found;
  for (const DiscTrack* t : all_tracks(disc)) {
    if (!has_sector_codes(*t)) {
      // Data stored without its codes is not sound by their word: it is unchecked.
      if (t->mode != Audio && t->total > 0) found.push_back(unchecked_track(*t));
      continue;
    }
    tracks.push_back(t);
    progress.second += static_cast<int64_t>(t->total) * t->sector_size;
  }
  for (const DiscTrack* t : tracks) {
    TrackSectors r;
    for (int64_t first = 0; first < t->total; first += kSpan) {
      check_sector_span(img.stream, *t, first, kSpan, r);
      progress.number += std::min<int64_t>(kSpan, t->total - first) * t->sector_size;
      events.on_event(progress);
    }
    found.push_back(r);
  }
  return found;
}

void report_disc(const ImageFile& img, uint32_t version, const Session& as_left,
                 const RunOptions& options, EventSink& events, Outcome& o) {
  o.identity = img.identity;
  o.disc = parse_disc(img.header, version);
  apply_session(o.disc, as_left);
  o.boot = probe_boot_track(img.stream, o.disc);
  o.findings = check_disc(o.disc, o.boot);
  o.disc_read = true;
  if (!options.sectors) return;
  // The one check that reads whole tracks.
  check_sectors(o.disc, check_every_sector(img, o.disc, events), o.findings);
}

// The repair of session 1, and its outcome.
Outcome decide(ImageFile& img, uint32_t version, const RunOptions& options, bool may_write,
               int lock_error, const JournalStep& journal, EventSink& events) {
  const Session read = parse_session(img.header, version);
  events.on_event({EventKind::Analyzing});
  // The session count is checked before the version, so that an image with no session gets
  // the header's text whatever its version says.
  if (read.session_count == 0) return no_header(img, version, 0, events);
  if (version != V2 && version != V3 && version != V35) {
    return make_outcome(Code::UnsupportedVersion);
  }
  events.on_event({EventKind::Version, version});
  events.on_event({EventKind::Sessions, read.session_count});
  events.on_event({EventKind::SessionTracks, read.track_count});
  if (read.track_count > kMaxTracks) return make_outcome(Code::TooManyTracks);
  if (read.track_count == 0) return make_outcome(Code::TooFewTracks);

  Session repaired = read;
  const Verdict verdict = repair_session(repaired, events);
  // Every outcome but a repair to be written reports the disc as it was read. A refused
  // session 1 too: the refusal stands, and the report names what the repair does not handle
  // (more index entries than two, say).
  if (verdict != Verdict::Fixed || options.check) {
    Outcome o;
    switch (verdict) {
      case Verdict::NothingToDo:
        // An interrupted repair finished from its journal is this run's repair.
        o = journal.completed ? fixed(journal.journal_left, journal.journal_error)
                              : make_outcome(Code::NothingToDo);
        break;
      case Verdict::NotFixed:
        o = make_outcome(Code::NotFixed);
        break;
      case Verdict::SingleTrack:
        o = make_outcome(Code::SingleTrack);
        break;
      case Verdict::Damaged:
        o = make_outcome(damage_code(repaired.fault));
        break;
      case Verdict::Fixed:
        o = make_outcome(Code::CanBeFixed);
        break;
    }
    report_disc(img, version, read, options, events, o);
    return o;
  }
  if (!may_write) return make_outcome(Code::NotLocked, lock_error);
  // The disc is read before the commit, from the same copy of the header; the findings are of
  // the repaired image when the commit writes it.
  Outcome before;
  report_disc(img, version, repaired, options, events, before);
  Outcome o = commit(img, read, repaired, events);
  if (o.kind == OutcomeKind::Fixed || o.kind == OutcomeKind::FixedJournalLeft) {
    o.disc = std::move(before.disc);
    o.boot = std::move(before.boot);
    o.findings = std::move(before.findings);
    o.disc_read = true;
  }
  return o;
}

}  // namespace

Outcome scan_image(const std::string& path, const RunOptions& options, EventSink& events) {
  events.on_event({EventKind::Processing, 0, 0, 0, 0, path});
  ImageFile img;
  const OpenResult opened = open_image(path, img, options.root, options.relative);
  if (opened.fault != OpenFault::None) return open_failed(path, opened, events);
  // Held until the image is closed, at the end of the run: another run's write can never fall
  // between this run's read and its own write.
  errno = 0;
  const LockResult lock = lock_image(img.stream, !options.check);
  if (lock == LockResult::InUse) return make_outcome(Code::InUse);
  const int lock_error = error_or_eio(errno);
  // Where the file system has no locks, another run could write between this run's read and
  // its write, or take its journal away: such a run writes nothing.
  const bool locked = lock == LockResult::Locked;
  if (!locked) {
    Event e(EventKind::NotLocked, options.check);
    e.error = lock_error;
    events.on_event(e);
  }
  const bool may_write = locked && !options.check;

  uint8_t trailer[kTrailerSize] = {};
  if (!read_trailer(img, trailer)) return read_failed(path, events);
  const uint32_t version = get_u32_le(trailer + kTrailerVersion);
  const uint32_t field = get_u32_le(trailer + kTrailerHeaderOffset);
  if (img.size < kTrailerSize) return no_header(img, version, field, events);
  const int64_t header_at = header_position(version, field, img.size);
  if (header_at < 0) return no_header(img, version, field, events);
  // As far as any header reaches: every session's descriptors, not only session 1's.
  const int64_t trailer_at = img.size - kTrailerSize;
  if (!load_header(img, header_at, std::min(trailer_at - header_at, kMaxHeaderReach))) {
    return read_failed(path, events);
  }
  // A repair that was cut short is put right first: the image is then as before it or as after.
  const JournalStep journal = settle_journal(img, version, may_write, events);
  if (journal.ends_run) return journal.outcome;
  events.on_event({EventKind::HeaderOffset, header_at});
  return decide(img, version, options, may_write, lock_error, journal, events);
}
