// What --help and --version print, and the usage line of a usage error.
#pragma once

#include <string>

extern const char kUsageLine[];

// The help, in the terms of the system it runs on: the terminal and ~/images on Linux and
// macOS, Explorer, the Open dialog and backslashes on Windows.
std::string usage_text(bool windows);

// The version, with the copyright, the licence and the absence of warranty.
std::string version_text();
