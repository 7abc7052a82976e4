// Builds CDI images for the tests, the fuzzing corpus, the sample and the benchmark: chosen
// descriptor fields, and seeded noise in every name and reserved run, so that a test can show
// that those bytes are never read as meaning and never changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/layout.h"

struct TrackShape {
  int32_t length = 1000;
  uint8_t mode = Audio;
  int32_t start = -1;  // -1: right behind the track before
  int32_t total = -1;  // -1: length + 150 (the pregap)
  int name_length = 8;
  uint16_t marker = desc::kMarkerValue;
  uint16_t elements = desc::kElementsHandled;
};

struct ImageShape {
  uint32_t version = V3;
  uint8_t session_count = 1;
  int track_count = -1;  // -1: the number of tracks given
  std::vector<TrackShape> tracks;
  int64_t data_size = 64;      // bytes in front of the header, standing in for sector data
  int64_t after_tracks = 40;   // noise behind the last descriptor (the later sessions)
  int64_t header_offset = -1;  // -1: where the header really is
  uint32_t seed = 1;
};

struct BuiltImage {
  std::vector<uint8_t> bytes;  // from `base` on; a whole image when base is 0
  int64_t base = 0;            // file position of bytes[0]
  int64_t header_at = 0;
  std::vector<int64_t> descriptor_at;  // file positions
  std::vector<int> name_length;
};

// The whole image, data area included.
BuiltImage build_image(const ImageShape& shape);
// Only the bytes from the header on; the data area in front is left for the writer to fill
// (or to leave as a hole in a sparse file).
BuiltImage build_image_tail(const ImageShape& shape);

// Fields of track i (counted from 0) of a built image.
int64_t field_at(const BuiltImage& img, size_t track, int64_t offset);
int32_t get_i32(const std::vector<uint8_t>& bytes, int64_t at);
void set_i32(std::vector<uint8_t>& bytes, int64_t at, int32_t value);

// What a transfer leaves in a descriptor: new length, start and total (and the copy).
struct TrackAfter {
  size_t track;
  int32_t length;
  int32_t start;
  int32_t total;
};
std::vector<uint8_t> with_tracks(const BuiltImage& img, const std::vector<TrackAfter>& after);

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);
// Writes the tail at its base in a sparse file of base + tail bytes.
void write_sparse(const std::string& path, const BuiltImage& tail);

// An image of audio tracks with these lengths.
ImageShape audio_tracks(const std::vector<int32_t>& lengths, uint32_t version = V3);
