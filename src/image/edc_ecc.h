// The error detection and correction codes of CD-ROM data sectors: the EDC (a 32-bit CRC) of
// ECMA-130 and CD-ROM XA, and the P and Q parity of the Reed-Solomon product code over a raw
// sector's header and data. The same code rebuilds raw sectors and checks stored ones.
#pragma once

#include <cstdint>

constexpr int kRawSectorSize = 2352;

// The EDC of n bytes.
uint32_t sector_edc(const uint8_t* bytes, int n);

// What a stored sector's codes say of it.
enum class SectorCodes {
  Hold,    // its EDC (and parity, where it has them) match its bytes; a Mode 0 sector's
           // bytes are all zeros, as that mode has them
  Broken,  // they do not, or its header names no mode
  None,    // it carries no codes to check: Form 2 with its EDC left zero, as CD-ROM XA allows
};

// The codes of a raw 2352-byte sector of a data track: Mode 1, or Mode 2 Form 1 or Form 2 (its
// form read from its subheader), by its sector header's mode byte.
SectorCodes raw_sector_codes(const uint8_t* sector);

// The same for a 2336-byte Mode 2 sector, stored without its sync and header.
SectorCodes mode2_sector_codes(const uint8_t* sector);

// Puts the sync and header of a raw sector at out: twelve sync bytes, the address of lba as
// minutes, seconds and frames from the start of the lead-in's last two seconds, and the mode.
void put_sync_and_header(uint8_t* out, int64_t lba, int mode);

// Fills in the EDC and the P and Q parity of a raw sector whose sync, header, subheader (Mode
// 2) and user data are in place.
void complete_raw_sector(uint8_t* sector);
