// --export cue: the sheet and a file per track.
#include "export/cue_sheet.h"
#include "export/writers.h"

ExportResult write_cue(const ExportJob& job, const Disc& disc) {
  const CuePlan plan = plan_cue(disc, job.name, *job.request);
  if (plan.refusal.code != ExportCode::NotAsked) return plan.refusal;
  const std::string& folder = job.request->folder;
  const std::string sheet_path = output_path(folder, cue_quotable(job.name) + ".cue");
  std::vector<std::string> paths = {sheet_path};
  for (const CueFile& f : plan.files) paths.push_back(output_path(folder, f.name));
  ExportResult checked = check_job_outputs(job, ExportFormat::Cue, paths);
  if (checked.code != ExportCode::NotAsked) return checked;

  // The notes go with whatever comes of the writes, as they are said before them.
  const auto failed = [&](const OutputSet& set) {
    ExportResult r = outputs_failed(ExportFormat::Cue, set);
    r.notes = plan.notes;
    return r;
  };
  ExportProgress progress;
  progress.sink = job.progress;
  for (const CueFile& f : plan.files) {
    for (const CuePiece& p : f.pieces) progress.total += p.count * f.sector_size;
  }
  OutputSet set;
  // The track files first and the sheet last: the sheet is named only when they are whole.
  for (size_t i = 0; i < plan.files.size(); ++i) {
    const CueFile& f = plan.files[i];
    if (!open_output(set, paths[i + 1])) return failed(set);
    for (const CuePiece& p : f.pieces) {
      if (!write_sectors(set, set.files.back(), *job.image, *p.track, p.first, p.count, p.form,
                         progress)) {
        return failed(set);
      }
    }
  }
  const std::string text = cue_sheet(plan);
  if (!open_output(set, sheet_path) ||
      !write_output(set, set.files.back(), text.data(), text.size()) ||
      !finish_outputs(set, job.request->force)) {
    return failed(set);
  }
  ExportResult r = export_result(ExportFormat::Cue, ExportCode::Written);
  r.written = paths;
  r.notes = plan.notes;
  return r;
}
