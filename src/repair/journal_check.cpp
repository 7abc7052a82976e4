/*
 * Tests a journal by undoing its span in a copy of the header, computing the repair afresh from
 * that, and demanding the same position, old bytes and new bytes.
 */
#include "repair/journal_check.h"

#include <algorithm>

#include "image/disc.h"
#include "image/layout.h"
#include "repair/repair_session.h"

bool records_own_repair(const HeaderCopy& header, uint32_t version, const HeaderSpan& span) {
  const int64_t from = span.at - header.at;
  const int64_t n = static_cast<int64_t>(span.old_bytes.size());
  // Keeps the copy below within before.bytes: with 200 header bytes, a span of 60 at offset 150
  // would end at 210 and is refused.
  if (n == 0 || span.new_bytes.size() != span.old_bytes.size() || from < 0 ||
      from + n > static_cast<int64_t>(header.bytes.size())) {
    return false;
  }
  // The header as it was before the repair the journal claims.
  HeaderCopy before = header;
  std::copy(span.old_bytes.begin(), span.old_bytes.end(), before.bytes.begin() + from);
  const HeaderSpan own = own_repair(before, version);
  return !own.empty() && own.at == span.at && own.old_bytes == span.old_bytes &&
         own.new_bytes == span.new_bytes;
}

HeaderSpan own_repair(const HeaderCopy& header, uint32_t version) {
  const Disc read = parse_disc(header, version);
  if ((version != V2 && version != V3 && version != V35) || read.session_count == 0 ||
      read.first_session_tracks == 0 || read.first_session_tracks > kMaxTracks) {
    // An empty span here makes records_own_repair refuse the journal.
    return {};
  }
  Disc repaired = read;
  RepairLog log;
  if (repair_session(repaired, log) != Verdict::Fixed) return {};
  return encode_changes(header, read, repaired);
}
