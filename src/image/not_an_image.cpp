#include "image/not_an_image.h"

#include <cstring>
#include <vector>

#include "image/layout.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kLeastImage = 24;
constexpr int64_t kIsoMagicAt = 32769;
constexpr int64_t kTextLooked = 4096;

bool is_text(const std::vector<uint8_t>& bytes) {
  for (const uint8_t c : bytes) {
    const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
    if (control || c == 0x7F) return false;
  }
  return !bytes.empty();
}

}  // namespace

NotAnImage classify_non_image(FILE* stream, int64_t size, uint32_t version, bool header_past_end) {
  if (size == 0) return NotAnImage::Empty;
  if (size < kLeastImage) return NotAnImage::TooSmall;
  char magic[5];
  if (size >= kIsoMagicAt + 5 && read_at(stream, kIsoMagicAt, magic, sizeof magic) &&
      std::memcmp(magic, "CD001", 5) == 0) {
    return NotAnImage::Iso9660;
  }
  std::vector<uint8_t> head(static_cast<size_t>(size < kTextLooked ? size : kTextLooked));
  if (read_at(stream, 0, head.data(), head.size()) && is_text(head)) return NotAnImage::Text;
  if (version != V2 && version != V3 && version != V35) return NotAnImage::NotATrailer;
  if (header_past_end) return NotAnImage::HeaderPastEnd;
  return NotAnImage::Unknown;
}
