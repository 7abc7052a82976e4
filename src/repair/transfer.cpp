#include "repair/transfer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "front/report.h"
#include "image/layout.h"
#include "image/track_reads.h"

namespace {

constexpr char kNotWrittenUnchanged[] = "Could not write the image\n\nIt was left unchanged";
constexpr char kNotWrittenEarlierKept[] =
    "Could not write the image\n\nThe last repair was not written; the repairs reported as "
    "Success before it are in the image";
constexpr char kWrittenAnyway[] =
    "Could not write the image\n\nThe last repair is in the image, although the system "
    "reported an error";
constexpr char kUnknown[] =
    "Could not write the image\n\nIt may be damaged: restore it from a copy";

// The four fields of one descriptor that a transfer rewrites, with their new values.
struct FieldChange {
  int64_t at;
  int32_t value;
};

// 32-bit two's-complement arithmetic, as the fields are stored.
int32_t add_wrapping(int32_t value, int64_t delta) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}

// The values a transfer changes in one descriptor, as the file holds them now.
struct Counts {
  int32_t length = 0, start = 0, total = 0;
};

Counts read_counts(const ImageFile& img, const DescriptorLayout& d) {
  Counts c;
  header_i32(img, d.track_length_at, c.length);
  header_i32(img, d.track_start_at, c.start);
  header_i32(img, d.total_length_at, c.total);
  return c;
}

void plan_descriptor(const ImageFile& img, const DescriptorLayout& d, int64_t length_delta,
                     int64_t start_delta, std::vector<FieldChange>& changes) {
  const Counts now = read_counts(img, d);
  const int32_t new_total = add_wrapping(now.total, length_delta);
  changes.push_back({d.track_length_at, add_wrapping(now.length, length_delta)});
  changes.push_back({d.track_start_at, add_wrapping(now.start, start_delta)});
  changes.push_back({d.total_length_at, new_total});
  changes.push_back({d.total_length_copy_at, new_total});
}

bool fits_32_bits(int32_t value, int64_t delta) {
  const int64_t sum = int64_t{value} + delta;
  return sum >= INT32_MIN && sum <= INT32_MAX;
}

// Whether the descriptor's length, start and total stay 32-bit numbers after the change. A
// total or start far off the track's length is already damaged; wrapped round, it would be
// damaged worse, with a value of the opposite sign.
bool new_values_fit(const ImageFile& img, const DescriptorLayout& d, int64_t length_delta,
                    int64_t start_delta) {
  const Counts now = read_counts(img, d);
  return fits_32_bits(now.length, length_delta) && fits_32_bits(now.start, start_delta) &&
         fits_32_bits(now.total, length_delta);
}

const char* failure_text(WriteOutcome outcome, bool changed_before) {
  switch (outcome) {
    case WriteOutcome::NotWritten:
      return changed_before ? kNotWrittenEarlierKept : kNotWrittenUnchanged;
    case WriteOutcome::WrittenAnyway:
      return kWrittenAnyway;
    default:
      return kUnknown;
  }
}

}  // namespace

bool try_transfer(ImageFile& img, const DescriptorLayout& donor, const DescriptorLayout& recipient,
                  int64_t steal_count, int64_t donor_start_shift, int64_t recipient_start_shift) {
  if (steal_count <= 0) return false;
  if (read_track_mode(img, donor) != Audio) return false;
  // Sectors of another size would move every later track's data away from where readers and
  // burners look for it: the data in front of it would no longer add up to its start.
  const int64_t size = read_sector_size(img, donor);
  if (size == 0 || size != read_sector_size(img, recipient)) return false;
  if (read_track_length(img, donor) - steal_count < MinTrackSectors) return false;
  if (!new_values_fit(img, donor, -steal_count, donor_start_shift) ||
      !new_values_fit(img, recipient, steal_count, -recipient_start_shift)) {
    return false;
  }
  transfer_sectors(img, donor, recipient, steal_count, donor_start_shift, recipient_start_shift);
  return true;
}

void transfer_sectors(ImageFile& img, const DescriptorLayout& donor,
                      const DescriptorLayout& recipient, int64_t steal_count,
                      int64_t donor_start_shift, int64_t recipient_start_shift) {
  std::vector<FieldChange> changes;
  plan_descriptor(img, donor, -steal_count, donor_start_shift, changes);
  plan_descriptor(img, recipient, steal_count, -recipient_start_shift, changes);

  // One write covers every changed field of both neighbours, with the bytes between them as
  // the file holds them: an interrupted run leaves the whole transfer or none of it.
  int64_t first = changes.front().at, end = first + 4;
  for (const FieldChange& c : changes) {
    first = std::min(first, c.at);
    end = std::max(end, c.at + 4);
  }
  const size_t from = static_cast<size_t>(first - img.header_at);
  std::vector<uint8_t> span(img.header.begin() + from, img.header.begin() + from + (end - first));
  for (const FieldChange& c : changes)
    put_i32_le(&span[static_cast<size_t>(c.at - first)], c.value);

  const bool changed_before = img.changed;
  const WriteResult result = write_header_span(img, first, span);
  if (result.outcome != WriteOutcome::Written) {
    report_io_failure(img.path, result.error, failure_text(result.outcome, changed_before));
  }
}
