// What a card manager keeps of a disc, out of the report: its kind, the boot area's fields in the
// forms people read them, and which targets take the disc, worked out from the findings' breaks
// so that the problem table stays the one place such rules live.
#pragma once

#include <string>
#include <vector>

#include "engine/outcome.h"

// "dreamcast" (a boot area), "audio" (no data track) or "data".
const char* disc_kind(const Outcome& outcome);

// The boot area's release date as YYYY-MM-DD, or as stored where it is no date.
std::string release_date_text(const BootArea& area);
// The regions whose letters the area symbols hold, in their order: "J", "U", "E".
std::vector<std::string> region_letters(const BootArea& area);
// The names of the devices the peripherals list (VGA and Windows CE apart).
std::vector<std::string> device_names(const BootArea& area);

struct TargetVerdict {
  const char* name;  // burn, gdemu, mode, flycast, redream, lxdream, libmirage
  bool ok = true;
  std::vector<std::string> codes;  // the findings that refuse it
};

// Every target, in that order.
std::vector<TargetVerdict> disc_targets(const Outcome& outcome);
