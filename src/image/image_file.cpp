#include "image/image_file.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>

namespace {

bool seek_to(FILE* stream, int64_t pos) {
  return pos >= 0 && fseeko(stream, static_cast<off_t>(pos), SEEK_SET) == 0;
}

bool write_exact_at(FILE* stream, int64_t pos, const uint8_t* bytes, size_t n) {
  if (!seek_to(stream, pos)) return false;
  if (fwrite(bytes, 1, n, stream) != n) return false;
  return fflush(stream) == 0;
}

// After a failed write: does the file hold `expected` at pos?
bool file_holds(FILE* stream, int64_t pos, const uint8_t* expected, size_t n) {
  clearerr(stream);
  std::vector<uint8_t> now(n);
  return read_exact_at(stream, pos, now.data(), n) && std::memcmp(now.data(), expected, n) == 0;
}

}  // namespace

FILE* open_image_stream(const std::string& path) {
  FILE* stream = fopen(path.c_str(), "r+b");
  // Unbuffered: a write is in the file when fwrite returns, in a single system call, and a
  // failed write leaves nothing pending that could reach the file later.
  if (stream != nullptr) setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

bool find_image_size(ImageFile& img) {
  if (fseeko(img.stream, 0, SEEK_END) != 0) return false;
  const int64_t size = ftello(img.stream);
  if (size < 0) return false;
  img.size = size;
  return true;
}

bool read_exact_at(FILE* stream, int64_t pos, void* out, size_t n) {
  if (!seek_to(stream, pos)) return false;
  return fread(out, 1, n, stream) == n;
}

bool load_header(ImageFile& img, int64_t pos, int64_t len) {
  img.header.assign(static_cast<size_t>(len), 0);
  img.header_at = pos;
  if (read_exact_at(img.stream, pos, img.header.data(), img.header.size())) return true;
  img.header.clear();
  return false;
}

bool header_holds(const ImageFile& img, int64_t pos, int64_t len) {
  const int64_t first = pos - img.header_at;
  return first >= 0 && len >= 0 && first + len <= static_cast<int64_t>(img.header.size());
}

bool header_u8(const ImageFile& img, int64_t pos, uint8_t& out) {
  if (!header_holds(img, pos, 1)) return false;
  out = img.header[static_cast<size_t>(pos - img.header_at)];
  return true;
}

bool header_u16(const ImageFile& img, int64_t pos, uint16_t& out) {
  if (!header_holds(img, pos, 2)) return false;
  const uint8_t* p = &img.header[static_cast<size_t>(pos - img.header_at)];
  out = static_cast<uint16_t>(p[0] | p[1] << 8);
  return true;
}

bool header_u32(const ImageFile& img, int64_t pos, uint32_t& out) {
  if (!header_holds(img, pos, 4)) return false;
  out = get_u32_le(&img.header[static_cast<size_t>(pos - img.header_at)]);
  return true;
}

bool header_i32(const ImageFile& img, int64_t pos, int32_t& out) {
  uint32_t u = 0;
  if (!header_u32(img, pos, u)) return false;
  out = static_cast<int32_t>(u);
  return true;
}

bool header_matches(const ImageFile& img, int64_t pos, const uint8_t* bytes, size_t n) {
  return header_holds(img, pos, static_cast<int64_t>(n)) &&
         std::memcmp(&img.header[static_cast<size_t>(pos - img.header_at)], bytes, n) == 0;
}

WriteResult write_header_span(ImageFile& img, int64_t pos, const std::vector<uint8_t>& bytes) {
  const size_t n = bytes.size();
  uint8_t* copy = &img.header[static_cast<size_t>(pos - img.header_at)];
  errno = 0;
  if (write_exact_at(img.stream, pos, bytes.data(), n)) {
    std::memcpy(copy, bytes.data(), n);
    img.changed = true;
    return {WriteOutcome::Written, 0};
  }
  const int error = errno != 0 ? errno : EIO;
  if (file_holds(img.stream, pos, copy, n)) return {WriteOutcome::NotWritten, error};
  if (file_holds(img.stream, pos, bytes.data(), n)) {
    std::memcpy(copy, bytes.data(), n);
    img.changed = true;
    return {WriteOutcome::WrittenAnyway, error};
  }
  // Part of the span may have reached the file: put the old bytes back, so that the image is
  // never left with half a transfer. The same cause may fail this write too, part way (a
  // file-size limit inside the span cuts both at the same byte): what counts is what the file
  // holds afterwards, not what the write returned.
  clearerr(img.stream);
  write_exact_at(img.stream, pos, copy, n);
  if (file_holds(img.stream, pos, copy, n)) return {WriteOutcome::NotWritten, error};
  return {WriteOutcome::Unknown, error};
}
