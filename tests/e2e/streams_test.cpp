// How the program is started and what it writes to: closed standard streams, a reader that
// has gone away, a file-size limit across the repair's write. None of them may put a byte of
// the transcript into the image, kill the run half-way or leave a repair torn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "cdi_reader.h"
#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

// An image, the bytes a run must leave and the box it must show.
struct Outcome {
  std::string name;
  ImageShape shape;
  std::vector<Move> moves;
  std::string box;
};

std::vector<Outcome> outcomes() {
  ImageShape no_header = typical_image();
  no_header.header_offset = 0;
  // 49 short tracks between data tracks: a transcript of many kilobytes, longer than any
  // buffer, ending in a refusal.
  ImageShape long_run;
  for (int i = 0; i < 99; ++i)
    long_run.tracks.push_back(i % 2 ? audio_track(100) : data_track(1000));
  return {
      {"fixed", typical_image(), {{2, 1, 152}}, kFixed},
      {"nothing_to_do", image({audio_track(1000), audio_track(900)}), {}, kNothingToDo},
      {"not_fixed", image({audio_track(400), audio_track(100)}), {}, kNotFixed},
      {"bad_format", no_header, {}, kNoHeader},
      {"long_transcript_not_fixed", long_run, {}, kNotFixed},
  };
}

struct Ran {
  RunResult run;
  std::vector<uint8_t> before, expected, after;
};

Ran run_outcome(const Outcome& o, const std::string& dir, const ChildStreams& streams) {
  Ran r;
  const BuiltImage built = build_image(o.shape);
  r.before = built.bytes;
  r.expected = o.moves.empty() ? built.bytes : with_tracks(built, after_moves(built, o.moves));
  write_file(dir + "/track.cdi", built.bytes);
  r.run = run_merrow({"track.cdi"}, dir, "", streams);
  r.after = read_file(dir + "/track.cdi");
  return r;
}

// Every outcome, with each standard stream closed and with all of them closed: the image ends
// exactly as with the streams open, and what can still be seen says the same.
TEST(Streams, ClosedStandardStreamsNeverReachTheImage) {
  if (windows_build()) GTEST_SKIP() << "descriptors closed before exec are a POSIX start-up";
  const std::vector<std::vector<int>> closings = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
  for (const Outcome& o : outcomes()) {
    for (const std::vector<int>& closed : closings) {
      std::string which;
      for (int fd : closed) which += std::to_string(fd);
      SCOPED_TRACE(o.name + " with descriptors " + which + " closed");
      const ScratchDir scratch("closed-" + o.name);
      const std::string& dir = scratch.path;
      const Ran r = run_outcome(o, dir, {closed, false});
      ASSERT_FALSE(r.run.timed_out);
      expect_status(r.run, status_of(o.box));
      EXPECT_TRUE(r.after == r.expected) << "the image's bytes differ from the expected ones";
      for (const std::string& fault : run_faults(r.before, r.after)) ADD_FAILURE() << fault;
      const bool out_closed = std::count(closed.begin(), closed.end(), 1) > 0;
      const bool err_closed = std::count(closed.begin(), closed.end(), 2) > 0;
      if (!err_closed) {
        EXPECT_EQ(seed_box(r.run.err), o.box);
      }
      if (out_closed) {
        EXPECT_EQ(r.run.out, "");
      } else {
        EXPECT_EQ(r.run.out.rfind(intro(), 0), 0u);
      }
    }
  }
}

// merrow IMAGE | head: the reader is gone before the first line. The run still repairs, the
// box still tells, and the process is not killed by the broken pipe.
TEST(Streams, OutputToAPipeNobodyReadsStillRepairs) {
  if (windows_build()) GTEST_SKIP() << "SIGPIPE is a POSIX signal";
  for (const Outcome& o : outcomes()) {
    SCOPED_TRACE(o.name);
    const ScratchDir scratch("pipe-" + o.name);
    const std::string& dir = scratch.path;
    const Ran r = run_outcome(o, dir, {{}, true});
    ASSERT_FALSE(r.run.timed_out);
    EXPECT_EQ(r.run.signal, 0);
    expect_status(r.run, status_of(o.box));
    EXPECT_EQ(seed_box(r.run.err), o.box);
    EXPECT_TRUE(r.after == r.expected) << "the image's bytes differ from the expected ones";
  }
}

