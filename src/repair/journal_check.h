// Whether a journal found beside an image records a repair that Merrow itself makes on that
// image. A journal is a file anyone who can write the folder can plant; finishing one means
// writing its bytes into the image. So it is honoured only when its span lies within session
// 1's descriptors and its new bytes are exactly what the repair of its old bytes writes.
#pragma once

#include <cstdint>

#include "image/encode.h"
#include "image/header_copy.h"

bool records_own_repair(const HeaderCopy& header, uint32_t version, const HeaderSpan& span);

// The span Merrow's repair of this header writes; empty when it makes none.
HeaderSpan own_repair(const HeaderCopy& header, uint32_t version);
