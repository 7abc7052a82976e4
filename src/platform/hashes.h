// The hashes collectors compare (CRC32, MD5, SHA-1), from well-kept libraries behind this one
// seam: zlib's crc32 and OpenSSL's libcrypto on Linux, zlib and the system's CNG (bcrypt) on
// Windows. Each state is one hash of one stream; states may be used on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class HashKind { Crc32, Md5, Sha1 };

struct HashState {
  HashKind kind = HashKind::Crc32;
  void* impl = nullptr;  // the library's context, for MD5 and SHA-1
  uint32_t crc = 0;
};

// False when the library cannot give the hash (out of memory, or no such provider).
[[nodiscard]] bool start_hash(HashState& h, HashKind kind);
void add_to_hash(HashState& h, const void* bytes, size_t n);
// The digest in lower-case hex (8, 32 or 40 digits); the state is released.
std::string finish_hash(HashState& h);
// Releases a state whose digest is not wanted.
void drop_hash(HashState& h);
