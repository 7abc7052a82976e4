#include "repair/repair_short_track.h"

#include <cinttypes>
#include <cstdio>

#include "front/report.h"
#include "image/layout.h"
#include "image/track_reads.h"
#include "repair/transfer.h"

namespace {

bool take_from_next(ImageFile& img, const DescriptorLayout& next, const DescriptorLayout& current,
                    int64_t steal_count, RepairState& state) {
  // The donor's first sectors pass to the short track: the donor's start moves later.
  state.last_result = try_transfer(img, next, current, steal_count, steal_count, 0);
  return state.last_result;
}

bool take_from_previous(ImageFile& img, const DescriptorLayout& previous,
                        const DescriptorLayout& current, int64_t steal_count, RepairState& state) {
  // The donor's last sectors pass to the short track: the short track's start moves earlier.
  state.last_result = try_transfer(img, previous, current, steal_count, 0, steal_count);
  return state.last_result;
}

void succeeded(RepairState& state) {
  state.carry = 0;
  printf("Success!\n");
}

void retry_next_pass(RepairState& state, int64_t shortfall) {
  state.carry += shortfall;
  printf("Failed, will try again in next pass\n");
}

}  // namespace

void repair_short_track(ImageFile& img, int32_t track_length, const DescriptorLayout& current,
                        const DescriptorLayout& previous, const DescriptorLayout& next,
                        int remaining, int track_count, RepairState& state) {
  if (track_count == 1) report_failure(Fatal, "Sorry... Single audio track images cannot be fixed");

  // 64-bit arithmetic: neither a length far below zero nor many failed attempts can wrap.
  const int64_t shortfall = MinTrackSectors - static_cast<int64_t>(track_length);
  int64_t steal_count = shortfall + state.carry;
  printf("Trying to fix (stealing %" PRId64 " sectors)...", steal_count);

  if (remaining == 1) {
    if (take_from_previous(img, previous, current, steal_count, state)) {
      succeeded(state);
      return;
    }
    printf("Failed\nSorry, could not steal from previous track (too short or different type)");
    report_failure(Fatal, "Image could not be fixed");
  }

  if (take_from_next(img, next, current, steal_count, state)) {
    succeeded(state);
    return;
  }
  if (remaining == track_count) {  // the first track has no previous one to ask
    retry_next_pass(state, shortfall);
    return;
  }

  if (remaining == 2) {
    // The next track is the last one, and it can only borrow from this track: ask the previous
    // track for its shortfall too, so that this track can pass it on.
    const int32_t next_length = read_track_length(img, next);
    if (next_length < MinTrackSectors)
      steal_count += MinTrackSectors - static_cast<int64_t>(next_length);
  }
  printf("Failed\nTrying from previous track (%" PRId64 " sectors)...", steal_count);
  if (take_from_previous(img, previous, current, steal_count, state)) {
    succeeded(state);
  } else {
    retry_next_pass(state, shortfall);
  }
}
