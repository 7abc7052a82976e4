// --export cue and --export toc: a file per track, and the sheets that name them: one CUE sheet,
// or a cdrdao TOC file per session.
#include "export/cue_sheet.h"
#include "export/toc_sheet.h"
#include "export/writers.h"

namespace {

struct Sheet {
  std::string path;
  std::string text;
};

}  // namespace

ExportResult write_cue(const ExportJob& job, const Disc& disc) {
  const ExportFormat format =
      job.request->format == ExportFormat::Toc ? ExportFormat::Toc : ExportFormat::Cue;
  CuePlan plan = plan_cue(disc, job.name, *job.request);
  plan.refusal.format = format;
  if (plan.refusal.code != ExportCode::NotAsked) return plan.refusal;
  const std::string& folder = job.request->folder;
  std::vector<Sheet> sheets;
  if (format == ExportFormat::Toc) {
    for (const TocSheet& s : toc_sheets(plan, job.name)) {
      sheets.push_back({output_path(folder, s.name), s.text});
    }
  } else {
    sheets.push_back({output_path(folder, cue_quotable(job.name) + ".cue"), cue_sheet(plan)});
  }
  // The sheets first in the list, as the transcript names them; the track files after.
  std::vector<std::string> paths;
  for (const Sheet& s : sheets) paths.push_back(s.path);
  for (const CueFile& f : plan.files) paths.push_back(output_path(folder, f.name));
  ExportResult checked = check_job_outputs(job, format, paths);
  if (checked.code != ExportCode::NotAsked) return checked;

  // The notes go with whatever comes of the writes, as they are said before them.
  const auto failed = [&](const OutputSet& set) {
    ExportResult r = outputs_failed(format, set);
    r.notes = plan.notes;
    return r;
  };
  ExportProgress progress;
  progress.sink = job.progress;
  for (const CueFile& f : plan.files) {
    for (const CuePiece& p : f.pieces) progress.total += p.count * f.sector_size;
  }
  OutputSet set;
  // The track files first and the sheets last: a sheet is named only when they are whole.
  for (size_t i = 0; i < plan.files.size(); ++i) {
    const CueFile& f = plan.files[i];
    if (!open_output(set, paths[sheets.size() + i])) return failed(set);
    for (const CuePiece& p : f.pieces) {
      if (!write_sectors(set, set.files.back(), *job.image, *p.track, p.first, p.count, p.form,
                         progress)) {
        return failed(set);
      }
    }
  }
  for (const Sheet& s : sheets) {
    if (!open_output(set, s.path) ||
        !write_output(set, set.files.back(), s.text.data(), s.text.size())) {
      return failed(set);
    }
  }
  if (!finish_outputs(set, job.request->force)) return failed(set);
  ExportResult r = export_result(format, ExportCode::Written);
  r.written = paths;
  r.sheets = static_cast<int>(sheets.size());
  r.notes = plan.notes;
  return r;
}
