// A disc against a DAT (Redump's and TOSEC's known-good lists): which game's files its tracks
// are, or its image file is. Decisions on values: the DAT read, the hashes made, elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The hashes of one stream (a track as a Redump dump holds it, or a file).
struct Digests {
  bool done = false;  // false: a read failed, or the library gave no hash
  int64_t size = 0;   // bytes hashed
  std::string crc32, md5, sha1;
};

struct DatRom {
  std::string name;
  int64_t size = -1;             // -1: the DAT gives none
  std::string crc32, md5, sha1;  // lower case; empty where the DAT gives none
};

struct DatGame {
  std::string name;
  std::vector<DatRom> roms;
};

enum class DatVerdict { Verified, Partial, None };

struct DatTrack {
  int number = 0;
  std::string rom;  // the DAT's file it is, or the one in its place; empty for none
  bool match = false;
};

struct DatMatch {
  bool asked = false;
  DatVerdict verdict = DatVerdict::None;
  std::string game;         // empty for none
  bool whole_file = false;  // the image file itself is one of the game's files
  std::vector<DatTrack> tracks;
};

// Whether a rom is the stream: its size (where given) and every hash both give agree, and
// they share at least one.
bool rom_matches(const DatRom& rom, const Digests& d);

// The game whose files the most tracks are (a whole-file entry first): verified when every
// track is one of its files, partial when some are. numbers are the tracks' numbers.
DatMatch match_dat(const std::vector<DatGame>& games, const std::vector<Digests>& tracks,
                   const std::vector<int>& numbers, const Digests& file);
