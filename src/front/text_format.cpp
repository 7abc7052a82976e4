/*
 * Small text helpers for the front: they format, shorten, escape, wrap and lower strings, each
 * working from its arguments alone and returning a new string.
 */
#include "front/text_format.h"

#include <cstdarg>
#include <cstdio>

#include "image/utf8.h"

// Cuts the result at 1023 bytes, so texts of unbounded length are better joined as strings. The
// arguments must match the pattern's types.
std::string format_text(const char* pattern, ...) {
  char text[1024];
  va_list args;
  va_start(args, pattern);
  vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

std::string file_name_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string printable(const std::string& text) {
  std::string shown;
  auto escape = [&](unsigned char u) {
    char escaped[8];
    snprintf(escaped, sizeof escaped, "\\x%02X", u);
    shown += escaped;
  };
  for (size_t i = 0; i < text.size();) {
    uint32_t code_point = 0;
    const size_t n = utf8_sequence(text, i, code_point);
    const unsigned char u = static_cast<unsigned char>(text[i]);
    if (n == 0) {
      // Not UTF-8: a byte of another character set, shown as it is, unless a terminal could
      // read it as a C1 control.
      if (u >= 0x80 && u <= 0x9F) {
        escape(u);
      } else {
        shown.push_back(static_cast<char>(u));
      }
      ++i;
      continue;
    }
    if (is_control(code_point)) {
      // Each byte of the sequence is escaped, so U+0085, stored as C2 85, shows as \xC2\x85.
      for (size_t k = 0; k < n; ++k) escape(static_cast<unsigned char>(text[i + k]));
    } else {
      shown.append(text, i, n);
    }
    i += n;
  }
  return shown;
}

// The first word follows lead with no blank added and is never moved down, so lead brings its own
// spacing. A word longer than the width gets a line to itself and overruns it.
std::string wrapped(const std::string& lead, const std::string& text, const std::string& indent) {
  std::string out, line = lead;
  size_t at = 0;
  bool first_word = true;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    const bool fits = line.size() + (first_word ? 0 : 1) + word.size() <= kReportColumns;
    if (!first_word && !fits) {
      out += line + "\n";
      line = indent + word;
    } else {
      line += (first_word ? "" : " ") + word;
    }
    first_word = false;
    at = end + 1;
  }
  return out + line + "\n";
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}
