// One end-to-end case: an image built from a shape, the program run on it, and the whole
// transcript, the box and every byte of the image afterwards compared with what is expected.
// After every run the tests' own reader must find that the run broke nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"
#include "run_program.h"

// Shapes of tracks and images for the tables.
TrackShape audio_track(int32_t length, int name_length = 8);
TrackShape data_track(int32_t length, uint8_t mode = Mode1);
ImageShape image(std::vector<TrackShape> tracks, uint32_t version = V3);

// The run of the overview: a 850-sector data track, a 150-sector audio track and a 900-sector
// audio track, repaired by moving 152 sectors from track 3 to track 2.
ImageShape typical_image();
// Its transcript on a test image, whose header offset is 64.
std::string typical_out(uint32_t version = V3, int sessions = 1,
                        const std::string& path = "track.cdi");

// A transfer as the expected image shows it: n sectors from donor to recipient (tracks counted
// from 0). From the next track, the donor's start moves n later; from the previous one, the
// recipient's start moves n earlier.
struct Move {
  size_t donor;
  size_t recipient;
  int32_t n;
};
std::vector<TrackAfter> after_moves(const BuiltImage& built, const std::vector<Move>& moves);

struct Case {
  std::string name;
  ImageShape shape;
  std::vector<Move> moves;  // the transfers the run makes; in the file only when it is fixed
  std::string out;          // the whole transcript
  std::string box;          // the box: its title line, then its text
  std::vector<std::string> args = {"track.cdi"};
  std::function<void(std::vector<uint8_t>&)> damage;  // changes to the built bytes
  std::string input;                                  // standard input (the prompt's answers)
  std::string prompt;         // what the prompt wrote to standard error before the box
  bool native_only = false;   // needs the terminal prompt or a POSIX-only error
  bool windows_only = false;  // what only merrow.exe does
  std::string image_name = "track.cdi";
  bool real = false;  // built as a real writer builds it, sector data and all, in a sparse file
  int status = -1;    // the exit status; -1: the one that goes with the box
  // A check: its transcript ends with the report of the whole disc, which this case leaves to
  // the tests of the report; the rest is compared whole.
  bool disc_report = false;
  // Run as a user without privileges, with the image's permissions set to this (0: as built).
  bool unprivileged = false;
  int image_mode = 0;
};

void PrintTo(const Case& k, std::ostream* os);

// The program's exit status is its outcome's, with bit 4 added when the check of the disc left
// an error: native, read from the finding lines of the box; the Windows build shows its boxes as
// windows, so there bit 4 may be added by findings this cannot see.
void expect_status(const RunResult& run, int outcome_status);

BuiltImage build_case_image(const Case& k);

// The header offset of the shape's real image: the size of its sector data.
int64_t real_offset(const ImageShape& shape);

// Runs the case and checks it with gtest assertions.
void run_case(const Case& k);
