// Runs that need a place of their own: a path longer than the old 259-character limit, and
// images of more than 2 and more than 4 GiB.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

const ImageShape kTypical = typical_image();

// A first argument of more than 259 characters is used whole.
TEST(LongPath, ArgumentLongerThan259IsUsedWhole) {
  const ScratchDir scratch("long");
  const std::string& dir = scratch.path;
  std::string relative;
  for (int i = 0; i < 6; ++i) {
    relative += std::string(50, static_cast<char>('a' + i)) + "/";
    ASSERT_EQ(mkdir((dir + "/" + relative).c_str(), 0755), 0);
  }
  relative += "track.cdi";
  ASSERT_GT(relative.size(), 259u);
  const BuiltImage built = build_image(kTypical);
  write_file(dir + "/" + relative, built.bytes);

  const RunResult run = run_merrow({relative}, dir);
  ASSERT_FALSE(run.timed_out);
  const std::string out = transcript(run);
  if (windows_build() && out.find("Header offset") == std::string::npos) {
    // The system may refuse such a path; then the open fails and says why.
    EXPECT_NE(out.find("\n" + relative + ": "), std::string::npos) << out;
    return;
  }
  expect_status(run, 1);
  EXPECT_EQ(seed_transcript(out), typical_out(V3, 1, relative));
  EXPECT_TRUE(read_file(dir + "/" + relative) ==
              with_tracks(built, after_moves(built, {{2, 1, 152}})));
}

// A sparse image whose header lies data_size bytes into the file is repaired in place.
void repairs_large_image(uint32_t version, int64_t data_size) {
  const ScratchDir scratch("large");
  const std::string& dir = scratch.path;
  // The scratch folder goes however the test ends: never a file of gigabytes left behind.
  ImageShape shape = kTypical;
  shape.version = version;
  shape.data_size = data_size;  // absent sector data
  const BuiltImage tail = build_image_tail(shape);
  const std::string image = dir + "/track.cdi";
  write_sparse(image, tail);

  const RunResult run = run_merrow({"track.cdi"}, dir);
  ASSERT_FALSE(run.timed_out);
  expect_status(run, 1);
  EXPECT_EQ(seed_transcript(transcript(run)), intro() + head(data_size, version) + session(3) +
                                                  track(1, "Mode1", 850) + audio(2, 150) +
                                                  trying(152) + kSuccess + audio(3, 748));
  if (!windows_build()) {
    EXPECT_EQ(seed_box(run.err), kFixed);
  }

  FILE* f = fopen(image.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> now(tail.bytes.size());
  ASSERT_EQ(fseeko(f, static_cast<off_t>(tail.base), SEEK_SET), 0);
  ASSERT_EQ(fread(now.data(), 1, now.size(), f), now.size());
  fseeko(f, 0, SEEK_END);
  EXPECT_EQ(ftello(f), static_cast<off_t>(tail.base + static_cast<int64_t>(tail.bytes.size())));
  fclose(f);
  EXPECT_TRUE(now == with_tracks(tail, after_moves(tail, {{2, 1, 152}})));
}

// An image of more than 2 GiB whose header offset reads negative as a signed 32-bit number.
TEST(LargeImage, HeaderBeyondTwoGiB) {
  repairs_large_image(V3, 0xA0000000);  // 2.5 GiB
}

// Version 3.5 counts its header from the end of the file, so its header may lie past 4 GiB,
// where no V2 or V3 offset reaches.
TEST(LargeImage, Version35HeaderBeyondFourGiB) {
  repairs_large_image(V35, int64_t{5} << 30);
}

// A V2 or V3 image over 4 GiB whose header lies past 4 GiB: its trailer holds the position cut
// to 32 bits, which lands in the sector data. Even where the bytes there look like a header,
// it is refused, and neither they nor the true header change.
TEST(LargeImage, V3HeaderPastFourGiBIsRefusedUntouched) {
  const ScratchDir dir("past4g");
  ImageShape shape = kTypical;
  shape.data_size = (int64_t{1} << 32) + 0x100;  // the trailer says 0x100
  const BuiltImage tail = build_image_tail(shape);
  const std::string image = dir.file("track.cdi");
  write_sparse(image, tail);
  BuiltImage look_alike = tail;
  look_alike.base = 0x100;
  look_alike.bytes.resize(look_alike.bytes.size() - 8);  // the same header, in the sector data
  {
    FILE* f = fopen(image.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, 0x100, SEEK_SET), 0);
    ASSERT_EQ(fwrite(look_alike.bytes.data(), 1, look_alike.bytes.size(), f),
              look_alike.bytes.size());
    ASSERT_EQ(fclose(f), 0);
  }
  const RunResult run = run_merrow({"track.cdi"}, dir.path);
  ASSERT_FALSE(run.timed_out);
  expect_status(run, 8);
  EXPECT_EQ(seed_transcript(transcript(run)), intro());
  if (!windows_build()) {
    EXPECT_EQ(seed_box(run.err), kNoHeader);
  }
  EXPECT_TRUE(read_file_from(image, tail.base) == tail.bytes);
  std::vector<uint8_t> front(look_alike.bytes.size());
  FILE* f = fopen(image.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fseeko(f, 0x100, SEEK_SET), 0);
  ASSERT_EQ(fread(front.data(), 1, front.size(), f), front.size());
  fclose(f);
  EXPECT_TRUE(front == look_alike.bytes);
}

}  // namespace
