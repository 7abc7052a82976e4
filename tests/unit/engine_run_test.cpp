// Runs of the whole engine in this process: the carry's arithmetic, the sync before a verdict
// of a changed image, and the boxes recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine_run.h"
#include "fixture.h"
#include "repair/descriptor_check.h"
#include "repair/repair_short_track.h"

namespace {

ImageShape two_tracks(int32_t first, int32_t second) {
  return audio_tracks({first, second});
}

// A carry close to the 16-bit limit: the count asked and printed is the true sum, and the
// transfer moves exactly that many sectors.
TEST(Policy, CarryBeyond16BitsIsAskedWhole) {
  const BuiltImage built = build_image(two_tracks(0, 40000));
  const std::string path = temp_image_path("carry");
  write_file(path, built.bytes);
  RepairState state;
  state.carry = 32700;
  testing::internal::CaptureStdout();
  {
    ImageFile img;
    open_loaded(img, path, built.header_at);
    repair_short_track(img, 0, parsed_layout(img, built, 0), DescriptorLayout{},
                       parsed_layout(img, built, 1), 2, 2, state);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Trying to fix (stealing 33002 sectors)...Success!\n");
  EXPECT_TRUE(state.last_result);
  EXPECT_EQ(state.carry, 0);
  const std::vector<uint8_t> after = read_file(path);
  EXPECT_EQ(get_i32(after, built.track(0).length), 33002);
  EXPECT_EQ(get_i32(after, built.track(1).length), 40000 - 33002);
  unlink(path.c_str());
}

// A failed attempt adds the track's own shortfall to the carry, never what it asked for.
TEST(Policy, FailureCarriesTheShortfallOnly) {
  const BuiltImage built = build_image(audio_tracks({1000, 250, 200}));
  const std::string path = temp_image_path("shortfall");
  write_file(path, built.bytes);
  RepairState state;
  state.carry = 1000;  // asks 1052, then 1052 + 102 of the previous track: both refused
  testing::internal::CaptureStdout();
  {
    ImageFile img;
    open_loaded(img, path, built.header_at);
    repair_short_track(img, 250, parsed_layout(img, built, 1), parsed_layout(img, built, 0),
                       parsed_layout(img, built, 2), 2, 3, state);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Trying to fix (stealing 1052 sectors)...Failed\nTrying from previous track (1154 "
            "sectors)...Failed, will try again in next pass\n");
  EXPECT_FALSE(state.last_result);
  EXPECT_EQ(state.carry, 1052);
  EXPECT_TRUE(read_file(path) == built.bytes);
  unlink(path.c_str());
}

TEST(Verdict, ChangedImageIsSyncedBeforeTheVerdict) {
  const EngineRun run = run_engine(build_image(two_tracks(100, 1000)).bytes);
  EXPECT_FALSE(run.ended);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].title, "Success");
  EXPECT_EQ(run.boxes[0].text, "\nImage is now fixed!");
  EXPECT_EQ(run.boxes[0].icon, BoxIcon::Information);
  EXPECT_EQ(test_platform().syncs, 1);
}

TEST(Verdict, UnchangedImageIsNotSynced) {
  for (const auto& lengths : {std::vector<int32_t>{1000, 1000}, std::vector<int32_t>{400, 100}}) {
    run_engine(build_image(audio_tracks(lengths)).bytes);
    EXPECT_EQ(test_platform().syncs, 0);
  }
}

TEST(Verdict, FailedSyncIsAnErrorNotASuccess) {
  TestPlatform platform;
  platform.sync_fails = true;
  const EngineRun run = run_engine(build_image(two_tracks(100, 1000)).bytes, platform);
  EXPECT_TRUE(run.ended);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].title, "");
  EXPECT_EQ(run.boxes[0].icon, BoxIcon::Error);
  EXPECT_EQ(run.boxes[0].text,
            "Could not write the image\n\nThe repairs reported as Success may not have reached "
            "the disk");
  EXPECT_NE(run.out.find("\n" + run.path + ": Input/output error\n"), std::string::npos) << run.out;
}

}  // namespace
