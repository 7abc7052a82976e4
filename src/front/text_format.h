// printf's formatting into a string, for the front's texts; a path's last part; outside texts
// made safe to show; and a count of sectors as a disc's time.
#pragma once

#include <cstdint>
#include <string>

#include "image/msf.h"

std::string format_text(const char* pattern, ...);

// The file's name without its folder.
std::string file_name_of(const std::string& path);

// The text with its ASCII letters in lower case (names, hex digits, extensions).
std::string lower_ascii(std::string text);

// A text that comes from outside (a file name, a title or a boot file an image holds) as a
// terminal, a log or a box may show it: every control character (C0, DEL, C1), which a terminal
// would take as a command, is shown escaped, byte by byte, as \x1B; so is a byte from 0x80 to
// 0x9F that is no part of a UTF-8 sequence, which some terminals take as C1.
std::string printable(const std::string& text);

// The report's width: a finding's line and its advice are wrapped at words to stay within it.
constexpr size_t kReportColumns = 100;

// text after lead, wrapped at blanks so that no line passes kReportColumns where a blank allows
// it (a word is never cut, a number never split); each later line starts with indent. Ends in
// a line break.
std::string wrapped(const std::string& lead, const std::string& text, const std::string& indent);
