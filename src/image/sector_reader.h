// The 2,048 user bytes of a data track's sectors, whatever size the image stores them in:
// 2048 (the user data alone), 2336 (Mode 2 without sync and header: an 8-byte subheader, then
// a Form 1 sector's data), 2352 (raw: Mode 1 data at byte 16, Mode 2 Form 1 data at byte 24),
// and 2368 or 2448 (the 2352 bytes, then sub-channel data).
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/disc.h"
#include "image/sector_store.h"

constexpr int64_t kUserDataSize = 2048;

// Where the user bytes begin in one stored sector of the track, or -1 for a track that has
// none Merrow can read (audio, or a sector size it does not know).
int64_t user_data_offset(const DiscTrack& t);

// Reads the user bytes of the track's sector k, counted from its first sector proper (after
// the pregap). False when the track has no such sector or the read fails.
bool read_user_sector(const SectorStore& store, const DiscTrack& t, int64_t k, uint8_t* out);
