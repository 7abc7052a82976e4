// The 8-byte trailer at the end of the file: the version code, then a u32 that places the
// header. V2 and V3 give the header's position from the start of the file; version 3.5 gives
// its length counted back from the end of the file, the trailer included.
#pragma once

#include <cstdint>

// The header's position from the start of the file, or -1 when the trailer puts it where no
// header can begin: before the file, or with no room for its first 16 bytes before the trailer.
// A V2 or V3 position of 0 is no header either: the file starts with its sector data; nor is
// one further from the trailer than any header reaches (kMaxHeaderReach). Any other version is
// read as V2 and V3 are, so that the version check comes where it always came.
int64_t header_position(uint32_t version, uint32_t field, int64_t file_size);
