// The image opened for update, with a copy of its header.
//
// A run reads the trailer once and the header region once, in one read each; every later
// value comes from the copy, and every write goes to the file first and to the copy only once
// the file has it. The copy therefore always holds the file's current bytes, and walking a
// session once per track costs no system call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ImageFile {
  FILE* stream = nullptr;
  std::string path;
  int64_t size = 0;
  int64_t header_at = 0;        // file position of header[0]
  std::vector<uint8_t> header;  // the file's bytes from header_at on, never past the trailer
  bool changed = false;         // some write has reached the file

  ImageFile() = default;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  // Only a run that is cut short still holds the stream here; closing it keeps an embedding
  // (a test, the fuzzer) from leaking one stream per run.
  ~ImageFile() {
    if (stream != nullptr) fclose(stream);
  }
};

// Opens path for update in binary mode, without creating or truncating it, and makes the
// stream unbuffered so that each write is one system call. Returns null with errno set.
FILE* open_image_stream(const std::string& path);

// Takes the file's size from its end. False when the size cannot be found.
bool find_image_size(ImageFile& img);

// Reads exactly n bytes at pos. False on a short read or any error.
bool read_exact_at(FILE* stream, int64_t pos, void* out, size_t n);

// Loads the header copy: len bytes from pos. False on a short read.
bool load_header(ImageFile& img, int64_t pos, int64_t len);

// Field reads from the header copy, by file position. Each is false, and leaves out alone,
// when the field does not lie wholly inside the copy.
bool header_u8(const ImageFile& img, int64_t pos, uint8_t& out);
bool header_u16(const ImageFile& img, int64_t pos, uint16_t& out);
bool header_u32(const ImageFile& img, int64_t pos, uint32_t& out);
bool header_i32(const ImageFile& img, int64_t pos, int32_t& out);
bool header_holds(const ImageFile& img, int64_t pos, int64_t len);
// Whether the copy holds exactly these n bytes at pos.
bool header_matches(const ImageFile& img, int64_t pos, const uint8_t* bytes, size_t n);

// What a failed write left in the file, found by reading the span back.
enum class WriteOutcome {
  Written,        // the file holds the new bytes and the system confirmed it
  NotWritten,     // the file holds the old bytes
  WrittenAnyway,  // the file holds the new bytes although the system reported an error
  Unknown,        // neither could be confirmed, even after putting the old bytes back
};

struct WriteResult {
  WriteOutcome outcome;
  int error;  // errno of the failure, 0 when written
};

// Writes bytes over the header copy's span at pos in one write, then flushes. The span must
// lie inside the copy. The copy is updated only with what the file is known to hold.
WriteResult write_header_span(ImageFile& img, int64_t pos, const std::vector<uint8_t>& bytes);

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
