// The journal that makes a repair all or nothing across a kill or a power cut: a run stopped
// after its journal is written, or after the image is written, leaves a state the next run
// puts right; a journal that does not match the image is reported and nothing is touched; and
// no repair is made where no journal can be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

const std::string kRolledBack =
    "An interrupted repair had not reached the image: its journal is removed\n";
const std::string kCompleted = "An interrupted repair is finished from its journal\n";

// The typical image, and its state after the repair.
struct Images {
  BuiltImage built = build_image(typical_image());
  std::vector<uint8_t> fixed = with_tracks(built, after_moves(built, {{2, 1, 152}}));
};

// Runs the program with the test hook that stops it, as a kill would, at a point of its commit.
RunResult run_stopped_at(const char* point, const std::string& dir) {
  setenv("MERROW_TEST_STOP_AT", point, 1);
  RunResult run = run_merrow_hooked({"track.cdi"}, dir);
  unsetenv("MERROW_TEST_STOP_AT");
  return run;
}

std::string fixed_listing() {
  return head() + session(3) + track(1, "Mode1", 850) + audio(2, 302) + audio(3, 748);
}

TEST(Journal, EachInterruptionIsPutRightByTheNextRun) {
  const Images images;
  struct Point {
    const char* name;
    bool image_written;
  };
  for (const Point& p : {Point{"journal-written", false}, Point{"image-written", true}}) {
    SCOPED_TRACE(p.name);
    const ScratchDir dir("journal");
    const std::string image = dir.file("track.cdi"), journal = image + ".merrow-journal";
    write_file(image, images.built.bytes);
    const RunResult stopped = run_stopped_at(p.name, dir.path);
    expect_status(stopped, 99);
    EXPECT_TRUE(std::filesystem::exists(journal));
    EXPECT_TRUE(read_file(image) == (p.image_written ? images.fixed : images.built.bytes));

    const RunResult next = run_merrow({"track.cdi"}, dir.path);
    if (p.image_written) {
      // Finishing the repair is this run's repair: it says so, and says fixed.
      expect_status(next, 1);
      EXPECT_EQ(seed_transcript(transcript(next)), intro() + kCompleted + fixed_listing());
      if (!windows_build()) {
        EXPECT_EQ(seed_box(next.err), kFixed);
      }
    } else {
      expect_status(next, 1);
      EXPECT_EQ(seed_transcript(transcript(next)),
                replace_all(typical_out(), "Header offset", kRolledBack + "Header offset"));
    }
    EXPECT_TRUE(read_file(image) == images.fixed);
    EXPECT_FALSE(std::filesystem::exists(journal));
  }
}

// A write cut part way (a torn page): the image holds some new bytes and some old ones. The
// whole journal finishes it.
TEST(Journal, TornWriteIsFinished) {
  const Images images;
  const ScratchDir dir("torn");
  const std::string image = dir.file("track.cdi");
  write_file(image, images.built.bytes);
  run_stopped_at("image-written", dir.path);
  std::vector<uint8_t> torn = images.fixed;
  const int64_t middle = images.built.track(2).length;  // the donor's fields are still old
  std::copy(images.built.bytes.begin() + middle, images.built.bytes.end(), torn.begin() + middle);
  ASSERT_TRUE(torn != images.fixed && torn != images.built.bytes);
  write_file(image, torn);
  const RunResult next = run_merrow({"track.cdi"}, dir.path);
  expect_status(next, 1);
  EXPECT_EQ(seed_transcript(transcript(next)), intro() + kCompleted + fixed_listing());
  EXPECT_TRUE(read_file(image) == images.fixed);
}

// A journal that is not whole, or not this image's: reported, and neither it nor the image is
// touched. A check with a whole one leaves the finishing to a real run.
TEST(Journal, ForeignOrDamagedJournalIsLeftAlone) {
  const Images images;
  struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& journal, std::vector<uint8_t>& image);
    const char* reason;
  };
  const char* kNotOurs = "is not a journal of Merrow's";
  const char* kNotThisImage = "does not match the image";
  const Damage damages[] = {
      {"a changed byte", [](std::vector<uint8_t>& j, std::vector<uint8_t>&) { j[60] ^= 1; },
       kNotOurs},
      {"cut short", [](std::vector<uint8_t>& j, std::vector<uint8_t>&) { j.resize(j.size() / 2); },
       kNotOurs},
      {"not a journal", [](std::vector<uint8_t>& j, std::vector<uint8_t>&) { j.assign(100, 'x'); },
       kNotOurs},
      {"another size of image",
       [](std::vector<uint8_t>&, std::vector<uint8_t>& i) { i.insert(i.begin(), 0); },
       kNotThisImage},
      {"other bytes in the image",
       [](std::vector<uint8_t>&, std::vector<uint8_t>& i) { i[i.size() - 200] ^= 0x55; },
       kNotThisImage},
  };
  const std::string mismatch = error_box(
      "The journal beside the image does not match it\n\nNothing was written. Remove the journal "
      "if no other program is repairing the image");
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const ScratchDir dir("foreign");
    const std::string image = dir.file("track.cdi"), journal = image + ".merrow-journal";
    write_file(image, images.built.bytes);
    run_stopped_at("journal-written", dir.path);
    std::vector<uint8_t> j = read_file(journal), i = read_file(image);
    d.apply(j, i);
    write_file(journal, j);
    write_file(image, i);
    const RunResult next = run_merrow({"track.cdi"}, dir.path);
    expect_status(next, 8);
    EXPECT_EQ(seed_transcript(transcript(next)),
              intro() + "\n" + journal.substr(dir.path.size() + 1) + ": " + d.reason + "\n");
    if (!windows_build()) {
      EXPECT_EQ(seed_box(next.err), mismatch);
    }
    EXPECT_TRUE(read_file(journal) == j);
    EXPECT_TRUE(read_file(image) == i);
  }
}

