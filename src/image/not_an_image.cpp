/*
 * Tells what a file is from signatures at fixed places, reading only where its size shows there
 * are enough bytes. One function names the kind for a refusal and returns the first match, so the
 * order of its tests decides between kinds; the other only says whether a disc image is there,
 * trying the CDI trailer before the ISO and raw sector signatures. In both, a failed read counts
 * as no match and the next test goes on.
 */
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
constexpr int64_t kRawSector = 2352;
// The sync pattern that begins every raw data sector.
constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

bool is_text(const std::vector<uint8_t>& bytes) {
  for (const uint8_t c : bytes) {
    // Bytes from 0x80 up pass, so accented or UTF-8 text still counts, while a single zero byte is
    // enough to say no.
    const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
    if (control || c == 0x7F) return false;
  }
  return !bytes.empty();
}

}  // namespace

NotAnImage classify_non_image(FILE* stream, int64_t size, uint32_t version, bool header_past_end,
                              bool named_cdi, bool cue_beside) {
  if (size == 0) return NotAnImage::Empty;
  if (size < kLeastImage) return NotAnImage::TooSmall;
  uint8_t start[16];
  const bool read_start = read_at(stream, 0, start, sizeof start);
  if (read_start && std::memcmp(start, "MComprHD", 8) == 0) return NotAnImage::Chd;
  char magic[5];
  // All five bytes must lie in the file, so it needs at least 32,774 bytes to be tested.
  if (size >= kIsoMagicAt + 5 && read_at(stream, kIsoMagicAt, magic, sizeof magic) &&
      std::memcmp(magic, "CD001", 5) == 0) {
    return NotAnImage::Iso9660;
  }
  if (read_start && size >= kRawSector && std::memcmp(start, kSync, sizeof kSync) == 0) {
    return cue_beside ? NotAnImage::RawTrackWithCue : NotAnImage::RawTrack;
  }
  std::vector<uint8_t> head(static_cast<size_t>(size < kTextLooked ? size : kTextLooked));
  // Text is tested before the version because the last bytes of a sheet are just characters, which
  // would otherwise be taken for an unknown trailer.
  if (read_at(stream, 0, head.data(), head.size()) && is_text(head)) return NotAnImage::Text;
  if (version != V2 && version != V3 && version != V35) {
    // A word of the versions' own form (0x800000NN) is a version Merrow does not know; any
    // other word at the end of a .cdi file is sector data where the trailer was cut off.
    const bool version_form = (version & 0xFFFFFF00u) == 0x80000000u;
    // In a .cdi file, 0x80000007 gives NotATrailer and 0x12345678 gives CutBeforeHeader; under
    // another name both give NotATrailer.
    return named_cdi && !version_form ? NotAnImage::CutBeforeHeader : NotAnImage::NotATrailer;
  }
  if (header_past_end) return NotAnImage::HeaderPastEnd;
  return NotAnImage::Unknown;
}

bool holds_cd_image(FILE* stream, int64_t size) {
  uint8_t trailer[kTrailerSize];
  if (size >= kTrailerSize && read_at(stream, size - kTrailerSize, trailer, sizeof trailer)) {
    const uint32_t version = get_u32_le(trailer + kTrailerVersion);
    // The offset is interpreted only under a known version. When it places no header, the file is
    // not refused yet: the two signatures below can still match.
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
  uint8_t head[12];
  return size >= kRawSector && read_at(stream, 0, head, sizeof head) &&
         std::memcmp(head, kSync, sizeof kSync) == 0;
}
