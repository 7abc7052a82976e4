/*
 * Turns a commit's record into journal bytes and back, and judges what a found journal or an
 * image's span holds. The bytes are a fixed head, the span's old bytes, as many new bytes, and a
 * checksum over all that precedes it; numbers go low byte first, whatever the machine. Nothing
 * here touches a file: the functions take names and bytes, and their answers tell the caller what
 * may be done.
 */
#include "image/journal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace {

// Journals of earlier releases began with "MERROWJ1" and held no identity: they are never
// honoured.
constexpr char kMagic[8] = {'M', 'E', 'R', 'R', 'O', 'W', 'J', '2'};
// Magic, device, inode, image size, span position, span length.
constexpr size_t kHead = 8 + 8 + 8 + 8 + 8 + 4;
constexpr size_t kChecksum = 8;

constexpr char kEnding[] = ".merrow-journal";
constexpr char kUnfinished[] = "-unfinished";

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t get_u64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// FNV-1a, 64 bits: enough to tell a whole journal from one cut short or damaged, and to tell
// two long names apart.
uint64_t checksum(const uint8_t* p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// The first n bytes of a UTF-8 name, never cutting a character in two.
std::string utf8_prefix(const std::string& name, size_t n) {
  // Returning early for a short name also keeps name[n] in range below. That byte is the first one
  // left out: while it is a continuation byte, the cut lies inside a character and moves back.
  if (name.size() <= n) return name;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

}  // namespace

std::string journal_path(const std::string& image_path) {
  const size_t slash = image_path.find_last_of("/\\");
  const size_t base_at = slash == std::string::npos ? 0 : slash + 1;
  const std::string base = image_path.substr(base_at);
  // Both endings are counted, 15 + 11 = 26 bytes, so that a base name accepted here still fits
  // once the unfinished ending is added.
  const size_t ending = sizeof kEnding - 1 + sizeof kUnfinished - 1;
  if (base.size() + ending <= kMaxFileNameBytes) return image_path + kEnding;
  char hash[18];
  // The hash covers the whole base name, so names that differ only in the part cut off still get
  // different journals.
  const uint64_t h = checksum(reinterpret_cast<const uint8_t*>(base.data()), base.size());
  for (int i = 0; i < 16; ++i) hash[1 + i] = "0123456789abcdef"[(h >> (60 - 4 * i)) & 0xF];
  hash[0] = '~';
  hash[17] = '\0';
  return image_path.substr(0, base_at) +
         utf8_prefix(base, kMaxFileNameBytes - ending - (sizeof hash - 1)) + hash + kEnding;
}

std::string unfinished_journal_path(const std::string& journal) {
  return journal + kUnfinished;
}

std::vector<uint8_t> encode_journal(const JournalRecord& record) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  const HeaderSpan& span = record.span;
  put_u64(out, record.device);
  put_u64(out, record.inode);
  put_u64(out, static_cast<uint64_t>(record.image_size));
  put_u64(out, static_cast<uint64_t>(span.at));
  // The length is stored once, from the new bytes. The old bytes must be equally long, or
  // decode_journal refuses the result.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(span.new_bytes.size() >> (8 * i)));
  out.insert(out.end(), span.old_bytes.begin(), span.old_bytes.end());
  out.insert(out.end(), span.new_bytes.begin(), span.new_bytes.end());
  put_u64(out, checksum(out.data(), out.size()));
  return out;
}

bool decode_journal(const std::vector<uint8_t>& bytes, JournalRecord& out) {
  if (bytes.size() < kHead + kChecksum || std::memcmp(bytes.data(), kMagic, 8) != 0) return false;
  const uint8_t* p = bytes.data();
  size_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<size_t>(p[kHead - 4 + i]) << (8 * i);
  // The length is bounded before it is used, and the total must match exactly: a span of 10 bytes
  // needs 44 + 20 + 8 = 72 bytes, no more and no fewer. The checksum and the copies below rely on
  // this to stay within the buffer.
  if (n == 0 || n > static_cast<size_t>(kMaxHeaderSpan) ||
      bytes.size() != kHead + 2 * n + kChecksum)
    return false;
  if (get_u64(p + kHead + 2 * n) != checksum(p, kHead + 2 * n)) return false;
  out.device = get_u64(p + 8);
  out.inode = get_u64(p + 16);
  out.image_size = static_cast<int64_t>(get_u64(p + 24));
  out.span.at = static_cast<int64_t>(get_u64(p + 32));
  out.span.old_bytes.assign(p + kHead, p + kHead + n);
  out.span.new_bytes.assign(p + kHead + n, p + kHead + 2 * n);
  // A stored value with its top bit set turns negative and is refused here. By then out has been
  // filled, so it means something only when the result is true.
  return out.image_size >= 0 && out.span.at >= 0;
}

bool is_unfinished_journal(const std::vector<uint8_t>& bytes,
                           const std::vector<uint8_t>& expected) {
  // An empty file passes, as a run can be killed before its first byte lands; an empty expected
  // journal matches nothing.
  if (expected.empty() || bytes.size() > expected.size()) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != expected[i] && bytes[i] != 0) return false;
  }
  return true;
}

SpanState span_state(const HeaderSpan& span, const std::vector<uint8_t>& now) {
  // Equal sizes keep the loop's index in range; the new bytes must be as long as the old, as
  // decode_journal makes them.
  if (now.size() != span.old_bytes.size()) return SpanState::Foreign;
  if (now == span.old_bytes) return SpanState::Old;
  if (now == span.new_bytes) return SpanState::New;
  // With old bytes 01 02 and new bytes 03 04, a span of 03 02 is Torn, while 03 05 is Foreign.
  for (size_t i = 0; i < now.size(); ++i) {
    if (now[i] != span.old_bytes[i] && now[i] != span.new_bytes[i]) return SpanState::Foreign;
  }
  return SpanState::Torn;
}
