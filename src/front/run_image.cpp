#include "front/run_image.h"

#include <new>

Outcome run_image(const std::string& path, const RunOptions& options, EventSink& events) {
  try {
    return scan_image(path, options, events);
  } catch (const std::bad_alloc&) {
    // Nothing reaches the file before every allocation of the repair is made, so a failed one
    // means nothing was written.
    return make_outcome(OutcomeCode::NoMemory);
  }
}
