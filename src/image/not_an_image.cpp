#include "image/not_an_image.h"

#include <cstring>
#include <vector>

#include "image/header_copy.h"
#include "image/layout.h"
#include "image/trailer.h"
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

bool holds_cd_image(FILE* stream, int64_t size) {
  uint8_t trailer[kTrailerSize];
  if (size >= kTrailerSize && read_at(stream, size - kTrailerSize, trailer, sizeof trailer)) {
    const uint32_t version = get_u32_le(trailer + kTrailerVersion);
    if ((version == V2 || version == V3 || version == V35) &&
        header_position(version, get_u32_le(trailer + kTrailerHeaderOffset), size) >= 0) {
      return true;
    }
  }
  char magic[5];
  if (size >= kIsoMagicAt + 5 && read_at(stream, kIsoMagicAt, magic, sizeof magic) &&
      std::memcmp(magic, "CD001", 5) == 0) {
    return true;
  }
  static const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  uint8_t head[12];
  return size >= 2352 && read_at(stream, 0, head, sizeof head) &&
         std::memcmp(head, kSync, sizeof kSync) == 0;
}
