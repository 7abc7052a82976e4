// The end of a batch: what became of each image, and the totals.
#pragma once

#include <string>
#include <vector>

#include "engine/outcome.h"

// An image of the run and its outcome, which carries every fact the front shows of it.
struct ImageResult {
  std::string path;
  Outcome outcome;
};

// The image's exit status: its outcome's and its findings', and 8 for an export not written.
int result_status(const ImageResult& r);

// Whether the image needs the user: it could not be processed, fixed or written.
bool needs_attention(const ImageResult& r);

// Why, on one line: the outcome's cause where it has one, else the box's text.
std::string reason(const ImageResult& r);

// A line each: first the images that need attention, with why, then those fixed (or that can
// be fixed, under --check), then a count of those with nothing to do (verbose: their names).
// Each line names the errors the check of the disc left.
std::string summary_lines(const std::vector<ImageResult>& results, bool verbose);
// "3 images: 1 fixed, 1 nothing to do, 1 could not be fixed": the outcomes that occurred.
std::string total_line(const std::vector<ImageResult>& results);
// The batch's box: the total, and by name, as many as fit, the images that need attention.
std::string batch_box_text(const std::vector<ImageResult>& results);
// Whether every image was left sound: the batch's box is then a Success box.
bool batch_sound(const std::vector<ImageResult>& results);
// -q: "merrow: FILE: outcome: cause", for an image whose outcome is not "nothing to do".
std::string quiet_line(const ImageResult& r);
