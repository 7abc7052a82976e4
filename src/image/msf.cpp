/*
 * Splits a sector count by division: 12902 gives 2 minutes, 52 seconds and 2 frames, "02:52:02".
 */
#include "image/msf.h"

#include <cinttypes>
#include <cstdio>

std::string msf(int64_t sectors) {
  char text[64];
  snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, sectors / 4500,
           sectors / 75 % 60, sectors % 75);
  return text;
}
