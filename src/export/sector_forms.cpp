/*
 * Turns a track's stored sectors into the form an export wants and appends them to an output.
 * raw_form picks a form from sector size and mode, and write_sectors reads a batch, runs
 * convert_sector on each sector and writes the result. Sectors wanted as stored go through
 * copy_stored instead, with no conversion. Both paths report to advance in output bytes, so the
 * progress total has to be counted in output bytes too.
 */
#include "export/sector_forms.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "image/edc_ecc.h"
#include "image/layout.h"
#include "image/sector_reader.h"
#include "image/sector_store.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kPieceSectors = 256;
// Bytes copied by the kernel between two looks at the progress.
constexpr int64_t kCopyPiece = 32 << 20;
// In output bytes: a full batch of 256 raw sectors is 602,112 bytes, so the sink hears of every
// fourteenth, while one full 32 MiB copy passes this mark by itself.
constexpr int64_t kTellEvery = 8 << 20;

}  // namespace

bool has_subchannel(const DiscTrack& t) {
  return t.sector_size == kRawSectorSize + 16 || t.sector_size == kRawSectorSize + 96;
}

bool raw_form(const DiscTrack& t, SectorForm& form) {
  // Tested before the mode, because the 2352 bytes in front of the sub-channel are a raw sector
  // already, audio included.
  if (has_subchannel(t)) {
    form = SectorForm::DropSubchannel;
    return true;
  }
  if (t.sector_size == kRawSectorSize) {
    form = SectorForm::AsStored;
    return true;
  }
  if (t.mode == Audio) return false;
  if (t.sector_size == 2048) {
    form = SectorForm::RawFrom2048;
    return true;
  }
  if (t.sector_size == 2336 && t.mode == Mode2) {
    form = SectorForm::RawFrom2336;
    return true;
  }
  return false;
}

int64_t output_sector_size(const DiscTrack& t, SectorForm form) {
  switch (form) {
    case SectorForm::AsStored:
      return t.sector_size;
    case SectorForm::UserData:
      return kUserDataSize;
    default:
      return kRawSectorSize;
  }
}

void convert_sector(const uint8_t* stored, const DiscTrack& t, SectorForm form, int64_t lba,
                    uint8_t* out) {
  switch (form) {
    case SectorForm::AsStored:
      std::memcpy(out, stored, static_cast<size_t>(t.sector_size));
      return;
    case SectorForm::DropSubchannel:
      std::memcpy(out, stored, kRawSectorSize);
      return;
    case SectorForm::UserData:
      std::memcpy(out, stored + user_data_offset(t), kUserDataSize);
      return;
    case SectorForm::RawFrom2336:
      // The subheader, the data and the codes are stored; Form 1's parity leaves the header
      // out, so it holds wherever the sector is put.
      put_sync_and_header(out, lba, Mode2);
      // 12 bytes of sync and 4 of header come first, and 16 + 2336 fills the 2352.
      std::memcpy(out + 16, stored, 2336);
      return;
    case SectorForm::RawFrom2048:
      // As a build makes the sectors of an ISO: Mode 1, or Mode 2 Form 1 of submode "data".
      make_data_sector(stored, t.mode, kRawSectorSize, lba, out);
      return;
  }
}

void advance(ExportProgress& progress, int64_t bytes) {
  progress.done += bytes;
  if (progress.sink == nullptr) return;
  // The second test lets the final call through even when less than 8 MiB has been added since the
  // last one.
  if (progress.done - progress.told < kTellEvery && progress.done < progress.total) return;
  progress.told = progress.done;
  progress.sink->on_progress(progress.done, progress.total);
}

bool copy_stored(OutputSet& set, OutputFile& file, const ImageFile& source, int64_t pos, int64_t n,
                 ExportProgress& progress) {
  for (int64_t done = 0; done < n;) {
    const int64_t piece = std::min(kCopyPiece, n - done);
    if (!copy_to_output(set, file, source, pos + done, piece)) return false;
    done += piece;
    advance(progress, piece);
  }
  return true;
}

bool write_sectors(OutputSet& set, OutputFile& file, const ImageFile& source, const DiscTrack& t,
                   int64_t first, int64_t count, SectorForm form, ExportProgress& progress) {
  const int64_t from = t.stored_at + first * t.sector_size;
  if (form == SectorForm::AsStored) {
    return copy_stored(set, file, source, from, count * t.sector_size, progress);
  }
  const int64_t out_size = output_sector_size(t, form);
  std::vector<uint8_t> in(static_cast<size_t>(kPieceSectors * t.sector_size));
  std::vector<uint8_t> out(static_cast<size_t>(kPieceSectors * out_size));
  // Sector 0 opens the pregap, so addresses start before the track's own: with lba 0 and pregap
  // 150, first 0 gives -150 and first 150 gives 0.
  const int64_t first_lba = t.lba - t.pregap + first;
  for (int64_t k = 0; k < count; k += kPieceSectors) {
    const int64_t n = std::min(kPieceSectors, count - k);
    // Cleared so that a read that fails without setting errno is not noted with the code of some
    // earlier call.
    errno = 0;
    if (!read_stored(source.store, from + k * t.sector_size, in.data(),
                     static_cast<size_t>(n * t.sector_size))) {
      note_failure(set, source.path, errno, ExportCode::ReadFailed);
      return false;
    }
    for (int64_t i = 0; i < n; ++i) {
      convert_sector(in.data() + i * t.sector_size, t, form, first_lba + k + i,
                     out.data() + i * out_size);
    }
    if (!write_output(set, file, out.data(), static_cast<size_t>(n * out_size))) return false;
    advance(progress, n * out_size);
  }
  return true;
}
