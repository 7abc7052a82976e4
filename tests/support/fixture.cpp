/*
 * Turns the description of a disc image into bytes, written field by field in file order. The
 * public builders share one routine and differ in the kind they pass, which decides whether the
 * data area is included and whether writer data is noise or realistic values. Field positions are
 * recorded during writing as file positions, so the base has to come off before they index the
 * bytes. Noise is drawn from one seeded sequence: the same shape gives the same bytes, and one
 * more or one fewer draw changes the noise behind it. The rest patches fields, moves bytes to and
 * from files and prepares common shapes.
 */
#include "fixture.h"

#include <cstdio>
#include <stdexcept>

namespace {

// A linear congruential generator modulo 2^32. The top byte is used because the low bits of such a
// sequence repeat after short periods.
struct Noise {
  uint32_t state;
  uint8_t next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state >> 24);
  }
};

// Appends an image's bytes. Writer data is noise in a test image and zeros, or the writer's
// own value, in a real one.
struct Writer {
  std::vector<uint8_t>& out;
  int64_t base;  // file position of out[0]
  bool real;
  Noise noise;

  // File position of the next byte: with base 64000 and 10 bytes written, 64010.
  int64_t pos() const { return base + static_cast<int64_t>(out.size()); }
  void u8(uint8_t v) { out.push_back(v); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  // Least significant byte first: 0x80000004 goes out as 04 00 00 80.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void raw(const uint8_t* bytes, size_t n) { out.insert(out.end(), bytes, bytes + n); }
  void writer_data(int64_t n) {
    for (int64_t i = 0; i < n; ++i) u8(real ? 0 : noise.next());
  }
  // In a test image the value is dropped and noise of the same width takes its place, so the field
  // keeps its size.
  void writer_u8(uint8_t v) { real ? u8(v) : writer_data(1); }
  void writer_u32(uint32_t v) { real ? u32(v) : writer_data(4); }
};

// Where a descriptor sits on the disc, for the values a real writer records.
struct Place {
  int session;      // from 0
  int track;        // within the session, from 0
  int disc_tracks;  // tracks on the whole disc
};

std::string name_of(const TrackShape& t, const Place& place, Writer& w) {
  std::string name;
  // The label repeats until the name is full: for the first track, a name_length of 10 gives
  // "Track 1 Tr".
  const std::string label = "Track " + std::to_string(place.track + 1) + " ";
  for (int i = 0; i < t.name_length; ++i) {
    name.push_back(w.real ? label[static_cast<size_t>(i) % label.size()]
                          : static_cast<char>(w.noise.next()));
  }
  return name;
}

// A block is 18 fields, each a length byte and then its text, so a text may have at most 255
// bytes. No end mark follows: a reader finds the next block by walking all the lengths.
void put_cd_text(Writer& w, const TrackShape& t) {
  for (size_t block = 0; block < t.cd_text.size(); ++block) {
    const std::string& title = t.cd_text[block];
    for (int field = 0; field < 18; ++field) {
      if (block == 0 && !t.cd_text_fields.empty()) {
        // Reached only when cd_text has an entry, as the outer loop runs over cd_text. The first
        // block's title then comes from these fields, and at() throws if fewer than 18 are given.
        const std::string& text = t.cd_text_fields.at(static_cast<size_t>(field));
        w.u8(static_cast<uint8_t>(text.size()));
        w.raw(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      } else if (field == 10) {  // the track's title: the eleventh field
        w.u8(static_cast<uint8_t>(title.size()));
        w.raw(reinterpret_cast<const uint8_t*>(title.data()), title.size());
      } else {
        // Empty in a real image; in a test image other fields of any length, so that only
        // their lengths can place what follows.
        const uint8_t n = static_cast<uint8_t>(w.real ? 0 : w.noise.next() % 12);
        w.u8(n);
        w.writer_data(n);
      }
    }
  }
}

// Writes one descriptor and notes where its fields begin. The flag blocks, the name, the extra
// indexes and the CD-Text vary in length, so the positions behind them are known only once those
// are written. The order of the lines is the layout: moving one shifts every field behind it.
TrackPositions put_descriptor(Writer& w, const TrackShape& t, int32_t start, uint32_t version,
                              const Place& place) {
  TrackPositions at{};
  at.flag = w.pos();
  w.u32(t.flag_block ? 1 : 0);
  if (t.flag_block) w.writer_data(desc::kFlagBlock);
  w.raw(desc::kStartMark, 8);
  at.marker = w.pos();
  w.u16(t.marker);
  // The second mark without its last byte, which is written by itself so that a test can spoil it.
  w.raw(desc::kStartMark, desc::kMarkLength - 1);
  w.u8(t.second_mark ? 0xFF : 0xFE);
  w.writer_data(3);
  w.writer_u8(static_cast<uint8_t>(place.disc_tracks));
  at.name_length = w.pos();
  // One byte holds the length, so 255 is the longest name; 256 would be recorded as 0 with 256
  // bytes behind it.
  w.u8(static_cast<uint8_t>(t.name_length));
  const std::string name = name_of(t, place, w);
  w.raw(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  w.writer_data(19);
  at.capacity_flag = w.pos();
  w.u32(t.capacity_block ? desc::kCapacityFlagValue : 0);
  if (t.capacity_block) {
    w.writer_u32(359849);  // the disc's capacity in sectors
    w.writer_data(2);
    w.writer_data(2);  // medium type
  }
  w.u16(static_cast<uint16_t>(t.elements + t.more_indexes.size()));
  at.pregap = w.pos();
  w.u32(static_cast<uint32_t>(t.pregap));
  at.length = w.pos();
  w.u32(static_cast<uint32_t>(t.length));
  for (int32_t n : t.more_indexes) w.u32(static_cast<uint32_t>(n));
  w.u32(static_cast<uint32_t>(t.cd_text.size()));
  at.cd_text = w.pos();
  put_cd_text(w, t);
  w.writer_data(2);
  at.mode = w.pos();
  w.u8(t.mode);
  w.writer_data(3);  // the mode's upper bytes: only its low byte is read
  w.writer_data(4);
  w.writer_u32(static_cast<uint32_t>(place.session));
  w.writer_u32(static_cast<uint32_t>(place.track));
  at.start = w.pos();
  w.u32(static_cast<uint32_t>(start));
  at.total = w.pos();
  w.u32(static_cast<uint32_t>(total_of(t)));
  w.writer_data(16);
  at.read_mode = w.pos();
  w.u32(static_cast<uint32_t>(read_mode_of(t)));
  w.writer_u32(t.mode == Audio ? 0 : 4);  // CTL
  w.writer_data(1);
  at.copy = w.pos();
  w.u32(static_cast<uint32_t>(t.total_copy == -1 ? total_of(t) : t.total_copy));
  w.writer_data(4);
  w.writer_data(12);  // ISRC
  w.writer_u32(0);    // ISRC valid
  // A V2 descriptor ends before this part, so it lacks the flag as well as the block.
  if (version != V2) {
    w.writer_data(5);
    w.u32(t.extra_block ? desc::kExtraFlagValue : 0);
    if (t.extra_block) w.writer_data(desc::kExtraBlock);
  }
  at.end = w.pos();
  return at;
}

// The lead-out and lead-in between two sessions, in sectors.
constexpr int32_t kSessionGap = 11400;

// Sums the tracks of all sessions. The gap between sessions moves the starts but adds no bytes
// here.
int64_t data_size_of(const ImageShape& shape) {
  int64_t size = 0;
  auto add = [&](const std::vector<TrackShape>& tracks) {
    for (const TrackShape& t : tracks) size += stored_bytes(t);
  };
  add(shape.tracks);
  for (const auto& s : shape.later_sessions) add(s);
  return size;
}

// Test has the data area in front and noise as writer data, TestTail has the same noise rule but
// begins at the header, and Real begins at the header with realistic values.
enum class Kind { Test, TestTail, Real };

BuiltImage build(const ImageShape& shape, Kind kind) {
  const bool real = kind == Kind::Real;
  const int64_t data_size = shape.data_size >= 0 ? shape.data_size
                            : real               ? data_size_of(shape)
                                                 : 64;
  BuiltImage img;
  // With a data size of 64, a Test image has base 0 and its header at index 64; the other kinds
  // have base 64 and their header at index 0.
  img.base = kind == Kind::Test ? 0 : data_size;
  img.header_at = data_size;
  // The multiplication wraps at 32 bits and puts neighbouring seeds far apart in the generator's
  // range.
  Writer w{img.bytes, img.base, real, Noise{shape.seed * 2654435761u + 7}};
  // These draws advance the noise, so the header's writer data differs from what the tail builder
  // gives for the same shape.
  if (kind == Kind::Test) w.writer_data(data_size);

  std::vector<const std::vector<TrackShape>*> sessions = {&shape.tracks};
  for (const auto& s : shape.later_sessions) sessions.push_back(&s);
  // Counted before anything is written, because every descriptor records the whole disc's number
  // of tracks.
  int disc_tracks = 0;
  for (const auto* s : sessions) disc_tracks += static_cast<int>(s->size());

  // An override changes only the number written. The loops still write every session and track
  // given, so a test can make the count and the descriptors disagree.
  const int session_count =
      shape.session_count >= 0 ? shape.session_count : static_cast<int>(sessions.size());
  w.u8(static_cast<uint8_t>(session_count));
  w.writer_u8(0);
  int32_t start = 0;
  for (size_t s = 0; s < sessions.size(); ++s) {
    const std::vector<TrackShape>& tracks = *sessions[s];
    const int count =
        s == 0 && shape.track_count >= 0 ? shape.track_count : static_cast<int>(tracks.size());
    w.u8(static_cast<uint8_t>(count));
    w.writer_u8(0);
    // If session 1 is one track of pregap 150 and length 850, session 2 starts at 1000 + 11400 =
    // 12400. The sum is unsigned because signed overflow would be undefined.
    if (s > 0) start = static_cast<int32_t>(static_cast<uint32_t>(start) + kSessionGap);
    for (size_t i = 0; i < tracks.size(); ++i) {
      const TrackShape& t = tracks[i];
      // A given start also moves the tracks behind it, which continue from its end unless they
      // have their own.
      if (t.start != -1) start = t.start;
      const TrackPositions at = put_descriptor(
          w, t, start, shape.version, {static_cast<int>(s), static_cast<int>(i), disc_tracks});
      // As a 32-bit field holds it: a test may put a start or total at the edge of the range.
      start =
          static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(total_of(t)));
      if (s == 0) {
        img.tracks.push_back(at);
        img.descriptor_at.push_back(at.marker);
      }
    }
    // A test image's last session ends with its noise alone, so that a test can put the
    // trailer right behind the last descriptor.
    if (real || s + 1 < sessions.size()) w.writer_data(shape.version == V2 ? 12 : 13);
  }
  w.writer_data(shape.after_tracks);
  // The trailer is two 32-bit fields, the version and the header's place. For version 3.5 with the
  // header at 64 and this field ending at 500, the second is 500 + 4 - 64 = 440.
  w.u32(shape.version);
  // Version 3.5 counts the header back from the end of the file, this field included.
  const int64_t field = shape.header_offset >= 0 ? shape.header_offset
                        : shape.version == V35   ? w.pos() + 4 - img.header_at
                                                 : img.header_at;
  w.u32(static_cast<uint32_t>(field));
  return img;
}

}  // namespace

int read_mode_of(const TrackShape& t) {
  if (t.read_mode >= 0) return t.read_mode;
  return t.mode == Audio ? 2 : t.mode == Mode1 ? 0 : 1;
}

// The default shape gives 150 + 1000 = 1150, and one more index of 200 makes it 1350. A given
// total replaces the sum wherever it is used, so it also moves the next track's start and changes
// the size of a real image's data.
int32_t total_of(const TrackShape& t) {
  int32_t more = 0;
  for (int32_t n : t.more_indexes) more += n;
  return t.total != -1 ? t.total : t.pregap + t.length + more;
}

// Widened before multiplying: at 2352 bytes a sector, a 32-bit product would overflow from about
// 913,000 sectors.
int64_t stored_bytes(const TrackShape& t) {
  return static_cast<int64_t>(total_of(t)) * sector_size(static_cast<uint32_t>(read_mode_of(t)));
}

BuiltImage build_image(const ImageShape& shape) {
  return build(shape, Kind::Test);
}
BuiltImage build_image_tail(const ImageShape& shape) {
  return build(shape, Kind::TestTail);
}
BuiltImage build_real_image(const ImageShape& shape) {
  return build(shape, Kind::Real);
}

// at() throws for a position outside the bytes, a negative one included, as that becomes a huge
// index. The value is assembled unsigned so that the top byte can be shifted into the sign bit.
int32_t get_i32(const std::vector<uint8_t>& bytes, int64_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(bytes.at(static_cast<size_t>(at + i))) << (8 * i);
  return static_cast<int32_t>(v);
}

void set_i32(std::vector<uint8_t>& bytes, int64_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes.at(static_cast<size_t>(at + i)) =
        static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  }
}

