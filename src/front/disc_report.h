// The disc section a check prints after its moves: every session and track, the layout, the
// boot area, the disc's length and the CD-R it needs, and each finding on a line of its own.
#pragma once

#include <string>

#include "engine/outcome.h"

std::string disc_report(const Outcome& outcome);

// --hash: each track's CRC32, MD5 and SHA-1 as a Redump dump holds it, and the file's; empty
// without --hash.
std::string hashes_report(const Outcome& outcome);

// "audio", "mode1" or "mode2".
const char* mode_name(int mode);
