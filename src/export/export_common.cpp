/*
 * Shapes the results the export writers return, from the check of their output paths before any is
 * opened to the failure an OutputSet kept.
 */
#include "export/writers.h"

ExportResult export_result(ExportFormat format, ExportCode code, const std::string& path) {
  ExportResult r;
  r.format = format;
  r.code = code;
  r.path = path;
  return r;
}

ExportResult outputs_failed(ExportFormat format, const OutputSet& set) {
  // An interrupt sets only this flag, with no path or error noted, so it is tested first.
  if (set.interrupted) return export_result(format, ExportCode::Interrupted);
  // A failed read names the image; anything else, the output or the folder.
  ExportResult r = export_result(format, set.failed, set.failed_path);
  r.error = set.error;
  return r;
}

// NotAsked in the result means no path is barred and the writer may go on.
ExportResult check_job_outputs(const ExportJob& job, ExportFormat format,
                               const std::vector<std::string>& paths) {
  return check_outputs(format, paths, job.image->identity, *job.request);
}
