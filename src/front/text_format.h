// printf's formatting into a string, for the front's texts; a path's last part; and a count of
// sectors as a disc's time.
#pragma once

#include <cstdint>
#include <string>

#include "image/msf.h"

std::string format_text(const char* pattern, ...);

// The file's name without its folder.
std::string file_name_of(const std::string& path);
