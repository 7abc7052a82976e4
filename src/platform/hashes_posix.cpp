// MD5 and SHA-1 from OpenSSL's libcrypto.
#include <openssl/evp.h>

#include "platform/digests.h"

// The context returned goes through add_to_digest as often as needed, then to exactly one of
// finish_digest or drop_digest, since both free it. On null nothing is left to release.
void* start_digest(HashKind kind) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return nullptr;
  if (EVP_DigestInit_ex(ctx, kind == HashKind::Md5 ? EVP_md5() : EVP_sha1(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

void add_to_digest(void* context, const void* bytes, size_t n) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context), bytes, n);
}

std::vector<unsigned char> finish_digest(void* context) {
  EVP_MD_CTX* ctx = static_cast<EVP_MD_CTX*>(context);
  std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx, digest.data(), &n) != 1) n = 0;
  EVP_MD_CTX_free(ctx);
  // Shrinks the buffer from EVP_MAX_MD_SIZE to the bytes written: 16 for MD5, 20 for SHA-1, none
  // when finalizing failed.
  digest.resize(n);
  return digest;
}

void drop_digest(void* context) {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}
