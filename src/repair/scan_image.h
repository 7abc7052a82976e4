// The spine of a run on one image: open it read-only, read its trailer and header, parse
// session 1, work out the repair in memory, and write it back as one commit only when it
// fixes the image. Returns the outcome; the front shows it.
#pragma once

#include <string>

#include "repair/events.h"
#include "repair/outcome.h"

struct RunOptions {
  bool check = false;    // work the repair out and report it, but open nothing for writing
  bool sectors = false;  // read every data sector that stores its codes, and check them
  // An image a folder walk found: the folder given and the path below it, by which it is opened.
  std::string root, relative;
};

Outcome scan_image(const std::string& path, const RunOptions& options, EventSink& events);
