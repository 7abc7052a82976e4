// Two runs that need a place of their own: a path longer than the old 259-character limit, and
// an image of more than 2 GiB.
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
  const std::string dir = make_case_dir("long");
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
  EXPECT_EQ(run.exit_status, 0);
  const std::string out = transcript(run);
  if (windows_build() && out.find("File not found") == std::string::npos &&
      out.find("Header offset") == std::string::npos) {
    // The system may refuse such a path; then the open fails and says why.
    EXPECT_NE(out.find("\n" + relative + ": "), std::string::npos) << out;
    return;
  }
  EXPECT_EQ(out, typical_out(V3, 1, relative));
  EXPECT_TRUE(read_file(dir + "/" + relative) ==
              with_tracks(built, after_moves(built, {{2, 1, 152}})));
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

// An image of more than 2 GiB whose header offset reads negative as a signed 32-bit number.
TEST(LargeImage, HeaderBeyondTwoGiB) {
  const std::string dir = make_case_dir("large");
  // Never leave a 2.5 GiB file behind, even when an assertion ends the test early.
  struct RemoveDir {
    std::string dir;
    ~RemoveDir() { std::filesystem::remove_all(dir); }
  } remove_dir{dir};
  ImageShape shape = kTypical;
  shape.data_size = 0xA0000000;  // 2.5 GiB of (absent) sector data
  const BuiltImage tail = build_image_tail(shape);
  const std::string image = dir + "/track.cdi";
  write_sparse(image, tail);

  const RunResult run = run_merrow({"track.cdi"}, dir);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(transcript(run), intro() + head(0xA0000000) + session(3) + track(1, "Mode1", 850) +
                                 audio(2, 150) + trying(152) + kSuccess + audio(3, 748));
  if (!windows_build()) {
    EXPECT_EQ(run.err, kFixed);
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

}  // namespace
