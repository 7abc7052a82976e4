#include "front/text_format.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

std::string format_text(const char* pattern, ...) {
  char text[1024];
  va_list args;
  va_start(args, pattern);
  vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

std::string msf(int64_t sectors) {
  return format_text("%02" PRId64 ":%02" PRId64 ":%02" PRId64, sectors / 4500, sectors / 75 % 60,
                     sectors % 75);
}
