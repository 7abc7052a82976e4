// The system's MD5 and SHA-1, behind hashes.h: what each platform's library gives, one context
// per hash. hashes.cpp does the rest (CRC32 with zlib, the hex digits) for both.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/hashes.h"

// A context for MD5 or SHA-1, or null when the library gives none.
void* start_digest(HashKind kind);
void add_to_digest(void* context, const void* bytes, size_t n);
// The digest's bytes (none when the library fails); the context is released.
std::vector<unsigned char> finish_digest(void* context);
void drop_digest(void* context);
