// The sector codes, checked against the tests' second reading of ECMA-130 (sector_codes_check.h)
// and against the EDC's published check value.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "image/edc_ecc.h"
#include "sector_codes_check.h"

namespace {

std::vector<uint8_t> raw_sector(uint8_t mode, bool form2, uint32_t seed) {
  std::vector<uint8_t> s(2352, 0);
  s[0] = 0;
  for (int i = 1; i < 11; ++i) s[i] = 0xFF;
  s[12] = 0x00;
  s[13] = 0x02;
  s[14] = 0x16;
  s[15] = mode;
  if (mode == 2) {
    const uint8_t sub = form2 ? 0x20 : 0x08;
    s[18] = s[22] = sub;
  }
  uint32_t x = seed;
  for (int i = mode == 1 ? 16 : 24; i < (form2 ? 2348 : 2072); ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<uint8_t>(x >> 16);
  }
  complete_raw_sector(s.data());
  return s;
}

TEST(SectorCodes, AgreeWithASecondReadingOfTheStandard) {
  for (uint32_t seed = 1; seed < 6; ++seed) {
    const std::vector<uint8_t> m1 = raw_sector(1, false, seed);
    EXPECT_EQ(bitwise_edc(m1.data(), 2064), sector_edc(m1.data(), 2064));
    uint32_t stored = 0;
    std::memcpy(&stored, m1.data() + 2064, 4);
    EXPECT_EQ(stored, bitwise_edc(m1.data(), 2064));
    EXPECT_TRUE(parity_sound(m1.data(), false));
    EXPECT_EQ(raw_sector_codes(m1.data()), SectorCodes::Hold);

    const std::vector<uint8_t> f1 = raw_sector(2, false, seed);
    std::memcpy(&stored, f1.data() + 2072, 4);
    EXPECT_EQ(stored, bitwise_edc(f1.data() + 16, 2056));
    EXPECT_TRUE(parity_sound(f1.data(), true));
    EXPECT_EQ(raw_sector_codes(f1.data()), SectorCodes::Hold);
    EXPECT_EQ(mode2_sector_codes(f1.data() + 16), SectorCodes::Hold);

    const std::vector<uint8_t> f2 = raw_sector(2, true, seed);
    std::memcpy(&stored, f2.data() + 2348, 4);
    EXPECT_EQ(stored, bitwise_edc(f2.data() + 16, 2332));
    EXPECT_EQ(raw_sector_codes(f2.data()), SectorCodes::Hold);
  }
}

// The CRC catalogue's CRC-32/CD-ROM-EDC: poly 0x8001801B reflected, init 0, check 0x6EC2EDC4
// over "123456789".
TEST(SectorCodes, TheEdcGivesItsPublishedCheckValue) {
  const char* digits = "123456789";
  EXPECT_EQ(0x6EC2EDC4u, sector_edc(reinterpret_cast<const uint8_t*>(digits), 9));
  EXPECT_EQ(0x6EC2EDC4u, bitwise_edc(reinterpret_cast<const uint8_t*>(digits), 9));
}

// One byte changed in the user data, the EDC or the parity breaks the sector's codes; a Form 2
// sector without an EDC carries none to check.
TEST(SectorCodes, OneChangedByteIsFound) {
  for (const uint8_t mode : {uint8_t{1}, uint8_t{2}}) {
    for (const int at : {100, 1000, 2064 + (mode == 2 ? 8 : 0), 2100, 2300}) {
      std::vector<uint8_t> s = raw_sector(mode, false, 7);
      s[static_cast<size_t>(at)] ^= 0x01;
      EXPECT_EQ(raw_sector_codes(s.data()), SectorCodes::Broken) << int(mode) << " " << at;
    }
  }
  std::vector<uint8_t> f2 = raw_sector(2, true, 3);
  std::memset(f2.data() + 2348, 0, 4);
  EXPECT_EQ(raw_sector_codes(f2.data()), SectorCodes::None);
  f2[500] ^= 1;
  EXPECT_EQ(raw_sector_codes(f2.data()), SectorCodes::None);  // no EDC, nothing to check
  // Mode 0 holds zeros and nothing else.
  std::vector<uint8_t> mode0(2352, 0);
  EXPECT_EQ(raw_sector_codes(mode0.data()), SectorCodes::Hold);
  mode0[2000] = 1;
  EXPECT_EQ(raw_sector_codes(mode0.data()), SectorCodes::Broken);
  mode0[2000] = 0;
  mode0[15] = 3;  // no such mode
  EXPECT_EQ(raw_sector_codes(mode0.data()), SectorCodes::Broken);
}

}  // namespace
