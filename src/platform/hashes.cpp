/*
 * Runs CRC32 through zlib and keeps its value in the state, while MD5 and SHA-1 go to the digest
 * context held in impl. A state is started, fed in any number of pieces, then either finished or
 * dropped, which gives up that context.
 */
#include "platform/hashes.h"

#include <zlib.h>

#include <climits>

#include "platform/digests.h"

namespace {

std::string hex(const unsigned char* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace

bool start_hash(HashState& h, HashKind kind) {
  h.kind = kind;
  h.crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  h.impl = nullptr;
  if (kind == HashKind::Crc32) return true;
  h.impl = start_digest(kind);
  return h.impl != nullptr;
}

void add_to_hash(HashState& h, const void* bytes, size_t n) {
  if (h.kind != HashKind::Crc32) {
    add_to_digest(h.impl, bytes, n);
    return;
  }
  const Bytef* p = static_cast<const Bytef*>(bytes);
  // zlib takes its lengths as uInt.
  while (n > 0) {
    const uInt step = n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
    h.crc = static_cast<uint32_t>(crc32(h.crc, p, step));
    p += step;
    n -= step;
  }
}

std::string finish_hash(HashState& h) {
  if (h.kind == HashKind::Crc32) {
    // High byte first, so 0x0000ABCD reads 0000abcd with its leading zeros.
    const unsigned char be[4] = {
        static_cast<unsigned char>(h.crc >> 24), static_cast<unsigned char>(h.crc >> 16),
        static_cast<unsigned char>(h.crc >> 8), static_cast<unsigned char>(h.crc)};
    return hex(be, 4);
  }
  const std::vector<unsigned char> digest = finish_digest(h.impl);
  // finish_digest has released the context; null keeps a later drop_hash from releasing it again.
  h.impl = nullptr;
  return hex(digest.data(), digest.size());
}

void drop_hash(HashState& h) {
  if (h.impl != nullptr) drop_digest(h.impl);
  h.impl = nullptr;
}