// A check writes nothing, so it leaves a journal where it finds one. One whose repair had not
// reached the image, or reached it in part, is a repair cut short; one whose repair is wholly
// in the image is a finished repair, and the image is sound.
TEST(Journal, CheckLeavesTheJournalAndSaysWhatItMeans) {
  const Images images;
  const ScratchDir dir("pending");
  const std::string image = dir.file("track.cdi");
  write_file(image, images.built.bytes);
  run_stopped_at("image-written", dir.path);
  const RunResult finished = run_merrow({"--check", "track.cdi"}, dir.path);
  expect_status(finished, 0);
  EXPECT_EQ(without_disc_report(transcript(finished)),
            intro() +
                "The image holds a finished repair whose journal was left beside it; a run "
                "without --check removes it\n" +
                fixed_listing());
  EXPECT_TRUE(read_file(image) == images.fixed);
  EXPECT_TRUE(std::filesystem::exists(image + ".merrow-journal"));

  write_file(image, images.built.bytes);  // as if the write had not reached the disk
  const RunResult cut = run_merrow({"--check", "track.cdi"}, dir.path);
  expect_status(cut, 8);
  if (!windows_build()) {
    EXPECT_EQ(seed_box(cut.err),
              error_box("A repair of this image was cut short\n\nRun merrow without "
                        "--check to finish it from its journal. Nothing was written"));
  }
  EXPECT_TRUE(read_file(image) == images.built.bytes);
  EXPECT_TRUE(std::filesystem::exists(image + ".merrow-journal"));
}

// Another program changes the image between Merrow's read and its write: rewrites it in place,
// truncates it, or puts another file in its place. The repair, worked out on the old bytes, is
// not written over the change.
TEST(Journal, ImageChangedBeforeTheCommitIsLeftAsTheOtherProgramLeftIt) {
  if (windows_build()) GTEST_SKIP() << "the run is paused and resumed with fork and a marker file";
  const Images images;
  struct Change {
    const char* name;
    void (*apply)(const std::string& image, const Images& images);
  };
  const Change changes[] = {
      {"rewritten in place",
       [](const std::string& image, const Images& i) {
         std::vector<uint8_t> b = i.built.bytes;
         b[10] ^= 1;  // in the sector data, through the same inode
         FILE* f = fopen(image.c_str(), "r+b");
         fwrite(b.data(), 1, b.size(), f);
         fclose(f);
       }},
      {"truncated",
       [](const std::string& image, const Images&) { ASSERT_EQ(truncate(image.c_str(), 100), 0); }},
      {"replaced",
       [](const std::string& image, const Images& i) {
         write_file(image + ".other", i.built.bytes);
         ASSERT_EQ(rename((image + ".other").c_str(), image.c_str()), 0);
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir("changed");
    const std::string image = dir.file("track.cdi");
    write_file(image, images.built.bytes);
    setenv("MERROW_TEST_PAUSE_AT", "before-commit", 1);
    const pid_t pid = start_program(command_line({"track.cdi"}, true), dir.path, image + ".err");
    unsetenv("MERROW_TEST_PAUSE_AT");
    for (int wait = 0; wait < 1000 && !std::filesystem::exists(image + ".paused"); ++wait) {
      usleep(10000);
    }
    ASSERT_TRUE(std::filesystem::exists(image + ".paused"));
    c.apply(image, images);
    const std::vector<uint8_t> changed = read_file(image);
    std::filesystem::remove(image + ".paused");
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 8);
    EXPECT_EQ(read_text(image + ".err"), kChanged);
    EXPECT_TRUE(read_file(image) == changed);
    EXPECT_FALSE(std::filesystem::exists(image + ".merrow-journal"));
  }
}

// A folder that cannot take the journal: the repair is refused, never written without one.
TEST(Journal, NoRepairWhereNoJournalCanBeWritten) {
  if (unprivileged_launcher().empty()) GTEST_SKIP() << "needs root and setpriv to run as nobody";
  const Images images;
  const ScratchDir dir("nojournal");
  write_file(dir.file("track.cdi"), images.built.bytes);
  ASSERT_EQ(chmod(dir.file("track.cdi").c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);  // the folder takes no new file
  const RunResult run = run_merrow_unprivileged({"track.cdi"}, dir.path);
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  expect_status(run, 12);  // the repair could not be written: still short
  EXPECT_EQ(seed_transcript(run.out),
            typical_out() + "\ntrack.cdi.merrow-journal: " + error_text(EACCES) + "\n");
  EXPECT_EQ(seed_box(run.err),
            error_box("Could not write the repair's journal beside the image\n\n" +
                      error_text(EACCES) + "\n\nNothing was written"));
  EXPECT_TRUE(read_file(dir.file("track.cdi")) == images.built.bytes);
}

}  // namespace
