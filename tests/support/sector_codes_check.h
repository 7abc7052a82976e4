// A second reading of ECMA-130's sector codes, written apart from the program's: the EDC as the
// bitwise CRC it is (polynomial x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, bits taken low
// first), and the P and Q parity through their syndromes, each P column and Q diagonal a
// Reed-Solomon code word over GF(2^8) (x^8 + x^4 + x^3 + x^2 + 1) whose two checks are zero.
#pragma once

#include <cstdint>
#include <vector>

uint32_t bitwise_edc(const uint8_t* p, int n);

// Every P column and Q diagonal of the 2,340 bytes from the header on (the header zeroed for
// Mode 2).
bool parity_sound(const uint8_t* sector, bool zero_header);

// Whether a raw 2352-byte data sector holds the sync, and the codes its mode and form call for:
// Mode 1 and Mode 2 Form 1 their EDC and parity, Form 2 its EDC or zero. Mode 0 has none.
bool sector_sound_by_the_standard(const uint8_t* raw);
