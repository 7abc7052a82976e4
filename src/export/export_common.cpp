#include "export/writers.h"

ExportResult refused(ExportFormat format, ExportCode code, const std::string& path) {
  ExportResult r;
  r.format = format;
  r.code = code;
  r.path = path;
  return r;
}

ExportResult outputs_failed(const ExportJob& job, ExportFormat format, const OutputSet& set) {
  if (set.interrupted) return refused(format, ExportCode::Interrupted);
  // A failed read names the image; anything else, the output or the folder.
  const ExportCode code =
      set.failed_path == job.source.path ? ExportCode::ReadFailed : ExportCode::WriteFailed;
  ExportResult r = refused(format, code, set.failed_path);
  r.error = set.error;
  return r;
}

ExportResult check_job_outputs(const ExportJob& job, ExportFormat format,
                               const std::vector<std::string>& paths) {
  std::string which;
  const ExportCode code = check_outputs(paths, job.image->identity, job.request->force, which);
  return refused(format, code, which);
}
