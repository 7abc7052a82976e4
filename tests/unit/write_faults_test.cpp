// Writes that fail: whichever write or flush of the commit fails, and however, the image
// afterwards holds either its old bytes or the whole repair, and the outcome says which.
// Reads that fail end the run with nothing written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "engine_run.h"
#include "faulty_stream.h"
#include "fixture.h"
#include "image/encode.h"
#include "image/image_file.h"
#include "image/layout.h"
#include "repair/repair_session.h"

namespace {

// 100/250/900: two transfers, one span from track 1's length to track 3's copy of its total.
struct Prepared {
  explicit Prepared(const std::string& name) : file(name), path(file.path) {}
  TempImage file;
  const std::string& path;
  BuiltImage built;
  std::vector<uint8_t> fixed;
  ImageFile img;
  HeaderSpan span;
};

void prepare(Prepared& p) {
  p.built = build_image(audio_tracks({100, 250, 900}));
  p.fixed = with_tracks(p.built, {{0, 302, 0, 452}, {1, 302, 452, 452}, {2, 646, 904, 796}});
  write_file(p.path, p.built.bytes);
  ASSERT_EQ(open_image(p.path, p.img).fault, OpenFault::None);
  uint8_t trailer[kTrailerSize];
  ASSERT_TRUE(read_trailer(p.img, trailer));
  ASSERT_TRUE(load_header(p.img, p.built.header_at, p.img.size - kTrailerSize - p.built.header_at));
  const Disc read = parse_disc(p.img.header, V3);
  Disc repaired = read;
  RepairLog log;
  ASSERT_EQ(repair_session(repaired, log), Verdict::Fixed);
  p.span = encode_changes(p.img.header, read, repaired);
}

struct FaultCase {
  const char* name;
  bool buffered;
  bool torn;
  bool keep_failing;
};

void PrintTo(const FaultCase& k, std::ostream* os) {
  *os << k.name;
}

class WriteFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(WriteFaults, ImageIsAsBeforeOrWholeAndTheOutcomeSaysWhich) {
  const FaultCase& k = GetParam();
  Prepared p("fault");
  ASSERT_NO_FATAL_FAILURE(prepare(p));
  FaultPlan plan;
  plan.fail_write = 1;
  plan.torn = k.torn;
  plan.keep_failing = k.keep_failing;
  const CommitResult r = write_span(p.span, open_faulty(p.path, plan, k.buffered));
  const std::vector<uint8_t> now = read_file(p.path);
  EXPECT_EQ(r.error, 28);
  switch (r.outcome) {
    case CommitOutcome::NotWritten:
      EXPECT_TRUE(now == p.built.bytes);
      break;
    case CommitOutcome::WrittenAnyway:
      EXPECT_TRUE(now == p.fixed);
      break;
    case CommitOutcome::Unknown:
      // Only when the old bytes could not be put back after a torn write.
      EXPECT_TRUE(k.torn && k.keep_failing);
      EXPECT_TRUE(now != p.built.bytes && now != p.fixed);
      break;
    default:
      ADD_FAILURE() << "a failed write reported as " << static_cast<int>(r.outcome);
  }
  if (!(k.torn && k.keep_failing)) {
    EXPECT_NE(r.outcome, CommitOutcome::Unknown);
  }
  // One write call carries the whole span; the undo is one more.
  for (size_t size : plan.sizes) EXPECT_EQ(size, p.span.new_bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, WriteFaults,
    testing::Values(FaultCase{"write_fails", false, false, false},
                    FaultCase{"write_tears", false, true, false},
                    FaultCase{"flush_fails", true, false, false},
                    FaultCase{"flush_tears", true, true, false},
                    FaultCase{"write_tears_then_every_write_fails", false, true, true}),
    [](const testing::TestParamInfo<FaultCase>& param) { return param.param.name; });

TEST(Commit, WritesTheSpanInOneWriteAndSyncs) {
  // Also through the check that the file is the one read.
  {
    Prepared p("commit");
    ASSERT_NO_FATAL_FAILURE(prepare(p));
    EXPECT_EQ(commit_span(p.img, p.span, open_for_update(p.path)).outcome, CommitOutcome::Written);
    EXPECT_TRUE(read_file(p.path) == p.fixed);
  }
  Prepared p("commit");
  ASSERT_NO_FATAL_FAILURE(prepare(p));
  FaultPlan plan;  // no faults: only counts the writes
  reset_test_platform();
  const CommitResult r = write_span(p.span, open_faulty(p.path, plan, false));
  EXPECT_EQ(r.outcome, CommitOutcome::Written);
  EXPECT_TRUE(read_file(p.path) == p.fixed);
  ASSERT_EQ(plan.sizes.size(), 1u);
  EXPECT_EQ(static_cast<int64_t>(plan.sizes[0]),
            p.built.track(2).copy + 4 - p.built.track(0).length);
  EXPECT_EQ(test_platform().syncs, 1);
}

// Another program changed the image after it was read: its bytes where the span goes, its size,
// or the file itself. Nothing is written over it.
TEST(Commit, RefusedWhenTheImageChangedSinceItWasRead) {
  struct Change {
    const char* name;
    void (*apply)(const Prepared& p);
  };
  const Change changes[] = {
      {"rewritten in the span",
       [](const Prepared& p) {
         std::vector<uint8_t> b = p.built.bytes;
         set_i32(b, p.built.track(1).length, 260);
         write_file(p.path, b);
       }},
      {"truncated",
       [](const Prepared& p) {
         ASSERT_EQ(truncate(p.path.c_str(), static_cast<off_t>(p.built.bytes.size() - 1)), 0);
       }},
      {"replaced by another file",
       [](const Prepared& p) {
         const std::string other = p.path + ".new";
         write_file(other, p.built.bytes);
         ASSERT_EQ(rename(other.c_str(), p.path.c_str()), 0);
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    Prepared p("changed");
    ASSERT_NO_FATAL_FAILURE(prepare(p));
    c.apply(p);
    const std::vector<uint8_t> changed = read_file(p.path);
    const CommitResult r = commit_span(p.img, p.span, open_for_update(p.path));
    EXPECT_EQ(r.outcome, CommitOutcome::Changed);
    EXPECT_TRUE(read_file(p.path) == changed);
  }
}

// A read that fails: the run ends with a box that says so, and nothing is written.
TEST(ReadFaults, FailedReadEndsTheRunAndWritesNothing) {
  // Bytes enough behind the session that the header lies before the file's last bytes, which
  // are read with the trailer: the header needs a read of its own.
  ImageShape shape = audio_tracks({100, 1000});
  shape.after_tracks = 2 * kEndRead;
  const BuiltImage built = build_image(shape);
  const TempImage file("read");
  const std::string& path = file.path;
  write_file(path, built.bytes);
  // How many read calls the stream makes for the trailer: the header's first is the next.
  int trailer_reads = 0;
  {
    ImageFile img;
    ASSERT_EQ(open_image(path, img).fault, OpenFault::None);
    fclose(img.stream);
    FaultPlan plan;
    img.stream = open_faulty(path, plan, false);
    uint8_t trailer[kTrailerSize];
    ASSERT_TRUE(read_trailer(img, trailer));
    trailer_reads = plan.reads;
  }
  for (int fail : {1, trailer_reads + 1}) {  // the trailer, then the header
    SCOPED_TRACE("failing read call " + std::to_string(fail));
    ImageFile img;
    ASSERT_EQ(open_image(path, img).fault, OpenFault::None);
    fclose(img.stream);
    FaultPlan plan;
    plan.fail_read = fail;
    img.stream = open_faulty(path, plan, false);
    uint8_t trailer[kTrailerSize];
    if (fail == 1) {
      EXPECT_FALSE(read_trailer(img, trailer));
    } else {
      ASSERT_TRUE(read_trailer(img, trailer));
      EXPECT_FALSE(load_header(img, built.header_at, 64));
      EXPECT_TRUE(img.header.bytes.empty());
    }
    EXPECT_EQ(errno, EIO);
  }
  EXPECT_TRUE(read_file(path) == built.bytes);
}

}  // namespace
