// What a file is when it is not an image: one line in the transcript before the box, which
// stays as it always was. The first that applies is said.
#include <gtest/gtest.h>

#include <functional>

#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

// Runs merrow once for each row of a table of files that are not readable CDI images and checks
// what it says. A row's function makes the bytes, which are written under the row's name in a
// fresh folder, with a sheet beside them if asked. The run must then exit with status 8, print the
// intro, the row's line and its advice, and leave the file's bytes as they were.
struct NotImage {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  std::string line;
  std::string next;                // the outcome's advice
  // The name can decide the line: the bytes of ending_in(0x12345678) count as cut short under
  // track.cdi, but only as lacking a trailer under track.img.
  const char* file = "track.cdi";  // the name it is opened by
  bool cue_beside = false;         // a sheet of its name lies beside it
};

std::vector<uint8_t> text(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Bytes that are no known form, ending in the given word where a trailer's version would be.
std::vector<uint8_t> ending_in(uint32_t word) {
  std::vector<uint8_t> b(5000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  // Little-endian, at 8 bytes from the end: 0x12345678 puts 78 56 34 12 at 4992 to 4995, and the
  // last four bytes keep the pattern.
  for (int i = 0; i < 4; ++i) b[b.size() - 8 + i] = static_cast<uint8_t>(word >> (8 * i));
  return b;
}

// Raw CD sectors as a CUE/BIN track holds them: each starts with the sync pattern.
std::vector<uint8_t> raw_track() {
  // Ten sectors of 2352 bytes; the 0x11 filler cannot be mistaken for the sync pattern of 00, ten
  // FF and 00.
  std::vector<uint8_t> b(10 * 2352, 0x11);
  for (size_t s = 0; s < b.size(); s += 2352) {
    b[s] = 0;
    for (int i = 1; i < 11; ++i) b[s + i] = 0xFF;
    b[s + 11] = 0;
  }
  return b;
}

const std::string kWhole = "Next: Download or copy the image again: this copy is not whole.\n";
const std::string kFindCdi =
    "Next: Not a CDI image Merrow reads: find a CDI copy of the disc, or download it again.\n";
const std::string kOpenSheet =
    "Next: It is one track of a CUE/BIN image: open its .cue sheet with a tool that reads CUE "
    "sheets.\n";

TEST(NotAnImage, TheTranscriptSaysWhatTheFileIs) {
  const NotImage files[] = {
      {"empty", [] { return std::vector<uint8_t>(); }, kEmptyFile, kWhole},
      {"ten bytes", [] { return std::vector<uint8_t>(10, 0xAB); }, too_small(10), kWhole},
      {"an ISO 9660 image",
       [] {
         // Sector 16 of 2048 bytes starts at 32768: a primary volume descriptor has type 1 there,
         // then CD001.
         std::vector<uint8_t> iso(40 * 2048, 0);
         iso[32768] = 1;
         for (int i = 0; i < 5; ++i) iso[32769 + i] = static_cast<uint8_t>("CD001"[i]);
         return iso;
       },
       "The file is an ISO 9660 image, not a CDI image\n",
       "Next: Merrow reads CDI images: burn the ISO as a data disc, or make a CDI of it with a "
       "self-boot tool.\n"},
      {"a CUE sheet",
       [] {
         return text(
             "FILE \"game (Track 01).bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n"
             "    INDEX 01 00:00:00\r\n");
       },
       "The file is text, such as a .cue, .gdi or .toc sheet, not a CDI image\n",
       "Next: Open the image the sheet names, not the sheet.\n"},
      {"a .cdi cut before its header", [] { return ending_in(0x12345678); },
       "The file ends where a CDI image's header and trailer should be (its last 8 bytes hold "
       "0x12345678): a download or copy that was cut short\n",
       kWhole},
      {"another name ending in no trailer", [] { return ending_in(0x12345678); },
       not_a_trailer(0x12345678), kFindCdi, "track.img"},
      {"a version Merrow does not know", [] { return ending_in(0x80000007); },
       not_a_trailer(0x80000007), kFindCdi},
      {"a header past the end",
       [] {
         ImageShape shape = typical_image();
         // 16777216 bytes, so this row holds only while the built image is smaller than that.
         shape.header_offset = 1 << 24;
         return build_image(shape).bytes;
       },
       kHeaderPastEnd, kWhole},
      {"a CHD",
       [] {
         std::vector<uint8_t> chd = text("MComprHD");
         chd.resize(4096, 0);
         // A CHD header stores its numbers big-endian, so the low bytes at 11 and 15 give length
         // 124 and version 5.
         chd[11] = 124;
         chd[15] = 5;
         return chd;
       },
       "The file is a CHD (MAME's compressed disc), not a CDI image\n",
       "Next: chdman extractcd -i FILE -o NAME.cue gives a CUE/BIN image of it.\n"},
      {"a raw track", raw_track,
       "The file holds raw CD sectors: a track of a CUE/BIN or GDI image, not a CDI image\n",
       kOpenSheet, "track.bin"},
      {"a raw track with its sheet", raw_track,
       "The file holds raw CD sectors: a track of the CUE/BIN image whose sheet is beside it, "
       "not a CDI image\n",
       kOpenSheet, "track.bin", true},
  };
  for (const NotImage& f : files) {
    SCOPED_TRACE(f.name);
    // A new folder for each row, so that a track.cue written for one cannot change what another
    // reports.
    const ScratchDir dir("not-image");
    const std::vector<uint8_t> bytes = f.bytes();
    write_file(dir.file(f.file), bytes);
    if (f.cue_beside) write_file(dir.file("track.cue"), text("FILE \"track.bin\" BINARY\n"));
    // Run inside the folder with the bare name, which is the name intro expects in the transcript.
    const RunResult run = run_merrow({f.file}, dir.path);
    expect_status(run, 8);
    EXPECT_EQ(transcript(run), intro(f.file) + f.line + f.next);
    // The native box on standard error repeats the advice but not the row's line.
    if (!windows_build()) {
      EXPECT_EQ(run.err, kNoHeader + "\n" + f.next);
    }
    EXPECT_TRUE(read_file(dir.file(f.file)) == bytes);
  }
}

}  // namespace
