// Many images in one run: each in the order given with its own transcript, folders walked in
// sorted order, one failing never stopping the rest, a summary at the end, and the exit status
// the OR of the images' statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

// The transcript of one image after the banner, as a single run prints it.
std::string image_part(const std::string& whole) {
  return whole.substr(std::string("Merrow " MERROW_RELEASE "\n\n").size());
}

std::string processing_lines(const std::string& out) {
  std::string lines;
  size_t at = 0;
  while ((at = out.find("Processing file: '", at)) != std::string::npos) {
    const size_t end = out.find('\n', at);
    lines += out.substr(at, end + 1 - at);
    at = end;
  }
  return lines;
}

// A box of a batch: its title, the image's name, then its text.
std::string named_box(const std::string& name, const std::string& box) {
  const size_t title = box.find('\n') + 1;
  return box.substr(0, title) + name + "\n\n" + box.substr(title);
}

TEST(Batch, MixedOutcomesRunInOrderWithASummary) {
  const ScratchDir dir("batch");
  // Real writers' images: their sector data is whole, so only what the test sets up is wrong.
  const BuiltImage fixable = build_real_image(v35_image(typical_image()));
  const BuiltImage sound = build_real_image(v35_image(audio_tracks({1000, 900})));
  const BuiltImage short_left = build_real_image(v35_image(audio_tracks({400, 100})));
  ImageShape no_header = typical_image();
  no_header.header_offset = 0;
  const BuiltImage damaged = build_image(no_header);
  write_sparse(dir.file("a.cdi"), fixable);
  write_sparse(dir.file("c.cdi"), sound);
  write_sparse(dir.file("d.cdi"), short_left);
  write_file(dir.file("e.cdi"), damaged.bytes);

  // b.cdi, in the middle, does not exist.
  const RunResult run = run_merrow({"a.cdi", "b.cdi", "c.cdi", "d.cdi", "e.cdi"}, dir.path);
  ASSERT_FALSE(run.timed_out);
  expect_status(run, 1 | 8 | 0 | 4 | 8);
  const std::string total =
      "5 images: 1 fixed, 1 nothing to do, 1 could not be fixed, 2 could not be processed";
  const auto at = [](const BuiltImage& b) { return b.header_at; };
  const std::string a_out = intro("a.cdi") + head(at(fixable), V35) + session(3) +
                            track(1, "Mode1", 850) + audio(2, 150) + trying(152) + kSuccess +
                            audio(3, 748);
  const std::string expected =
      "Merrow " MERROW_RELEASE "\n\n" + image_part(a_out) + "\n" +
      "Processing file: 'b.cdi'\n\nb.cdi: " + error_text(ENOENT) + "\n" +
      "Next: Check the image's name and folder.\n\n" + image_part(intro("c.cdi")) +
      head(at(sound), V35) + session(2) + audio(1, 1000) + audio(2, 900) + "\n" +
      image_part(intro("d.cdi")) + head(at(short_left), V35) + session(2) + audio(1, 400) +
      audio(2, 100) + plan_start() + run_lacks(1, 2, 500) +
      "Next: To burn the disc, find another copy; drive emulators (GDEMU, MODE) and emulators "
      "play the image as it is.\n\n" +
      image_part(intro("e.cdi")) +
      "Next: Not a CDI image Merrow reads: find a CDI copy of the disc, or download it again.\n\n"
      // What went well first, then, just above the total, each image that is not fine with
      // its cause, so that a long batch ends with what must be looked at.
      "  a.cdi: fixed\n"
      "  1 image with nothing to do\n"
      "Not fine:\n"
      "  b.cdi: could not be processed (" +
      error_text(ENOENT) +
      ")\n"
      "  d.cdi: could not be fixed (Cannot fix: tracks 1 to 2 hold 500 sectors; 2 tracks need "
      "604); errors: short-audio-track\n"
      "  e.cdi: could not be processed (Bad format: Could not find header. Nothing was "
      "written)\n" +
      total + "\n";
  EXPECT_EQ(transcript(run), expected);
  if (!windows_build()) {
    // In a batch each box names its image; the last names those that are not fine, one path
    // to a line.
    EXPECT_EQ(seed_box(run.err), named_box("a.cdi", kFixed) + named_box("b.cdi", kOpenFailedBox) +
                                     named_box("c.cdi", kNothingToDo) +
                                     named_box("d.cdi", kNotFixed) + named_box("e.cdi", kNoHeader) +
                                     error_box(total + "\n\nNot fine:\nb.cdi\nd.cdi\ne.cdi"));
  }
  EXPECT_TRUE(read_file_from(dir.file("a.cdi"), fixable.base) ==
              with_tracks(fixable, after_moves(fixable, {{2, 1, 152}})));
  EXPECT_TRUE(read_file_from(dir.file("c.cdi"), sound.base) == sound.bytes);
  EXPECT_TRUE(read_file_from(dir.file("d.cdi"), short_left.base) == short_left.bytes);
  EXPECT_TRUE(read_file(dir.file("e.cdi")) == damaged.bytes);
}

