// --dat FILE: a DAT of known-good dumps, in Logiqx XML (as Redump and TOSEC publish it) or in
// clrmamepro's text form: each game's name and its files' names, sizes and hashes.
#pragma once

#include <string>
#include <vector>

#include "check/dat_match.h"

struct DatFile {
  bool read = false;
  int line = 0;       // where the fault is, or 0
  std::string fault;  // why it cannot be read
  std::vector<DatGame> games;
};

DatFile read_dat(const std::string& path);
