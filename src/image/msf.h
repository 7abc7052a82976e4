// A count of sectors as a disc's time, minutes, seconds and frames of 75 a second: "02:52:02",
// as the report and CUE sheets write it.
#pragma once

#include <cstdint>
#include <string>

std::string msf(int64_t sectors);