// A folder stands for every .cdi file under it, whatever the case of its extension, in sorted
// path order; other files are left alone. A batch of sound images ends with a Success box.
TEST(Batch, FoldersAreWalkedInSortedOrder) {
  const ScratchDir dir("folders");
  // Real writers' images, sound on every count.
  const BuiltImage image = build_real_image(audio_tracks({1000, 900}));
  for (const char* sub : {"images", "images/sub", "images/sub/deeper"}) {
    ASSERT_EQ(mkdir(dir.file(sub).c_str(), 0755), 0);
  }
  for (const char* name :
       {"images/b.CDI", "images/a.cdi", "images/sub/c.Cdi", "images/sub/deeper/d.cdi",
        "images/notes.txt", "images/e.cdi.bak", "single.cdi"}) {
    write_sparse(dir.file(name), image);
  }
  const RunResult run = run_merrow({"single.cdi", "images"}, dir.path);
  ASSERT_FALSE(run.timed_out);
  expect_status(run, 0);
  const std::string sep = windows_build() ? "\\" : "/";
  EXPECT_EQ(processing_lines(transcript(run)),
            "Processing file: 'single.cdi'\n"
            "Processing file: 'images" +
                sep +
                "a.cdi'\n"
                "Processing file: 'images" +
                sep +
                "b.CDI'\n"
                "Processing file: 'images" +
                sep + "sub" + sep +
                "c.Cdi'\n"
                "Processing file: 'images" +
                sep + "sub" + sep + "deeper" + sep + "d.cdi'\n");
  const std::string total = "5 images: 5 nothing to do";
  EXPECT_NE(transcript(run).find("\n" + total + "\n"), std::string::npos) << transcript(run);
  if (!windows_build()) {
    EXPECT_EQ(seed_box(run.err).substr(seed_box(run.err).size() - success_box(total).size()),
              success_box(total));
  }
}

// A link that points back up the tree is not followed: the walk ends, each image once.
TEST(Batch, LinkLoopIsNotFollowed) {
  if (windows_build()) GTEST_SKIP() << "wine shows a POSIX link to a folder as the folder";
  const ScratchDir dir("loop");
  ASSERT_EQ(mkdir(dir.file("images").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("images/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("..", dir.file("images/sub/up").c_str()), 0);
  write_file(dir.file("images/sub/x.cdi"), build_image(audio_tracks({1000, 900})).bytes);
  const RunResult run = run_merrow({"images"}, dir.path);
  ASSERT_FALSE(run.timed_out);
  expect_status(run, 0);
  EXPECT_EQ(processing_lines(run.out), "Processing file: 'images/sub/x.cdi'\n");
  EXPECT_EQ(seed_box(run.err), kNothingToDo);
}

// The README's transcript, word for word, from the demo's sample; and the fixed image, run
// again, has nothing to do.
TEST(Sample, RepairedAsTheReadmeShowsThenNothingToDo) {
  const ScratchDir dir("sample");
  write_file(dir.file("sample.cdi"), read_file(MERROW_SOURCE_DIR "/examples/sample.cdi"));
  const RunResult first = run_merrow({"sample.cdi"}, dir.path);
  expect_status(first, 1);
  EXPECT_EQ(seed_transcript(transcript(first)), "Merrow " MERROW_RELEASE
                                                "\n"
                                                "\n"
                                                "Processing file: 'sample.cdi'\n"
                                                "Header offset: 4231072\n"
                                                "\n"
                                                "Analyzing image...\n"
                                                "This is a v3.5 image\n"
                                                "Found 2 session(s)\n"
                                                "\n"
                                                "Session 1 has 2 track(s)\n"
                                                "Track:  1  Type: Audio  Size: 150     \n"
                                                "Trying to fix (stealing 152 sectors)...Success!\n"
                                                "Track:  2  Type: Audio  Size: 748     \n");
  const RunResult again = run_merrow({"sample.cdi"}, dir.path);
  expect_status(again, 0);
  EXPECT_NE(transcript(again).find("Track:  1  Type: Audio  Size: 302     \n"
                                   "Track:  2  Type: Audio  Size: 748     \n"),
            std::string::npos);
  // A sound V3.5 audio+data disc: the boxes add nothing to the outcome's text.
  if (!windows_build()) {
    EXPECT_EQ(first.err, "Success\nImage is now fixed!\n");
    EXPECT_EQ(again.err, "Success\nImage seems right... Nothing to do!\n");
  }
  // Its check reports the layout and no error once repaired.
  const RunResult check = run_merrow({"--check", "sample.cdi"}, dir.path);
  expect_status(check, 0);
  EXPECT_NE(transcript(check).find("  Layout: audio+data\n"), std::string::npos);
  EXPECT_NE(transcript(check).find("    Track  3  Mode2  2336 bytes  pregap 150  length 302  LBA "
                                   "12600  data at 3525600\n"),
            std::string::npos)
      << transcript(check);
  EXPECT_EQ(transcript(check).find("error "), std::string::npos);
}

}  // namespace
