#include <openssl/evp.h>
#include <zlib.h>

#include <climits>

#include "platform/hashes.h"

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
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return false;
  if (EVP_DigestInit_ex(ctx, kind == HashKind::Md5 ? EVP_md5() : EVP_sha1(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return false;
  }
  h.impl = ctx;
  return true;
}

void add_to_hash(HashState& h, const void* bytes, size_t n) {
  if (h.kind == HashKind::Crc32) {
    const Bytef* p = static_cast<const Bytef*>(bytes);
    // zlib takes its lengths as uInt.
    while (n > 0) {
      const uInt step = n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
      h.crc = static_cast<uint32_t>(crc32(h.crc, p, step));
      p += step;
      n -= step;
    }
    return;
  }
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(h.impl), bytes, n);
}

std::string finish_hash(HashState& h) {
  if (h.kind == HashKind::Crc32) {
    const unsigned char be[4] = {
        static_cast<unsigned char>(h.crc >> 24), static_cast<unsigned char>(h.crc >> 16),
        static_cast<unsigned char>(h.crc >> 8), static_cast<unsigned char>(h.crc)};
    return hex(be, 4);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_MD_CTX* ctx = static_cast<EVP_MD_CTX*>(h.impl);
  const bool ok = EVP_DigestFinal_ex(ctx, digest, &n) == 1;
  EVP_MD_CTX_free(ctx);
  h.impl = nullptr;
  return ok ? hex(digest, n) : std::string();
}

void drop_hash(HashState& h) {
  if (h.impl != nullptr) EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(h.impl));
  h.impl = nullptr;
}
