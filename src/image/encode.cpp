/*
 * Compares two models of session 1 track by track, gathers the fields to rewrite with their file
 * positions, then cuts the one span covering them from the header copy and patches the new values
 * into a duplicate of it.
 */
#include "image/encode.h"

#include <algorithm>

HeaderSpan encode_changes(const HeaderCopy& header, const Disc& before, const Disc& after) {
  struct Field {
    int64_t at;
    int32_t value;
  };
  std::vector<Field> fields;
  for (size_t i = 0; i < static_cast<size_t>(before.repairable); ++i) {
    const DiscTrack& was = first_tracks(before)[i];
    const DiscTrack& now = first_tracks(after)[i];
    if (was.length == now.length && was.start == now.start && was.total == now.total) continue;
    fields.push_back({now.layout.track_length_at, now.length});
    fields.push_back({now.layout.track_start_at, now.start});
    fields.push_back({now.layout.total_length_at, now.total});
    fields.push_back({now.layout.total_length_copy_at, now.total});
  }
  HeaderSpan span;
  if (fields.empty()) return span;
  int64_t first = fields.front().at, end = first + 4;
  // The fields need not be in file order: 4-byte fields at 140 and 100 give first 100 and end 144,
  // so 44 bytes.
  for (const Field& f : fields) {
    first = std::min(first, f.at);
    end = std::max(end, f.at + 4);
  }
  // Positions count from the file's start, so the copy's own position comes off.
  const auto from = header.bytes.begin() + (first - header.at);
  span.at = first;
  span.old_bytes.assign(from, from + (end - first));
  span.new_bytes = span.old_bytes;
  for (const Field& f : fields)
    put_i32_le(&span.new_bytes[static_cast<size_t>(f.at - first)], f.value);
  return span;
}
