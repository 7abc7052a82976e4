#include "image/edc_ecc.h"

#include <array>
#include <cstring>

#include "image/disc.h"
#include "image/header_copy.h"

namespace {

struct Tables {
  std::array<uint32_t, 256> edc;
  // The same for a byte followed by one, two and three zero bytes: four bytes a step.
  std::array<uint32_t, 256> edc1, edc2, edc3;
  std::array<uint8_t, 256> ecc_f;  // x times 2 in GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1
  std::array<uint8_t, 256> ecc_b;  // the inverse of (1 + 2) times
  Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t e = i;
      for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) != 0 ? 0xD8018001u : 0);
      edc[i] = e;
      const uint32_t j = (i << 1) ^ ((i & 0x80) != 0 ? 0x11D : 0);
      ecc_f[i] = static_cast<uint8_t>(j);
      ecc_b[i ^ j] = static_cast<uint8_t>(i);
    }
    for (uint32_t i = 0; i < 256; ++i) {
      edc1[i] = (edc[i] >> 8) ^ edc[edc[i] & 0xFF];
      edc2[i] = (edc1[i] >> 8) ^ edc[edc1[i] & 0xFF];
      edc3[i] = (edc2[i] >> 8) ^ edc[edc2[i] & 0xFF];
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

constexpr int kHeaderAt = 12;
constexpr int kModeAt = 15;
constexpr int kSubheaderAt = 16;
constexpr int kPAt = 2076;
constexpr int kQAt = 2248;

// x times 2 in GF(2^8), without a table, so that a loop over many bytes can run them side by
// side.
inline uint8_t times2(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ (static_cast<uint8_t>(-(x >> 7)) & 0x1D));
}

// P: 86 columns of 24 bytes, column c the bytes c, c + 86, ... of the 2,064 from the header on.
// All 86 columns are summed side by side, a row at a time.
void p_parity(const uint8_t* src, uint8_t* dest) {
  const Tables& t = tables();
  uint8_t a[86] = {}, b[86] = {};
  for (int row = 0; row < 24; ++row) {
    const uint8_t* r = src + row * 86;
    for (int c = 0; c < 86; ++c) {
      a[c] = times2(static_cast<uint8_t>(a[c] ^ r[c]));
      b[c] ^= r[c];
    }
  }
  for (int c = 0; c < 86; ++c) {
    const uint8_t v = t.ecc_b[t.ecc_f[a[c]] ^ b[c]];
    dest[c] = v;
    dest[c + 86] = static_cast<uint8_t>(v ^ b[c]);
  }
}

// Q: 52 diagonals of 43 bytes over the 2,236 from the header on (P included), diagonal d from
// byte (d / 2) * 86 + d % 2 in steps of 88, wrapping; the diagonals' bytes looked up once.
struct QDiagonals {
  uint16_t at[43][52];
  QDiagonals() {
    for (int d = 0; d < 52; ++d) {
      int index = (d >> 1) * 86 + (d & 1);
      for (int k = 0; k < 43; ++k) {
        at[k][d] = static_cast<uint16_t>(index);
        index += 88;
        if (index >= 52 * 43) index -= 52 * 43;
      }
    }
  }
};

void q_parity(const uint8_t* src, uint8_t* dest) {
  static const QDiagonals q;
  const Tables& t = tables();
  uint8_t a[52] = {}, b[52] = {};
  for (int k = 0; k < 43; ++k) {
    for (int d = 0; d < 52; ++d) {
      const uint8_t v = src[q.at[k][d]];
      a[d] = times2(static_cast<uint8_t>(a[d] ^ v));
      b[d] ^= v;
    }
  }
  for (int d = 0; d < 52; ++d) {
    const uint8_t v = t.ecc_b[t.ecc_f[a[d]] ^ b[d]];
    dest[d] = v;
    dest[d + 52] = static_cast<uint8_t>(v ^ b[d]);
  }
}

// P then Q over the sector as it is (Q covers P).
void parity(const uint8_t* sector, uint8_t* p, uint8_t* q) {
  uint8_t work[kRawSectorSize];
  std::memcpy(work, sector, kRawSectorSize);
  p_parity(work + kHeaderAt, work + kPAt);
  q_parity(work + kHeaderAt, work + kQAt);
  std::memcpy(p, work + kPAt, 172);
  std::memcpy(q, work + kQAt, 104);
}

void put_edc(uint8_t* at, uint32_t edc) {
  put_i32_le(at, static_cast<int32_t>(edc));
}

