#include "engine/run_image.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "check/check_disc.h"
#include "export/export_image.h"
#include "image/boot_probe.h"
#include "image/disc.h"
#include "image/encode.h"
#include "image/image_file.h"
#include "image/journal.h"
#include "image/layout.h"
#include "image/not_an_image.h"
#include "image/sector_check.h"
#include "image/source_disc.h"
#include "image/trailer.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "repair/journal_check.h"
#include "repair/repair_session.h"

namespace {

using Code = OutcomeCode;

// What a run keeps as it goes: where its events go, and the last cause it met.
struct Run {
  const Request& request;
  EventSink& events;
  Cause cause;
};

void io_error(Run& run, const std::string& path, int error, IoReason reason = IoReason::System) {
  Event e(EventKind::IoError);
  e.text = path;
  e.error = error;
  e.reason = reason;
  run.events.on_event(e);
  run.cause = FileCause{path, path == run.request.path, reason, error};
}

void emit(Run& run, EventKind kind) {
  run.events.on_event(Event(kind));
}

int error_or_eio(int error) {
  return error != 0 ? error : EIO;
}

Outcome open_failed(Run& run, const OpenResult& r) {
  const std::string& path = run.request.path;
  switch (r.fault) {
    case OpenFault::NotFound:
      io_error(run, path, r.error);
      return make_outcome(Code::NotFound);
    case OpenFault::Directory:
      io_error(run, path, r.error);
      return make_outcome(Code::Directory);
    case OpenFault::NotRegular:
      io_error(run, path, 0, IoReason::NotRegular);
      return make_outcome(Code::NotRegular);
    default:
      io_error(run, path, r.error);
      return make_outcome(Code::OpenFailed, r.error);
  }
}

Outcome read_failed(Run& run) {
  io_error(run, run.request.path, error_or_eio(errno));
  return make_outcome(Code::ReadFailed);
}

Outcome commit_failed(Run& run, const std::string& path, const CommitResult& r) {
  if (r.outcome == CommitOutcome::Changed) return make_outcome(Code::Changed);
  if (r.outcome == CommitOutcome::NoJournal) {
    // Without its journal a commit cut short could not be put right: it is not made.
    io_error(run, journal_path(path), r.error);
    return make_outcome(Code::NoJournal, r.error);
  }
  io_error(run, path, r.error);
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
Outcome commit(Run& run, const ImageFile& img, const Disc& before, const Disc& after) {
  const HeaderSpan span = encode_changes(img.header, before, after);
  pause_here_for_tests("before-commit", img.path);
  FILE* out = open_for_update(img.path);
  if (out == nullptr) {
    const int error = errno;
    // The name no longer holds the file that was read: gone, or something other than a file.
    if (error == ENOENT || error == EINVAL || error == EISDIR) return make_outcome(Code::Changed);
    io_error(run, img.path, error);
    return make_outcome(Code::OpenForWritingFailed, error);
  }
  CommitResult r{CommitOutcome::Unknown};
  {
    const SignalHold hold;
    r = commit_span(img, span, out);
  }
  if (r.journal_left) io_error(run, journal_path(img.path), r.journal_error);
  if (r.outcome != CommitOutcome::Written) return commit_failed(run, img.path, r);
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

JournalStep mismatch(Run& run, const std::string& journal, IoReason why) {
  io_error(run, journal, 0, why);
  return journal_ends(make_outcome(Code::JournalMismatch));
}

JournalStep settle_journal(Run& run, ImageFile& img, uint32_t version, bool may_write) {
  // The folder's listing showed neither journal: there is none to settle.
  if (run.request.no_journal_listed) return {};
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
      io_error(run, unfinished_journal_path(journal), 0, IoReason::NotOwnUnfinished);
    }
  }
  const FoundJournal found = find_journal(img);
  switch (found.kind) {
    case JournalFound::None:
      return {};
    case JournalFound::NotAJournal:
      return mismatch(run, journal, IoReason::NotAJournal);
    case JournalFound::Unreadable:
      io_error(run, journal, found.error);
      return journal_ends(make_outcome(Code::JournalUnfinished));
    case JournalFound::Found:
      break;
  }
  // A journal anyone could have put there is acted on only when it is this file's and records
  // the very repair Merrow makes of the bytes it says were there.
  if (!journal_describes(found.record, img)) {
    return mismatch(run, journal, IoReason::JournalNotThisImage);
  }
  if (!records_own_repair(img.header, version, found.record.span)) {
    return mismatch(run, journal, IoReason::JournalNotOwnRepair);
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
      emit(run, EventKind::RolledBack);
      break;
    case Recovery::Completed:
      // The trailer is as it was: a commit writes only the header's fields.
      emit(run, EventKind::Completed);
      step.completed = true;
      break;
    case Recovery::LeftFinished:
      emit(run, EventKind::FinishedJournal);
      break;
    case Recovery::Mismatch:
      return mismatch(run, journal, IoReason::JournalNotThisImage);
    case Recovery::Changed:
      return journal_ends(make_outcome(Code::Changed));
    case Recovery::Pending:
      return journal_ends(make_outcome(Code::JournalPending));
    case Recovery::Failed:
      io_error(run, journal, r.error);
      return journal_ends(make_outcome(Code::JournalUnfinished));
  }
  if (r.journal_left) io_error(run, journal, r.error);
  return step;
}

// No header where the trailer says: the transcript says what the file is, where it can tell.
Outcome no_header(Run& run, const ImageFile& img, uint32_t version, uint32_t field) {
  // V2 and V3 give the header's position, V3.5 its length back from the end.
  const bool past_end = version != V35 && static_cast<int64_t>(field) >= img.size;
  const std::string& path = run.request.path;
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string extension = has_extension ? path.substr(dot) : "";
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  FileIdentity sheet;
  const bool cue_beside =
      has_extension && identify_path(path.substr(0, dot) + ".cue", sheet) && sheet.regular;
  const NotAnImage what =
      classify_non_image(img.stream, img.size, version, past_end, extension == ".cdi", cue_beside);
  if (what != NotAnImage::Unknown) {
    Event e(EventKind::NotAnImage);
    e.what = static_cast<int>(what);
    e.size = img.size;
    e.version = version;
    run.events.on_event(e);
    run.cause = NotAnImageCause{what, img.size, version};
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

// Every data sector that stores its codes, checked a span at a time, so that a long check can
// show how far it has come.
std::vector<TrackSectors> check_every_sector(Run& run, const ImageFile& img, const Disc& disc) {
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
    progress.total += static_cast<int64_t>(t->total) * t->sector_size;
  }
  for (const DiscTrack* t : tracks) {
    TrackSectors r;
    for (int64_t first = 0; first < t->total; first += kSpan) {
      check_sector_span(img.store, *t, first, kSpan, r);
      progress.done += std::min<int64_t>(kSpan, t->total - first) * t->sector_size;
      run.events.on_event(progress);
    }
    found.push_back(r);
  }
  return found;
}

// What the checks find in the disc as the run leaves it, from its model and a few sectors of
// its boot track.
void report_disc(Run& run, const ImageFile& img, Disc disc, Outcome& o) {
  o.identity = img.identity;
  o.disc = std::move(disc);
  o.boot = probe_boot_track(img.store, o.disc);
  o.findings = check_disc(o.disc, o.boot);
  o.disc_read = true;
  if (!run.request.sectors) return;
  // The one check that reads whole tracks.
  o.sectors = check_every_sector(run, img, o.disc);
  check_sectors(o.disc, o.sectors, o.findings);
}

// The repair's steps, told as events, and its moves and cause kept.
void tell_repair(Run& run, const RepairLog& log, std::vector<Move>& moves) {
  for (const RepairStep& step : log) {
    Event e(EventKind::Repair);
    e.step = step;
    run.events.on_event(e);
    switch (step.kind) {
      case RepairStepKind::Transferred:
      case RepairStepKind::PlanMove:
        moves.push_back({step.track, step.other, step.sectors});
        break;
      case RepairStepKind::RunLacks:
        run.cause = RunLacksCause{step.track, step.other, step.sectors, step.needs};
        break;
      case RepairStepKind::NoNeighbour:
        run.cause = NoNeighbourCause{step.track};
        break;
      case RepairStepKind::PlanOutOfRange:
        run.cause = PlanOutOfRangeCause{};
        break;
      default:
        break;
    }
  }
}

// What the repair leaves, for a copy or an export of the repaired disc: its model, and the span
// of the header it rewrites.
struct Repaired {
  bool made = false;
  Disc disc;
  HeaderSpan span;
};

// The repair of session 1 in the disc read, and its outcome. Written in place only when the
// run may write and asks for no copy; a copy (or an export of the repaired disc) gets the
// model in repaired.
Outcome settle(Run& run, ImageFile& img, Disc read, bool in_place, bool may_write, int lock_error,
               const JournalStep& journal, Repaired& repaired) {
  Event e(EventKind::Sessions);
  e.count = read.session_count;
  run.events.on_event(e);
  e = Event(EventKind::SessionTracks);
  e.count = read.first_session_tracks;
  run.events.on_event(e);
  if (read.first_session_tracks > kMaxTracks) return make_outcome(Code::TooManyTracks);
  if (read.first_session_tracks == 0) return make_outcome(Code::TooFewTracks);

  Disc fixed_disc = read;
  RepairLog log;
  const Verdict verdict = repair_session(fixed_disc, log);
  std::vector<Move> moves;
  tell_repair(run, log, moves);
  if (verdict == Verdict::Fixed && run.request.fix) {
    // The repair goes into a copy: the source stays as it is, and the findings are of the
    // disc the copy holds.
    Outcome o = make_outcome(Code::FixedCopy);
    o.moves = moves;
    repaired.made = true;
    repaired.span =
        img.header.bytes.empty() ? HeaderSpan{} : encode_changes(img.header, read, fixed_disc);
    repaired.disc = fixed_disc;
    report_disc(run, img, std::move(fixed_disc), o);
    return o;
  }
  // Every outcome but a repair to be written reports the disc as it was read. A refused
  // session 1 too: the refusal stands, and the report names what the repair does not handle
  // (more index entries than two, say).
  if (verdict != Verdict::Fixed || !in_place) {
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
        o = make_outcome(damage_code(read.fault));
        break;
      case Verdict::Fixed:
        o = make_outcome(Code::CanBeFixed);
        break;
    }
    if (verdict == Verdict::Fixed) o.moves = moves;
    report_disc(run, img, std::move(read), o);
    return o;
  }
  if (!may_write) return make_outcome(Code::NotLocked, lock_error);
  // The disc is reported before the commit, from its model as the repair leaves it: the
  // findings are of the repaired image when the commit writes it.
  Outcome before;
  report_disc(run, img, std::move(fixed_disc), before);
  Outcome o = commit(run, img, read, before.disc);
  if (o.kind == OutcomeKind::Fixed || o.kind == OutcomeKind::FixedJournalLeft) {
    o.disc = std::move(before.disc);
    o.boot = std::move(before.boot);
    o.findings = std::move(before.findings);
    o.sectors = std::move(before.sectors);
    o.disc_read = true;
    o.moves = moves;
  }
  return o;
}

// A CDI's header read into its model, and session 1's repair.
Outcome decide(Run& run, ImageFile& img, uint32_t version, bool may_write, int lock_error,
               const JournalStep& journal, Repaired& repaired) {
  Disc read = parse_disc(img.header, version);
  emit(run, EventKind::Analyzing);
  // The session count is checked before the version, so that an image with no session gets
  // the header's text whatever its version says.
  if (read.session_count == 0) return no_header(run, img, version, 0);
  if (version != V2 && version != V3 && version != V35) {
    return make_outcome(Code::UnsupportedVersion);
  }
  Event e(EventKind::Version);
  e.version = version;
  run.events.on_event(e);
  return settle(run, img, std::move(read), !run.request.check, may_write, lock_error, journal,
                repaired);
}

// Where an export's progress goes: the run's events.
class ExportProgressEvents final : public ProgressSink {
 public:
  explicit ExportProgressEvents(EventSink& events) : events_(events) {}
  void on_progress(int64_t done, int64_t total) override {
    Event e(EventKind::Progress);
    e.done = done;
    e.total = total;
    e.exporting = true;
    events_.on_event(e);
  }

