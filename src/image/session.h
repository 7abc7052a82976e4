// Session 1 as a plain record: its counts and, for each track, the values a repair works on
// and the positions of the fields it may rewrite. After the parse nothing reads raw header
// bytes: the repair works on these values, and encode.h writes them back into a copy.
#pragma once

#include <array>
#include <cstdint>

#include "image/descriptor_layout.h"
#include "image/header_copy.h"
#include "image/layout.h"

struct Track {
  DescriptorLayout layout;
  int mode = 0;  // the low byte of the mode field: 0 audio, 1 Mode1, 2 Mode2
  int32_t length = 0;
  int32_t start = 0;
  int32_t total = 0;
  int64_t sector_size = 0;  // bytes per sector in the file; 0 for a read mode Merrow does not know
};

// Why a descriptor of session 1 failed its check.
enum class SessionFault {
  None,
  NoTrackStart,  // no marks where the flag says, or not lying wholly before the trailer
  BadElements,   // other than a pregap and a track element
  BadMode,       // a mode that is neither audio, Mode 1 nor Mode 2
};

struct Session {
  uint32_t version = 0;
  int session_count = 0;  // the low byte of the header's first field
  int track_count = 0;    // of session 1, the low byte of its count
  // The descriptors are read only for a count of 1 to 99. tracks[0] to tracks[parsed - 1]
  // passed every check; when parsed < track_count, tracks[parsed] failed the check that fault
  // names, and nothing behind it is known.
  int parsed = 0;
  SessionFault fault = SessionFault::None;
  std::array<Track, kMaxTracks> tracks;  // held here: no allocation per image
};

// Reads the counts at the header's start and parses session 1's descriptors from the flag at
// H + 4 on, each found from the end of the one before and checked: found by its marks and
// lying wholly before the trailer, two elements, a known mode.
Session parse_session(const HeaderCopy& header, uint32_t version);
