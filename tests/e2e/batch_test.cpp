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
  const BuiltImage fixable = build_image(typical_image());
  const BuiltImage sound = build_image(audio_tracks({1000, 900}));
  const BuiltImage short_left = build_image(audio_tracks({400, 100}));
  ImageShape no_header = typical_image();
  no_header.header_offset = 0;
  const BuiltImage damaged = build_image(no_header);
  write_file(dir.file("a.cdi"), fixable.bytes);
  write_file(dir.file("c.cdi"), sound.bytes);
  write_file(dir.file("d.cdi"), short_left.bytes);
  write_file(dir.file("e.cdi"), damaged.bytes);

  // b.cdi, in the middle, does not exist.
  const RunResult run = run_merrow({"a.cdi", "b.cdi", "c.cdi", "d.cdi", "e.cdi"}, dir.path);
  ASSERT_FALSE(run.timed_out);
  expect_status(run, 1 | 8 | 0 | 4 | 8);
  const std::string total =
      "5 images: 1 fixed, 1 nothing to do, 1 could not be fixed, 2 could not be processed";
  const std::string expected =
      "Merrow " MERROW_RELEASE "\n\n" + image_part(typical_out(V3, 1, "a.cdi")) + "\n" +
      "Processing file: 'b.cdi'\n\nb.cdi: " + error_text(ENOENT) + "\n" + "\n" +
      image_part(intro("c.cdi")) + head() + session(2) + audio(1, 1000) + audio(2, 900) + "\n" +
      image_part(intro("d.cdi")) + head() + session(2) + audio(1, 400) + audio(2, 100) +
      plan_start() + run_lacks(1, 2, 500) + "\n" + image_part(intro("e.cdi")) + "\n" +
      // First what needs attention, with the transcript's cause where it has one; then what
      // was fixed; then a count. The test images' sector data is cut short, and the summary
      // names that error too.
      "  b.cdi: could not be processed (" + error_text(ENOENT) +
      ")\n"
      "  d.cdi: could not be fixed (Cannot fix: tracks 1 to 2 hold 500 sectors; 2 tracks need "
      "604); errors: short-audio-track, truncated\n"
      "  e.cdi: could not be processed (Bad format: Could not find header. Nothing was "
      "written)\n"
      "  a.cdi: fixed; errors: truncated\n"
      "  1 image with nothing to do\n" +
      total + "\n";
  EXPECT_EQ(transcript(run), expected);
  if (!windows_build()) {
    // In a batch each box names its image; the last names those that are not fine.
    EXPECT_EQ(seed_box(run.err), named_box("a.cdi", kFixed) + named_box("b.cdi", kOpenFailedBox) +
                                     named_box("c.cdi", kNothingToDo) +
                                     named_box("d.cdi", kNotFixed) + named_box("e.cdi", kNoHeader) +
                                     error_box(total + "\n\nNot fine: b.cdi, d.cdi, e.cdi"));
  }
  EXPECT_TRUE(read_file(dir.file("a.cdi")) ==
              with_tracks(fixable, after_moves(fixable, {{2, 1, 152}})));
  EXPECT_TRUE(read_file(dir.file("c.cdi")) == sound.bytes);
  EXPECT_TRUE(read_file(dir.file("d.cdi")) == short_left.bytes);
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
  EXPECT_EQ(transcript(first), "Merrow " MERROW_RELEASE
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
