// What --help prints, and the usage line of a usage error.
#pragma once

extern const char kUsageLine[];
extern const char kUsage[];
