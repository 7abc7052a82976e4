// A reader of CDI images of the tests' own, written apart from the program's code from the
// format's description, so that it can catch the program's mistakes: the tests and the fuzzer
// read every image with it before and after a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ReadTrack {
  int64_t at = 0;  // the descriptor's FF FF marker
  int64_t length_at = 0, start_at = 0, total_at = 0, copy_at = 0;
  uint32_t pregap = 0;
  int32_t length = 0, start = 0, total = 0, copy = 0;
  uint8_t mode = 0;  // the low byte of the mode field
  uint32_t read_mode = 0;
};

struct CdiView {
  bool header_ok = false;  // a trailer, a header in front of it, V2, V3 or V3.5, a session
  uint32_t version = 0;
  int64_t header_offset = 0;  // from the start of the file, for every version
  int64_t file_size = 0;
  int session_count = 0;
  // Every descriptor that reads as sound, session by session, up to the first that does not.
  std::vector<std::vector<ReadTrack>> sessions;
  bool complete = false;  // every descriptor of every session read as sound
  // The descriptors of session 1 that the program may read and rewrite: its sound ones, when
  // its track count is one the program accepts.
  std::vector<ReadTrack> trusted;
};

// Reads an image from the bytes of its file from base to its end (base > 0 for the header
// region of a sparse file, whose front is sector data).
CdiView read_cdi(const std::vector<uint8_t>& bytes, int64_t base = 0);

// Bytes per sector of a read mode; 0 when it is unknown.
int64_t sector_bytes(uint32_t read_mode);

// What a reader would find wrong: a total that is not pregap + length, a repeated total that
// differs, a start that is not where the track before ends, an unknown read mode, sector data
// that does not add up to the header offset, a header that does not read whole.
std::vector<std::string> consistency_problems(const CdiView& image);

// What a run did wrong to an image, given its bytes from base on before and after: a change of
// size, a changed byte outside the four rewritten fields of session 1's trusted descriptors,
// a problem that was not there before, or a change in the size of session 1's sector data.
std::vector<std::string> run_faults(const std::vector<uint8_t>& before,
                                    const std::vector<uint8_t>& after, int64_t base = 0);
// The same, for a caller that has read both already.
std::vector<std::string> run_faults(const std::vector<uint8_t>& before,
                                    const std::vector<uint8_t>& after, const CdiView& was,
                                    const CdiView& now, int64_t base = 0);
