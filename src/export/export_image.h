// An export of one image that the run has checked: the image opened again, read-only and
// locked against a repair, and written out in the form asked for. The source is only read.
#pragma once

#include <string>

#include "export/export_result.h"
#include "image/boot_probe.h"
#include "image/disc.h"
#include "platform/platform.h"
#include "repair/events.h"

// checked is the identity the image had when it was checked; an image that changed since is
// not exported.
ExportResult export_image(const std::string& path, const FileIdentity& checked, const Disc& disc,
                          const BootProbe& boot, const ExportRequest& request, EventSink& events);

// The name an image's outputs take: its file name without the folder and the .cdi.
std::string export_name(const std::string& path);
