// The sector codes, checked against a second reading of ECMA-130 written here: the EDC as the
// bitwise CRC it is (polynomial x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, bits taken low
// first), and the P and Q parity through their syndromes, each P column and Q diagonal a
// Reed-Solomon code word over GF(2^8) (x^8 + x^4 + x^3 + x^2 + 1) whose two checks are zero.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "image/edc_ecc.h"

namespace {

uint32_t bitwise_edc(const uint8_t* p, int n) {
  uint32_t crc = 0;
  for (int i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xD8018001u : 0);
  }
  return crc;
}

struct Field {
  std::array<int, 256> log{};
  std::array<uint8_t, 512> exp{};
  Field() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = exp[i + 255] = static_cast<uint8_t>(x);
      log[x] = i;
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
  }
  uint8_t mul(uint8_t a, int power) const { return a == 0 ? 0 : exp[(log[a] + power) % 255]; }
};

// Whether the code word of n bytes, the last two its parity, has both syndromes zero.
bool code_word_sound(const std::vector<uint8_t>& v) {
  static const Field f;
  uint8_t s0 = 0, s1 = 0;
  const int n = static_cast<int>(v.size());
  for (int k = 0; k < n; ++k) {
    s0 ^= v[k];
    s1 ^= f.mul(v[k], n - 1 - k);
  }
  return s0 == 0 && s1 == 0;
}

// Every P column and Q diagonal of the 2,340 bytes from the header on (the header zeroed for
// Mode 2).
bool parity_sound(const uint8_t* sector, bool zero_header) {
  std::vector<uint8_t> b(sector + 12, sector + 2352);
  if (zero_header) std::fill(b.begin(), b.begin() + 4, 0);
  for (int col = 0; col < 86; ++col) {
    std::vector<uint8_t> v;
    for (int k = 0; k < 26; ++k) v.push_back(b[col + 86 * k]);
    if (!code_word_sound(v)) return false;
  }
  for (int diag = 0; diag < 52; ++diag) {
    std::vector<uint8_t> v;
    int index = (diag >> 1) * 86 + (diag & 1);
    for (int k = 0; k < 43; ++k) {
      v.push_back(b[index]);
      index = (index + 88) % 2236;
    }
    v.push_back(b[2236 + diag]);
    v.push_back(b[2236 + 52 + diag]);
    if (!code_word_sound(v)) return false;
  }
  return true;
}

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
    EXPECT_TRUE(raw_sector_is_sound(m1.data()));

    const std::vector<uint8_t> f1 = raw_sector(2, false, seed);
    std::memcpy(&stored, f1.data() + 2072, 4);
    EXPECT_EQ(stored, bitwise_edc(f1.data() + 16, 2056));
    EXPECT_TRUE(parity_sound(f1.data(), true));
    EXPECT_TRUE(raw_sector_is_sound(f1.data()));
    EXPECT_TRUE(mode2_sector_is_sound(f1.data() + 16));

    const std::vector<uint8_t> f2 = raw_sector(2, true, seed);
    std::memcpy(&stored, f2.data() + 2348, 4);
    EXPECT_EQ(stored, bitwise_edc(f2.data() + 16, 2332));
    EXPECT_TRUE(raw_sector_is_sound(f2.data()));
  }
}

// One byte changed in the user data, the EDC or the parity makes the sector unsound; a Form 2
// sector without an EDC is sound.
TEST(SectorCodes, OneChangedByteIsFound) {
  for (const uint8_t mode : {uint8_t{1}, uint8_t{2}}) {
    for (const int at : {100, 1000, 2064 + (mode == 2 ? 8 : 0), 2100, 2300}) {
      std::vector<uint8_t> s = raw_sector(mode, false, 7);
      s[static_cast<size_t>(at)] ^= 0x01;
      EXPECT_FALSE(raw_sector_is_sound(s.data())) << int(mode) << " " << at;
    }
  }
  std::vector<uint8_t> f2 = raw_sector(2, true, 3);
  std::memset(f2.data() + 2348, 0, 4);
  EXPECT_TRUE(raw_sector_is_sound(f2.data()));
  f2[500] ^= 1;
  EXPECT_TRUE(raw_sector_is_sound(f2.data()));  // no EDC, nothing to check
}

}  // namespace
