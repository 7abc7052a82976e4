// What ties the repair attempts of one run together, across tracks and passes.
#pragma once

#include <cstdint>

struct RepairState {
  bool fix_needed = false;   // a short audio track was met
  bool last_result = false;  // the result of the run's most recent transfer attempt
  // Shortfalls of the attempts that failed since the last transfer; the next attempt asks for
  // them too. Wide enough that no number of failures can wrap it.
  int64_t carry = 0;
};
