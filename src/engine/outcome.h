// How a run ended: a code and its values, and the exit status that scripts act on. The engine
// returns one for every image; only the front words it, shows it and ends the process.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "check/finding.h"
#include "engine/events.h"
#include "export/export_result.h"
#include "export/track_hashes.h"
#include "image/boot_probe.h"
#include "image/disc.h"
#include "image/not_an_image.h"
#include "image/sector_check.h"
#include "image/source_disc.h"
#include "platform/platform.h"

enum class OutcomeKind {
  NothingToDo,       // no short audio track
  Fixed,             // every short audio track lengthened, on the disk
  FixedJournalLeft,  // fixed, but the journal beside it could not be removed
  CanBeFixed,        // --check: a real run would fix it
  NotFixed,          // an audio track is left short
  SingleTrack,       // one audio track and nothing to take sectors from
  NotWritten,        // a repair was worked out, but it could not be written: left short
  NotProcessed,      // not found, not openable, not readable or writable, not an image Merrow reads
};

// Why, in detail: each code has its words in the front's table.
enum class OutcomeCode {
  NothingToDo,
  Fixed,
  FixedJournalLeft,
  CanBeFixed,
  NotFixed,
  SingleTrack,
  // Opening and reading.
  NotFound,
  Directory,
  NotRegular,
  OpenFailed,  // error: errno
  InUse,
  ReadFailed,
  NoMemory,
  // What the image holds.
  NoHeader,
  UnsupportedVersion,
  TooManyTracks,
  TooFewTracks,
  NoTrackStart,
  BadElements,
  BadMode,
  // A journal beside the image.
  JournalMismatch,
  JournalPending,
  JournalUnfinished,
  // Writing.
  Changed,
  NotLocked,             // error: errno of the lock
  OpenForWritingFailed,  // error: errno
  NoJournal,             // error: errno
  NotWritten,
  WrittenAnyway,
  NotSynced,
  WriteUnknown,
  // A CUE sheet or an ISO that cannot be laid out as a disc: the cause says why.
  SourceRefused,
  // The repair made in a copy (-o, or --fix with an export): the source is left as it was.
  FixedCopy,
  // Folders of a batch.
  EmptyFolder,
  UnreadableFolder,  // error: errno
};

// Exit statuses, one bit each, so that a batch's status is the OR of its images'.
enum ExitStatus : int {
  kStatusNothingToDo = 0,
  kStatusFixed = 1,
  kStatusErrorsLeft = 4,  // an error is left: an audio track short, or another the check found
  kStatusNotProcessed = 8,
  kStatusUsage = 16,
  kStatusCancelled = 32,
};

// A transfer of sectors the run made, or a check says a run would make: tracks from 1.
struct Move {
  int from = 0;
  int to = 0;
  int64_t sectors = 0;
};

// Why an image was not fixed or processed, where the run knows more than its outcome's code.
struct FileCause {  // a file could not be used: the image, or its journal
  std::string path;
  bool of_image = true;
  IoReason reason = IoReason::System;
  int error = 0;  // errno, for IoReason::System
};
struct NotAnImageCause {  // what the file is instead
  NotAnImage what = NotAnImage::Unknown;
  int64_t size = 0;
  uint32_t version = 0;
};
struct RunLacksCause {  // session 1's tracks first to last (from 1) hold too few sectors
  int first = 0, last = 0;
  int64_t holds = 0, needs = 0;
};
struct NoNeighbourCause {  // a short audio track with no audio neighbour of its sector size
  int track = 0;
};
struct PlanOutOfRangeCause {};  // the plan would take a value out of its 32-bit field
struct SourceCause {            // a CUE sheet, a file it names, or an ISO that cannot be used
  bool iso = false;
  CueFault sheet = CueFault::None;
  SourceFault layout = SourceFault::None;
  int line = 0;
  std::string text;  // the line or word the sheet's fault names
  std::string file;  // the file it concerns
  int track = 0;
  int64_t a = 0, b = 0;
  int error = 0;  // errno, where the file could not be opened or read
};
using Cause = std::variant<std::monostate, FileCause, NotAnImageCause, RunLacksCause,
                           NoNeighbourCause, PlanOutOfRangeCause, SourceCause>;

// What a run's path names: a CDI, or a CUE sheet or an ISO read into the same model.
enum class SourceKind { Cdi, Cue, Iso };

struct Outcome {
  OutcomeKind kind = OutcomeKind::NotProcessed;
  OutcomeCode code = OutcomeCode::OpenFailed;
  int error = 0;  // errno, for the codes that carry one
  Cause cause;    // the last the run met; empty when the code says it all
  // What the run found of the whole disc, as the run leaves it: read whenever session 1 could
  // be, for the report and the findings.
  bool disc_read = false;
  SourceKind source = SourceKind::Cdi;  // what the path names, by its extension
  FileIdentity identity;                // of the image as it was read
  Disc disc;
  BootProbe boot;
  std::vector<Finding> findings;
  std::vector<Move> moves;            // made, or that a real run would make
  std::vector<TrackSectors> sectors;  // --sectors: what each data track's check found
  ExportResult exported;              // --export: what became of it
  bool hashed = false;                // --hash: hashes holds the disc's
  DiscHashes hashes;
  DatMatch dat;  // --dat: the game its tracks are
};

OutcomeKind outcome_kind(OutcomeCode code);
Outcome make_outcome(OutcomeCode code, int error = 0);

// The status of the outcome alone; the front adds what the findings say.
int exit_status(OutcomeKind kind);
