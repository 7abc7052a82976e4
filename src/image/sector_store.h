// Where a disc's stored sectors are read from. A CDI image holds them itself, back to back from
// its first byte, and its model's positions are positions in the file. A disc read from a CUE
// sheet or an ISO holds them in other files, in other forms, or not at all (a gap no file
// holds): its model's positions are those a CDI built from it would have, and each piece here
// says where those bytes come from. Everything that reads sectors (the boot probe, the sector
// check, the exports, the CDI builder) reads them through read_stored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

enum class PieceForm {
  AsStored,  // the file's bytes, as the track stores them
  Swapped,   // audio samples of the other byte order (a MOTOROLA file): each pair swapped
  FromUser,  // 2048 bytes of user data a sector (an ISO), made into the track's stored form
  Made,      // no file: silence for audio, sectors of zero user data with real codes for data
};

struct StorePiece {
  int64_t at = 0;  // the model's position of its first byte
  int64_t sectors = 0;
  int64_t sector_size = 0;  // of the track's stored sectors
  PieceForm form = PieceForm::AsStored;
  FILE* file = nullptr;  // where the bytes come from; none for Made
  int64_t file_at = 0;
  int mode = 0;     // the track's: 0 audio, 1 Mode 1, 2 Mode 2
  int64_t lba = 0;  // of its first sector, for the headers of raw sectors made here
};

struct SectorStore {
  FILE* image = nullptr;           // a CDI: the file holds the sectors at the model's positions
  std::vector<StorePiece> pieces;  // otherwise, in the order of their positions
};

// Reads n bytes of stored sectors at the model's position pos. False, with errno set, on a
// failed read or where no piece holds them.
[[nodiscard]] bool read_stored(const SectorStore& store, int64_t pos, void* out, size_t n);

// One stored sector of a data track made from its user data (zeros where user is null): 2048
// bytes as they are, 2336 (Mode 2 Form 1 without sync and header: subheader, data, EDC and
// ECC) or 2352 (raw Mode 1 or Mode 2 Form 1, with the header of its lba).
// user may overlap out.
void make_data_sector(const uint8_t* user, int mode, int64_t sector_size, int64_t lba,
                      uint8_t* out);
