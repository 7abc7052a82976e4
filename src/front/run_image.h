// One image of a run, from its path to its outcome.
#pragma once

#include <string>

#include "repair/events.h"
#include "repair/outcome.h"
#include "repair/scan_image.h"

// scan_image, with a failed allocation (a header larger than the memory the system grants)
// turned into an outcome of its own: the image is left as it was, and the rest of a batch runs.
Outcome run_image(const std::string& path, const RunOptions& options, EventSink& events);
