// --export iso: the boot track's user data, as SD-card loaders read a disc.
#include "export/writers.h"
#include "image/sector_reader.h"

namespace {

// The boot track where the disc has a boot area; else the last data track Merrow can read.
const DiscTrack* iso_track(const Disc& disc, const BootProbe& boot) {
  const DiscTrack* b = boot_track(disc);
  if (b != nullptr && boot.track == b->number && boot.area.present && user_data_offset(*b) >= 0) {
    return b;
  }
  const DiscTrack* last = nullptr;
  for (const DiscTrack* t : all_tracks(disc)) {
    if (user_data_offset(*t) >= 0) last = t;
  }
  return last;
}

}  // namespace

ExportResult write_iso(const ExportJob& job, const Disc& disc, const BootProbe& boot) {
  const DiscTrack* t = iso_track(disc, boot);
  if (t == nullptr) return export_result(ExportFormat::Iso, ExportCode::NoDataTrack);
  const std::string path = output_path(job.request->folder, job.name + ".iso");
  ExportResult checked = check_job_outputs(job, ExportFormat::Iso, {path});
  if (checked.code != ExportCode::NotAsked) return checked;

  ExportProgress progress;
  progress.sink = job.progress;
  progress.total = static_cast<int64_t>(t->length) * kUserDataSize;
  OutputSet set;
  // Sector k of the ISO is the track's sector k after its pregap, boot area and all: the file
  // system keeps the addresses it was built for.
  if (!open_output(set, path) ||
      !write_sectors(set, set.files.back(), *job.image, *t, t->pregap, t->length,
                     SectorForm::UserData, progress) ||
      !finish_outputs(set, job.request->force)) {
    return outputs_failed(ExportFormat::Iso, set);
  }
  ExportResult r = export_result(ExportFormat::Iso, ExportCode::Written);
  r.written = {path};
  r.track = t->number;
  r.built_for = boot.track == t->number && boot.built_for >= 0 ? boot.built_for : t->lba;
  return r;
}
