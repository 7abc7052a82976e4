// A file's identity from what stat gives, for the POSIX files of the platform.
#pragma once

#include <sys/stat.h>

#include "platform/platform.h"

void fill_identity(const struct stat& st, FileIdentity& id);
