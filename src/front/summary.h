// The end of a batch: what became of each image, and the totals.
#pragma once

#include <string>
#include <vector>

#include "engine/outcome.h"
#include "front/problem_table.h"

// An image of the run and its outcome, which carries every fact the front shows of it.
struct ImageResult {
  std::string path;
  Outcome outcome;
  // How the ending names it: its path below the folder given, for an image a walk found; else
  // the path as it was given.
  std::string shown;
};

// The image's exit status: its outcome's and its findings', and 8 for an export not written.
int result_status(const ImageResult& r);

// What became of the image, as the summary counts it: "exported" or "not exported" where an
// export was asked and the image could be read; else its outcome's name.
const char* result_name(const ImageResult& r);

// Whether the image is not fine: it could not be processed, fixed, written or exported, or it
// keeps an error the repair does not mend.
bool needs_attention(const ImageResult& r);

// Why, on one line: what kept the export from being written; the outcome's cause where it has
// one; the errors left; else the box's text.
std::string reason(const ImageResult& r);

// A line each for the images that are fine (fixed, or can be fixed, under --check), then a
// count of those with nothing to do (verbose: their names), then, just above the total, every
// image that is not fine with why.
std::string summary_lines(const std::vector<ImageResult>& results, bool verbose);
// "3 images: 1 fixed, 1 nothing to do, 1 could not be fixed": the outcomes that occurred.
std::string total_line(const std::vector<ImageResult>& results);
// The batch's box: the total, and, as many as fit, the images that are not fine.
std::string batch_box_text(const std::vector<ImageResult>& results);
// The batch's box kind: an error box when an image could not be processed, fixed, written or
// exported; a warning box when one keeps an error; else a success.
BoxKind batch_box_kind(const std::vector<ImageResult>& results);
// -q: "merrow: FILE: outcome: cause", for an image whose outcome is not "nothing to do".
std::string quiet_line(const ImageResult& r);
