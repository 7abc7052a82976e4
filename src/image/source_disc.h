// A CUE sheet or an ISO laid out as a disc: the same model a CDI header gives, its positions
// those of a CDI built from it, and the store that says where each track's sectors come from.
// The files the sheet names are opened by the caller; here they are facts about them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/boot_probe.h"
#include "image/cue_read.h"
#include "image/disc.h"
#include "image/sector_store.h"

// One file a sheet names, as the caller found it.
struct SheetFile {
  FILE* stream = nullptr;  // open, read-only; null when it could not be opened
  int64_t size = 0;
  int64_t audio_at = 0;  // a WAVE file's samples begin here (its RIFF header is skipped)
  int64_t audio_bytes = -1;
};

enum class SourceFault {
  None,
  MixedSizes,    // file: tracks of more than one sector size in one file
  NotWhole,      // file; a: its size; b: its tracks' sector size
  IndexPastEnd,  // track: an index past the end of its file; a: the index, b: the file's sectors
  Short,         // track: its file ends before it does; a: sectors it needs; b: sectors there
  NoPrevious,    // track: a pregap said to be in the previous file, which is no file of its type
  NotWave,       // file: a WAVE file without 16-bit stereo 44.1 kHz PCM samples
  NotAnIso,      // no ISO 9660 volume descriptor at sector 16
  IsoNotWhole,   // a: its size, not a whole number of 2048-byte sectors
  IsoBuiltFor,   // a: the LBA its file system was built for, which no layout reaches
};

struct SourceDisc {
  Disc disc;
  SectorStore store;
  SourceFault fault = SourceFault::None;
  size_t file = 0;
  int track = 0;
  int64_t a = 0, b = 0;
};

// The least a session-1 track is given, so that the second session starts where the ISO's file
// system was built for: 302 sectors, as the burners' 4 seconds and 2 run-out sectors give it.
constexpr int32_t kLeastFirstSession = 302;

SourceDisc lay_out_cue(const CueSheet& sheet, const std::vector<SheetFile>& files);

// Where a WAVE file's samples lie, from its first bytes: false when they are not 16-bit stereo
// PCM at 44.1 kHz.
bool wave_samples(const uint8_t* head, size_t n, int64_t& at, int64_t& bytes);

enum class IsoLayout { AudioData, DataData };

// An ISO of size bytes, open as iso, as a self-boot disc of that layout: session 1 of the length
// that puts session 2 where the file system was built for (probe tells), the ISO as a Mode 2
// Form 1 track stored in 2336 bytes in session 2.
SourceDisc lay_out_iso(FILE* iso, int64_t size, IsoLayout layout);
