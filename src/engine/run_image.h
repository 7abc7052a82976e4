// The run of one request on one image: open it read-only, once, read its trailer and header,
// put right a repair a kill cut short, read the disc into its model, check it, work the repair
// out in memory and write it back as one commit only when it fixes the image, then export it
// where that is asked. Returns one outcome that carries every fact the front shows; the events
// tell the front, as they happen, what its transcript says.
#pragma once

#include <string>
#include <vector>

#include "check/dat_match.h"

#include "engine/events.h"
#include "engine/outcome.h"
#include "export/export_result.h"
#include "image/source_disc.h"

struct Request {
  std::string path;
  bool check = false;    // work the repair out and report it, but open nothing for writing
  bool sectors = false;  // read every data sector that stores its codes, and check them
  bool hash = false;     // hash every track as a Redump dump holds it, and the file
  const std::vector<DatGame>* dat = nullptr;  // match the hashes against these (implies hash)
  ExportRequest exporting;                    // format None: no export
  bool fix = false;  // the export (or the copy) is of the disc as the repair leaves it
  IsoLayout layout = IsoLayout::AudioData;  // of a disc built from an ISO
  // An image a folder walk found: the folder given and the path below it, by which it is
  // opened; and whether the folder's listing showed no journal beside it.
  std::string root, relative;
  bool no_journal_listed = false;
};

// A failed allocation (a header larger than the memory the system grants) is an outcome of its
// own: nothing reaches the file before every allocation of the repair is made, so the image is
// left as it was, and the rest of a batch runs.
Outcome run_image(const Request& request, EventSink& events);
