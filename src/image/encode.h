// Writing a session's new values back: into a copy of the header first, as one span of bytes
// that a commit can put in the file with a single write.
#pragma once

#include <cstdint>
#include <vector>

#include "image/disc.h"
#include "image/header_copy.h"

// The bytes from the first changed field to the last, as the file holds them now and as the
// repair leaves them. The bytes between the fields are the same in both.
struct HeaderSpan {
  int64_t at = 0;
  std::vector<uint8_t> old_bytes;
  std::vector<uint8_t> new_bytes;
  bool empty() const { return new_bytes.empty(); }
};

// Every track of session 1 whose length, start or total differs between before and after gets
// its length, start, total and the total's copy rewritten, at the positions the model holds.
// Empty when nothing differs.
HeaderSpan encode_changes(const HeaderCopy& header, const Disc& before, const Disc& after);
