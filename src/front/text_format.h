// printf's formatting into a string, for the front's texts; and a count of sectors as a disc's
// time.
#pragma once

#include <cstdint>
#include <string>

std::string format_text(const char* pattern, ...);

// Sectors as minutes, seconds and frames: "02:52:02".
std::string msf(int64_t sectors);
