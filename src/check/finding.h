// A finding of the check of the whole disc: a code and its facts, each code with facts of its
// own, named; no words. The codes are a public interface (the report, --json,
// docs/findings.md): their names and meanings stay.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

enum class FindingCode {
  ShortAudioTrack,
  Truncated,
  TotalMismatch,
  NotChained,
  NoBootArea,
  BootFileMissing,
  LbaMismatch,
  BootTrackNotMode2,
  Layout,
  TooLong,
  ReadModeRefused,
  SessionsRefused,
  OldVersion,
  ManyIndexes,
  BadDescriptor,
  SectorErrors,
  SectorUnreadable,
  SectorsUnchecked,
  BootAreaField,
  DatMismatch,
};

// The fields of a boot area that have a form the console and its tools expect.
enum class BootField { DeviceCrc, DiscNumber, AreaSymbols, Peripherals, ReleaseDate };

enum DiscLayout : int64_t {
  AudioData = 0,  // session 1 audio, session 2 data
  DataData = 1,   // two sessions, both of data
  SingleSession = 2,
  OtherLayout = 3,
};

// The facts of each code, in the order of the codes.
namespace facts {
struct ShortAudioTrack {
  int32_t length;
};
struct Truncated {
  int64_t reach;      // where the furthest track's stored sectors end
  int64_t header_at;  // where they must end: the header
};
struct TotalMismatch {
  int64_t total;
  int64_t expected;   // pregap + length, or the total's copy
  bool copy_differs;  // the copy differs; else the total is not pregap + length
};
struct NotChained {
  int64_t start;
  int64_t previous_end;  // where the track before it ends
};
struct NoBootArea {};
struct BootFileMissing {
  std::string file;
};
struct LbaMismatch {
  int64_t built_for;  // the start the file system was built for; -1 when none was found
  int64_t lba;        // the boot track's LBA
};
struct BootTrackNotMode2 {
  int mode;
};
struct Layout {
  DiscLayout layout;
};
struct TooLong {
  int64_t end;  // the LBA just past the disc's last sector
};
struct ReadModeRefused {
  int64_t sector_size;
};
struct SessionsRefused {
  int sessions;
  bool data_last;  // the last track is data
};
struct OldVersion {
  uint32_t version;
};
struct ManyIndexes {
  int indexes;
};
struct BadDescriptor {};  // the finding's session could not be read whole
struct SectorErrors {
  int64_t bad;                                      // sectors whose codes do not hold
  int64_t checked;                                  // of the sectors checked
  std::vector<int64_t> lbas;                        // the first ten
  std::vector<std::pair<int64_t, int64_t>> ranges;  // the first ten runs of them, LBAs
};
struct SectorUnreadable {
  int64_t count;
  int error;                  // errno of the first failed read; 0: the file ended before them
  std::vector<int64_t> lbas;  // the first ten
};
struct SectorsUnchecked {
  int64_t count;              // sectors read with no codes to check
  int64_t of;                 // sectors of the track
  bool stored_without_codes;  // the track stores its user data alone: none is checked
};
struct BootAreaField {
  BootField field;
  std::string value;      // the field as stored, padding trimmed
  uint16_t crc_expected;  // DeviceCrc: the CRC its product number and version give
};
struct DatMismatch {
  std::string game;  // the DAT's game the disc's other tracks are
  std::string rom;   // the file in the track's place; empty where the game has none
};
}  // namespace facts

using FindingFacts =
    std::variant<facts::ShortAudioTrack, facts::Truncated, facts::TotalMismatch, facts::NotChained,
                 facts::NoBootArea, facts::BootFileMissing, facts::LbaMismatch,
                 facts::BootTrackNotMode2, facts::Layout, facts::TooLong, facts::ReadModeRefused,
                 facts::SessionsRefused, facts::OldVersion, facts::ManyIndexes,
                 facts::BadDescriptor, facts::SectorErrors, facts::SectorUnreadable,
                 facts::SectorsUnchecked, facts::BootAreaField, facts::DatMismatch>;

struct Finding {
  int session = 0;  // from 1; 0 for the disc as a whole
  int track = 0;    // the track's number on the disc; 0 for none
  FindingFacts facts;
  FindingCode code() const { return static_cast<FindingCode>(facts.index()); }
  // The facts of the code the finding has.
  template <typename T>
  const T& as() const {
    return std::get<T>(facts);
  }
};

// The least LBA past which a disc needs more than an 80-minute CD-R, and past which no CD-R
// holds it (99:59:74).
constexpr int64_t kEightyMinutes = 360000;
constexpr int64_t kLongestCdr = 449999;
