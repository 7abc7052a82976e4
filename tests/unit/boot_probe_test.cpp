// The probe of the boot track reads values the descriptors give, and trusts none: a length of
// nothing or less, an unknown sector size, a track placed before the file or past its end, and
// a root directory as large as a field can say all end in a probe that found nothing, within
// its bound of sectors.
#include <gtest/gtest.h>

#include <cstdio>

#include "image/boot_probe.h"
#include "image/layout.h"

namespace {

Disc one_data_track(int32_t length, int64_t sector_size, int64_t data_at) {
  Disc disc;
  DiscTrack t;
  t.number = 1;
  t.session = 1;
  t.mode = Mode2;
  t.length = length;
  t.sector_size = sector_size;
  t.data_at = data_at;
  disc.sessions.push_back({{t}});
  return disc;
}

TEST(BootProbe, UntrustedValuesFindNothing) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes(40 * 2336, 0);
  // A volume descriptor whose root directory claims 4 GiB at the track's own sector 0.
  uint8_t* pvd = bytes.data() + 16 * 2336 + 8;
  pvd[0] = 1;
  for (int i = 0; i < 5; ++i) pvd[1 + i] = static_cast<uint8_t>("CD001"[i]);
  for (int i = 0; i < 4; ++i) pvd[156 + 10 + i] = 0xFF;
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  struct Case {
    int32_t length;
    int64_t sector_size;
    int64_t data_at;
  };
  for (const Case& c : {Case{-5, 2336, 0}, Case{0, 2336, 0}, Case{40, 0, 0}, Case{40, 2336, -100},
                        Case{40, 2336, int64_t{1} << 40}, Case{2000000000, 2336, 0}}) {
    SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.sector_size) + " " +
                 std::to_string(c.data_at));
    SectorStore store;
    store.image = f;
    const BootProbe p = probe_boot_track(store, one_data_track(c.length, c.sector_size, c.data_at));
    EXPECT_FALSE(p.area.present);
    EXPECT_LE(p.sectors_read, kMaxProbeSectors);
  }
  fclose(f);
}

}  // namespace
