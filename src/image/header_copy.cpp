/*
 * Turns file positions into offsets in the header copy and reads little-endian fields there, each
 * read passing the bounds check in header_holds before it touches a byte.
 */
#include "image/header_copy.h"

#include <cstring>

namespace {

// Checks nothing itself, so callers ask header_holds first.
const uint8_t* field(const HeaderCopy& h, int64_t pos) {
  return &h.bytes[static_cast<size_t>(pos - h.at)];
}

}  // namespace

bool header_holds(const HeaderCopy& h, int64_t pos, int64_t len) {
  const int64_t first = pos - h.at;
  // With at 1000 and 16 bytes held, a 4-byte field at 1012 passes (12 + 4 = 16), one at 1013 does
  // not.
  return first >= 0 && len >= 0 && first + len <= static_cast<int64_t>(h.bytes.size());
}

bool header_u8(const HeaderCopy& h, int64_t pos, uint8_t& out) {
  if (!header_holds(h, pos, 1)) return false;
  out = *field(h, pos);
  return true;
}

bool header_u16(const HeaderCopy& h, int64_t pos, uint16_t& out) {
  if (!header_holds(h, pos, 2)) return false;
  const uint8_t* p = field(h, pos);
  out = static_cast<uint16_t>(p[0] | p[1] << 8);
  return true;
}

bool header_u32(const HeaderCopy& h, int64_t pos, uint32_t& out) {
  if (!header_holds(h, pos, 4)) return false;
  out = get_u32_le(field(h, pos));
  return true;
}

bool header_i32(const HeaderCopy& h, int64_t pos, int32_t& out) {
  uint32_t u = 0;
  if (!header_u32(h, pos, u)) return false;
  // The same 32 bits taken as signed: 0xFFFFFFFF becomes -1.
  out = static_cast<int32_t>(u);
  return true;
}

bool header_matches(const HeaderCopy& h, int64_t pos, const uint8_t* bytes, size_t n) {
  return header_holds(h, pos, static_cast<int64_t>(n)) && std::memcmp(field(h, pos), bytes, n) == 0;
}
