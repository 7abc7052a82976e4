#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#include <zlib.h>

#include <climits>
#include <vector>

#include "platform/hashes.h"

namespace {

struct CngHash {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  DWORD length = 0;
};

std::string hex(const unsigned char* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

void release(CngHash* c) {
  if (c->hash != nullptr) BCryptDestroyHash(c->hash);
  if (c->algorithm != nullptr) BCryptCloseAlgorithmProvider(c->algorithm, 0);
  delete c;
}

}  // namespace

bool start_hash(HashState& h, HashKind kind) {
  h.kind = kind;
  h.crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  h.impl = nullptr;
  if (kind == HashKind::Crc32) return true;
  CngHash* c = new CngHash;
  const LPCWSTR name = kind == HashKind::Md5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA1_ALGORITHM;
  DWORD got = 0;
  if (BCryptOpenAlgorithmProvider(&c->algorithm, name, nullptr, 0) != 0 ||
      BCryptGetProperty(c->algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&c->length),
                        sizeof c->length, &got, 0) != 0 ||
      BCryptCreateHash(c->algorithm, &c->hash, nullptr, 0, nullptr, 0, 0) != 0) {
    release(c);
    return false;
  }
  h.impl = c;
  return true;
}

void add_to_hash(HashState& h, const void* bytes, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    const ULONG step = n > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(n);
    if (h.kind == HashKind::Crc32) {
      h.crc = static_cast<uint32_t>(crc32(h.crc, p, step));
    } else {
      BCryptHashData(static_cast<CngHash*>(h.impl)->hash, const_cast<PUCHAR>(p), step, 0);
    }
    p += step;
    n -= step;
  }
}

std::string finish_hash(HashState& h) {
  if (h.kind == HashKind::Crc32) {
    const unsigned char be[4] = {
        static_cast<unsigned char>(h.crc >> 24), static_cast<unsigned char>(h.crc >> 16),
        static_cast<unsigned char>(h.crc >> 8), static_cast<unsigned char>(h.crc)};
    return hex(be, 4);
  }
  CngHash* c = static_cast<CngHash*>(h.impl);
  std::vector<unsigned char> digest(c->length);
  const bool ok = BCryptFinishHash(c->hash, digest.data(), c->length, 0) == 0;
  release(c);
  h.impl = nullptr;
  return ok ? hex(digest.data(), digest.size()) : std::string();
}

void drop_hash(HashState& h) {
  if (h.impl != nullptr) release(static_cast<CngHash*>(h.impl));
  h.impl = nullptr;
}
