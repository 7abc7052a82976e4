// An image that exists but cannot be opened as the run needs it: the box names the cause, the
// line before it too, and nothing is written. Run as a user without privileges, so that the
// permissions hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

const ImageShape kTypical = typical_image();

std::vector<Case> cases() {
  std::vector<Case> c;
  const std::string denied = "\ntrack.cdi: " + error_text(EACCES) + "\n";
  {
    Case k{"unreadable",
           kTypical,
           {},
           intro() + denied,
           error_box("Could not open the image\n\n" + error_text(EACCES))};
    k.image_mode = 0200;
    c.push_back(k);
  }
  {
    // Read, repaired in memory, and refused when it is to be written.
    Case k{"read_only_needs_a_repair",
           kTypical,
           {},
           typical_out() + denied,
           error_box("Could not open the image for writing\n\n" + error_text(EACCES) +
                     "\n\nNothing was written")};
    k.image_mode = 0444;
    c.push_back(k);
  }
  {
    // Nothing to write, so read-only is no obstacle.
    Case k{"read_only_nothing_to_do",
           image({audio_tracks({1000, 900}).tracks}),
           {},
           intro() + head() + session(2) + audio(1, 1000) + audio(2, 900),
           kNothingToDo};
    k.image_mode = 0444;
    c.push_back(k);
  }
  for (Case& k : c) {
    k.unprivileged = true;
    k.native_only = true;
  }
  return c;
}

class Access : public testing::TestWithParam<Case> {};

TEST_P(Access, TheBoxNamesTheCause) {
  run_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, Access, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

// A pipe named like an image is refused before anything reads it: the run neither blocks on it
// nor reads what a writer would send.
TEST(Access, NotARegularFileIsRefusedUnread) {
  if (windows_build()) GTEST_SKIP() << "named pipes in the file system are POSIX";
  const ScratchDir dir("fifo");
  ASSERT_EQ(mkfifo(dir.file("pipe.cdi").c_str(), 0644), 0);
  const RunResult run = run_merrow({"pipe.cdi"}, dir.path);
  ASSERT_FALSE(run.timed_out);
  expect_status(run, 8);
  EXPECT_EQ(seed_transcript(run.out), intro("pipe.cdi") + "\npipe.cdi: Not a regular file\n");
  EXPECT_EQ(seed_box(run.err), error_box("Could not open the image\n\nIt is not a regular file"));
}

}  // namespace
