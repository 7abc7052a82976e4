// What a run tells of its image at its end: the box (its title, its text, the errors and
// warnings left with what to do about each), and the transcript's last lines, which say the
// same so that a console that stays open still holds them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/outcome.h"
#include "front/problem_table.h"

// A box's text holds at most this many characters, the findings' lines apart.
constexpr size_t kBoxTextLimit = 255;

// The errors and warnings a run's end names: every one the check of the disc left, but a short
// track where the outcome itself is about it (could not be fixed) and old-version once the run
// has written the V3.5 copy.
std::vector<const Finding*> findings_told(const Outcome& outcome);

// The box of an image: its outcome's text (its export's where one was tried), what to do about
// the outcome, and a line for each finding told with what to do about it (at most five, then
// how many more).
std::string box_text(const Outcome& outcome);
// The kind of box: a good verdict with an error left is a warning box, not a success.
BoxKind image_box_kind(const Outcome& outcome);

// The transcript's last lines for a run that does not print the disc's report: each finding
// told, with what to do about it, and what to do about the outcome. Empty when there is nothing
// to tell.
std::string transcript_end(const Outcome& outcome);

// The last line alone: what to do about the outcome; empty for a good verdict.
std::string advice_line(const Outcome& outcome);

// Shows a box of that kind: titled "Success", "Errors left" or the system's error title.
void show_box(BoxKind kind, const std::string& text, bool window_allowed);
