// Writes that fail: whichever write or flush fails, and however, the image afterwards is
// either as it was or holds every transfer reported, and the box says which.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "engine_run.h"
#include "faulty_stream.h"
#include "fixture.h"

namespace {

constexpr char kUnchanged[] = "Could not write the image\n\nIt was left unchanged";
constexpr char kEarlierKept[] =
    "Could not write the image\n\nThe last repair was not written; the repairs reported as "
    "Success before it are in the image";
constexpr char kWrittenAnyway[] =
    "Could not write the image\n\nThe last repair is in the image, although the system "
    "reported an error";

// Runs the whole scan on bytes through a stream that fails as plan says.
EngineRun run_with_faults(const std::vector<uint8_t>& bytes, FaultPlan& plan, bool buffered) {
  const std::string path = temp_image_path("fault");
  write_file(path, bytes);
  FILE* stream = open_faulty(path, plan, buffered);
  EXPECT_NE(stream, nullptr);
  EngineRun run = run_engine_on_stream(stream, path);
  unlink(path.c_str());
  return run;
}

int successes(const std::string& out) {
  int n = 0;
  for (size_t at = out.find("Success!\n"); at != std::string::npos;
       at = out.find("Success!\n", at + 1)) {
    ++n;
  }
  return n;
}

struct FaultCase {
  const char* name;
  bool buffered;
  bool torn;
};

void PrintTo(const FaultCase& k, std::ostream* os) {
  *os << k.name;
}

class WriteFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(WriteFaults, ImageIsAsBeforeOrHoldsWhatWasReported) {
  const FaultCase& k = GetParam();
  // 100/250/900: two transfers, the first in pass 1 and the second in pass 2.
  const BuiltImage built = build_image(audio_tracks({100, 250, 900}));
  const std::vector<std::vector<uint8_t>> states = {
      built.bytes,
      with_tracks(built, {{1, 504, 250, 654}, {2, 646, 904, 796}}),
      with_tracks(built, {{0, 302, 0, 452}, {1, 302, 452, 452}, {2, 646, 904, 796}}),
  };
  bool reached_clean_run = false;
  for (int fail = 1; fail <= 4 && !reached_clean_run; ++fail) {
    SCOPED_TRACE("failing write call " + std::to_string(fail));
    FaultPlan plan;
    plan.fail_write = fail;
    plan.torn = k.torn;
    const EngineRun run = run_with_faults(built.bytes, plan, k.buffered);

    const int reported = successes(run.out);
    ASSERT_EQ(run.boxes.size(), 1u);
    const RecordedBox& box = run.boxes[0];
    if (!run.ended) {
      reached_clean_run = true;
      EXPECT_EQ(box.text, "\nImage is now fixed!");
      EXPECT_TRUE(run.image == states[2]);
      continue;
    }
    EXPECT_EQ(box.icon, BoxIcon::Error);
    EXPECT_NE(run.out.find(": No space left on device\n"), std::string::npos) << run.out;
    if (box.text == kUnchanged) {
      EXPECT_EQ(reported, 0);
      EXPECT_TRUE(run.image == states[0]);
    } else if (box.text == kEarlierKept) {
      EXPECT_GT(reported, 0);
      EXPECT_TRUE(run.image == states[static_cast<size_t>(reported)]);
    } else if (box.text == kWrittenAnyway) {
      ASSERT_LT(reported, 2);
      EXPECT_TRUE(run.image == states[static_cast<size_t>(reported) + 1]);
    } else {
      ADD_FAILURE() << "unexpected box: " << box.text;
    }
  }
  EXPECT_TRUE(reached_clean_run);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, WriteFaults,
    testing::Values(FaultCase{"write_fails", false, false}, FaultCase{"write_tears", false, true},
                    FaultCase{"flush_fails", true, false}, FaultCase{"flush_tears", true, true}),
    [](const testing::TestParamInfo<FaultCase>& param) { return param.param.name; });

// The first write of a run fails: the box says the image was left unchanged, and it was.
TEST(WriteFaults, FirstWriteFailingLeavesTheImageUnchanged) {
  const BuiltImage built = build_image(audio_tracks({100, 1000}));
  FaultPlan plan;
  plan.fail_write = 1;
  const EngineRun run = run_with_faults(built.bytes, plan, false);
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.out.find("Success!"), std::string::npos);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, kUnchanged);
  EXPECT_TRUE(run.image == built.bytes);
  // The attempt's line is cut off by the error, which starts on a line of its own.
  EXPECT_NE(run.out.find("Trying to fix (stealing 202 sectors)...\n" + run.path +
                         ": No space left on device\n"),
            std::string::npos)
      << run.out;
}

// A write that tears and a disk that then refuses every write: the old bytes cannot be put
// back, and the box says the image may be damaged instead of claiming anything it cannot know.
TEST(WriteFaults, TornWriteThatCannotBeUndoneIsNamedAsSuch) {
  const BuiltImage built = build_image(audio_tracks({100, 1000}));
  FaultPlan plan;
  plan.fail_write = 1;
  plan.torn = true;
  plan.keep_failing = true;
  const EngineRun run = run_with_faults(built.bytes, plan, false);
  EXPECT_TRUE(run.ended);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text,
            "Could not write the image\n\nIt may be damaged: restore it from a copy");
  EXPECT_EQ(run.out.find("Success!"), std::string::npos);
}

// A read that fails: the run ends with a box that says so, and nothing is written.
TEST(ReadFaults, FailedReadEndsTheRunAndWritesNothing) {
  const BuiltImage built = build_image(audio_tracks({100, 1000}));
  for (int fail = 1; fail <= 2; ++fail) {  // the trailer, then the header
    SCOPED_TRACE("failing read call " + std::to_string(fail));
    FaultPlan plan;
    plan.fail_read = fail;
    const EngineRun run = run_with_faults(built.bytes, plan, false);
    EXPECT_TRUE(run.ended);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Could not read the image\n\nIt was left unchanged");
    EXPECT_NE(run.out.find("\n" + run.path + ": Input/output error\n"), std::string::npos)
        << run.out;
    EXPECT_TRUE(run.image == built.bytes);
    EXPECT_TRUE(plan.sizes.empty());
  }
}

}  // namespace
