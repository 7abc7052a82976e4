// What a run reports as it goes: the lines of the transcript, as records. The engine calls the
// front's sink for each as it happens; the front prints them (or, in the tests, keeps them).
// What the front shows after a run (the moves, the cause, the export) comes from the outcome.
#pragma once

#include <cstdint>
#include <string>

#include "repair/repair_log.h"

enum class EventKind {
  Processing,        // text: the image's path, before it is opened
  IoError,           // text: the path; reason (and error, a system's). A file not used
  RolledBack,        // an interrupted repair had not reached the image; its journal is removed
  Completed,         // an interrupted repair had reached the image; it is finished from its journal
  FinishedJournal,   // a check: the image holds a repair whose journal was left beside it
  NotLocked,         // check: whether the run is a check; error: why the image could not be locked
  NotAnImage,        // what: what the file is; size: its size; version: its version word
  HeaderOffset,      // position: the header's position from the start of the file
  Analyzing,         // the header's counts are read
  Version,           // version: the version code, V2, V3 or V3.5
  Sessions,          // count: the session count
  SessionTracks,     // count: session 1's track count
  Repair,            // step: one step of the repair of session 1
  Progress,          // done: bytes done of a long read or write; total: of how many
  Source,            // what: 0 a CUE sheet, 1 an ISO; count: the files it names; text: layout
  SourceNotWritten,  // a run that writes: a CUE sheet or an ISO is written only as a new CDI
};

// Why a file named in an IoError event was not used.
enum class IoReason {
  System,               // error: errno
  NotRegular,           // not a regular file
  NotAJournal,          // at the journal's name, but not a whole journal of Merrow's
  JournalNotThisImage,  // a journal written for another file, or another size of it
  JournalNotOwnRepair,  // a journal whose bytes are not the repair Merrow makes
  NotOwnUnfinished,     // at the unfinished journal's name, but not what Merrow leaves there
};

struct Event {
  EventKind kind;
  std::string text;
  IoReason reason = IoReason::System;
  int error = 0;
  bool check = false;
  int what = 0;  // a NotAnImage
  int64_t size = 0;
  uint32_t version = 0;
  int64_t position = 0;
  int count = 0;
  int64_t done = 0, total = 0;
  bool exporting = false;  // a Progress event's work: an export's writes, or the sector check
  RepairStep step{RepairStepKind::Listing};

  explicit Event(EventKind k) : kind(k) {}
};

// Implemented by the front: where the events of a run go, as they happen.
class EventSink {
 public:
  virtual void on_event(const Event& e) = 0;

 protected:
  ~EventSink() = default;
};
