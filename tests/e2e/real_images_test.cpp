// Images built the way real writers build them.
#include <gtest/gtest.h>

#include "image_case.h"
#include "transcript_texts.h"

namespace {}  // namespace
