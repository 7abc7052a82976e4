// A CDI out of a checked disc, one writer for three jobs: the V3.5 copy of a CDI (--export cdi),
// the CDI built from a CUE sheet or an ISO (the same option), and the repaired copy of a CDI
// in its own version (-o on a run that writes). The sector data goes as the store gives it;
// the header is the source's, in the V3.5 form or as it is, or built from the model.
#include <algorithm>
#include <cerrno>

#include "check/check_disc.h"
#include "export/v35_header.h"
#include "export/writers.h"
#include "image/boot_probe.h"
#include "image/image_file.h"
#include "image/layout.h"
#include "image/trailer.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"

namespace {

// Far more than any header of 99 tracks: a file that claims more is not read whole.
constexpr int64_t kMaxWholeHeader = 16 << 20;

// Whether a disc read back is the one it was built from, and has no finding that the source
// did not have.
bool same_disc(const Disc& disc, const BootProbe& boot, const Disc& back,
               const BootProbe& back_boot) {
  if (!back.whole || back.sessions.size() != disc.sessions.size()) return false;
  const std::vector<const DiscTrack*> was = all_tracks(disc), now = all_tracks(back);
  if (was.size() != now.size()) return false;
  for (size_t i = 0; i < was.size(); ++i) {
    const DiscTrack& a = *was[i];
    const DiscTrack& b = *now[i];
    if (a.session != b.session || a.mode != b.mode || a.sector_size != b.sector_size ||
        a.pregap != b.pregap || a.length != b.length || a.lba != b.lba || a.title != b.title ||
        a.data_at != b.data_at) {
      return false;
    }
  }
  const std::vector<Finding> before = check_disc(disc, boot);
  for (const Finding& f : check_disc(back, back_boot)) {
    bool had = false;
    for (const Finding& g : before) had = had || g.code() == f.code();
    if (!had) return false;
  }
  return true;
}

// The header made, read as a reader would and checked over the source's sectors: before a
// byte is written, so that a header that would fail costs no copy.
bool header_reads_back(const std::vector<uint8_t>& header, const ImageFile& img, const Disc& disc,
                       const BootProbe& boot) {
  HeaderCopy copy;
  copy.at = disc.header_at;
  copy.bytes = header;
  const Disc back = parse_disc(copy, V35);
  return same_disc(disc, boot, back, probe_boot_track(img.store, back));
}

// The file written, opened by its temporary name and checked as any image is (its trailer,
// its header, its boot track's first sectors) before it gets its name.
bool written_reads_back(const std::string& temp, const Disc& disc, const BootProbe& boot) {
  ImageFile out;
  if (open_image(temp, out).fault != OpenFault::None) return false;
  uint8_t trailer[kTrailerSize] = {};
  if (!read_trailer(out, trailer) || out.size < kTrailerSize) return false;
  const uint32_t version = get_u32_le(trailer + kTrailerVersion);
  const int64_t header_at =
      header_position(version, get_u32_le(trailer + kTrailerHeaderOffset), out.size);
  if (version != V35 || header_at < 0) return false;
  const int64_t trailer_at = out.size - kTrailerSize;
  if (!load_header(out, header_at, std::min(trailer_at - header_at, kMaxWholeHeader))) {
    return false;
  }
  const Disc back = parse_disc(out.header, version);
  return same_disc(disc, boot, back, probe_boot_track(out.store, back));
}

}  // namespace

ExportResult write_v35_copy(const ExportJob& job, const Disc& disc, const BootProbe& boot) {
  const ImageFile& img = *job.image;
  const bool copy = job.request->format == ExportFormat::Copy;
  const ExportFormat format = copy ? ExportFormat::Copy : ExportFormat::Cdi;
  const bool built = !img.store.pieces.empty();
  std::vector<uint8_t> header;
  if (built) {
    // A CUE sheet or an ISO: its header is made from the model.
    header = v35_header_of(disc);
  } else {
    const int64_t header_bytes = img.size - kTrailerSize - disc.header_at;
    if (!disc.whole || header_bytes <= 0 || header_bytes > kMaxWholeHeader) {
      return export_result(format, ExportCode::DiscNotRead);
    }
    HeaderCopy whole;
    whole.at = disc.header_at;
    whole.bytes.resize(static_cast<size_t>(header_bytes));
    errno = 0;
    if (!read_at(img.stream, whole.at, whole.bytes.data(), whole.bytes.size())) {
      ExportResult r = export_result(format, ExportCode::ReadFailed, img.path);
      r.error = errno != 0 ? errno : EIO;
      return r;
    }
    // The repair's values, where the copy is of the repaired disc.
    if (job.repair != nullptr && !job.repair->empty()) {
      const HeaderSpan& span = *job.repair;
      std::copy(span.new_bytes.begin(), span.new_bytes.end(),
                whole.bytes.begin() + (span.at - whole.at));
    }
    if (copy) {
      header = whole.bytes;
    } else {
      const V35Header v35 = v35_header(whole, disc);
      if (!v35.read) return export_result(format, ExportCode::DiscNotRead);
      if (v35.already && job.repair == nullptr) {
        return export_result(format, ExportCode::AlreadyInForm);
      }
      header = v35.bytes;
    }
  }
  if (built && !header_reads_back(header, img, disc, boot)) {
    return export_result(format, ExportCode::BuildCheckFailed);
  }

  const std::string path = output_path(job.request->folder, job.name + ".cdi");
  ExportResult checked = check_job_outputs(job, format, {path});
  if (checked.code != ExportCode::NotAsked) return checked;
  ExportProgress progress;
  progress.sink = job.progress;
  progress.total = disc.header_at;
  OutputSet set;
  // A copy keeps its own trailer, which its version reads; the others are V3.5.
  std::vector<uint8_t> trailer(kTrailerSize);
  if (copy) {
    if (!read_at(img.stream, img.size - kTrailerSize, trailer.data(), trailer.size())) {
      ExportResult r = export_result(format, ExportCode::ReadFailed, img.path);
      r.error = errno != 0 ? errno : EIO;
      return r;
    }
  } else {
    trailer = v35_trailer(static_cast<int64_t>(header.size()));
  }
  if (!open_output(set, path)) return outputs_failed(format, set);
  OutputFile& out = set.files.back();
  if (!copy_stored(set, out, img, 0, disc.header_at, progress) ||
      !write_output(set, out, header.data(), header.size()) ||
      !write_output(set, out, trailer.data(), trailer.size())) {
    return outputs_failed(format, set);
  }
  pause_here_for_tests("build-written", path);
  if (built && !written_reads_back(out.temp, disc, boot)) {
    return export_result(format, ExportCode::BuildCheckFailed);  // the set removes the file
  }
  if (!finish_outputs(set, job.request->force)) return outputs_failed(format, set);
  ExportResult r = export_result(format, ExportCode::Written);
  r.written = {path};
  r.built = built;
  return r;
}
