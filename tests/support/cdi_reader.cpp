/*
 * Parses the header of a CDI image held as bytes, lists where it contradicts itself, and judges
 * what changed between two states of one image. read_cdi goes from the trailer to the header and
 * walks the descriptors, where the end of one gives the place of the next, so the walk stops at
 * the first that does not read as sound. consistency_problems works on the resulting view alone;
 * run_faults also compares the raw bytes, using the field positions which the view of the earlier
 * state recorded. Positions count from the start of the file, so views and bytes must share one
 * base.
 */
#include "cdi_reader.h"

#include <algorithm>

namespace {

constexpr uint32_t kV2 = 0x80000004u, kV3 = 0x80000005u, kV35 = 0x80000006u;
const uint8_t kMark[10] = {0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};

// The image's bytes by file position, with every read bounded by the trailer.
struct Bytes {
  const std::vector<uint8_t>& b;
  int64_t base;
  int64_t limit;  // the trailer's position: nothing of the header lies at or behind it

  // The readers below index without a check of their own, so a call of has must cover their range
  // first. It refuses positions ahead of base as well as those reaching into the trailer.
  bool has(int64_t at, int64_t n) const { return at >= base && n >= 0 && at + n <= limit; }
  uint8_t u8(int64_t at) const { return b[static_cast<size_t>(at - base)]; }
  uint32_t u16(int64_t at) const { return u8(at) | u8(at + 1) << 8; }
  // Low byte first: the bytes 05 00 00 80 read as 0x80000005.
  uint32_t u32(int64_t at) const { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; }
};

// One descriptor whose flag lies at flag_at; false when it does not read as sound. end is
// where its own bytes end.
bool read_track(const Bytes& in, uint32_t version, int64_t flag_at, ReadTrack& t, int64_t& end) {
  if (!in.has(flag_at, 4)) return false;
  // The flag decides how far the marker lies behind it, 20 bytes or 12; the marker test that
  // follows confirms the choice.
  const int64_t p = flag_at + (in.u32(flag_at) != 0 ? 20 : 12);
  if (!in.has(p, 17) || in.u16(p) != 0xFFFF) return false;
  for (int i = 0; i < 10; ++i)
    if (in.u8(p + 2 + i) != kMark[i]) return false;
  // The byte at p + 16 is a length that shifts all that follows. Adding it to q lets the later
  // offsets stay constants: with a length of 9, q + 36 is p + 45.
  int64_t q = p + in.u8(p + 16);  // P + L
  if (!in.has(q + 36, 4)) return false;
  if (in.u32(q + 36) == 0x80000000u) q += 8;  // P + L + A
  if (!in.has(q + 40, 14) || in.u16(q + 40) != 2) return false;
  const uint32_t blocks = in.u32(q + 50);
  if (blocks > 8) return false;
  t.pregap = in.u32(q + 42);
  t.length = static_cast<int32_t>(in.u32(q + 46));
  t.length_at = q + 46;
  int64_t field = q + 54;
  // Each block is 18 fields, each a length byte and that many bytes, so the size is known only
  // after stepping through them. A block of empty fields still takes 18 bytes. The limit of 8
  // blocks keeps this to 144 steps.
  for (uint32_t i = 0; i < blocks * 18; ++i) {
    if (!in.has(field, 1)) return false;
    field += 1 + in.u8(field);
  }
  q = field - 54;  // P + L + A + B
  end = q + (version == kV2 ? 129 : 138);
  if (!in.has(q, end - q)) return false;
  // The check above has covered these four bytes, the last of the 138. When they are all FF the
  // descriptor is 78 bytes longer, so the new end has to be checked again.
  if (version != kV2 && in.u32(q + 134) == 0xFFFFFFFFu) end += 78;
  if (!in.has(q, end - q)) return false;
  // A failure before or after this point leaves t partly filled; the caller drops it.
  t.at = p;
  t.mode = in.u8(q + 56);
  if (t.mode > 2) return false;
  t.start_at = q + 72;
  t.total_at = q + 76;
  t.copy_at = q + 105;
  t.start = static_cast<int32_t>(in.u32(t.start_at));
  t.total = static_cast<int32_t>(in.u32(t.total_at));
  t.copy = static_cast<int32_t>(in.u32(t.copy_at));
  t.read_mode = in.u32(q + 96);
  return true;
}

std::string track_name(size_t session, size_t track) {
  return "session " + std::to_string(session + 1) + " track " + std::to_string(track + 1);
}

}  // namespace

int64_t sector_bytes(uint32_t read_mode) {
  const int64_t sizes[] = {2048, 2336, 2352, 2368, 2448};
  return read_mode < 5 ? sizes[read_mode] : 0;
}

