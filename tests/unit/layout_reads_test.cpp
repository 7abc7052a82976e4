// The descriptor layout: where the checks and the two reads find their fields, whatever the
// version and the name length, and that the noise around the fields never leaks into them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine_run.h"
#include "fixture.h"
#include "image/track_reads.h"
#include "repair/descriptor_check.h"

namespace {

struct LayoutCase {
  uint32_t version;
  int name_length;
  int64_t size;  // expected descriptor size
};

void PrintTo(const LayoutCase& k, std::ostream* os) {
  *os << (k.version == V2 ? "V2" : "V3") << " name " << k.name_length;
}

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, ChecksAndReadsFindEveryField) {
  const LayoutCase& k = GetParam();
  ImageShape shape;
  shape.version = k.version;
  for (uint32_t seed : {1u, 2u}) {  // other noise, same meaning
    shape.seed = seed;
    shape.tracks.clear();
    TrackShape first;
    first.length = 302;
    first.mode = Mode2;
    first.name_length = k.name_length;
    TrackShape second;
    second.length = -17;
    second.name_length = 255 - k.name_length;
    shape.tracks = {first, second};
    const BuiltImage built = build_image(shape);
    const std::string path = temp_image_path("layout");
    write_file(path, built.bytes);

    ImageFile img;
    open_loaded(img, path, built.header_at);
    TrackFields t;
    ASSERT_EQ(check_descriptor(img, k.version, built.descriptor_at[0], t), nullptr);
    EXPECT_EQ(t.next_at, built.descriptor_at[0] + k.size);
    EXPECT_EQ(t.next_at, built.descriptor_at[1]);
    EXPECT_EQ(t.track_length, 302);
    EXPECT_EQ(t.mode, Mode2);
    EXPECT_EQ(read_track_length(img, built.descriptor_at[0]), 302);
    EXPECT_EQ(read_track_mode(img, built.descriptor_at[0]), Mode2);
    EXPECT_EQ(read_track_length(img, built.descriptor_at[1]), -17);
    EXPECT_EQ(read_track_mode(img, built.descriptor_at[1]), Audio);
    unlink(path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Layout,
                         testing::Values(LayoutCase{V2, 0, 141}, LayoutCase{V3, 0, 150},
                                         LayoutCase{V2, 200, 341}, LayoutCase{V3, 200, 350},
                                         LayoutCase{V2, 255, 396}, LayoutCase{V3, 255, 405}));

TEST(Layout, LengthBytesAreLittleEndian) {
  ImageShape shape = audio_tracks({1000, 1000});
  BuiltImage built = build_image(shape);
  const int64_t at = field_at(built, 0, desc::kTrackLength);
  const uint8_t le[] = {0x2E, 0x01, 0x00, 0x00};
  std::copy(le, le + 4, built.bytes.begin() + at);
  const std::string path = temp_image_path("endian");
  write_file(path, built.bytes);
  ImageFile img;
  open_loaded(img, path, built.header_at);
  EXPECT_EQ(read_track_length(img, built.descriptor_at[0]), 302);
  unlink(path.c_str());
}

// A descriptor that does not lie wholly in front of the trailer is refused, and the reads on a
// position outside the header never give a length or mode that a repair could act on.
TEST(Layout, DescriptorCutByTheTrailerIsRefused) {
  ImageShape shape = audio_tracks({1000});
  shape.after_tracks = 0;
  for (int64_t cut : {1, 9, 100}) {
    BuiltImage built = build_image(shape);
    built.bytes.erase(built.bytes.end() - 8 - cut, built.bytes.end() - 8);
    const std::string path = temp_image_path("cut");
    write_file(path, built.bytes);
    ImageFile img;
    open_loaded(img, path, built.header_at);
    TrackFields t;
    EXPECT_STREQ(check_descriptor(img, V3, built.descriptor_at[0], t),
                 "Unsupported format: Could not find the track start");
    const int64_t outside = built.header_at + static_cast<int64_t>(img.header.size());
    EXPECT_EQ(read_track_mode(img, outside), 255);
    EXPECT_GE(read_track_length(img, outside), MinTrackSectors);
    unlink(path.c_str());
  }
}

}  // namespace
