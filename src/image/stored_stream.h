// Stored sectors read in order on every core: the sectors a build makes cost a computation of
// their codes each, which one core does at a fraction of the speed the disk takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "image/sector_store.h"

// Hands the n bytes of stored sectors at the model's position pos to take, in order, a chunk
// at a time, while the chunks after it are read on other threads. False where a read failed
// (errno set, *read_failed true) or take returned false (its own failure, *read_failed false);
// nothing more is read or taken after either.
[[nodiscard]] bool stream_stored(const SectorStore& store, int64_t pos, int64_t n,
                                 const std::function<bool(const uint8_t*, size_t)>& take,
                                 bool* read_failed);
