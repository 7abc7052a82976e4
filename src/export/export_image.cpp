#include "export/export_image.h"

#include <cctype>

#include "export/output_set.h"
#include "export/writers.h"
#include "image/image_file.h"

std::string export_name(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".cdi") name.resize(name.size() - 4);
  }
  return name;
}

ExportResult export_image(const std::string& path, const FileIdentity& checked, const Disc& disc,
                          const BootProbe& boot, const ExportRequest& request, EventSink& events) {
  const ExportFormat format = request.format;
  ImageFile img;
  const OpenResult opened = open_image(path, img);
  if (opened.fault != OpenFault::None) return export_result(format, ExportCode::Changed);
  // A repair started now would change the sectors' places under the export.
  if (lock_image(img.stream, false) == LockResult::InUse) {
    return export_result(format, ExportCode::InUse);
  }
  // The open identified the file: it must be the one checked, as it was.
  if (!(img.identity == checked)) return export_result(format, ExportCode::Changed);
  img.size = img.identity.size;
  if (!disc.whole) return export_result(format, ExportCode::DiscNotRead);
  if (format != ExportFormat::Cdi) {
    // Each track's sectors are read where readers place them, by the totals of the tracks
    // before it: every track must store what it holds, and none may reach into the header.
    for (const DiscTrack* t : all_tracks(disc)) {
      if (sectors_fit(*t)) continue;
      ExportResult r = export_result(format, ExportCode::TrackValues);
      r.session = t->session;
      r.track = t->number;
      r.a = static_cast<int64_t>(t->pregap) + t->length;
      r.b = t->total;
      return r;
    }
    if (stored_data_end(disc) > disc.header_at) {
      ExportResult r = export_result(format, ExportCode::Truncated);
      r.a = stored_data_end(disc);
      r.b = disc.header_at;
      return r;
    }
  }
  // What a run cut short left in the folder is named, and removed only with --force: a file
  // no running export holds is no one's.
  for (const std::string& left : abandoned_outputs(request.folder)) {
    FileIdentity id;
    Event e(EventKind::ExportNote, static_cast<int64_t>(ExportNote::LeftoverPart));
    e.second = identify_path(left, id) ? id.size : 0;
    e.text = left;
    if (request.force && remove_file(left)) {
      e.number = static_cast<int64_t>(ExportNote::LeftoverRemoved);
    }
    events.on_event(e);
  }
  ExportJob job;
  job.image = &img;
  job.name = export_name(path);
  job.request = &request;
  job.events = &events;
  switch (format) {
    case ExportFormat::Cue:
      return write_cue(job, disc);
    case ExportFormat::Iso:
      return write_iso(job, disc, boot);
    case ExportFormat::Cdi:
      return write_v35_copy(job, disc);
    case ExportFormat::None:
      break;
  }
  return {};
}
