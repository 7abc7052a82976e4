// Never worse, as an attacker or an unlucky user would test it: journals planted beside the
// image, things put at the journal's names, the image changed while the journal syncs or
// replaced while an interrupted repair is finished, a file system without locks, names too long
// for the journal's ending, a journal that cannot be removed, folder walks with files that are
// not images and folders that cannot be read. Faults and delays are injected with strace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "image/journal.h"
#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace fs = std::filesystem;

namespace {

const std::string kMismatch = error_box(
    "The journal beside the image does not match it\n\nNothing was written. Remove the journal "
    "if no other program is repairing the image");
const std::string kCompleted = "An interrupted repair is finished from its journal\n";

struct Images {
  BuiltImage built = build_image(typical_image());
  std::vector<uint8_t> fixed = with_tracks(built, after_moves(built, {{2, 1, 152}}));
};

std::string fixed_listing() {
  return head() + session(3) + track(1, "Mode1", 850) + audio(2, 302) + audio(3, 748);
}

bool have_strace() {
  return !windows_build() && access("/usr/bin/strace", X_OK) == 0;
}

// The program under strace, with these faults or delays injected (strace's -e inject=).
std::vector<std::string> under_strace(const std::vector<std::string>& injections,
                                      const std::vector<std::string>& args) {
  // The leak checker of a sanitized build cannot run under ptrace.
  std::vector<std::string> argv = {
      "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "/usr/bin/strace", "-f", "-qq", "-o",
      "/dev/null"};
  for (const std::string& i : injections) {
    argv.push_back("-e");
    argv.push_back("inject=" + i);
  }
  for (const std::string& a : command_line(args)) argv.push_back(a);
  return argv;
}

// The journal of the typical repair, as the run that stops after writing it leaves it.
std::vector<uint8_t> journal_of_typical_repair(const std::string& dir) {
  setenv("MERROW_TEST_STOP_AT", "journal-written", 1);
  run_merrow_hooked({"track.cdi"}, dir);
  unsetenv("MERROW_TEST_STOP_AT");
  const std::string journal = dir + "/track.cdi.merrow-journal";
  std::vector<uint8_t> bytes = read_file(journal);
  fs::remove(journal);
  return bytes;
}

void wait_for(const std::string& path) {
  for (int i = 0; i < 1000 && !fs::exists(path); ++i) usleep(5000);
}

// A journal anyone who can write the folder could plant, each with a valid checksum: a torn
// write that would put its "new" bytes anywhere, or a repair of another file. None is acted on.
TEST(NeverWorse, PlantedJournalsAreNotActedOn) {
  if (windows_build()) GTEST_SKIP() << "the identity kept in the journal is read with stat";
  const Images images;
  struct Forgery {
    const char* name;
    std::function<void(JournalRecord&, const BuiltImage&)> forge;
    const char* reason;
  };
  const char* kNotOurs = "does not record a repair of this image";
  const char* kNotThis = "does not match the image";
  const Forgery forgeries[] = {
      {"new bytes into the sector data",
       [](JournalRecord& r, const BuiltImage&) {
         r.span.at = 8;
         r.span.old_bytes.assign(r.span.old_bytes.begin(), r.span.old_bytes.begin() + 16);
         r.span.new_bytes.assign(16, 0xEE);
       },
       kNotOurs},
      {"new bytes into the trailer",
       [](JournalRecord& r, const BuiltImage& b) {
         r.span.at = static_cast<int64_t>(b.bytes.size()) - 8;
         r.span.old_bytes.assign(b.bytes.end() - 8, b.bytes.end());
         r.span.new_bytes.assign(8, 0xEE);
       },
       kNotOurs},
      {"new bytes into a track's name",
       [](JournalRecord& r, const BuiltImage& b) {
         r.span.at = b.track(1).name_length + 1;
         r.span.old_bytes.assign(b.bytes.begin() + r.span.at, b.bytes.begin() + r.span.at + 4);
         r.span.new_bytes.assign(4, 'X');
       },
       kNotOurs},
      {"a length Merrow would not write",
       [](JournalRecord& r, const BuiltImage& b) {
         r.span.new_bytes[static_cast<size_t>(b.track(1).length - r.span.at)] ^= 0x40;
       },
       kNotOurs},
      {"another device", [](JournalRecord& r, const BuiltImage&) { r.device ^= 1; }, kNotThis},
      {"another inode", [](JournalRecord& r, const BuiltImage&) { r.inode ^= 1; }, kNotThis},
      {"another size", [](JournalRecord& r, const BuiltImage&) { r.image_size += 2352; }, kNotThis},
  };
  for (const Forgery& f : forgeries) {
    SCOPED_TRACE(f.name);
    const ScratchDir dir("planted");
    const std::string image = dir.file("track.cdi"), journal = image + ".merrow-journal";
    write_file(image, images.built.bytes);
    JournalRecord record;
    ASSERT_TRUE(decode_journal(journal_of_typical_repair(dir.path), record));
    f.forge(record, images.built);
    // The image half written: a planted journal that claims a torn write.
    std::vector<uint8_t> torn = images.built.bytes;
    const int64_t at = record.span.at;
    torn[static_cast<size_t>(at)] = record.span.new_bytes[0];
    write_file(image, torn);
    const std::vector<uint8_t> planted = encode_journal(record);
    write_file(journal, planted);
    for (const char* mode : {"", "--check"}) {
      std::vector<std::string> args = {"track.cdi"};
      if (*mode != '\0') args.insert(args.begin(), mode);
      const RunResult run = run_merrow(args, dir.path);
      expect_status(run, 8);
      EXPECT_EQ(seed_transcript(run.out),
                intro() + "\ntrack.cdi.merrow-journal: " + f.reason + "\n");
      EXPECT_EQ(seed_box(run.err), kMismatch);
      EXPECT_TRUE(read_file(image) == torn);
      EXPECT_TRUE(read_file(journal) == planted);
    }
  }
  // A whole journal of the same repair, written for a copy of the image of the same size.
  const ScratchDir dir("other-image");
  const std::string image = dir.file("track.cdi");
  write_file(dir.file("copy.cdi"), images.built.bytes);
  ASSERT_EQ(rename(dir.file("copy.cdi").c_str(), image.c_str()), 0);
  const std::vector<uint8_t> copy_journal = journal_of_typical_repair(dir.path);
  // Kept, so that the new file cannot get its inode.
  ASSERT_EQ(rename(image.c_str(), dir.file("kept").c_str()), 0);
  write_file(image, images.built.bytes);
  write_file(image + ".merrow-journal", copy_journal);
  const RunResult run = run_merrow({"track.cdi"}, dir.path);
  expect_status(run, 8);
  EXPECT_EQ(seed_transcript(run.out),
            intro() + "\ntrack.cdi.merrow-journal: does not match the image\n");
  EXPECT_TRUE(read_file(image) == images.built.bytes);
}

// Whatever sits at the journal's names is looked at without waiting on it, reading it whole or
// following it, and left where it is.
TEST(NeverWorse, WhatSitsAtTheJournalsNamesIsLeftAlone) {
  if (windows_build()) GTEST_SKIP() << "FIFOs and links are POSIX";
  const Images images;
  struct Planted {
    const char* name;
    bool unfinished;  // at the unfinished journal's name
    std::function<void(const std::string&)> make;
  };
  const Planted planted[] = {
      {"a FIFO", false, [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"a link to /dev/zero", false,
       [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
      {"a 1 GiB sparse file", false,
       [](const std::string& p) {
         write_file(p, {});
         ASSERT_EQ(truncate(p.c_str(), 1 << 30), 0);
       }},
      {"a folder", false, [](const std::string& p) { fs::create_directory(p); }},
      {"a file of somebody's", true,
       [](const std::string& p) {
         const std::string text = "my notes\n";
         write_file(p, std::vector<uint8_t>(text.begin(), text.end()));
       }},
      {"an empty folder", true, [](const std::string& p) { fs::create_directory(p); }},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    const ScratchDir dir("at-journal");
    const std::string image = dir.file("track.cdi");
    const std::string name =
        p.unfinished ? image + ".merrow-journal-unfinished" : image + ".merrow-journal";
    write_file(image, images.built.bytes);
    p.make(name);
    const fs::file_status before = fs::symlink_status(name);
    for (const char* mode : {"", "--check"}) {
      std::vector<std::string> args = {"track.cdi"};
      if (*mode != '\0') args.insert(args.begin(), mode);
      const RunResult run = run_merrow(args, dir.path);
      ASSERT_FALSE(run.timed_out);
      if (!p.unfinished) {
        expect_status(run, 8);
        EXPECT_EQ(seed_transcript(run.out),
                  intro() + "\ntrack.cdi.merrow-journal: is not a journal of Merrow's\n");
        EXPECT_EQ(seed_box(run.err), kMismatch);
      } else if (*mode == '\0') {
        // The repair needs that name for its journal: it is not made without one, and the
        // image is left short.
        expect_status(run, 12);
        EXPECT_EQ(seed_box(run.err),
                  error_box("Could not write the repair's journal beside the image\n\n" +
                            error_text(EEXIST) + "\n\nNothing was written"));
      } else {
        expect_status(run, 4);
      }
      EXPECT_TRUE(read_file(image) == images.built.bytes);
      EXPECT_TRUE(fs::exists(fs::symlink_status(name)));
      EXPECT_EQ(fs::symlink_status(name).type(), before.type());
    }
  }
}

// The image changes while the journal is synced (held up here for a second): the last look,
// through the descriptor that would write, sees it; nothing is written and the journal goes.
TEST(NeverWorse, ImageChangedWhileTheJournalSyncsIsNotWrittenOver) {
  if (!have_strace()) GTEST_SKIP() << "needs strace";
  const Images images;
  struct Change {
    const char* name;
    std::function<void(const std::string&)> apply;
  };
  const Change changes[] = {
      {"rewritten in place",
       [&](const std::string& image) {
         std::vector<uint8_t> b = images.built.bytes;
         b[10] ^= 1;
         FILE* f = fopen(image.c_str(), "r+b");
         fwrite(b.data(), 1, b.size(), f);
         fclose(f);
       }},
      {"truncated", [](const std::string& image) { ASSERT_EQ(truncate(image.c_str(), 100), 0); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir("journal-sync");
    const std::string image = dir.file("track.cdi");
    write_file(image, images.built.bytes);
    // The first fsync is the journal's.
    const pid_t pid =
        start_program(under_strace({"fsync:delay_enter=1000000:when=1"}, {"track.cdi"}), dir.path,
                      dir.file("err"));
    wait_for(image + ".merrow-journal-unfinished");
    usleep(100000);
    c.apply(image);
    const std::vector<uint8_t> changed = read_file(image);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 8);
    EXPECT_EQ(read_text(dir.file("err")), kChanged);
    EXPECT_TRUE(read_file(image) == changed);
    EXPECT_FALSE(fs::exists(image + ".merrow-journal"));
    EXPECT_FALSE(fs::exists(image + ".merrow-journal-unfinished"));
  }
}

// A file renamed over the image while a run finishes an interrupted repair gets nothing: only
// the very file the journal was written for is written.
TEST(NeverWorse, FileRenamedOverTheImageDuringRecoveryGetsNothing) {
  if (!have_strace()) GTEST_SKIP() << "needs strace";
  const Images images;
  const ScratchDir dir("recovery-swap");
  const std::string image = dir.file("track.cdi");
  write_file(image, images.built.bytes);
  setenv("MERROW_TEST_STOP_AT", "image-written", 1);
  run_merrow_hooked({"track.cdi"}, dir.path);
  unsetenv("MERROW_TEST_STOP_AT");
  // Torn: the next run must write to finish it.
  std::vector<uint8_t> torn = images.fixed;
  const int64_t middle = images.built.track(2).length;
  std::copy(images.built.bytes.begin() + middle, images.built.bytes.end(), torn.begin() + middle);
  write_file(image, torn);
  // The run opens the image, then waits a second at its lock: the other file comes then.
  const pid_t pid = start_program(under_strace({"flock:delay_exit=1000000"}, {"track.cdi"}),
                                  dir.path, dir.file("err"));
  usleep(400000);
  write_file(dir.file("other"), images.built.bytes);
  ASSERT_EQ(rename(dir.file("other").c_str(), image.c_str()), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 8);
  EXPECT_EQ(read_text(dir.file("err")), kChanged);
  EXPECT_TRUE(read_file(image) == images.built.bytes);
  EXPECT_TRUE(fs::exists(image + ".merrow-journal"));
}

// Without a working lock (NFS without its lock service: ENOLCK), a run says so and writes
// nothing; a check goes on, and says it is unlocked.
TEST(NeverWorse, NoRepairWithoutALock) {
  if (!have_strace()) GTEST_SKIP() << "needs strace";
  const Images images;
  const ScratchDir dir("nolock");
  const std::string image = dir.file("track.cdi");
  write_file(image, images.built.bytes);
  const std::string reason = error_text(ENOLCK);
  const std::string typical_tail = typical_out().substr(intro().size());
  const RunResult run =
      run_program(under_strace({"flock:error=ENOLCK"}, {"track.cdi"}), "", dir.path);
  expect_status(run, 12);
  EXPECT_EQ(seed_transcript(run.out), intro() + "The image cannot be locked (" + reason +
                                          "): nothing will be written\n" + typical_tail);
  EXPECT_EQ(seed_box(run.err),
            error_box("Could not lock the image\n\n" + reason +
                      ": another run could write it at the same time\n\nNothing was "
                      "written"));
  EXPECT_TRUE(read_file(image) == images.built.bytes);
  EXPECT_FALSE(fs::exists(image + ".merrow-journal"));

  const RunResult check =
      run_program(under_strace({"flock:error=ENOLCK"}, {"--check", "track.cdi"}), "", dir.path);
  expect_status(check, 4);
  EXPECT_EQ(
      check.out.rfind(intro() + "The image cannot be locked (" + reason +
                          "): another program may change it during the check\n" + typical_tail,
                      0),
      0u)
      << check.out;
  EXPECT_EQ(seed_box(check.err), kCanBeFixed);
}

// Names of any length: the journal's name stays within the 255 bytes a name may have, and the
// repair is made and journaled as for a short name.
TEST(NeverWorse, LongNamesAreRepairedWithAJournalOfAShorterName) {
  if (windows_build()) GTEST_SKIP() << "the names are longer than Windows' MAX_PATH folders take";
  const Images images;
  std::string japanese;
  for (int i = 0; i < 78; ++i) japanese += "\xE3\x82\xB2";  // ゲ, 3 bytes each
  const std::string names[] = {std::string(224, 'a') + ".cdi", std::string(225, 'b') + ".cdi",
                               japanese + ".cdi", std::string(251, 'c') + ".cdi"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    const ScratchDir dir("long-name");
    write_file(dir.file(name), images.built.bytes);
    const RunResult check = run_merrow({"--check", name}, dir.path);
    expect_status(check, 4);
    EXPECT_EQ(seed_box(check.err), kCanBeFixed);

    setenv("MERROW_TEST_STOP_AT", "journal-written", 1);
    run_merrow_hooked({name}, dir.path);
    unsetenv("MERROW_TEST_STOP_AT");
    std::vector<std::string> journals;
    for (const auto& e : fs::directory_iterator(dir.path)) {
      const std::string entry = e.path().filename().string();
      if (entry != name && entry[0] != '.') journals.push_back(entry);
    }
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_LE(journals[0].size() + std::string("-unfinished").size(), 255u);
    EXPECT_EQ(journals[0], fs::path(journal_path(dir.file(name))).filename().string());

    const RunResult run = run_merrow({name}, dir.path);
    expect_status(run, 1);
    EXPECT_TRUE(read_file(dir.file(name)) == images.fixed);
    EXPECT_FALSE(fs::exists(journal_path(dir.file(name))));
  }
}

// The journal cannot be removed after the repair: the run says so, with bit 8; the sound image
// is not later taken for one whose repair was cut short, and the next run removes the journal.
TEST(NeverWorse, AJournalLeftAfterARepairIsSaidAndLaterRemoved) {
  if (!have_strace()) GTEST_SKIP() << "needs strace";
  const Images images;
  const ScratchDir dir("journal-left");
  const std::string image = dir.file("track.cdi");
  write_file(image, images.built.bytes);
  const RunResult run =
      run_program(under_strace({"unlink:error=EACCES"}, {"track.cdi"}), "", dir.path);
  expect_status(run, 9);
  EXPECT_EQ(seed_transcript(run.out),
            typical_out() + "\ntrack.cdi.merrow-journal: " + error_text(EACCES) + "\n");
  EXPECT_EQ(seed_box(run.err),
            error_box("\nImage is now fixed!\n\nIts journal could not be removed (" +
                      error_text(EACCES) + "); the next run removes it"));
  EXPECT_TRUE(read_file(image) == images.fixed);
  EXPECT_TRUE(fs::exists(image + ".merrow-journal"));

  const RunResult check = run_merrow({"--check", "track.cdi"}, dir.path);
  expect_status(check, 0);
  EXPECT_EQ(seed_box(check.err), kNothingToDo);

  const RunResult next = run_merrow({"track.cdi"}, dir.path);
  expect_status(next, 1);
  EXPECT_EQ(seed_transcript(next.out), intro() + kCompleted + fixed_listing());
  EXPECT_TRUE(read_file(image) == images.fixed);
  EXPECT_FALSE(fs::exists(image + ".merrow-journal"));
}

// The program people run has no test hooks: the variable that stops the test build does
// nothing to it.
TEST(NeverWorse, TheProgramPeopleRunHasNoTestHooks) {
  const Images images;
  const ScratchDir dir("no-hooks");
  write_file(dir.file("track.cdi"), images.built.bytes);
  setenv("MERROW_TEST_STOP_AT", "journal-written", 1);
  const RunResult run = run_merrow({"track.cdi"}, dir.path);
  unsetenv("MERROW_TEST_STOP_AT");
  expect_status(run, 1);
  EXPECT_TRUE(read_file(dir.file("track.cdi")) == images.fixed);
  EXPECT_FALSE(fs::exists(dir.file("track.cdi.merrow-journal")));
}

// A folder walk names every entry called *.cdi that it cannot process, and every folder it
// cannot read, and sets bit 8; a deep walk under a low limit of open files processes every image.
TEST(NeverWorse, FolderWalksNameWhatTheyCannotProcess) {
  if (windows_build()) GTEST_SKIP() << "FIFOs, links and prlimit are POSIX";
  const BuiltImage sound = build_real_image(v35_image(audio_tracks({1000, 900})));
  {
    const ScratchDir dir("walk-odd");
    fs::create_directory(dir.file("d"));
    write_sparse(dir.file("d/a.cdi"), sound);
    ASSERT_EQ(mkfifo(dir.file("d/b.cdi").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("d/c.cdi").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("d/e.cdi").c_str()), 0);
    const RunResult run = run_merrow({"d"}, dir.path);
    ASSERT_FALSE(run.timed_out);
    expect_status(run, 8);
    const std::string out = transcript(run);
    EXPECT_NE(out.find("d/b.cdi: Not a regular file\n"), std::string::npos) << out;
    EXPECT_NE(out.find("d/c.cdi: Not a regular file\n"), std::string::npos) << out;
    EXPECT_NE(out.find("d/e.cdi: " + error_text(ENOENT) + "\n"), std::string::npos) << out;
    // The ending names them by their paths below the folder given.
    EXPECT_NE(out.find("Not fine:\n  b.cdi: could not be processed (Not a regular file)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("4 images: 1 nothing to do, 3 could not be processed"), std::string::npos)
        << out;
  }
  {
    const ScratchDir dir("walk-deep");
    std::string folder = dir.file("top");
    for (int depth = 0; depth < 32; ++depth) {
      fs::create_directory(folder);
      write_sparse(folder + "/image.cdi", sound);
      folder += "/" + std::to_string(depth);
    }
    const RunResult run = run_program(
        {"/usr/bin/prlimit", "--nofile=16:16", command_line({"top"})[0], "top"}, "", dir.path);
    expect_status(run, 0);
    EXPECT_NE(run.out.find("32 images: 32 nothing to do"), std::string::npos) << run.out;
  }
  if (unprivileged_launcher().empty()) return;  // the unreadable folder needs a user without root
  const ScratchDir dir("walk-unreadable");
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  fs::create_directories(dir.file("d/locked"));
  write_file(dir.file("d/a.cdi"), sound.bytes);
  write_file(dir.file("d/locked/b.cdi"), sound.bytes);
  ASSERT_EQ(chmod(dir.file("d/locked").c_str(), 0), 0);
  const RunResult run = run_merrow_unprivileged({"d"}, dir.path);
  ASSERT_EQ(chmod(dir.file("d/locked").c_str(), 0755), 0);
  expect_status(run, 8);
  EXPECT_NE(run.out.find("d/locked: " + error_text(EACCES) + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  d/locked: could not be processed (Could not read the folder. " +
                         error_text(EACCES) + ". The images in it were not processed)\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
