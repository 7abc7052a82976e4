// The --json document: one for the whole run, in place of the transcript and the boxes, for
// card managers, frontends and scripts. docs/json.md describes every field; kJsonSchema counts
// its changes.
#pragma once

#include <string>
#include <vector>

#include "front/summary.h"

constexpr int kJsonSchema = 2;

// Each image with its outcome and the transfers the run made, or a check would make.
std::string json_document(const std::vector<ImageResult>& images);

// A text as a JSON string, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string json_string(const std::string& text);
