// What an export is asked to do, and what it came to: codes and their values, no words. The
// front words them; --json names them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// Copy: the image as the repair leaves it, in its own version, into the folder (-o on a run
// that neither checks nor exports).
enum class ExportFormat { None, Cue, Toc, Iso, Cdi, Copy };

// A file an earlier export of the same run wrote, and for which image.
struct RunOutput {
  FileIdentity identity;
  std::string image;
};

struct ExportRequest {
  ExportFormat format = ExportFormat::None;
  std::string folder;            // -o: where the outputs go
  bool force = false;            // an output that exists is replaced
  bool raw = false;              // 2048- and 2336-byte data sectors are rebuilt as 2352-byte ones
  bool drop_subchannel = false;  // 2368- and 2448-byte sectors lose their sub-channel
  // What the run's earlier exports wrote: never replaced, even with force, so that two images
  // of one name never export over each other.
  std::vector<RunOutput> written_by_run;
};

enum class ExportCode {
  NotAsked,
  Written,
  AlreadyInForm,  // a V3.5 copy of an image that is one already: nothing written
  // The source cannot be exported: nothing is written.
  DiscNotRead,       // its descriptors could not all be read
  Truncated,         // a: the sector data described; b: what the file holds
  TooManySessions,   // a: the session count
  SessionMisplaced,  // session; a: its first track's LBA; b: where a CUE places it
  Subchannel,        // track; a: its sector size
  SectorForm,        // track; a: its sector size, b: its mode: no form a CUE sheet names
  NoDataTrack,
  TrackValues,  // track; a: its pregap and length added up, b: its total: they do not fit
  Changed,      // the image is not the file that was checked
  InUse,        // another program holds the image for writing
  // The outputs.
  OutputExists,       // path
  SourceIsOutput,     // path
  WrittenThisRun,     // path; other: the image whose export wrote it
  NotAFile,           // path: a folder or something else that no file replaces
  ReplacedLeft,       // path: what an export cut short left of a file it was replacing
  ReadFailed,         // path: the image; error
  WriteFailed,        // path; error
  FolderFailed,       // path: the folder -o names, which could not be made; error
  FolderNotWritable,  // path: the folder, in which no file could be made; error
  BuildCheckFailed,   // the CDI built does not read back as the disc, or has an error more
  Interrupted,        // Ctrl-C or a termination during the writes
};

// What the transcript says of an export besides its result, in the result's notes.
enum class ExportNote {
  PregapInOwnFile,    // value: the pregap's sectors; text: the previous track's type
  Mode2Rebuilt,       // Mode 2 data stored in 2048 bytes, written as raw Form 1 sectors
  SubchannelDropped,  // value: the stored sector size
  ShortAudio,         // value: the track's length, under four seconds
  LeftoverPart,       // text: a temporary file an export cut short left; value: its size
  LeftoverRemoved,    // text: the same, removed (--force)
};

struct ExportNoteAt {
  ExportNote note;
  int track = 0;
  int64_t value = 0;
  std::string text;
};

struct ExportResult {
  ExportFormat format = ExportFormat::None;
  ExportCode code = ExportCode::NotAsked;
  int error = 0;  // errno, for ReadFailed, WriteFailed and FolderFailed
  std::string path;
  std::string other;  // WrittenThisRun: the image whose export wrote path
  int session = 0;
  int track = 0;
  int64_t a = 0;
  int64_t b = 0;
  std::vector<std::string> written;  // the outputs, the one to open first (.cue, .iso, .cdi) first
  int sheets = 0;                    // how many of them, from the first, are sheets (.cue, .toc)
  bool built = false;                // a CDI built from a CUE sheet or an ISO
  int64_t built_for = -1;            // iso: the LBA its file system was built for
  std::vector<ExportNoteAt> notes;   // in the order the transcript gives them
};

// Whether the export left what it was asked for: written, or a copy there was no need to make.
inline bool export_done(const ExportResult& r) {
  return r.code == ExportCode::Written || r.code == ExportCode::AlreadyInForm;
}