CdiView read_cdi(const std::vector<uint8_t>& bytes, int64_t base) {
  CdiView v;
  v.file_size = base + static_cast<int64_t>(bytes.size());
  if (bytes.size() < 8) return v;
  const Bytes in{bytes, base, v.file_size - 8};
  v.version = in.u32(in.limit);
  const int64_t field = in.u32(in.limit + 4);
  // Version 3.5 gives the header's length back from the end of the file; from the header on it
  // is read as V3.
  v.header_offset = v.version == kV35 ? v.file_size - field : field;
  // In V2 and V3 a zero offset counts as no header. In V3.5 a zero field lands on the end of the
  // file, which the bound below refuses; a field of 200 in a file of 1000 bytes gives 800.
  if (v.version != kV35 && v.header_offset == 0) return v;
  if (!in.has(v.header_offset, 16)) return v;
  v.session_count = in.u8(v.header_offset);
  if (v.session_count == 0 || (v.version != kV2 && v.version != kV3 && v.version != kV35)) return v;
  v.header_ok = true;

  int64_t at = v.header_offset + 2;  // session 1's track count
  for (int s = 0; s < v.session_count; ++s) {
    if (!in.has(at, 2)) return v;
    const int count = in.u8(at);
    // Session 1 must have 1 to 99 tracks. A later session may have none: the loop below is then
    // skipped and flag_at stays just behind the count.
    if (s == 0 && (count == 0 || count > 99)) return v;
    v.sessions.emplace_back();
    int64_t flag_at = at + 2;
    for (int k = 0; k < count; ++k) {
      ReadTrack t;
      int64_t end = 0;
      // The sound descriptors ahead of the bad one are kept, and in session 1 they become the
      // trusted ones; complete stays false.
      if (!read_track(in, v.version, flag_at, t, end)) {
        if (s == 0) v.trusted = v.sessions[0];
        return v;
      }
      v.sessions.back().push_back(t);
      flag_at = end;
    }
    if (s == 0) v.trusted = v.sessions[0];
    at = flag_at + (v.version == kV2 ? 12 : 13);
  }
  v.complete = true;
  return v;
}

std::vector<std::string> consistency_problems(const CdiView& image) {
  std::vector<std::string> problems;
  if (!image.complete) problems.push_back("the header does not read whole");
  int64_t data = 0;
  for (size_t s = 0; s < image.sessions.size(); ++s) {
    const std::vector<ReadTrack>& tracks = image.sessions[s];
    for (size_t k = 0; k < tracks.size(); ++k) {
      const ReadTrack& t = tracks[k];
      const std::string name = track_name(s, k);
      if (static_cast<int64_t>(t.total) != int64_t{t.pregap} + t.length)
        problems.push_back(name + ": total is not pregap + length");
      if (t.copy != t.total) problems.push_back(name + ": the repeated total differs");
      // The first track of a session is left out, as a gap lies between sessions. The sum is made
      // in 64 bits, so extreme fields cannot overflow it.
      if (k > 0 && int64_t{t.start} != int64_t{tracks[k - 1].start} + tracks[k - 1].total)
        problems.push_back(name + ": does not start where the track before ends");
      if (sector_bytes(t.read_mode) == 0) problems.push_back(name + ": unknown read mode");
      data += int64_t{t.total} * sector_bytes(t.read_mode);
    }
  }
  // A header read in part would give too small a sum, so the comparison waits for a complete one.
  // A track of unknown read mode adds 0 bytes.
  if (image.complete && data != image.header_offset)
    problems.push_back("the sector data does not add up to the header offset");
  return problems;
}

std::vector<std::string> run_faults(const std::vector<uint8_t>& before,
                                    const std::vector<uint8_t>& after, int64_t base) {
  return run_faults(before, after, read_cdi(before, base), read_cdi(after, base), base);
}

std::vector<std::string> run_faults(const std::vector<uint8_t>& before,
                                    const std::vector<uint8_t>& after, const CdiView& was,
                                    const CdiView& now, int64_t base) {
  std::vector<std::string> faults;
  if (after.size() != before.size()) {
    faults.push_back("the image's size changed");
    return faults;
  }

  // One flag per byte of the image, indexed from base: with base 900, a length at 1000 frees the
  // indexes 100 to 103. The fields come from the view before the run, so a run cannot widen what
  // it may touch.
  std::vector<bool> may_change(before.size(), false);
  for (const ReadTrack& t : was.trusted) {
    for (int64_t field : {t.length_at, t.start_at, t.total_at, t.copy_at}) {
      for (int64_t i = 0; i < 4; ++i) may_change[static_cast<size_t>(field - base + i)] = true;
    }
  }
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i] && !may_change[i]) {
      faults.push_back("a byte outside the rewritten fields changed, at " +
                       std::to_string(base + static_cast<int64_t>(i)));
      return faults;
    }
  }
  // Only lengths, starts and totals changed, so the same descriptors read as trusted.
  int64_t data_before = 0, data_after = 0;
  // Sectors may move between tracks as long as the bytes add up: totals of 300 and 1050 that
  // become 452 and 898 still make 1350 sectors, the same size if both tracks share a read mode.
  for (size_t k = 0; k < std::min(was.trusted.size(), now.trusted.size()); ++k) {
    data_before += int64_t{was.trusted[k].total} * sector_bytes(was.trusted[k].read_mode);
    data_after += int64_t{now.trusted[k].total} * sector_bytes(now.trusted[k].read_mode);
  }
  if (data_before != data_after) faults.push_back("session 1's sector data changed its size");
  const std::vector<std::string> old_problems = consistency_problems(was);
  // Problems are matched by their text, so one the image already had is not charged to the run.
  for (const std::string& p : consistency_problems(now)) {
    if (std::find(old_problems.begin(), old_problems.end(), p) == old_problems.end())
      faults.push_back("new: " + p);
  }
  return faults;
}
