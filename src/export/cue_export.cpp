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

  for (const CueNoteAt& n : plan.notes) {
    Event e(EventKind::ExportNote, static_cast<int64_t>(n.note), n.track);
    e.second = n.value;
    e.text = n.text;
    job.events->on_event(e);
  }
  ExportProgress progress;
  progress.events = job.events;
  for (const CueFile& f : plan.files) {
    for (const CuePiece& p : f.pieces) progress.total += p.count * f.sector_size;
  }
  OutputSet set;
  // The track files first and the sheet last: the sheet is named only when they are whole.
  for (size_t i = 0; i < plan.files.size(); ++i) {
    const CueFile& f = plan.files[i];
    if (!open_output(set, paths[i + 1])) return outputs_failed(ExportFormat::Cue, set);
    for (const CuePiece& p : f.pieces) {
      if (!write_sectors(set, set.files.back(), *job.image, *p.track, p.first, p.count, p.form,
                         progress)) {
        return outputs_failed(ExportFormat::Cue, set);
      }
    }
  }
  const std::string text = cue_sheet(plan);
  if (!open_output(set, sheet_path) ||
      !write_output(set, set.files.back(), text.data(), text.size()) ||
      !finish_outputs(set, job.request->force)) {
    return outputs_failed(ExportFormat::Cue, set);
  }
  ExportResult r = export_result(ExportFormat::Cue, ExportCode::Written);
  r.written = paths;
  return r;
}
