// A CUE sheet and its track files, planned from the disc alone: which stored sectors go into
// which file and in what form, and the sheet that names them. Redump's conventions, which
// chdman, flycast, libmirage and cdrdao read alike: one file per track, INDEX 01 at its start,
// each track's pregap at the end of the previous track's file, REM SESSION lines on a disc of
// two sessions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_result.h"
#include "export/sector_forms.h"
#include "image/disc.h"

// Sectors of one track, from its stored sector first, in one form.
struct CuePiece {
  const DiscTrack* track = nullptr;
  int64_t first = 0;
  int64_t count = 0;
  SectorForm form = SectorForm::AsStored;
};

struct CueFile {
  std::string name;  // "NAME (Track 01).bin"
  const DiscTrack* track = nullptr;
  std::string type;         // "AUDIO", "MODE1/2352", "MODE1/2048", "MODE2/2352", "MODE2/2336"
  int64_t sector_size = 0;  // in the file
  int64_t index0 = 0;       // sectors of its own pregap in front, behind an INDEX 00
  int64_t folded = 0;       // sectors of its pregap at the end of the previous file
  int session_mark = 0;     // a "REM SESSION" line in front: the session's number
  std::vector<CuePiece> pieces;
};

struct CuePlan {
  // NotAsked when the disc can be written as a CUE; else why not, with the values in refusal.
  ExportResult refusal;
  std::vector<CueFile> files;
  std::vector<ExportNoteAt> notes;
};

// The sectors between the end of one session and the first sector proper of the next, as
// burners place them: the lead-out, the next lead-in and the first track's pregap.
constexpr int64_t kSessionGap = 11400;

CuePlan plan_cue(const Disc& disc, const std::string& name, const ExportRequest& request);

// The sheet: CRLF line ends, as Redump's sheets have them.
std::string cue_sheet(const CuePlan& plan);

// A name or a title as a sheet can quote it: no double quotes, no control characters.
std::string cue_quotable(const std::string& text);
