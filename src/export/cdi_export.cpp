// --export cdi: a V3.5 copy, its sector data byte for byte and its header in the form every
// reader opens.
#include <cerrno>

#include "export/v35_header.h"
#include "export/writers.h"
#include "image/layout.h"
#include "platform/platform.h"

namespace {

// Far more than any header of 99 tracks: a file that claims more is not read whole.
constexpr int64_t kMaxWholeHeader = 16 << 20;

}  // namespace

ExportResult write_v35_copy(const ExportJob& job, const Disc& disc) {
  const ImageFile& img = *job.image;
  const int64_t header_bytes = img.size - kTrailerSize - disc.header_at;
  if (!disc.whole || header_bytes <= 0 || header_bytes > kMaxWholeHeader) {
    return export_result(ExportFormat::Cdi, ExportCode::DiscNotRead);
  }
  HeaderCopy whole;
  whole.at = disc.header_at;
  whole.bytes.resize(static_cast<size_t>(header_bytes));
  errno = 0;
  if (!read_at(img.stream, whole.at, whole.bytes.data(), whole.bytes.size())) {
    ExportResult r = export_result(ExportFormat::Cdi, ExportCode::ReadFailed, img.path);
    r.error = errno != 0 ? errno : EIO;
    return r;
  }
  const V35Header header = v35_header(whole, disc);
  if (!header.read) return export_result(ExportFormat::Cdi, ExportCode::DiscNotRead);
  if (header.already) return export_result(ExportFormat::Cdi, ExportCode::AlreadyInForm);

  const std::string path = output_path(job.request->folder, job.name + ".cdi");
  ExportResult checked = check_job_outputs(job, ExportFormat::Cdi, {path});
  if (checked.code != ExportCode::NotAsked) return checked;
  ExportProgress progress;
  progress.sink = job.progress;
  progress.total = disc.header_at;
  OutputSet set;
  const std::vector<uint8_t> trailer = v35_trailer(static_cast<int64_t>(header.bytes.size()));
  if (!open_output(set, path)) return outputs_failed(ExportFormat::Cdi, set);
  OutputFile& out = set.files.back();
  if (!copy_stored(set, out, img, 0, disc.header_at, progress) ||
      !write_output(set, out, header.bytes.data(), header.bytes.size()) ||
      !write_output(set, out, trailer.data(), trailer.size()) ||
      !finish_outputs(set, job.request->force)) {
    return outputs_failed(ExportFormat::Cdi, set);
  }
  ExportResult r = export_result(ExportFormat::Cdi, ExportCode::Written);
  r.written = {path};
  return r;
}
