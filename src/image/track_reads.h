// The reads that the repair makes on a single descriptor. Each reads the current bytes, so
// after a transfer they return the rewritten values.
#pragma once

#include <cstdint>

#include "image/descriptor_layout.h"
#include "image/image_file.h"

// The descriptor's track_length. A descriptor that was never parsed reads as not short, so
// that no repair is built on it.
int32_t read_track_length(const ImageFile& img, const DescriptorLayout& d);

// The descriptor's mode (the low byte of its mode field). A descriptor that was never parsed
// reads as 255, which no donor test accepts.
int read_track_mode(const ImageFile& img, const DescriptorLayout& d);

// The bytes per sector in which the track is stored, from its read mode; 0 for a read mode
// Merrow does not know, and for a descriptor that was never parsed.
int64_t read_sector_size(const ImageFile& img, const DescriptorLayout& d);
