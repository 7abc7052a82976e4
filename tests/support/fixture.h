// Builds CDI images for the tests, the fuzzing corpus, the sample and the benchmark.
//
// Two builders share one description of the image:
// - build_image writes the values that place and identify things (the flags, the marks, the
//   block flags, the CD-Text count, the read mode) and the fields it is given, and seeded
//   noise in every name and every run of writer data, so that a test can show that those bytes
//   are never read as meaning and never changed.
// - build_real_image writes an image the way a real writer does: zeros and the writer's own
//   values in those runs, every session's descriptors, the chain of starts, and a header
//   offset that is the size of the sector data, which a sparse file leaves as a hole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/layout.h"

struct TrackShape {
  int32_t length = 1000;
  uint8_t mode = Audio;
  int32_t start = -1;       // -1: where the track before ends; any other value as it is
  int32_t total = -1;       // -1: pregap + length; any other value as it is
  int32_t total_copy = -1;  // the total's second copy; -1: the total
  int32_t pregap = 150;
  int name_length = 8;
  int read_mode = -1;  // -1: 2 (2352 bytes) for audio, 0 (2048) for Mode1, 1 (2336) for Mode2
  uint16_t marker = desc::kMarkerValue;
  uint16_t elements = desc::kElementsHandled;
  // Index entries after the track's first (index 2 on): their lengths follow the length, the
  // element count counts them, and the total holds them.
  std::vector<int32_t> more_indexes;
  bool second_mark = true;  // false: the second start mark's last byte is wrong
  // What newer writers add, and CD-Text.
  bool flag_block = false;           // a non-zero flag and its 8-byte block
  bool capacity_block = false;       // 0x80000000 and its 8-byte block
  std::vector<std::string> cd_text;  // one CD-Text block per title
  // When given, the first block's 18 fields exactly as they are, its title among them.
  std::vector<std::string> cd_text_fields;
  bool extra_block = false;  // 0xFFFFFFFF and its 78-byte block (V3)
};

struct ImageShape {
  uint32_t version = V3;
  int session_count = -1;  // -1: 1 + later_sessions
  int track_count = -1;    // of session 1; -1: the number of tracks given
  std::vector<TrackShape> tracks;
  std::vector<std::vector<TrackShape>> later_sessions;
  int64_t data_size = -1;     // -1: 64 bytes of noise; for a real image, its sectors' size
  int64_t after_tracks = 40;  // bytes behind the last session
  // The trailer's second field as it is; -1: where the header really is (for version 3.5, the
  // header's length from the end of the file).
  int64_t header_offset = -1;
  uint32_t seed = 1;
};

// A track's read mode (the shape's, or the usual one for its mode), its total, and the bytes its
// sectors take in the file.
int read_mode_of(const TrackShape& t);
int32_t total_of(const TrackShape& t);
int64_t stored_bytes(const TrackShape& t);

// Where the builder put the fields of one descriptor: file positions.
struct TrackPositions {
  int64_t flag, marker, name_length, capacity_flag, pregap, length, cd_text, mode, start, total,
      read_mode, copy, end;
};

struct BuiltImage {
  std::vector<uint8_t> bytes;  // from `base` on; a whole image when base is 0
  int64_t base = 0;            // file position of bytes[0]
  int64_t header_at = 0;
  std::vector<int64_t> descriptor_at;  // file positions of session 1's descriptors
  std::vector<TrackPositions> tracks;  // session 1's descriptors
  const TrackPositions& track(size_t i) const { return tracks.at(i); }
};

// The whole image, data area included.
BuiltImage build_image(const ImageShape& shape);
// Only the bytes from the header on; the data area in front is left for the writer to fill
// (or to leave as a hole in a sparse file).
BuiltImage build_image_tail(const ImageShape& shape);
// A real writer's image, from the header on: its base is the size of its sector data.
BuiltImage build_real_image(const ImageShape& shape);

int32_t get_i32(const std::vector<uint8_t>& bytes, int64_t at);
void set_i32(std::vector<uint8_t>& bytes, int64_t at, int32_t value);
// The same at a file position of a built image.
int32_t image_i32(const BuiltImage& img, const std::vector<uint8_t>& bytes, int64_t at);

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
// The same as text; empty when the file cannot be read.
std::string read_text(const std::string& path);
// Writes the bytes at their base in a sparse file of base + bytes.
void write_sparse(const std::string& path, const BuiltImage& img);
// The file's bytes from base on.
std::vector<uint8_t> read_file_from(const std::string& path, int64_t base);

// The flag's block, the capacity block, the V3 block and one CD-Text block on a track.
void add_every_block(TrackShape& t);
// The same on every track of session 1.
ImageShape with_every_block(ImageShape shape);

// The variants that move a descriptor's fields, one track at a time. extra_block changes
// nothing in a V2 image.
struct BlockVariant {
  const char* name;
  void (*apply)(TrackShape&);
  bool v3_only;
};
const std::vector<BlockVariant>& block_variants();

// The shape as writers of version 3.5 write it: that version, with the capacity block and the
// 78-byte block on every track and no block after the flag.
ImageShape v35_image(ImageShape shape);

// An image of audio tracks with these lengths.
ImageShape audio_tracks(const std::vector<int32_t>& lengths, uint32_t version = V3);

// The sample the README's demo repairs: a 850-sector data track, a 150-sector audio track that
// breaks the burn and a 900-sector audio track, with CD-Text titles, as a real writer's image:
// version 3.5 as its writers lay it out, or a plain V3 image.
ImageShape sample_image(uint32_t version = V35);
