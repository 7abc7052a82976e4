// Moving sectors from one audio track to the short track beside it: the only change Merrow
// ever makes to an image. Only the two descriptors are rewritten; no sector data moves.
#pragma once

#include <cstdint>

#include "image/descriptor_layout.h"
#include "image/image_file.h"

// Moves steal_count sectors from the donor to the recipient when the donor is an audio track
// that keeps at least MinTrackSectors and stores its sectors in the same size as the
// recipient, and when no rewritten field would leave the 32-bit range. True once both
// descriptors are rewritten in the file; false, with nothing written, when the donor is refused
// or steal_count is not positive.
bool try_transfer(ImageFile& img, const DescriptorLayout& donor, const DescriptorLayout& recipient,
                  int64_t steal_count, int64_t donor_start_shift, int64_t recipient_start_shift);

// Rewrites track_length, track_start, total_length and total_length_copy of both descriptors
// in a single write. A write that fails ends the run with an error box that says what became
// of the image.
void transfer_sectors(ImageFile& img, const DescriptorLayout& donor,
                      const DescriptorLayout& recipient, int64_t steal_count,
                      int64_t donor_start_shift, int64_t recipient_start_shift);
