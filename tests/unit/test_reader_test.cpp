// The tests' own reader is the oracle of every run that writes, so it must find a real
// writer's image sound and must catch each way a run could break one.
#include <gtest/gtest.h>

#include <algorithm>

#include "cdi_reader.h"
#include "fixture.h"

namespace {

// The first session mixes what a reader must step over: optional blocks, CD-Text, a long name and
// a different read mode. Tracks 1 and 2 differ in read mode and so in sector size, which the
// sectors_moved_across_sizes breakage depends on; giving them the same mode would leave that case
// nothing to find.
ImageShape every_block_image(uint32_t version) {
  ImageShape shape = audio_tracks({1000, 150, 900}, version);
  shape.tracks[0].mode = Mode1;
  shape.tracks[0].flag_block = true;
  shape.tracks[1].capacity_block = true;
  shape.tracks[1].cd_text = {"Title", "Titel"};
  shape.tracks[2].extra_block = version != V2;
  shape.tracks[2].read_mode = 4;
  shape.tracks[2].name_length = 255;
  // Only the track lists are taken from these shapes, so the version they are built with does not
  // matter. The image ends up with sessions of three, two and one tracks.
  shape.later_sessions = {audio_tracks({500, 600}).tracks, audio_tracks({700}).tracks};
  shape.later_sessions[0][1].cd_text = {"Later"};
  return shape;
}

// Besides the values, the positions the reader reports are compared with those the builder
// recorded, since the right number read from the wrong place would mislead later checks.
TEST(TestReader, FindsARealWritersImageSound) {
  for (uint32_t version : {V2, V3, V35}) {
    SCOPED_TRACE(version);
    const BuiltImage built = build_real_image(every_block_image(version));
    const CdiView view = read_cdi(built.bytes, built.base);
    ASSERT_TRUE(view.complete);
    ASSERT_EQ(view.sessions.size(), 3u);
    EXPECT_EQ(view.sessions[0].size(), 3u);
    EXPECT_EQ(view.trusted.size(), 3u);
    EXPECT_EQ(view.sessions[0][1].length, 150);
    EXPECT_EQ(view.sessions[0][1].length_at, built.track(1).length);
    EXPECT_EQ(view.sessions[0][2].copy_at, built.track(2).copy);
    EXPECT_EQ(view.header_offset, built.header_at);
    EXPECT_TRUE(consistency_problems(view).empty());
    // An image compared with itself must give no faults; otherwise the breakage tests could pass
    // on a fault that is there without any breakage.
    EXPECT_TRUE(run_faults(built.bytes, built.bytes, built.base).empty());
  }
}

// Matches part of a message, so a fault may add details such as the track it concerns.
bool has(const std::vector<std::string>& list, const std::string& text) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

struct Breakage {
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture; all they need comes from
  // the bytes and the recorded positions.
  void (*apply)(std::vector<uint8_t>& bytes, const BuiltImage& built);
  const char* fault;
};

// GoogleTest calls this to show a parameter, which would otherwise be printed as raw bytes.
void PrintTo(const Breakage& k, std::ostream* os) {
  *os << k.name;
}

class CatchesBreakage : public testing::TestWithParam<Breakage> {};

// Only the expected fault has to be among those found; a breakage may cause others as well, and
// the full list is printed on failure.
TEST_P(CatchesBreakage, AfterARun) {
  const Breakage& k = GetParam();
  for (uint32_t version : {V3, V35}) {
    SCOPED_TRACE(version);
    const BuiltImage built = build_real_image(every_block_image(version));
    std::vector<uint8_t> after = built.bytes;
    k.apply(after, built);
    const std::vector<std::string> faults = run_faults(built.bytes, after, built.base);
    EXPECT_TRUE(has(faults, k.fault)) << testing::PrintToString(faults);
  }
}

// Positions count from the start of the image while the vector starts at built.base, hence the
// subtraction when writing. The value is read from the changed bytes, so repeated calls on one
// field add up.
void add(std::vector<uint8_t>& bytes, const BuiltImage& built, int64_t at, int32_t delta) {
  set_i32(bytes, at - built.base, image_i32(built, bytes, at) + delta);
}

// The first rows change fields a run may rewrite, but leave them disagreeing with each other or
// with the stored data. The later rows touch what a run must leave alone: a name, a pregap, a
// later session and the size.
INSTANTIATE_TEST_SUITE_P(
    Breakages, CatchesBreakage,
    testing::Values(
        Breakage{
            "length_without_total",
            [](std::vector<uint8_t>& b, const BuiltImage& i) { add(b, i, i.track(1).length, 5); },
            "total is not pregap + length"},
        Breakage{"total_without_copy",
                 [](std::vector<uint8_t>& b, const BuiltImage& i) {
                   // Length and total grow together, from a length of 150 to 155, so their sum
                   // still holds and the stale copy is left to be caught.
                   add(b, i, i.track(1).length, 5);
                   add(b, i, i.track(1).total, 5);
                 },
                 "the repeated total differs"},
        Breakage{
            "start_off_the_chain",
            [](std::vector<uint8_t>& b, const BuiltImage& i) { add(b, i, i.track(2).start, 1); },
            "does not start where the track before ends"},
        // Sectors moved across a boundary between two sizes: the data no longer adds up.
        Breakage{"sectors_moved_across_sizes",
                 [](std::vector<uint8_t>& b, const BuiltImage& i) {
                   // Ten sectors pass from track 2 to track 1: the lengths go from 150 and 900 to
                   // 160 and 890, with totals and copies following. The sector count is unchanged,
                   // but the bytes those sectors take are not.
                   for (int64_t at : {i.track(1).length, i.track(1).total, i.track(1).copy})
                     add(b, i, at, 10);
                   for (int64_t at : {i.track(2).length, i.track(2).total, i.track(2).copy})
                     add(b, i, at, -10);
                   // Track 2 now starts ten sectors later, which keeps the chain whole, so the
                   // data size is what gives this breakage away.
                   add(b, i, i.track(2).start, 10);
                 },
                 "session 1's sector data changed its size"},
        Breakage{"a_name_byte",
                 [](std::vector<uint8_t>& b, const BuiltImage& i) {
                   // One past the length byte is the first character of the name; flipping a bit
                   // guarantees that it changes.
                   b.at(static_cast<size_t>(i.track(2).name_length + 1 - i.base)) ^= 1;
                 },
                 "a byte outside the rewritten fields changed"},
        Breakage{
            "the_pregap",
            [](std::vector<uint8_t>& b, const BuiltImage& i) { add(b, i, i.track(0).pregap, 1); },
            "a byte outside the rewritten fields changed"},
        Breakage{"a_later_session",
                 [](std::vector<uint8_t>& b, const BuiltImage&) { b[b.size() - 100] ^= 0xFF; },
                 "a byte outside the rewritten fields changed"},
        Breakage{"the_size", [](std::vector<uint8_t>& b, const BuiltImage&) { b.push_back(0); },
                 "the image's size changed"}),
    [](const testing::TestParamInfo<Breakage>& param) { return param.param.name; });

}  // namespace
