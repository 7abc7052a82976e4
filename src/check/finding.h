// A finding of the check of the whole disc: a code and its values, no words. The codes are a
// public interface (the report, --json, docs/findings.md): their names and meanings stay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class FindingCode {
  ShortAudioTrack,  // a: the track's length
  Truncated,        // a: the bytes the descriptors describe; b: the bytes in front of the header
  TotalMismatch,    // a: the total; b: pregap + length, or the total's copy
  NotChained,       // a: the track's start; b: where the previous track ends
  NoBootArea,
  BootFileMissing,    // name: the boot file
  LbaMismatch,        // a: the start the file system was built for (-1 unknown); b: the track's LBA
  BootTrackNotMode2,  // a: the boot track's mode
  Layout,             // a: a DiscLayout
  TooLong,            // a: the LBA just past the disc's last sector
  ReadModeRefused,    // a: the track's sector size
  SessionsRefused,    // a: the session count; b: 1 when the last track is data
  OldVersion,         // a: the version code
  ManyIndexes,        // a: the track's index count
  BadDescriptor,      // session: the session whose descriptors could not all be read
  SectorErrors,       // a: unsound sectors of the track; lbas: the first ten (--sectors)
  SectorUnreadable,   // a: sectors of the track not read; b: errno, 0 for the file's end; lbas
  SectorsUnchecked,   // a: sectors read with no codes to check; b: of how many; variant
};

enum DiscLayout : int64_t {
  AudioData = 0,  // session 1 audio, session 2 data
  DataData = 1,   // two sessions, both of data
  SingleSession = 2,
  OtherLayout = 3,
};

struct Finding {
  FindingCode code = FindingCode::Layout;
  int session = 0;  // from 1; 0 for the disc as a whole
  int track = 0;    // the track's number on the disc; 0 for none
  int64_t a = 0;
  int64_t b = 0;
  int variant = 0;  // for the codes found in more than one way
  std::string name;
  std::vector<int64_t> lbas;
};

// The ways total-mismatch is found.
constexpr int kTotalNotSum = 0;  // b: pregap + length
constexpr int kCopyDiffers = 1;  // b: the total's copy

// The ways sectors-unchecked is found.
constexpr int kSomeWithoutCodes = 0;    // sectors that carry none (Mode 0, Form 2 without an EDC)
constexpr int kStoredWithoutCodes = 1;  // a track stored as user data alone: none is checked

// The least LBA past which a disc needs more than an 80-minute CD-R, and past which no CD-R
// holds it (99:59:74).
constexpr int64_t kEightyMinutes = 360000;
constexpr int64_t kLongestCdr = 449999;
