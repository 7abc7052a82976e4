// Results people can read and keep: -q's lines, a log that outlives the run, and Ctrl-C in a
// batch, which finishes the image at hand and still gives the summary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

// Three images: one to fix, one sound, one left short; real writers' images, so that the check
// of the disc finds nothing else in them.
void three_images(const ScratchDir& dir) {
  write_sparse(dir.file("a.cdi"), build_real_image(audio_tracks({150, 900})));
  write_sparse(dir.file("b.cdi"), build_real_image(audio_tracks({1000, 900}, V35)));
  write_sparse(dir.file("c.cdi"), build_real_image(audio_tracks({400, 100}, V35)));
}

TEST(Results, QuietPrintsALineForEachImageThatIsNotFine) {
  const ScratchDir dir("quiet");
  three_images(dir);
  const RunResult run = run_merrow({"-q", "a.cdi", "b.cdi", "c.cdi", "missing.cdi"}, dir.path);
  expect_status(run, 1 | 4 | 8);
  EXPECT_EQ(seed_transcript(transcript(run)),
            "merrow: a.cdi: fixed\n"
            "merrow: c.cdi: could not be fixed: Cannot fix: tracks 1 to 2 hold 500 sectors; 2 "
            "tracks need 604; errors: short-audio-track\n"
            "merrow: missing.cdi: could not be processed: " +
                error_text(ENOENT) +
                "\n"
                "4 images: 1 fixed, 1 nothing to do, 1 could not be fixed, 1 could not be "
                "processed\n");
  // No box for each image; the closing box stays.
  if (!windows_build()) {
    EXPECT_EQ(seed_box(run.err),
              error_box("4 images: 1 fixed, 1 nothing to do, 1 could not be fixed, 1 could not be "
                        "processed\n\nNot fine:\nc.cdi\nmissing.cdi"));
  }
}

// A batch of each kind of image: fixable, one that needs nothing but keeps an error (cut
// short), unfixable, sound, and a file that is no image. Under each way of running, the image
// with an error left is named with the failures, never counted as nothing to do.
void five_images(const ScratchDir& dir) {
  write_sparse(dir.file("fix.cdi"), build_real_image(audio_tracks({150, 900}, V35)));
  write_file(dir.file("left.cdi"), build_image(audio_tracks({1000, 900}, V35)).bytes);
  write_sparse(dir.file("short.cdi"), build_real_image(audio_tracks({400, 100}, V35)));
  write_sparse(dir.file("sound.cdi"), build_real_image(audio_tracks({1000, 900}, V35)));
  write_file(dir.file("text.cdi"), std::vector<uint8_t>(100, 'x'));
}

const std::vector<std::string> kFive = {"fix.cdi", "left.cdi", "short.cdi", "sound.cdi",
                                        "text.cdi"};
const std::string kLeftCause =
    "the tracks hold 5174400 bytes of sector data, but only 64 stand before the header: the "
    "image was cut short (readers say \"This track seems truncated\")";
const std::string kShortCause = "Cannot fix: tracks 1 to 2 hold 500 sectors; 2 tracks need 604";
const std::string kTextCause =
    "The file is text, such as a .cue, .gdi or .toc sheet, not a CDI "
    "image";
const std::string kFiveTotal =
    "5 images: 1 fixed, 1 nothing to do, 1 with errors left, 1 could not be fixed, 1 could not "
    "be processed\n";
const std::string kFiveNotFine =
    "Not fine:\n"
    "  left.cdi: errors left (" +
    kLeftCause +
    "); errors: truncated\n"
    "  short.cdi: could not be fixed (" +
    kShortCause +
    "); errors: short-audio-track\n"
    "  text.cdi: could not be processed (" +
    kTextCause + ")\n";

TEST(Results, AnErrorLeftIsNamedUnderEveryWayOfRunning) {
  struct Way {
    const char* name;
    std::vector<std::string> options;
    std::string ending;  // how the output ends, or its whole text with -q
  };
  const Way ways[] = {
      {"default",
       {},
       "  fix.cdi: fixed\n  1 image with nothing to do\n" + kFiveNotFine + kFiveTotal},
      {"verbose",
       {"-v"},
       "  fix.cdi: fixed\n  sound.cdi: nothing to do\n" + kFiveNotFine + kFiveTotal},
      {"quiet",
       {"-q"},
       "merrow: fix.cdi: fixed\n"
       "merrow: left.cdi: errors left: " +
           kLeftCause +
           "; errors: truncated\n"
           "merrow: short.cdi: could not be fixed: " +
           kShortCause +
           "; errors: short-audio-track\n"
           "merrow: text.cdi: could not be processed: " +
           kTextCause + "\n" + kFiveTotal},
      {"log",
       {"--log", "run.log"},
       "  fix.cdi: fixed\n  1 image with nothing to do\n" + kFiveNotFine + kFiveTotal},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const ScratchDir dir("five");
    five_images(dir);
    std::vector<std::string> args = way.options;
    args.insert(args.end(), kFive.begin(), kFive.end());
    const RunResult run = run_merrow(args, dir.path);
    expect_status(run, 1 | 4 | 8);
    const std::string out = transcript(run);
    if (way.options == std::vector<std::string>{"-q"}) {
      EXPECT_EQ(out, way.ending);
    } else {
      ASSERT_GE(out.size(), way.ending.size()) << out;
      EXPECT_EQ(out.substr(out.size() - way.ending.size()), way.ending);
    }
    if (!windows_build()) {
      // The closing box names them too, one path to a line.
      EXPECT_NE(
          run.err.find("Error\n" + kFiveTotal + "\nNot fine:\nleft.cdi\nshort.cdi\ntext.cdi\n"),
          std::string::npos)
          << run.err;
    }
    if (way.options.size() == 2) {
      std::string log = read_text(dir.file("run.log"));
      if (windows_build()) log = replace_all(log, "\r\n", "\n");
      EXPECT_NE(log.find(way.ending), std::string::npos) << log;
    }
  }
  // --json: each image's outcome, and whether an error is left.
  const ScratchDir dir("five-json");
  five_images(dir);
  std::vector<std::string> args = {"--json"};
  args.insert(args.end(), kFive.begin(), kFive.end());
  const RunResult run = run_merrow(args, dir.path);
  expect_status(run, 1 | 4 | 8);
  std::string outcomes;
  const std::regex image(
      R"re("path": "([a-z.]+)", "source": "cdi", "version": [^,]+, "outcome": "([a-z ,]+)", "errors_left": (true|false))re");
  const std::string out = transcript(run);
  for (auto it = std::sregex_iterator(out.begin(), out.end(), image); it != std::sregex_iterator();
       ++it) {
    outcomes += (*it)[1].str() + ": " + (*it)[2].str() + ", " + (*it)[3].str() + "\n";
  }
  EXPECT_EQ(outcomes,
            "fix.cdi: fixed, false\n"
            "left.cdi: errors left, true\n"
            "short.cdi: could not be fixed, false\n"
            "sound.cdi: nothing to do, false\n"
            "text.cdi: could not be processed, false\n")
      << out;
}

