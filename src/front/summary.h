// The end of a batch: a line for each image with its outcome, and the totals.
#pragma once

#include <string>
#include <vector>

#include "repair/outcome.h"

struct ImageResult {
  std::string path;
  Outcome outcome;
};

// "  PATH: fixed" and so on, one line each, in the order the images ran; what could not be
// fixed or processed says why, and each line names the errors the check of the disc left.
std::string summary_lines(const std::vector<ImageResult>& results);
// "3 images: 1 fixed, 1 nothing to do, 1 could not be fixed": the outcomes that occurred.
std::string total_line(const std::vector<ImageResult>& results);
// Whether every image was left sound: the batch's box is then a Success box.
bool batch_sound(const std::vector<ImageResult>& results);
