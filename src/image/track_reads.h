// The two reads that the repair makes on a single descriptor. Both read the current bytes, so
// after a transfer they return the rewritten values.
#pragma once

#include <cstdint>

#include "image/image_file.h"

// The descriptor's track_length. A descriptor outside the header copy reads as not short, so
// that no repair is built on it.
int32_t read_track_length(const ImageFile& img, int64_t descriptor_at);

// The descriptor's mode byte. A descriptor outside the header copy reads as 255, which no
// donor test accepts.
int read_track_mode(const ImageFile& img, int64_t descriptor_at);

// Position of a field that lies behind the name, given its offset from P + L.
bool field_position(const ImageFile& img, int64_t descriptor_at, int64_t offset, int64_t& out);
