/*
 * Finds the DAT game a disc belongs to by comparing hashes. match_dat first looks for the image
 * file itself, and only then picks the game that most tracks match and pairs each track with one
 * of its files; rom_matches decides every comparison.
 */
#include "check/dat_match.h"

namespace {

bool is_sheet(const DatRom& rom) {
  const std::string& n = rom.name;
  return n.size() >= 4 &&
         (n.compare(n.size() - 4, 4, ".cue") == 0 || n.compare(n.size() - 4, 4, ".gdi") == 0);
}

}  // namespace

bool rom_matches(const DatRom& rom, const Digests& d) {
  if (!d.done) return false;
  // A negative size means the DAT gives none, so it is not compared.
  if (rom.size >= 0 && rom.size != d.size) return false;
  bool shared = false;
  const auto agree = [&](const std::string& a, const std::string& b) {
    if (a.empty()) return true;
    shared = true;
    return a == b;
  };
  // shared must be read last: the calls before it set it. A rom with a size but no hash therefore
  // never matches.
  return agree(rom.sha1, d.sha1) && agree(rom.md5, d.md5) && agree(rom.crc32, d.crc32) && shared;
}

DatMatch match_dat(const std::vector<DatGame>& games, const std::vector<Digests>& tracks,
                   const std::vector<int>& numbers, const Digests& file) {
  DatMatch m;
  m.asked = true;
  for (const DatGame& g : games) {
    for (const DatRom& r : g.roms) {
      if (!rom_matches(r, file)) continue;
      m.verdict = DatVerdict::Verified;
      m.game = g.name;
      m.whole_file = true;
      for (int n : numbers) m.tracks.push_back({n, "", true});
      return m;
    }
  }
  size_t best = 0;
  const DatGame* chosen = nullptr;
  for (const DatGame& g : games) {
    size_t found = 0;
    for (const Digests& d : tracks) {
      for (const DatRom& r : g.roms) {
        if (rom_matches(r, d)) {
          ++found;
          // Counts a track once, even if several of the game's files match it.
          break;
        }
      }
    }
    // Strictly more, so the earlier game wins a tie, and a game with no match is never chosen.
    if (found > best) {
      best = found;
      chosen = &g;
    }
  }
  for (size_t i = 0; i < tracks.size(); ++i) {
    DatTrack t;
    t.number = i < numbers.size() ? numbers[i] : static_cast<int>(i + 1);
    if (chosen != nullptr) {
      for (const DatRom& r : chosen->roms) {
        if (rom_matches(r, tracks[i])) {
          t.rom = r.name;
          t.match = true;
          break;
        }
      }
      if (!t.match) {
        // The game's track file in its place, where it has one.
        size_t k = 0;
        for (const DatRom& r : chosen->roms) {
          if (is_sheet(r)) continue;
          // Sheets are not counted: with a sheet, A and B listed, the second track (i = 1) gets B.
          if (k++ == i) t.rom = r.name;
        }
      }
    }
    m.tracks.push_back(t);
  }
  if (chosen == nullptr) return m;
  m.game = chosen->name;
  // Three of three is verified, two of three partial. An empty track list has already returned
  // above, so zero of zero is never verified.
  m.verdict = best == tracks.size() ? DatVerdict::Verified : DatVerdict::Partial;
  return m;
}
