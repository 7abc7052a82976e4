#include "fixture.h"

#include <cstdio>
#include <stdexcept>

namespace {

struct Noise {
  uint32_t state;
  uint8_t next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state >> 24);
  }
  void fill(std::vector<uint8_t>& out, size_t n) {
    for (size_t i = 0; i < n; ++i) out.push_back(next());
  }
};

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_descriptor(std::vector<uint8_t>& out, const TrackShape& t, int32_t start, uint32_t version,
                    Noise& noise) {
  const int32_t total = t.total >= 0 ? t.total : t.length + 150;
  put_u16(out, t.marker);
  noise.fill(out, 14);
  out.push_back(static_cast<uint8_t>(t.name_length));
  noise.fill(out, static_cast<size_t>(t.name_length));
  noise.fill(out, 23);
  put_u16(out, t.elements);
  put_u32(out, 150);  // pregap_length
  put_u32(out, static_cast<uint32_t>(t.length));
  noise.fill(out, 6);
  out.push_back(t.mode);
  noise.fill(out, 15);
  put_u32(out, static_cast<uint32_t>(start));
  put_u32(out, static_cast<uint32_t>(total));
  noise.fill(out, 25);
  put_u32(out, static_cast<uint32_t>(total));  // total_length_copy
  noise.fill(out, 32);
  if (version != V2) noise.fill(out, 9);
}

BuiltImage build(const ImageShape& shape, bool with_data) {
  Noise noise{shape.seed * 2654435761u + 7};
  BuiltImage img;
  img.base = with_data ? 0 : shape.data_size;
  if (with_data) noise.fill(img.bytes, static_cast<size_t>(shape.data_size));
  img.header_at = shape.data_size;
  img.bytes.push_back(shape.session_count);
  noise.fill(img.bytes, 1);
  const int count =
      shape.track_count >= 0 ? shape.track_count : static_cast<int>(shape.tracks.size());
  img.bytes.push_back(static_cast<uint8_t>(count));
  noise.fill(img.bytes, 13);
  int32_t start = 0;
  for (const TrackShape& t : shape.tracks) {
    img.descriptor_at.push_back(img.base + static_cast<int64_t>(img.bytes.size()));
    img.name_length.push_back(t.name_length);
    put_descriptor(img.bytes, t, t.start >= 0 ? t.start : start, shape.version, noise);
    start = (t.start >= 0 ? t.start : start) + t.length + 150;
  }
  noise.fill(img.bytes, static_cast<size_t>(shape.after_tracks));
  put_u32(img.bytes, shape.version);
  put_u32(img.bytes,
          static_cast<uint32_t>(shape.header_offset >= 0 ? shape.header_offset : img.header_at));
  return img;
}

}  // namespace

BuiltImage build_image(const ImageShape& shape) {
  return build(shape, true);
}
BuiltImage build_image_tail(const ImageShape& shape) {
  return build(shape, false);
}

int64_t field_at(const BuiltImage& img, size_t track, int64_t offset) {
  const int64_t at = img.descriptor_at.at(track);
  return offset < desc::kName ? at + offset : at + offset + img.name_length.at(track);
}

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

std::vector<uint8_t> with_tracks(const BuiltImage& img, const std::vector<TrackAfter>& after) {
  std::vector<uint8_t> bytes = img.bytes;
  for (const TrackAfter& a : after) {
    set_i32(bytes, field_at(img, a.track, desc::kTrackLength) - img.base, a.length);
    set_i32(bytes, field_at(img, a.track, desc::kTrackStart) - img.base, a.start);
    set_i32(bytes, field_at(img, a.track, desc::kTotalLength) - img.base, a.total);
    set_i32(bytes, field_at(img, a.track, desc::kTotalLengthCopy) - img.base, a.total);
  }
  return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}

void write_sparse(const std::string& path, const BuiltImage& tail) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  bool ok = fseeko(f, static_cast<off_t>(tail.base), SEEK_SET) == 0;
  ok = ok && fwrite(tail.bytes.data(), 1, tail.bytes.size(), f) == tail.bytes.size();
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