// A file-size limit at every byte across the repair's one write, and a little before and
// after it. Below the span's end the write fails: the image must be exactly as it was, or
// hold the whole repair, and the box must say which. From there on the repair succeeds.
TEST(Streams, FileSizeLimitAcrossTheWriteLeavesTheImageWholeOrUntouched) {
  if (windows_build()) GTEST_SKIP() << "file-size limits are a POSIX resource limit";
  if (system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "prlimit is missing";
  ImageShape shape = typical_image();
  // The header lies far enough into the file that the journal, written first, is below every
  // limit tried.
  shape.data_size = 1 << 16;
  const BuiltImage built = build_image(shape);
  const std::vector<uint8_t> fixed = with_tracks(built, after_moves(built, {{2, 1, 152}}));
  // The write runs from track 2's length to track 3's copy of its total.
  const int64_t first = built.track(1).length, end = built.track(2).copy + 4;
  const ScratchDir scratch("fsize");
  const std::string& dir = scratch.path;
  const std::string unchanged = error_box("Could not write the image\n\nIt was left unchanged");
  const std::string written_anyway = error_box(
      "Could not write the image\n\nThe repair is in the image, although the system reported "
      "an error");
  int torn = 0;
  for (int64_t limit = first - 3; limit <= end + 3; ++limit) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    write_file(dir + "/track.cdi", built.bytes);
    std::vector<std::string> argv = {"prlimit", "--fsize=" + std::to_string(limit)};
    for (const std::string& a : command_line({"track.cdi"})) argv.push_back(a);
    const RunResult run = run_program(argv, "", dir);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    const std::vector<uint8_t> after = read_file(dir + "/track.cdi");
    // Left unchanged, the image is still short: the repair could not be written (12); the
    // repair in it although the write failed is an error of its own (8).
    expect_status(run, limit >= end ? 1 : after == built.bytes ? 12 : 8);
    if (limit >= end) {
      EXPECT_EQ(seed_box(run.err), kFixed);
      EXPECT_TRUE(after == fixed);
    } else {
      // Where the bytes past the limit are the same in the old and the new values, the file
      // holds the whole repair although the write failed, and the box says exactly that. (The
      // limit cuts the transcript's own file too, so only the box is read.)
      if (after == built.bytes) {
        EXPECT_EQ(seed_box(run.err), unchanged);
      } else if (after == fixed) {
        EXPECT_EQ(seed_box(run.err), written_anyway);
      } else {
        ++torn;
      }
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/track.cdi.merrow-journal"));
  }
  EXPECT_EQ(torn, 0) << "images left neither as they were nor repaired";
}

// Another run holds the image: a run that would write it, or a check while the other may be
// writing, leaves it alone and says why; a check beside another check goes ahead.
TEST(Streams, AnImageInUseIsLeftAlone) {
  if (windows_build()) GTEST_SKIP() << "the lock is taken here with flock";
  const std::string in_use =
      error_box("The image is in use by another program\n\nNothing was written");
  const BuiltImage built = build_image(typical_image());
  for (const int held : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(held == LOCK_EX ? "held exclusively" : "held shared");
    const ScratchDir dir("locked");
    write_file(dir.file("track.cdi"), built.bytes);
    const int fd = open(dir.file("track.cdi").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, held), 0);
    const RunResult run = run_merrow({"track.cdi"}, dir.path);
    expect_status(run, 8);
    EXPECT_EQ(seed_transcript(run.out), intro());
    EXPECT_EQ(seed_box(run.err), in_use);
    const RunResult check = run_merrow({"--check", "track.cdi"}, dir.path);
    expect_status(check, held == LOCK_EX ? 8 : 4);
    EXPECT_EQ(seed_box(check.err), held == LOCK_EX ? in_use : kCanBeFixed);
    close(fd);
    EXPECT_TRUE(read_file(dir.file("track.cdi")) == built.bytes);
  }
}

// Two runs started together on one image: one repairs it, the other finds it in use or
// already fixed; never a transfer made twice.
TEST(Streams, TwoRunsAtOnceRepairOnce) {
  if (windows_build()) GTEST_SKIP() << "runs two processes side by side with fork";
  const BuiltImage built = build_image(audio_tracks({100, 250, 900}));
  const std::vector<uint8_t> fixed =
      with_tracks(built, after_moves(built, {{2, 1, 254}, {1, 0, 202}}));
  const ScratchDir dir("race");
  int fixed_runs = 0;
  for (int pair = 0; pair < 40; ++pair) {
    write_file(dir.file("track.cdi"), built.bytes);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
      const pid_t pid = start_program(command_line({"track.cdi"}), dir.path, "/dev/null");
      children.push_back(pid);
    }
    std::vector<int> statuses;
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    // The test image's sector data is cut short: the check of the disc adds 4 to every status.
    for (int& s : statuses) s &= ~4;
    std::sort(statuses.begin(), statuses.end());
    // One fixed it (1); the other was refused while it ran (8) or came after (0).
    EXPECT_TRUE(statuses == std::vector<int>({1, 8}) || statuses == std::vector<int>({0, 1}))
        << statuses[0] << " " << statuses[1];
    fixed_runs += statuses[1] == 1 || statuses[0] == 1;
    EXPECT_TRUE(read_file(dir.file("track.cdi")) == fixed) << "pair " << pair;
  }
  EXPECT_EQ(fixed_runs, 40);
}

// On a terminal the output ends with a line break, so that the shell's prompt does not land
// behind "Exit requested by user": the end of input at the prompt, run in a terminal of its own.
TEST(Streams, TerminalOutputEndsWithALineBreak) {
  if (windows_build()) GTEST_SKIP() << "the prompt is the native build's";
  if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script is missing";
  const ScratchDir scratch("terminal");
  const std::string& dir = scratch.path;
  const std::string merrow = command_line({}).back();
  const RunResult run = run_program({"script", "-qec", merrow, "/dev/null"}, "", dir);
  ASSERT_FALSE(run.timed_out);
  expect_status(run, 32);
  const std::string tail = "Exit requested by user\r\n";
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
  EXPECT_NE(run.out.find("File name: \r\n"), std::string::npos) << run.out;
}

}  // namespace
