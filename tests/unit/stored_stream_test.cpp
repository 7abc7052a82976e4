#include "image/stored_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t kSectors = 2000;  // 4.7 MB of 2336-byte sectors: more chunks than cores

// User data of an ISO, sector k holding k in every byte pair, in a file of its own.
FILE* user_data_file() {
  FILE* f = tmpfile();
  std::vector<uint8_t> block(2048);
  for (int64_t k = 0; k < kSectors; ++k) {
    for (size_t i = 0; i < block.size(); i += 2) {
      block[i] = static_cast<uint8_t>(k);
      block[i + 1] = static_cast<uint8_t>(k >> 8);
    }
    fwrite(block.data(), 1, block.size(), f);
  }
  fflush(f);
  return f;
}

StorePiece made_piece(FILE* f, int64_t at, int64_t first, int64_t sectors) {
  StorePiece p;
  p.at = at;
  p.sectors = sectors;
  p.sector_size = 2336;
  p.form = PieceForm::FromUser;
  p.file = f;
  p.file_at = first * 2048;
  p.mode = 2;
  p.lba = 11702 + first;
  return p;
}

struct Taken {
  std::vector<uint8_t> bytes;
  int calls = 0;
};

TEST(StoredStream, HandsOnEveryChunkInOrderAsOneReadGivesIt) {
  FILE* f = user_data_file();
  SectorStore store;
  store.pieces = {made_piece(f, 0, 0, kSectors)};
  const int64_t n = kSectors * 2336 - 1000;  // ends inside a sector
  std::vector<uint8_t> whole(static_cast<size_t>(n));
  ASSERT_TRUE(read_stored(store, 500, whole.data(), whole.size()));
  Taken t;
  bool read_failed = true;
  EXPECT_TRUE(stream_stored(
      store, 500, n,
      [&](const uint8_t* b, size_t size) {
        t.bytes.insert(t.bytes.end(), b, b + size);
        ++t.calls;
        return true;
      },
      &read_failed));
  EXPECT_FALSE(read_failed);
  EXPECT_GT(t.calls, 16);
  EXPECT_TRUE(t.bytes == whole);
  fclose(f);
}

TEST(StoredStream, StopsAtAFailedReadAndAtAFailedTake) {
  FILE* f = user_data_file();
  SectorStore store;
  // A hole of ten sectors no piece holds, 1,000 sectors in.
  store.pieces = {made_piece(f, 0, 0, 1000), made_piece(f, 1010 * 2336, 1010, kSectors - 1010)};
  Taken t;
  bool read_failed = false;
  errno = 0;
  EXPECT_FALSE(stream_stored(
      store, 0, kSectors * 2336,
      [&](const uint8_t* b, size_t size) {
        t.bytes.insert(t.bytes.end(), b, b + size);
        return true;
      },
      &read_failed));
  EXPECT_TRUE(read_failed);
  EXPECT_EQ(errno, EIO);
  // Everything before the chunk that meets the hole, and nothing after it.
  EXPECT_LE(t.bytes.size(), size_t{1000 * 2336});
  EXPECT_GT(t.bytes.size(), size_t{1000 * 2336 - (256 << 10)});
  std::vector<uint8_t> before(t.bytes.size());
  ASSERT_TRUE(read_stored(store, 0, before.data(), before.size()));
  EXPECT_TRUE(t.bytes == before);

  int calls = 0;
  EXPECT_FALSE(stream_stored(
      store, 0, 900 * 2336, [&](const uint8_t*, size_t) { return ++calls < 3; }, &read_failed));
  EXPECT_FALSE(read_failed);
  EXPECT_EQ(calls, 3);
  fclose(f);
}

}  // namespace
