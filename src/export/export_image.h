// An export of one image that the run has checked, from the image the run holds open and
// locked, in the form asked for. The source is only read.
#pragma once

#include <string>

#include "export/export_result.h"
#include "export/progress.h"
#include "image/boot_probe.h"
#include "image/disc.h"
#include "image/encode.h"
#include "image/image_file.h"

// img is the image as the run opened and checked it; disc and boot are what the check read.
// repair, where given, is the span of the header the repair rewrites: the export is then of the
// repaired disc, which disc is.
ExportResult export_image(const ImageFile& img, const Disc& disc, const BootProbe& boot,
                          const ExportRequest& request, ProgressSink& progress,
                          const HeaderSpan* repair = nullptr);

// The name an image's outputs take: its file name without the folder and the .cdi (.cue or
// .iso for a source of those kinds).
std::string export_name(const std::string& path);
