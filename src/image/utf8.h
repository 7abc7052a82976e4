// UTF-8 as RFC 3629 defines it, strictly: the texts an image or a file system holds (names,
// titles, boot files) are bytes, and only sequences that are UTF-8 pass as characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The length of the UTF-8 sequence that starts at s[i], with its code point, or 0 when none
// does: an overlong form, a UTF-16 surrogate, a code point past U+10FFFF, a lead byte that no
// sequence has (C0, C1, F5 to FF) or a sequence cut short.
size_t utf8_sequence(const std::string& s, size_t i, uint32_t& code_point);

// Whether a code point is a control character: C0, DEL or C1. A terminal takes these as
// commands (move the cursor, clear the screen, set the window's title, write the clipboard).
inline bool is_control(uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}
