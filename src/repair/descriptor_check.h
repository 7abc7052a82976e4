// The checks that make a track descriptor trustworthy before anything reads or rewrites it.
#pragma once

#include <cstdint>

#include "image/descriptor_layout.h"
#include "image/image_file.h"

// Null when the descriptor whose flag lies at flag_at is found by its marks, lies wholly
// before the trailer, has the two elements and a known mode; out then holds its layout.
// Otherwise the text that names the failed check.
const char* check_descriptor(const ImageFile& img, uint32_t version, int64_t flag_at,
                             DescriptorLayout& out);
