// Deciding how one short audio track gets its sectors: from the next track, else from the
// previous one, else again in the next pass with the shortfall carried along.
#pragma once

#include <cstdint>

#include "image/descriptor_layout.h"
#include "image/image_file.h"
#include "repair/repair_state.h"

// The next descriptor must have passed the walk's checks whenever remaining is above 1, and
// the previous one whenever remaining is below track_count; the others are not used.
void repair_short_track(ImageFile& img, int32_t track_length, const DescriptorLayout& current,
                        const DescriptorLayout& previous, const DescriptorLayout& next,
                        int remaining, int track_count, RepairState& state);