 private:
  EventSink& events_;
};

// The export asked for, from the source this run holds open and locked: what was checked is
// what is exported. With --fix, or for a copy, the disc as the repair leaves it.
void export_checked(Run& run, const ImageFile& img, const Repaired& repaired, Outcome& o) {
  const Request& request = run.request;
  if (request.exporting.format == ExportFormat::None || !o.disc_read) return;
  ExportProgressEvents progress(run.events);
  o.exported = export_image(img, o.disc, o.boot, request.exporting, progress,
                            repaired.made ? &repaired.span : nullptr);
}

// --hash, once the run has left the image as it stays: every track and the file.
void hash_checked(const Run& run, const ImageFile& img, Outcome& o) {
  const Request& r = run.request;
  if ((!r.hash && r.dat == nullptr) || !o.disc_read) return;
  o.hashes = hash_disc(img, o.disc);
  o.hashed = true;
  if (r.dat == nullptr) return;
  const std::vector<const DiscTrack*> tracks = all_tracks(o.disc);
  std::vector<int> numbers;
  for (const DiscTrack* t : tracks) numbers.push_back(t->number);
  o.dat = match_dat(*r.dat, o.hashes.tracks, numbers, o.hashes.file);
  if (o.dat.verdict != DatVerdict::Partial) return;
  // A track that differs from the dump the others are is an error of the image.
  for (size_t i = 0; i < tracks.size() && i < o.dat.tracks.size(); ++i) {
    if (o.dat.tracks[i].match) continue;
    Finding f;
    f.session = tracks[i]->session;
    f.track = tracks[i]->number;
    f.facts = facts::DatMismatch{o.dat.game, o.dat.tracks[i].rom};
    o.findings.push_back(f);
  }
}

// A CUE sheet or an ISO: read into the model a CDI's header gives, never written. A run that
// would write says that it writes them only as a new CDI.
Outcome run_source(Run& run, ImageFile& img, bool iso) {
  const Request& request = run.request;
  if (lock_image(img.stream, false) == LockResult::InUse) return make_outcome(Code::InUse);
  img.size = img.identity.size;
  SourceCause cause;
  cause.iso = iso;
  SourceDisc source;
  int named_files = 0;
  if (iso) {
    source = lay_out_iso(img.stream, img.size, request.layout);
  } else {
    constexpr int64_t kLongestSheet = 1 << 20;
    if (img.size > kLongestSheet) {
      cause.sheet = CueFault::NotACommand;
      cause.text = "a sheet of more than 1 MiB";
      run.cause = cause;
      return make_outcome(Code::SourceRefused);
    }
    std::string text(static_cast<size_t>(img.size), '\0');
    if (!text.empty() && !read_at(img.stream, 0, text.data(), text.size())) {
      return read_failed(run);
    }
    const CueSheet sheet = read_cue(text);
    if (sheet.fault != CueFault::None) {
      cause.sheet = sheet.fault;
      cause.line = sheet.line;
      cause.text = sheet.text;
      run.cause = cause;
      return make_outcome(Code::SourceRefused);
    }
    // The files it names, beside it.
    const size_t slash = request.path.find_last_of(windows_habits() ? "/\\" : "/");
    const std::string folder = slash == std::string::npos ? "" : request.path.substr(0, slash + 1);
    std::vector<SheetFile> files;
    for (const SheetEntry& f : sheet.files) {
      std::string name = f.name;
      if (!windows_habits()) std::replace(name.begin(), name.end(), '\\', '/');
      const std::string path = name.rfind('/', 0) == 0 ? name : folder + name;
      const OpenedFile opened = open_regular_file(path, FileAccess::Read, true);
      if (opened.fault != OpenFault::None) {
        cause.file = path;
        cause.error = opened.fault == OpenFault::NotRegular ? 0 : opened.error;
        cause.layout = SourceFault::None;
        run.cause = cause;
        return make_outcome(Code::SourceRefused);
      }
      img.named.push_back(opened.stream);
      SheetFile facts;
      facts.stream = opened.stream;
      facts.size = opened.identity.size;
      if (f.type == CueFileType::Wave) {
        uint8_t head[4096];
        const size_t n = static_cast<size_t>(std::min<int64_t>(sizeof head, facts.size));
        if (!read_at(opened.stream, 0, head, n) ||
            !wave_samples(head, n, facts.audio_at, facts.audio_bytes) ||
            facts.audio_at + facts.audio_bytes > facts.size) {
          cause.file = path;
          cause.layout = SourceFault::NotWave;
          run.cause = cause;
          return make_outcome(Code::SourceRefused);
        }
      }
      files.push_back(facts);
    }
    named_files = static_cast<int>(files.size());
    source = lay_out_cue(sheet, files);
    if (source.fault != SourceFault::None && source.file < sheet.files.size()) {
      cause.file = sheet.files[source.file].name;
    }
  }
  if (source.fault != SourceFault::None) {
    cause.layout = source.fault;
    cause.track = source.track;
    cause.a = source.a;
    cause.b = source.b;
    run.cause = cause;
    return make_outcome(Code::SourceRefused);
  }
  img.store = std::move(source.store);
  Event e(EventKind::Source);
  e.what = iso ? 1 : 0;
  e.count = named_files;
  e.text = iso ? (request.layout == IsoLayout::AudioData ? "audio+data" : "data+data") : "";
  run.events.on_event(e);
  emit(run, EventKind::Analyzing);
  Repaired repaired;
  Outcome o = settle(run, img, std::move(source.disc), false, false, 0, {}, repaired);
  // A run that would write in place: a sheet or an ISO is not written, only built into a CDI.
  if (!request.check && request.exporting.format == ExportFormat::None) {
    emit(run, EventKind::SourceNotWritten);
  }
  export_checked(run, img, repaired, o);
  hash_checked(run, img, o);
  return o;
}

bool has_extension(const std::string& path, const char* ext) {
  const size_t n = std::strlen(ext);
  if (path.size() <= n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c =
        static_cast<char>(std::tolower(static_cast<unsigned char>(path[path.size() - n + i])));
    if (c != ext[i]) return false;
  }
  return true;
}

SourceKind source_kind(const std::string& path) {
  if (has_extension(path, ".cue")) return SourceKind::Cue;
  if (has_extension(path, ".iso")) return SourceKind::Iso;
  return SourceKind::Cdi;
}

Outcome run(Run& run, ImageFile& img) {
  const Request& request = run.request;
  Event processing(EventKind::Processing);
  processing.text = request.path;
  run.events.on_event(processing);
  const OpenResult opened = open_image(request.path, img, request.root, request.relative);
  if (opened.fault != OpenFault::None) return open_failed(run, opened);
  const SourceKind kind = source_kind(request.path);
  if (kind != SourceKind::Cdi) return run_source(run, img, kind == SourceKind::Iso);
  // Held until the image is closed, at the end of the run: another run's write can never fall
  // between this run's read and its own write.
  errno = 0;
  const LockResult lock = lock_image(img.stream, !request.check);
  if (lock == LockResult::InUse) return make_outcome(Code::InUse);
  const int lock_error = error_or_eio(errno);
  // Where the file system has no locks, another run could write between this run's read and
  // its write, or take its journal away: such a run writes nothing.
  const bool locked = lock == LockResult::Locked;
  if (!locked) {
    Event e(EventKind::NotLocked);
    e.check = request.check;
    e.error = lock_error;
    run.events.on_event(e);
  }
  const bool may_write = locked && !request.check;

  uint8_t trailer[kTrailerSize] = {};
  if (!read_trailer(img, trailer)) return read_failed(run);
  const uint32_t version = get_u32_le(trailer + kTrailerVersion);
  const uint32_t field = get_u32_le(trailer + kTrailerHeaderOffset);
  if (img.size < kTrailerSize) return no_header(run, img, version, field);
  const int64_t header_at = header_position(version, field, img.size);
  if (header_at < 0) return no_header(run, img, version, field);
  // As far as any header reaches: every session's descriptors, not only session 1's.
  const int64_t trailer_at = img.size - kTrailerSize;
  if (!load_header(img, header_at, std::min(trailer_at - header_at, kMaxHeaderReach))) {
    return read_failed(run);
  }
  // A repair that was cut short is put right first: the image is then as before it or as after.
  const JournalStep journal = settle_journal(run, img, version, may_write);
  if (journal.ends_run) return journal.outcome;
  Event offset(EventKind::HeaderOffset);
  offset.position = header_at;
  run.events.on_event(offset);
  Repaired repaired;
  Outcome o = decide(run, img, version, may_write, lock_error, journal, repaired);
  export_checked(run, img, repaired, o);
  hash_checked(run, img, o);
  return o;
}

}  // namespace

Outcome run_image(const Request& request, EventSink& events) {
  Run r{request, events, {}};
  Outcome o;
  try {
    ImageFile img;
    o = run(r, img);
  } catch (const std::bad_alloc&) {
    o = make_outcome(OutcomeCode::NoMemory);
  }
  o.cause = r.cause;
  o.source = source_kind(request.path);
  return o;
}
