// What a run reports as it goes: the lines of the transcript, as records. The engine calls the
// front's sink for each; the front prints them (or, in the tests, keeps them).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

enum class EventKind {
  Processing,       // text: the image's path, before it is opened
  IoError,          // text: the path; reason (and error, a system's). A file not used
  RolledBack,       // an interrupted repair had not reached the image; its journal is removed
  Completed,        // an interrupted repair had reached the image; it is finished from its journal
  FinishedJournal,  // a check: the image holds a repair whose journal was left beside it
  NotLocked,        // number: 1 for a check; error: why the image could not be locked
  NotAnImage,  // number: a NotAnImage, what the file is; second: its size; other: its version word
  HeaderOffset,    // number: the header's position from the start of the file
  Analyzing,       // the header's counts are read
  Version,         // number: the version code, V2, V3 or V3.5
  Sessions,        // number: the session count
  SessionTracks,   // number: session 1's track count
  Listing,         // track, mode, number: its length
  DataTrackShort,  // track: a short track that is not audio
  Trying,          // number: sectors asked of the next track (the previous one, for the last)
  Transferred,     // track: the donor; other: the short track; number: sectors moved
  Retry,           // the attempt failed; the track is tried again in the next pass
  TryingPrevious,  // number: sectors asked of the previous track
  LastRefused,     // the last track's previous track refused
  PlanStart,       // the track-by-track repair left a short track: a plan across each run
  PlanMove,        // track: the donor; other: its neighbour; number: sectors moved
  RunLacks,        // track to other: a run that holds number sectors and needs second
  NoNeighbour,     // track: a short audio track with no audio neighbour of its sector size
  PlanOutOfRange,  // the plan would take a length, start or total out of its 32-bit field
  Progress,        // number: bytes done of a long read or write; second: of how many
  ExportNote,      // number: an ExportNote; track; second: its value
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
  int64_t number;
  int track;  // counted from 1
  int other;  // counted from 1
  int mode;
  std::string text;
  int64_t second = 0;
  int error = 0;
  IoReason reason = IoReason::System;

  Event(EventKind k, int64_t n = 0, int t = 0, int o = 0, int m = 0, std::string txt = {})
      : kind(k), number(n), track(t), other(o), mode(m), text(std::move(txt)) {}
};

// Implemented by the front: where the events of a run go, as they happen.
class EventSink {
 public:
  virtual void on_event(const Event& e) = 0;

 protected:
  ~EventSink() = default;
};
