// The checks that make a track descriptor trustworthy before anything reads or rewrites it.
#pragma once

#include <cstdint>

#include "image/image_file.h"

struct TrackFields {
  int32_t track_length = 0;
  uint8_t mode = 0;
  int64_t next_at = 0;  // where the descriptor behind this one begins
};

// Null when the descriptor at `at` lies wholly before the trailer and has the marker, the two
// elements and a known mode; otherwise the text that names the failed check.
const char* check_descriptor(const ImageFile& img, uint32_t version, int64_t at, TrackFields& out);
