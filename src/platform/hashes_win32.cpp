// MD5 and SHA-1 from the system's CNG (bcrypt).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <climits>

#include "platform/digests.h"

namespace {

// A handle stays null until its call succeeds, which is how release knows how far start_digest
// got.
struct CngHash {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  DWORD length = 0;
};

// Takes a half-built context too, and destroys the hash before closing the provider it was created
// from.
void release(CngHash* c) {
  if (c->hash != nullptr) BCryptDestroyHash(c->hash);
  if (c->algorithm != nullptr) BCryptCloseAlgorithmProvider(c->algorithm, 0);
  delete c;
}

}  // namespace

void* start_digest(HashKind kind) {
  CngHash* c = new CngHash;
  const LPCWSTR name = kind == HashKind::Md5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA1_ALGORITHM;
  DWORD got = 0;
  // The chain stops at the first failure, so the later calls only see an open provider. The length
  // read here sizes the buffer in finish_digest.
  if (BCryptOpenAlgorithmProvider(&c->algorithm, name, nullptr, 0) != 0 ||
      BCryptGetProperty(c->algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&c->length),
                        sizeof c->length, &got, 0) != 0 ||
      BCryptCreateHash(c->algorithm, &c->hash, nullptr, 0, nullptr, 0, 0) != 0) {
    release(c);
    return nullptr;
  }
  return c;
}

void add_to_digest(void* context, const void* bytes, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    // The call counts in a 32-bit ULONG, but size_t is wider on 64-bit Windows: 5 GiB goes as
    // 4294967295 bytes, then 1073741825.
    const ULONG step = n > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(n);
    BCryptHashData(static_cast<CngHash*>(context)->hash, const_cast<PUCHAR>(p), step, 0);
    p += step;
    n -= step;
  }
}

std::vector<unsigned char> finish_digest(void* context) {
  CngHash* c = static_cast<CngHash*>(context);
  std::vector<unsigned char> digest(c->length);
  // An empty result means failure. The context is released either way, so drop_digest must not
  // follow.
  if (BCryptFinishHash(c->hash, digest.data(), c->length, 0) != 0) digest.clear();
  release(c);
  return digest;
}

void drop_digest(void* context) {
  release(static_cast<CngHash*>(context));
}