// The bytes are passed apart from the image so that they can be those read back after a run; they
// must begin at the same base.
int32_t image_i32(const BuiltImage& img, const std::vector<uint8_t>& bytes, int64_t at) {
  return get_i32(bytes, at - img.base);
}

// Copies the image as built and changes four fields of each listed track, which gives the bytes to
// expect after a transfer. Starts are not derived: a track that only moves has to be listed too.
// The result begins at the image's base.
std::vector<uint8_t> with_tracks(const BuiltImage& img, const std::vector<TrackAfter>& after) {
  std::vector<uint8_t> bytes = img.bytes;
  for (const TrackAfter& a : after) {
    const TrackPositions& t = img.track(a.track);
    set_i32(bytes, t.length - img.base, a.length);
    set_i32(bytes, t.start - img.base, a.start);
    set_i32(bytes, t.total - img.base, a.total);
    set_i32(bytes, t.copy - img.base, a.total);
  }
  return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  // An empty vector may have a null data pointer, so fwrite is skipped and an empty file is left.
  const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes the buffer and can be the first to report a full disk. It stands first in the
  // condition so that the file is closed even after a failed write.
  if (fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

// Gives no bytes when the file can't be opened, and none when base is at or behind its end, since
// such a seek succeeds and the read then finds nothing.
std::vector<uint8_t> read_file_from(const std::string& path, int64_t base) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  if (fseeko(f, static_cast<off_t>(base), SEEK_SET) == 0) {
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  }
  fclose(f);
  return bytes;
}

std::vector<uint8_t> read_file(const std::string& path) {
  return read_file_from(path, 0);
}

std::string read_text(const std::string& path) {
  const std::vector<uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

void write_sparse(const std::string& path, const BuiltImage& img) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  // Seeking ahead in the new file and writing there leaves a gap that reads as zeros. The seek
  // alone would not lengthen the file; the write does.
  bool ok = fseeko(f, static_cast<off_t>(img.base), SEEK_SET) == 0;
  ok = ok && fwrite(img.bytes.data(), 1, img.bytes.size(), f) == img.bytes.size();
  if (fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

ImageShape audio_tracks(const std::vector<int32_t>& lengths, uint32_t version) {
  ImageShape shape;
  shape.version = version;
  for (int32_t length : lengths) {
    TrackShape t;
    t.length = length;
    shape.tracks.push_back(t);
  }
  return shape;
}

ImageShape sample_image(uint32_t version) {
  ImageShape shape = audio_tracks({850, 150, 900});
  shape.tracks[0].mode = Mode1;
  shape.tracks[1].cd_text = {"Intro"};
  shape.tracks[2].cd_text = {"Theme"};
  return version == V35 ? v35_image(shape) : shape;
}

// Works on its own copy, so the caller's shape stays as it was. Tracks of later sessions keep
// their blocks.
ImageShape v35_image(ImageShape shape) {
  shape.version = V35;
  for (TrackShape& t : shape.tracks) {
    t.flag_block = false;
    t.capacity_block = t.extra_block = true;
  }
  return shape;
}

// Replaces the titles the track had, leaving exactly one CD-Text block.
void add_every_block(TrackShape& t) {
  t.flag_block = t.capacity_block = t.extra_block = true;
  t.cd_text = {"Track title"};
}

ImageShape with_every_block(ImageShape shape) {
  for (TrackShape& t : shape.tracks) add_every_block(t);
  return shape;
}

// Built on the first call and kept until the program ends, so references to it stay valid. The
// lambdas capture nothing, which lets them convert to the plain function pointer. Each one sets
// only the blocks it is about, so what the track had before still counts.
const std::vector<BlockVariant>& block_variants() {
  static const std::vector<BlockVariant> variants = {
      {"flag_block", [](TrackShape& t) { t.flag_block = true; }, false},
      {"capacity_block", [](TrackShape& t) { t.capacity_block = true; }, false},
      {"cd_text", [](TrackShape& t) { t.cd_text = {"Finale"}; }, false},
      {"cd_text_8_blocks",
       [](TrackShape& t) {
         // Seven short titles and a long one make 8 blocks, or 8 x 18 = 144 length bytes to walk
         // before the next field.
         t.cd_text = std::vector<std::string>(7, "Finale");
         t.cd_text.push_back(std::string(255, 'F'));  // the longest title a field holds
       },
       false},
      {"extra_block", [](TrackShape& t) { t.extra_block = true; }, true},
      // What writers of version 3.5 put on every track.
      {"capacity_and_extra_blocks", [](TrackShape& t) { t.capacity_block = t.extra_block = true; },
       true},
      {"every_block",
       [](TrackShape& t) {
         // This sets one title and the next line adds another, so the variant has two CD-Text
         // blocks.
         add_every_block(t);
         t.cd_text.push_back("Titel");
       },
       false},
  };
  return variants;
}
