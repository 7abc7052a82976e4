// The forms a track's sectors take in an export, and the writing of a run of them: as stored,
// without their sub-channel, rebuilt as raw 2352-byte sectors, or as their user data alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "export/output_set.h"
#include "export/progress.h"
#include "image/disc.h"

enum class SectorForm {
  AsStored,        // byte for byte
  DropSubchannel,  // the 2352 bytes in front of a 2368- or 2448-byte sector's sub-channel
  RawFrom2048,     // user data alone, rebuilt as raw Mode 1 or Mode 2 Form 1 sectors
  RawFrom2336,     // Mode 2 without sync and header: the two put in front
  UserData,        // the 2048 user bytes of each sector
};

// Whether the track's stored sectors carry sub-channel data (2368 or 2448 bytes a sector).
bool has_subchannel(const DiscTrack& t);

// The form that gives the track's sectors as raw 2352-byte ones, as a Redump dump holds them;
// false where none does (audio or Mode 1 stored in fewer bytes).
bool raw_form(const DiscTrack& t, SectorForm& form);

// Bytes per sector of the track's sectors in that form.
int64_t output_sector_size(const DiscTrack& t, SectorForm form);

// Builds one sector in that form from one stored sector of the track; lba is its address.
void convert_sector(const uint8_t* stored, const DiscTrack& t, SectorForm form, int64_t lba,
                    uint8_t* out);

// How far a long export has come, told as it goes: the bytes written, of the bytes it will
// write.
struct ExportProgress {
  ProgressSink* sink = nullptr;
  int64_t total = 0;
  int64_t done = 0;
  int64_t told = 0;
};
void advance(ExportProgress& progress, int64_t bytes);

// Appends n bytes of the image from pos as they are, copied by the kernel where it can.
bool copy_stored(OutputSet& set, OutputFile& file, const ImageFile& source, int64_t pos, int64_t n,
                 ExportProgress& progress);

// Appends count stored sectors of the track, from its stored sector first (0 is the first
// sector of its pregap), in that form. False, with the failure kept in the set, on a failed
// read or write.
bool write_sectors(OutputSet& set, OutputFile& file, const ImageFile& source, const DiscTrack& t,
                   int64_t first, int64_t count, SectorForm form, ExportProgress& progress);
