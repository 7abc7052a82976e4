// The spine of a run: open the image, check its trailer and header, walk session 1 once per
// track, hand every short audio track to the repair, and give the verdict.
#pragma once

#include <string>

#include "image/image_file.h"

// Returns 0 after a good verdict; every other outcome ends the process in report.
int scan_image(const std::string& path);

// The same, on an image whose stream is already open; img.path names it in messages.
int scan_open_image(ImageFile& img);
