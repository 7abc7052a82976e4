// The boxes: every image's outcome, and a batch's total, as the platform shows a message box.
#pragma once

#include <string>

#include "repair/outcome.h"

void show_outcome_box(const Outcome& outcome);
