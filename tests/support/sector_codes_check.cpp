/*
 * Recomputes a raw sector's EDC and parity by plain arithmetic, for tests to hold against the
 * program's own results. The mode byte picks which codes apply; the EDC is run bit by bit, and the
 * parity is gathered into code words whose two syndromes must both come out zero. The sector
 * checks take no length, so their callers must pass 2352 readable bytes.
 */
#include "sector_codes_check.h"

#include <array>
#include <cstring>

namespace {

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
  // Multiplies a by 2 to the given power by adding logarithms. Zero has no logarithm and log[0]
  // stays 0, so without the test it would count as 1.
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

uint32_t le32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

uint32_t bitwise_edc(const uint8_t* p, int n) {
  uint32_t crc = 0;
  for (int i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xD8018001u : 0);
  }
  return crc;
}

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
    // A step of 88 goes down one row and along one column pair, wrapping at 2236: diagonal 51
    // reads 2151, then 3.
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

bool sector_sound_by_the_standard(const uint8_t* s) {
  static const uint8_t sync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  if (std::memcmp(s, sync, 12) != 0) return false;
  switch (s[15]) {
    case 0:
      return true;
    case 1:
      return bitwise_edc(s, 2064) == le32(s + 2064) && parity_sound(s, false);
    case 2:
      if ((s[18] & 0x20) != 0)
        return le32(s + 2348) == 0 || bitwise_edc(s + 16, 2332) == le32(s + 2348);
      // The Form 1 EDC starts at byte 16, past the header, and the parity takes the header as
      // zeros.
      return bitwise_edc(s + 16, 2056) == le32(s + 2072) && parity_sound(s, true);
    default:
      return false;
  }
}
