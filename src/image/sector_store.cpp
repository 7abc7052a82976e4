#include "image/sector_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "image/edc_ecc.h"
#include "image/layout.h"
#include "platform/platform.h"

namespace {

constexpr int64_t kUserBytes = 2048;

// Sectors made from user data (or from none), k to k + count of the piece. The user data is
// read into the end of out and the sectors made in place, front to back: a sector's output (at
// least its 2,048 bytes) never reaches the user data of the next.
bool made_sectors(const StorePiece& p, int64_t k, int64_t count, uint8_t* out) {
  uint8_t* user = nullptr;
  if (p.file != nullptr) {
    user = out + count * (p.sector_size - kUserBytes);
    const size_t n = static_cast<size_t>(count * kUserBytes);
    if (!read_at(p.file, p.file_at + k * kUserBytes, user, n)) return false;
  }
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* data = user == nullptr ? nullptr : user + i * kUserBytes;
    make_data_sector(data, p.mode, p.sector_size, p.lba + k + i, out + i * p.sector_size);
  }
  return true;
}

// Sectors of one piece, k to k + count, in their stored form.
bool piece_sectors(const StorePiece& p, int64_t k, int64_t count, uint8_t* out) {
  const size_t bytes = static_cast<size_t>(count * p.sector_size);
  switch (p.form) {
    case PieceForm::AsStored:
      return read_at(p.file, p.file_at + k * p.sector_size, out, bytes);
    case PieceForm::Swapped:
      if (!read_at(p.file, p.file_at + k * p.sector_size, out, bytes)) return false;
      for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(out[i], out[i + 1]);
      return true;
    case PieceForm::FromUser:
      return made_sectors(p, k, count, out);
    case PieceForm::Made:
      if (p.mode != Audio) return made_sectors(p, k, count, out);
      std::memset(out, 0, bytes);  // silence
      return true;
  }
  return false;
}

}  // namespace

void make_data_sector(const uint8_t* user, int mode, int64_t sector_size, int64_t lba,
                      uint8_t* out) {
  // Form 1, a data sector: file 0, channel 0, submode "data", both copies alike.
  constexpr uint8_t kSubheader[8] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
  if (sector_size == kUserBytes) {
    if (user != nullptr) {
      std::memmove(out, user, kUserBytes);  // user may be out itself
    } else {
      std::memset(out, 0, kUserBytes);
    }
    return;
  }
  uint8_t raw[kRawSectorSize] = {};
  put_sync_and_header(raw, lba, mode == Mode2 ? Mode2 : Mode1);
  uint8_t* data = raw + (mode == Mode2 ? 24 : 16);
  if (mode == Mode2) std::memcpy(raw + 16, kSubheader, sizeof kSubheader);
  if (user != nullptr) std::memcpy(data, user, kUserBytes);
  complete_raw_sector(raw);
  // 2336 bytes: a Mode 2 sector without its sync and header, whose parity leaves them out.
  if (sector_size == 2336) {
    std::memcpy(out, raw + 16, 2336);
  } else {
    std::memcpy(out, raw, kRawSectorSize);
  }
}

bool read_stored(const SectorStore& store, int64_t pos, void* out, size_t n) {
  if (store.pieces.empty()) return read_at(store.image, pos, out, n);
  uint8_t* to = static_cast<uint8_t*>(out);
  const int64_t end = pos + static_cast<int64_t>(n);
  // The first piece that reaches past pos.
  auto it = std::upper_bound(store.pieces.begin(), store.pieces.end(), pos,
                             [](int64_t p, const StorePiece& piece) {
                               return p < piece.at + piece.sectors * piece.sector_size;
                             });
  int64_t at = pos;
  std::vector<uint8_t> edge;
  for (; at < end && it != store.pieces.end(); ++it) {
    const StorePiece& p = *it;
    if (at < p.at) break;  // a hole between pieces
    const int64_t piece_end = p.at + p.sectors * p.sector_size;
    const int64_t upto = std::min(end, piece_end);
    const int64_t first = (at - p.at) / p.sector_size;
    const int64_t last = (upto - p.at + p.sector_size - 1) / p.sector_size;
    const int64_t whole_from = p.at + first * p.sector_size;
    if (whole_from == at && p.at + last * p.sector_size == upto) {
      if (!piece_sectors(p, first, last - first, to + (at - pos))) return false;
    } else {
      // Part of a sector at either end: made whole, then cut.
      edge.resize(static_cast<size_t>((last - first) * p.sector_size));
      if (!piece_sectors(p, first, last - first, edge.data())) return false;
      std::memcpy(to + (at - pos), edge.data() + (at - whole_from), static_cast<size_t>(upto - at));
    }
    at = upto;
  }
  if (at < end) {
    errno = EIO;
    return false;
  }
  return true;
}
