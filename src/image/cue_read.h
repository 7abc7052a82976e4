// A CUE sheet's text, read into plain records: its files, and its tracks with their types,
// indexes, gaps, titles and sessions. Nothing is opened here; what the files hold is looked at
// when the disc is laid out. Merrow's own sheets, Redump's (a FILE per track, each pregap behind
// an INDEX 00, REM LEAD-OUT / SESSION / LEAD-IN / PREGAP between sessions) and sheets of one
// BIN with tracks at INDEX offsets all read alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class CueFileType { Binary, Motorola, Wave };

struct SheetEntry {
  std::string name;  // as the sheet gives it, relative to the sheet's folder
  CueFileType type = CueFileType::Binary;
};

struct SheetIndex {
  int number = 0;
  int64_t at = 0;  // sectors from the start of its file
};

struct SheetTrack {
  int number = 0;
  int session = 1;
  int mode = 0;             // 0 audio, 1 Mode 1, 2 Mode 2
  int64_t sector_size = 0;  // in its file: 2048, 2336 or 2352
  std::string type;         // as the sheet names it: "MODE2/2352"
  size_t file = 0;          // its FILE
  std::vector<SheetIndex> indexes;
  int32_t pregap = 0;   // PREGAP: sectors before it that no file holds
  int32_t postgap = 0;  // POSTGAP: sectors after it that no file holds
  // Merrow's own sheets keep a pregap at the end of the previous track's file, and say so.
  int32_t pregap_in_previous = 0;
  // Redump's: a session's first track whose pregap lies in the lead-in, which no file holds.
  int32_t lead_in_pregap = 0;
  std::string title;
  int line = 0;  // of its TRACK command
};

enum class CueFault {
  None,
  NotACommand,    // line, text: a line that is no CUE command
  TrackType,      // line, text: a track type Merrow does not know
  FileType,       // line, text: a file type Merrow does not know
  TooManyTracks,  // more than 99
  TooManySessions,
  NoFile,       // line: a TRACK before any FILE
  BadTime,      // line, text: a time that is not mm:ss:ff
  IndexBefore,  // line: an INDEX before any TRACK, or one going backwards
  NoTracks,
  Gdi,  // a GD-ROM's sheet
};

struct CueSheet {
  std::vector<SheetEntry> files;
  std::vector<SheetTrack> tracks;
  CueFault fault = CueFault::None;
  int line = 0;
  std::string text;  // the line, or the word, the fault names
};

CueSheet read_cue(const std::string& text);

// Whether a sheet's text is a GDI sheet (a GD-ROM's: a count of tracks, then a line per track
// with its LBA, type, sector size and file).
bool is_gdi_text(const std::string& text);
