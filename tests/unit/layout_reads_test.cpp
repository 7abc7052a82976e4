// The descriptor layout: where the checks and the reads find their fields, whatever the
// version, the name length and the blocks of newer writers, and that the noise around the
// fields never leaks into them.
#include <gtest/gtest.h>

#include "engine_run.h"
#include "fixture.h"
#include "image/disc.h"

namespace {

// Each variant, and the plain descriptor.
std::vector<BlockVariant> variants() {
  std::vector<BlockVariant> v = {{"plain", [](TrackShape&) {}, false}};
  v.insert(v.end(), block_variants().begin(), block_variants().end());
  return v;
}

struct LayoutCase {
  uint32_t version;
  int name_length;
  BlockVariant variant;
};

const char* version_name(uint32_t version) {
  return version == V2 ? "V2" : version == V3 ? "V3" : "V35";
}

void PrintTo(const LayoutCase& k, std::ostream* os) {
  *os << version_name(k.version) << " name " << k.name_length << " " << k.variant.name;
}

class Layout : public testing::TestWithParam<LayoutCase> {};

// The parse puts every field where the fixture wrote it, and the session holds the values
// written there, for the variant on the first track and on the middle one.
TEST_P(Layout, ParseFindsEveryFieldWhereTheWriterPutIt) {
  const LayoutCase& k = GetParam();
  for (uint32_t seed : {1u, 2u}) {  // other noise, same meaning
    ImageShape shape;
    shape.version = k.version;
    shape.seed = seed;
    TrackShape first;
    first.length = 302;
    first.mode = Mode2;
    first.name_length = k.name_length;
    TrackShape second;
    second.length = -17;
    second.read_mode = 4;
    second.name_length = 255 - k.name_length;
    TrackShape third;
    k.variant.apply(first);
    k.variant.apply(second);
    shape.tracks = {first, second, third};
    const BuiltImage built = build_image(shape);
    const Disc disc = disc_of(built, k.version);
    ASSERT_EQ(disc.repairable, 3);
    EXPECT_EQ(disc.fault, SessionFault::None);
    const std::vector<DiscTrack>& tracks = first_tracks(disc);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE("track " + std::to_string(i + 1) + ", seed " + std::to_string(seed));
      const DiscTrack& t = tracks[i];
      const DescriptorLayout& d = t.layout;
      const TrackPositions& at = built.track(i);
      EXPECT_EQ(d.at, at.marker);
      EXPECT_EQ(d.track_length_at, at.length);
      EXPECT_EQ(d.mode_at, at.mode);
      EXPECT_EQ(d.track_start_at, at.start);
      EXPECT_EQ(d.total_length_at, at.total);
      EXPECT_EQ(d.read_mode_at, at.read_mode);
      EXPECT_EQ(d.total_length_copy_at, at.copy);
      EXPECT_EQ(d.end_at, at.end);
      EXPECT_EQ(t.length, shape.tracks[i].length);
      EXPECT_EQ(t.mode, shape.tracks[i].mode);
      EXPECT_EQ(t.start, get_i32(built.bytes, at.start));
      EXPECT_EQ(t.total, get_i32(built.bytes, at.total));
    }
    EXPECT_EQ(tracks[0].sector_size, 2336);
    EXPECT_EQ(tracks[1].sector_size, 2448);
    EXPECT_EQ(tracks[2].sector_size, 2352);
  }
}

