// Where the trailer puts the header: from the start of the file in V2 and V3, counted back from
// the end of the file in version 3.5, and nowhere when no header's first 16 bytes fit there.
#include <gtest/gtest.h>

#include "image/layout.h"
#include "image/trailer.h"

namespace {

struct TrailerCase {
  const char* name;
  uint32_t version;
  uint32_t field;
  int64_t file_size;
  int64_t header_at;  // -1: no header
};

void PrintTo(const TrailerCase& k, std::ostream* os) {
  *os << k.name;
}

constexpr int64_t k5GiB = int64_t{5} << 30;

class Trailer : public testing::TestWithParam<TrailerCase> {};

TEST_P(Trailer, PlacesTheHeader) {
  const TrailerCase& k = GetParam();
  EXPECT_EQ(header_position(k.version, k.field, k.file_size), k.header_at);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Trailer,
    testing::Values(
        TrailerCase{"v3_position", V3, 64, 1000, 64}, TrailerCase{"v2_position", V2, 64, 1000, 64},
        TrailerCase{"v3_zero", V3, 0, 1000, -1},
        // 16 bytes of header must lie before the trailer at 992.
        TrailerCase{"v3_last_position_with_room", V3, 976, 1000, 976},
        TrailerCase{"v3_one_past_it", V3, 977, 1000, -1},
        TrailerCase{"v3_past_the_file", V3, 0xFFFFFFFF, 1000, -1},
        TrailerCase{"v3_beyond_2_gib", V3, 0x80000000, int64_t{0x80000000} + 1000, 0x80000000},
        // In an image over 4 GiB, a header past 4 GiB has its position cut to 32 bits: far from
        // the trailer, in the sector data. No header reaches that far.
        TrailerCase{"v3_cut_to_32_bits", V3, 0x1000, k5GiB, -1},
        TrailerCase{"v3_at_the_furthest_reach", V3, 0x10000, 0x10000 + kMaxHeaderReach + 8,
                    0x10000},
        TrailerCase{"v3_one_past_the_furthest_reach", V3, 0x10000, 0x10000 + kMaxHeaderReach + 9,
                    -1},
        TrailerCase{"v35_length_0", V35, 0, 1000, -1},
        TrailerCase{"v35_length_7", V35, 7, 1000, -1},
        TrailerCase{"v35_length_23", V35, 23, 1000, -1},
        TrailerCase{"v35_length_24", V35, 24, 1000, 976},
        TrailerCase{"v35_length_of_the_file", V35, 1000, 1000, 0},
        TrailerCase{"v35_length_past_the_file", V35, 1001, 1000, -1},
        TrailerCase{"v35_file_just_big_enough", V35, 24, 24, 0},
        // The length is 32 bits, the position is not: a header past 4 GiB is found whole.
        TrailerCase{"v35_header_past_4_gib", V35, 40000, k5GiB, k5GiB - 40000},
        // Other versions are refused later, by the version check; here they read as V3 does.
        TrailerCase{"other_version_as_v3", 0x80000007, 64, 1000, 64},
        TrailerCase{"other_version_zero", 0x80000007, 0, 1000, -1}),
    [](const testing::TestParamInfo<TrailerCase>& param) { return param.param.name; });

}  // namespace
