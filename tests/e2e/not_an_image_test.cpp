// What a file is when it is not an image: one line in the transcript before the box, which
// stays as it always was. The first that applies is said.
#include <gtest/gtest.h>

#include <functional>

#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

struct NotImage {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  std::string line;
};

std::vector<uint8_t> text(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(NotAnImage, TheTranscriptSaysWhatTheFileIs) {
  const NotImage files[] = {
      {"empty", [] { return std::vector<uint8_t>(); }, kEmptyFile},
      {"ten bytes", [] { return std::vector<uint8_t>(10, 0xAB); }, too_small(10)},
      {"an ISO 9660 image",
       [] {
         std::vector<uint8_t> iso(40 * 2048, 0);
         iso[32768] = 1;
         for (int i = 0; i < 5; ++i) iso[32769 + i] = static_cast<uint8_t>("CD001"[i]);
         return iso;
       },
       "The file is an ISO 9660 image, not a CDI image\n"},
      {"a CUE sheet",
       [] {
         return text(
             "FILE \"game (Track 01).bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n"
             "    INDEX 01 00:00:00\r\n");
       },
       "The file is text, such as a .cue, .gdi or .toc sheet, not a CDI image\n"},
      {"random bytes",
       [] {
         std::vector<uint8_t> b(5000);
         for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
         b[b.size() - 8] = 0x78;
         b[b.size() - 7] = 0x56;
         b[b.size() - 6] = 0x34;
         b[b.size() - 5] = 0x12;
         return b;
       },
       not_a_trailer(0x12345678)},
      {"a header past the end",
       [] {
         ImageShape shape = typical_image();
         shape.header_offset = 1 << 24;
         return build_image(shape).bytes;
       },
       kHeaderPastEnd},
  };
  for (const NotImage& f : files) {
    SCOPED_TRACE(f.name);
    const ScratchDir dir("not-image");
    const std::vector<uint8_t> bytes = f.bytes();
    write_file(dir.file("track.cdi"), bytes);
    const RunResult run = run_merrow({"track.cdi"}, dir.path);
    expect_status(run, 8);
    EXPECT_EQ(transcript(run), intro() + f.line);
    if (!windows_build()) {
      EXPECT_EQ(run.err, kNoHeader);
    }
    EXPECT_TRUE(read_file(dir.file("track.cdi")) == bytes);
  }
}

}  // namespace
