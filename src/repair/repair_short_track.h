// Deciding how one short audio track gets its sectors: from the next track, else from the
// previous one, else again in the next pass with the shortfall carried along.
#pragma once

#include <cstdint>

#include "image/image_file.h"
#include "repair/repair_state.h"

// The next descriptor must have passed the walk's checks whenever remaining is above 1.
void repair_short_track(ImageFile& img, int32_t track_length, int64_t current_at,
                        int64_t previous_at, int64_t next_at, int remaining, int track_count,
                        RepairState& state);
