// A copy of the header region of an image: the file's bytes from the header on, never past the
// trailer. Everything Merrow knows of an image is read from it, and a repair is worked out on
// it before anything reaches the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct HeaderCopy {
  int64_t at = 0;  // the file position of bytes[0]: the header's position
  std::vector<uint8_t> bytes;
};

// Field reads by file position. Each is false, and leaves out alone, when the field does not lie
// wholly inside the copy.
bool header_holds(const HeaderCopy& h, int64_t pos, int64_t len);
bool header_u8(const HeaderCopy& h, int64_t pos, uint8_t& out);
bool header_u16(const HeaderCopy& h, int64_t pos, uint16_t& out);
bool header_u32(const HeaderCopy& h, int64_t pos, uint32_t& out);
bool header_i32(const HeaderCopy& h, int64_t pos, int32_t& out);
// Whether the copy holds exactly these n bytes at pos.
bool header_matches(const HeaderCopy& h, int64_t pos, const uint8_t* bytes, size_t n);

inline void put_i32_le(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

inline uint32_t get_u32_le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
