// The boxes: every image's outcome, and a batch's total, as the platform shows a message box.
#pragma once

#include <cstddef>
#include <string>

#include "engine/outcome.h"

// A box's text holds at most this many characters, the findings' lines apart.
constexpr size_t kBoxTextLimit = 255;

// The outcome's text, and at its end a line for each error or warning the check of the disc
// left, other than a short track (at most five, then how many more).
std::string box_text(const Outcome& outcome);
// Any text, with those lines at its end.
std::string with_finding_lines(std::string text, const Outcome& outcome);

void show_box(bool success, const std::string& text);
