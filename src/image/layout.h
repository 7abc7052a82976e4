// Where things lie in a CDI image, as far as Merrow reads and rewrites it.
//
// The file ends with an 8-byte trailer (version, header offset). The header at that offset
// holds the session count and then the block of session 1: its track count and the track
// descriptors back to back. Everything else in the file (the sector data, later sessions) is
// never read.
//
// A descriptor is found from its flag: a u32 in front of two start marks. The descriptor
// position P is the last two bytes of the first mark (FF FF); the second mark follows. Three
// optional blocks that newer writers add, and the CD-Text blocks, move the fields behind them;
// descriptor_layout.h turns all of that into the fields' positions.
#pragma once

#include <cstdint>

// From the header on, version 3.5 is laid out exactly as V3; only its trailer differs
// (trailer.h). Everything that asks the version for a layout asks only whether it is V2.
enum ImageVersion : uint32_t {
  V2 = 0x80000004u,
  V3 = 0x80000005u,
  V35 = 0x80000006u,
};

enum TrackMode : uint8_t {
  Audio = 0,
  Mode1 = 1,
  Mode2 = 2,
};

// An audio track shorter than this breaks the burn; a donor never keeps fewer.
constexpr int32_t MinTrackSectors = 302;

constexpr int64_t kTrailerSize = 8;
// Fields of the trailer, from its first byte.
constexpr int64_t kTrailerVersion = 0;
constexpr int64_t kTrailerHeaderOffset = 4;

// Header, relative to the header offset H.
constexpr int64_t kSessionCountAt = 0;  // u16; its low byte is the count
constexpr int64_t kSessionStartAt = 2;  // u16 track count of session 1; its low byte is the count
constexpr int64_t kFirstFlagAt = 4;     // the flag in front of track 1
// The header must hold at least this much before the trailer: a plain first descriptor's
// flag and marks end here.
constexpr int64_t kFirstDescriptorAt = 16;

constexpr int kMaxTracks = 99;

// What stands after a session's last descriptor, before the next session's track count: 4 + 8
// bytes, and in V3 and V3.5 one more.
constexpr int64_t session_tail_size(uint32_t version) {
  return version == V2 ? 4 + 8 : 4 + 8 + 1;
}

// Track descriptor. Each group of offsets is counted from its own base, because the variable
// parts in front of it (the name, the capacity block, the CD-Text blocks) move it.
namespace desc {
// In front of P, from the flag.
constexpr int64_t kFlagBlock = 8;          // follows a non-zero flag
constexpr int64_t kFlagAndFirstMark = 12;  // the flag and the mark's first 8 bytes

// From P.
constexpr int64_t kMarker = 0;  // u16, 0xFFFF: the first mark's last two bytes
constexpr int64_t kSecondMark = 2;
constexpr int64_t kMarkLength = 10;
constexpr int64_t kNameLength = 16;  // u8
constexpr int64_t kName = 17;

// From P + L.
constexpr int64_t kCapacityFlag = 36;  // u32; kCapacityFlagValue: a block follows
constexpr int64_t kCapacityBlock = 8;

// From P + L + A (A: the capacity block, 0 or 8).
constexpr int64_t kElementCount = 40;  // u16
constexpr int64_t kPregapLength = 42;  // u32
constexpr int64_t kTrackLength = 46;   // i32
constexpr int64_t kCdTextCount = 50;   // u32, the number of CD-Text blocks
constexpr int64_t kCdTextBlocks = 54;
constexpr int kCdTextFields = 18;         // per block: a u8 length and that many bytes each
constexpr uint32_t kMaxCdTextBlocks = 8;  // one per language

// From P + L + A + B (B: the CD-Text blocks' size).
constexpr int64_t kMode = 56;              // u32; its low byte is the mode
constexpr int64_t kTrackStart = 72;        // i32
constexpr int64_t kTotalLength = 76;       // i32
constexpr int64_t kReadMode = 96;          // u32, the size of the track's sectors in the file
constexpr int64_t kTotalLengthCopy = 105;  // i32
constexpr int64_t kEndV2 = 129;            // a V2 descriptor's own bytes end here
constexpr int64_t kExtraFlag = 134;        // V3 only: u32; kExtraFlagValue: a block follows
constexpr int64_t kExtraBlock = 78;
constexpr int64_t kEndV3 = 138;  // a V3 descriptor's own bytes end here, before that block

constexpr uint16_t kMarkerValue = 0xFFFF;
constexpr uint8_t kStartMark[kMarkLength] = {0x00, 0x00, 0x01, 0x00, 0x00,
                                             0x00, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint32_t kCapacityFlagValue = 0x80000000u;
constexpr uint32_t kExtraFlagValue = 0xFFFFFFFFu;
constexpr uint16_t kElementsHandled = 2;  // a pregap element and a track element
constexpr uint32_t kMaxReadMode = 4;
}  // namespace desc

// The bytes per sector that a read mode stores, or 0 for a read mode Merrow does not know.
inline int64_t sector_size(uint32_t read_mode) {
  constexpr int64_t sizes[] = {2048, 2336, 2352, 2352 + 16, 2352 + 96};
  return read_mode <= desc::kMaxReadMode ? sizes[read_mode] : 0;
}

// The longest span of the header that a walk of session 1 can ever touch: the header's first
// bytes and 99 descriptors of the largest size, with every block and 8 CD-Text blocks of the
// longest fields. Reading no more than this keeps the cost of a run independent of the image's
// size.
constexpr int64_t kMaxDescriptorSpan =
    desc::kFlagBlock + desc::kFlagAndFirstMark + desc::kEndV3 + 255 + desc::kCapacityBlock +
    desc::kMaxCdTextBlocks * desc::kCdTextFields * 256 + desc::kExtraBlock;
constexpr int64_t kMaxHeaderSpan = kFirstFlagAt + kMaxTracks * kMaxDescriptorSpan;

// The furthest a header can reach towards the trailer: 99 descriptors of the largest size across
// the sessions (a disc holds at most 99 tracks), every session's counts and closing bytes, and
// room for what a writer puts behind the last session. A V2 or V3 offset that puts the header
// further from the trailer is no header: in an image over 4 GiB it is the true position cut to
// 32 bits, which lands in the sector data.
constexpr int64_t kMaxHeaderReach = kMaxHeaderSpan + 255 * (2 + 13) + 65536;