// -v names the images with nothing to do; without it they are counted.
TEST(Results, VerboseNamesWhatHadNothingToDo) {
  const ScratchDir dir("verbose");
  three_images(dir);
  const RunResult plain = run_merrow({"-n", "b.cdi", "b.cdi"}, dir.path);
  EXPECT_NE(transcript(plain).find("\n  2 images with nothing to do\n2 images: 2 nothing to do\n"),
            std::string::npos)
      << transcript(plain);
  const RunResult verbose = run_merrow({"-nv", "b.cdi", "b.cdi"}, dir.path);
  EXPECT_NE(transcript(verbose).find(
                "\n  b.cdi: nothing to do\n  b.cdi: nothing to do\n2 images: 2 nothing to do\n"),
            std::string::npos)
      << transcript(verbose);
}

// The log is appended to, never overwritten: each run under a line with its date and time and
// the version, then everything it printed, boxes included.
TEST(Results, TheLogKeepsEveryRun) {
  const ScratchDir dir("log");
  three_images(dir);
  const RunResult first = run_merrow({"--log", "merrow.log", "a.cdi"}, dir.path);
  const RunResult second = run_merrow({"--log=merrow.log", "-q", "c.cdi"}, dir.path);
  std::string log = read_text(dir.file("merrow.log"));
  // On Windows a log has CRLF line ends, every one; here it is read as the transcript is.
  if (windows_build()) {
    EXPECT_EQ(replace_all(log, "\r\n", "").find('\n'), std::string::npos);
    log = replace_all(log, "\r\n", "\n");
  }
  // The time and the version, then the command line and the folder its paths start from.
  const std::regex header(
      "== [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[-+][0-9]{4} "
      "Merrow " +
      replace_all(MERROW_RELEASE, ".", "\\.") +
      "\n== merrow --log merrow\\.log a\\.cdi \\(in .+\\)\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, header)) << log;
  EXPECT_EQ(m.position(0), 0);
  const std::string after = log.substr(static_cast<size_t>(m.length(0)));
  // The transcript, its findings at the end, then the box with the same lines.
  EXPECT_EQ(after.rfind(transcript(first) + "Success\n\nImage is now fixed!\n\n" + kOldVersionLine +
                            "  " + kOldVersionNext,
                        0),
            0u)
      << log;
  EXPECT_NE(transcript(first).find("\nFindings:\n  warning old-version: "), std::string::npos);
  const size_t again = log.find("== ", 3);
  ASSERT_NE(again, std::string::npos) << log;
  EXPECT_NE(log.find("merrow: c.cdi: could not be fixed", again), std::string::npos) << log;
}

// Ctrl-C while the first of three images is being repaired: that image is finished, the rest
// are not started, the summary says so, and the status is 32 with the finished image's.
TEST(Results, CtrlCInABatchFinishesTheImageAtHand) {
  if (windows_build()) GTEST_SKIP() << "sends SIGINT";
  const ScratchDir dir("interrupt");
  three_images(dir);
  const std::vector<uint8_t> untouched = read_file(dir.file("c.cdi"));
  setenv("MERROW_TEST_PAUSE_AT", "before-commit", 1);
  const pid_t pid =
      start_program(command_line({"a.cdi", "b.cdi", "c.cdi"}, true), dir.path, dir.file("err"));
  unsetenv("MERROW_TEST_PAUSE_AT");
  for (int i = 0; i < 1000 && !std::filesystem::exists(dir.file("a.cdi.paused")); ++i) {
    usleep(5000);
  }
  ASSERT_TRUE(std::filesystem::exists(dir.file("a.cdi.paused")));
  kill(pid, SIGINT);
  usleep(100000);
  std::filesystem::remove(dir.file("a.cdi.paused"));
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 32 | 1);
  const std::vector<uint8_t> err = read_file(dir.file("err"));
  const std::string box(err.begin(), err.end());
  EXPECT_NE(box.find("Error\nInterrupted after 1 of 3 images\n\n1 image: 1 fixed\n"),
            std::string::npos)
      << box;
  EXPECT_TRUE(read_file(dir.file("c.cdi")) == untouched);
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.cdi.merrow-journal")));
}

}  // namespace
