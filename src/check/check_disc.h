// The checks of the whole disc, on values: the disc's sessions and tracks, and what was read
// of its boot track. Each check is one function; together they give the findings, in a fixed
// order.
#pragma once

#include <vector>

#include "check/finding.h"
#include "image/boot_probe.h"
#include "image/disc.h"
#include "image/sector_check.h"

// Whether the disc is a Dreamcast boot disc the boot checks apply to: its boot track holds a
// file system, and either it has two sessions with a data track last, or its root holds
// 1ST_READ.BIN.
bool looks_like_dreamcast(const Disc& disc, const BootProbe& boot);

std::vector<Finding> check_disc(const Disc& disc, const BootProbe& boot);

// A finding for each track whose sectors' codes do not hold.
void check_sectors(const Disc& disc, const std::vector<TrackSectors>& tracks,
                   std::vector<Finding>& findings);
