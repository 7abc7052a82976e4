/*
 * Decodes one sequence: the lead byte fixes its length, its first payload bits and its least code
 * point, and the finished value is range-checked last.
 */
#include "image/utf8.h"

size_t utf8_sequence(const std::string& s, size_t i, uint32_t& code_point) {
  // At i == s.size() this reads the string's terminating null and returns 1, so callers must stop
  // before it.
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  size_t n = 0;
  uint32_t least = 0;  // the least code point its length may hold: anything less is overlong
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    code_point = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    code_point = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    code_point = lead & 0x07u;
    least = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    // E2 82 AC goes 0x2, 0x82, 0x20AC.
    code_point = code_point << 6 | (c & 0x3Fu);
  }
  if (code_point < least || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
  return n;
}