std::vector<LayoutCase> layout_cases() {
  std::vector<LayoutCase> cases;
  for (uint32_t version : {V2, V3, V35}) {
    for (int name_length : {0, 200, 255}) {
      for (const BlockVariant& v : variants()) cases.push_back({version, name_length, v});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Variants, Layout, testing::ValuesIn(layout_cases()),
                         [](const testing::TestParamInfo<LayoutCase>& param) {
                           const LayoutCase& k = param.param;
                           return std::string(version_name(k.version)) + "_name_" +
                                  std::to_string(k.name_length) + "_" + k.variant.name;
                         });

// A V2 descriptor's own bytes are 9 shorter than a V3 one's (and a V3.5 one's), and the V3
// block is only read in those versions: a V2 image with the same bytes there is not moved by
// them.
TEST(Layout, PlainSizesAndTheExtraBlockOnlyInV3) {
  for (uint32_t version : {V2, V3, V35}) {
    ImageShape shape = audio_tracks({1000, 1000}, version);
    shape.tracks[0].name_length = 0;
    const BuiltImage built = build_image(shape);
    const Disc disc = disc_of(built, version);
    const DescriptorLayout& d = first_tracks(disc)[0].layout;
    EXPECT_EQ(d.at, built.header_at + 16);
    EXPECT_EQ(d.end_at + 12, built.descriptor_at[1]);
    EXPECT_EQ(built.descriptor_at[1] - d.at, version == V2 ? 141 : 150);
  }
}

TEST(Layout, LengthBytesAreLittleEndian) {
  ImageShape shape = audio_tracks({1000, 1000});
  BuiltImage built = build_image(shape);
  const uint8_t le[] = {0x2E, 0x01, 0x00, 0x00};
  std::copy(le, le + 4, built.bytes.begin() + built.track(0).length);
  EXPECT_EQ(first_tracks(disc_of(built))[0].length, 302);
}

// What the parse refuses, and with which fault. Each case damages the middle one of three
// tracks (or cuts the image) after building.
struct Refusal {
  const char* name;
  void (*shape)(TrackShape&);
  void (*damage)(BuiltImage&);
  LayoutFault fault;
};

void PrintTo(const Refusal& k, std::ostream* os) {
  *os << k.name;
}

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithTheRightFault) {
  const Refusal& k = GetParam();
  ImageShape shape = audio_tracks({1000, 1000, 1000});
  if (k.shape != nullptr) k.shape(shape.tracks[1]);
  BuiltImage built = build_image(shape);
  if (k.damage != nullptr) k.damage(built);
  DescriptorLayout d;
  EXPECT_EQ(parse_descriptor(header_of(built), V3, built.track(1).flag, d), k.fault);
  // A repair takes the first track only, and knows why not the second.
  const Disc disc = disc_of(built);
  EXPECT_EQ(disc.repairable, 1);
  EXPECT_EQ(disc.fault, k.fault == LayoutFault::ElementCount ? SessionFault::BadElements
                                                             : SessionFault::NoTrackStart);
}

void set_u8(BuiltImage& b, int64_t at, uint8_t v) {
  b.bytes.at(static_cast<size_t>(at)) = v;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Refused,
    testing::Values(
        Refusal{"second_mark_wrong", [](TrackShape& s) { s.second_mark = false; }, nullptr,
                LayoutFault::NoTrackStart},
        Refusal{"marker_wrong", [](TrackShape& s) { s.marker = 0xFFFE; }, nullptr,
                LayoutFault::NoTrackStart},
        // A non-zero flag without its block: the marks are not 8 bytes later.
        Refusal{"flag_set_without_block", nullptr,
                [](BuiltImage& image) { set_u8(image, image.track(1).flag, 1); },
                LayoutFault::NoTrackStart},
        Refusal{"flag_block_missing_its_flag", [](TrackShape& s) { s.flag_block = true; },
                [](BuiltImage& image) { set_u8(image, image.track(1).flag, 0); },
                LayoutFault::NoTrackStart},
        Refusal{"nine_cd_text_blocks",
                [](TrackShape& s) { s.cd_text = std::vector<std::string>(9, "x"); }, nullptr,
                LayoutFault::NoTrackStart},
        Refusal{"elements_3", [](TrackShape& s) { s.elements = 3; }, nullptr,
                LayoutFault::ElementCount},
        // The capacity flag without its block: the element count is read 8 bytes too late.
        Refusal{"capacity_flag_without_block", nullptr,
                [](BuiltImage& image) {
                  set_i32(image.bytes, image.track(1).capacity_flag,
                          static_cast<int32_t>(0x80000000u));
                },
                LayoutFault::ElementCount}),
    [](const testing::TestParamInfo<Refusal>& param) { return param.param.name; });

// A descriptor, or a block of it, that does not lie wholly in front of the trailer is refused.
TEST(Layout, DescriptorOrBlockCutByTheTrailerIsRefused) {
  struct Cut {
    const char* name;
    void (*shape)(TrackShape&);
    int64_t cut;
  };
  const Cut cuts[] = {
      {"plain by 1", nullptr, 1},
      {"plain by 9", nullptr, 9},
      {"plain by 100", nullptr, 100},
      {"extra block by 1", [](TrackShape& t) { t.extra_block = true; }, 1},
      {"extra block by 78", [](TrackShape& t) { t.extra_block = true; }, 78},
      {"cd text by 200", [](TrackShape& t) { t.cd_text = {std::string(250, 't')}; }, 200},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    ImageShape shape = audio_tracks({1000});
    if (c.shape != nullptr) c.shape(shape.tracks[0]);
    shape.after_tracks = 0;
    BuiltImage built = build_image(shape);
    built.bytes.erase(built.bytes.end() - 8 - c.cut, built.bytes.end() - 8);
    const Disc disc = disc_of(built);
    EXPECT_EQ(disc.repairable, 0);
    EXPECT_EQ(disc.fault, SessionFault::NoTrackStart);
  }
}

}  // namespace
