#include "export/export_image.h"

#include <cctype>
#include <cerrno>

#include "export/output_set.h"
#include "export/writers.h"
#include "image/image_file.h"

std::string export_name(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".cdi" || ext == ".cue" || ext == ".iso") name.resize(name.size() - 4);
  }
  return name;
}

ExportResult export_image(const ImageFile& img, const Disc& disc, const BootProbe& boot,
                          const ExportRequest& request, ProgressSink& progress,
                          const HeaderSpan* repair) {
  const ExportFormat format = request.format;
  // The run holds the image locked against a repair; another program may still have written
  // it since it was read.
  FileIdentity now;
  if (!identify_open_file(img.stream, now) || !(now == img.identity)) {
    return export_result(format, ExportCode::Changed);
  }
  if (!disc.whole) return export_result(format, ExportCode::DiscNotRead);
  if (format != ExportFormat::Cdi && format != ExportFormat::Copy) {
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
  // The folder is made as mkdir -p makes it, so that -o names where the files go, whether it
  // is there yet or not.
  if (!make_folders(request.folder)) {
    ExportResult r = export_result(format, ExportCode::FolderFailed);
    r.path = request.folder;
    r.error = errno;
    return r;
  }
  // What a run cut short left in the folder is named, and removed only with --force: a file
  // no running export holds is no one's.
  std::vector<ExportNoteAt> leftovers;
  for (const std::string& left : abandoned_outputs(request.folder)) {
    FileIdentity id;
    ExportNoteAt note{ExportNote::LeftoverPart, 0, identify_path(left, id) ? id.size : 0, left};
    if (request.force && remove_file(left)) note.note = ExportNote::LeftoverRemoved;
    leftovers.push_back(note);
  }
  ExportJob job;
  job.image = &img;
  job.name = export_name(img.path);
  job.request = &request;
  job.progress = &progress;
  job.repair = repair;
  ExportResult r;
  switch (format) {
    case ExportFormat::Cue:
    case ExportFormat::Toc:
      r = write_cue(job, disc);
      break;
    case ExportFormat::Iso:
      r = write_iso(job, disc, boot);
      break;
    case ExportFormat::Cdi:
    case ExportFormat::Copy:
      r = write_v35_copy(job, disc, boot);
      break;
    case ExportFormat::None:
      break;
  }
  r.notes.insert(r.notes.begin(), leftovers.begin(), leftovers.end());
  return r;
}
