// Moving sectors from one audio track to the short track beside it: the only change Merrow
// ever makes to an image. It changes the session's values; encode.h writes them back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/disc.h"

enum class Direction {
  FromNext,      // the donor's first sectors pass to the short track: the donor's start moves later
  FromPrevious,  // the donor's last sectors pass to the short track: its start moves earlier
};

// Moves steal_count sectors from the donor to the recipient, tracks of session 1 counted from 0,
// when the donor is an audio track that keeps at least MinTrackSectors and stores its sectors
// in the same size as the recipient, and when no changed length, start or total would leave
// the 32-bit range. Both tracks get the values the repair writes: length, start, total and the
// total's copy. False, with nothing changed, when the donor is refused or steal_count is not
// positive.
[[nodiscard]] bool try_transfer(Disc& disc, size_t donor, size_t recipient, int64_t steal_count,
                                Direction from);
