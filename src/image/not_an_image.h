// What a file is when it is not a CDI image Merrow can read: told apart from its size, a few of
// its bytes and its trailer, so that the transcript can say what the user opened. Read only on
// the way to a refusal.
#pragma once

#include <cstdint>
#include <cstdio>

enum class NotAnImage {
  Unknown,          // nothing to tell
  Empty,            // 0 bytes
  TooSmall,         // fewer bytes than the least image holds (24)
  Iso9660,          // "CD001" at byte 32,769: an ISO 9660 image
  Text,             // only text in its first 4 KiB: a .cue, .gdi or .toc sheet, or a note
  NotATrailer,      // its last 8 bytes are no CDI trailer: a version word Merrow does not know
  HeaderPastEnd,    // the trailer places the header past the end of the file: cut short
  Chd,              // "MComprHD" at its start: a CHD, MAME's compressed disc
  RawTrack,         // the sync of a raw CD sector at its start: a track of a CUE/BIN image
  RawTrackWithCue,  // the same, with the sheet of its name (NAME.cue) beside it
  CutBeforeHeader,  // a .cdi file that ends in no trailer nor version word: cut before its header
};

// The first of these that applies. version is the trailer's version word; header_past_end says
// whether the trailer places the header at or past the end of the file; named_cdi whether the
// file's name ends in .cdi; cue_beside whether a sheet of its name lies beside it.
NotAnImage classify_non_image(FILE* stream, int64_t size, uint32_t version, bool header_past_end,
                              bool named_cdi, bool cue_beside);

// Whether the file holds a CD image of a kind Merrow knows: a CDI trailer that places a header,
// an ISO 9660 volume descriptor, or raw sectors (the sync pattern at its start). Such a file is
// never written to as if it were a text, a log say.
bool holds_cd_image(FILE* stream, int64_t size);