bool form2(const uint8_t* subheader) {
  return (subheader[2] & 0x20) != 0;
}

// Mode 2's parity is computed with the header taken as zeros, so that a sector can move.
bool parity_matches(const uint8_t* sector, bool zero_header) {
  uint8_t copy[kRawSectorSize];
  std::memcpy(copy, sector, kRawSectorSize);
  if (zero_header) std::memset(copy + kHeaderAt, 0, 4);
  uint8_t p[172], q[104];
  parity(copy, p, q);
  return std::memcmp(p, sector + kPAt, 172) == 0 && std::memcmp(q, sector + kQAt, 104) == 0;
}

}  // namespace

void put_sync_and_header(uint8_t* out, int64_t lba, int mode) {
  const auto bcd = [](int64_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
  out[0] = 0x00;
  std::memset(out + 1, 0xFF, 10);
  out[11] = 0x00;
  const int64_t frame = lba + kLeadInFrames;
  out[12] = bcd(frame / (60 * 75));
  out[13] = bcd(frame / 75 % 60);
  out[14] = bcd(frame % 75);
  out[15] = static_cast<uint8_t>(mode);
}

uint32_t sector_edc(const uint8_t* bytes, int n) {
  const Tables& t = tables();
  uint32_t e = 0;
  int i = 0;
  // Four bytes a step (the CRC is linear: each byte's part is looked up as if the bytes after
  // it were zeros), then the rest one by one.
  for (; i + 4 <= n; i += 4) {
    const uint32_t v =
        e ^ (static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
             static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24);
    e = t.edc3[v & 0xFF] ^ t.edc2[(v >> 8) & 0xFF] ^ t.edc1[(v >> 16) & 0xFF] ^ t.edc[v >> 24];
  }
  for (; i < n; ++i) e = (e >> 8) ^ t.edc[(e ^ bytes[i]) & 0xFF];
  return e;
}

SectorCodes raw_sector_codes(const uint8_t* s) {
  auto hold = [](bool matches) { return matches ? SectorCodes::Hold : SectorCodes::Broken; };
  // Mode 0 has no codes, but its 2336 bytes are zeros by definition (pregaps and gaps are often
  // of it, and so is a hole in the file): that is what is checked.
  if (s[kModeAt] == 0) {
    for (int i = kModeAt + 1; i < kRawSectorSize; ++i) {
      if (s[i] != 0) return SectorCodes::Broken;
    }
    return SectorCodes::Hold;
  }
  if (s[kModeAt] == 1) {
    return hold(sector_edc(s, 2064) == get_u32_le(s + 2064) && parity_matches(s, false));
  }
  if (s[kModeAt] != 2) return SectorCodes::Broken;
  if (form2(s + kSubheaderAt)) {
    const uint32_t stored = get_u32_le(s + 2348);
    if (stored == 0) return SectorCodes::None;
    return hold(sector_edc(s + kSubheaderAt, 2332) == stored);
  }
  return hold(sector_edc(s + kSubheaderAt, 2056) == get_u32_le(s + 2072) &&
              parity_matches(s, true));
}

SectorCodes mode2_sector_codes(const uint8_t* sector) {
  uint8_t raw[kRawSectorSize] = {};
  raw[kModeAt] = 2;
  std::memcpy(raw + kSubheaderAt, sector, 2336);
  return raw_sector_codes(raw);
}

void complete_raw_sector(uint8_t* s) {
  if (s[kModeAt] == 1) {
    put_edc(s + 2064, sector_edc(s, 2064));
    std::memset(s + 2068, 0, 8);
    uint8_t p[172], q[104];
    parity(s, p, q);
    std::memcpy(s + kPAt, p, 172);
    std::memcpy(s + kQAt, q, 104);
    return;
  }
  if (form2(s + kSubheaderAt)) {
    put_edc(s + 2348, sector_edc(s + kSubheaderAt, 2332));
    return;
  }
  put_edc(s + 2072, sector_edc(s + kSubheaderAt, 2056));
  uint8_t header[4];
  std::memcpy(header, s + kHeaderAt, 4);
  std::memset(s + kHeaderAt, 0, 4);
  uint8_t p[172], q[104];
  parity(s, p, q);
  std::memcpy(s + kPAt, p, 172);
  std::memcpy(s + kQAt, q, 104);
  std::memcpy(s + kHeaderAt, header, 4);
}
