// Where things lie in a CDI image, as far as Merrow reads and rewrites it.
//
// The file ends with an 8-byte trailer (version, header offset). The header at that offset
// holds the session count, a reserved byte and then the block of session 1: its track count,
// 13 reserved bytes and the track descriptors back to back. Everything else in the file (the
// sector data, later sessions) is never read.
#pragma once

#include <cstdint>

enum ImageVersion : uint32_t {
  V2 = 0x80000004u,
  V3 = 0x80000005u,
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
constexpr int64_t kSessionCountAt = 0;
constexpr int64_t kSessionStartAt = 2;      // the track count of session 1
constexpr int64_t kFirstDescriptorAt = 16;  // session start + 1 count byte + 13 reserved

constexpr int kMaxTracks = 99;

// Track descriptor, relative to its first byte P. Fields behind the name lie at a fixed
// distance from P + L, where L is the name length.
namespace desc {
constexpr int64_t kMarker = 0;       // u16, 0xFFFF
constexpr int64_t kNameLength = 16;  // u8
constexpr int64_t kName = 17;
constexpr int64_t kElementCount = 40;      // u16, + L
constexpr int64_t kPregapLength = 42;      // u32, + L
constexpr int64_t kTrackLength = 46;       // i32, + L
constexpr int64_t kMode = 56;              // u8, + L
constexpr int64_t kTrackStart = 72;        // i32, + L
constexpr int64_t kTotalLength = 76;       // i32, + L
constexpr int64_t kTotalLengthCopy = 105;  // i32, + L
constexpr int64_t kSizeV2 = 141;           // + L
constexpr int64_t kSizeV3 = 150;           // + L; the 9 extra bytes lie at the end

constexpr uint16_t kMarkerValue = 0xFFFF;
constexpr uint16_t kElementsHandled = 2;  // a pregap element and a track element
}  // namespace desc

inline int64_t descriptor_size(uint32_t version, uint8_t name_length) {
  return (version == V2 ? desc::kSizeV2 : desc::kSizeV3) + name_length;
}

// The longest span of the header that a walk of session 1 can ever touch: the 16 bytes in
// front of the first descriptor and 99 descriptors of the largest size. Reading no more than
// this keeps the cost of a run independent of the image's size.
constexpr int64_t kMaxHeaderSpan = kFirstDescriptorAt + kMaxTracks * (desc::kSizeV3 + 255);
