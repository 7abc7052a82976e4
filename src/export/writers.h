// The three writers, each from the checked disc to its outputs in the folder. Each returns
// its result; nothing is left in the folder unless it is Written.
#pragma once

#include <string>

#include "export/export_result.h"
#include "export/sector_forms.h"
#include "image/boot_probe.h"
#include "image/disc.h"
#include "image/encode.h"
#include "image/image_file.h"

// What every writer is given: the image, open and locked, the name its outputs take (the
// image's without .cdi), the request, and where its progress goes.
struct ExportJob {
  const ImageFile* image = nullptr;
  std::string name;
  const ExportRequest* request = nullptr;
  ProgressSink* progress = nullptr;
  // The span of the header the repair rewrites, where the export is of the repaired disc.
  const HeaderSpan* repair = nullptr;
};

ExportResult write_cue(const ExportJob& job, const Disc& disc);
ExportResult write_iso(const ExportJob& job, const Disc& disc, const BootProbe& boot);
// --export cdi (a V3.5 copy, or a CDI built from a sheet or an ISO) and the repaired copy.
ExportResult write_v35_copy(const ExportJob& job, const Disc& disc, const BootProbe& boot);

// What the writers share: a result of a code, the result of outputs that failed, and the check
// of the outputs (paths, the first the one to open first) before any is written.
ExportResult export_result(ExportFormat format, ExportCode code, const std::string& path = {});
ExportResult outputs_failed(ExportFormat format, const OutputSet& set);
// Checks the outputs before any is written: NotAsked when they may be.
ExportResult check_job_outputs(const ExportJob& job, ExportFormat format,
                               const std::vector<std::string>& paths);
