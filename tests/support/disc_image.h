// Whole discs as real writers build them, for the checks of the disc: audio+data, data+data and
// single-session layouts, with a real ISO 9660 file system made by genisoimage in the boot
// track, built for the track's LBA (or another, for the cases that need it), and a Dreamcast
// boot area in its first sectors. The boot track's sectors are written in the form its read
// mode stores (2048, 2336 or 2352 bytes), the rest of the sector data is a hole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"

enum class DiscForm { AudioData, DataData, SingleSession };

struct DiscRecipe {
  uint32_t version = V35;
  DiscForm form = DiscForm::AudioData;
  int boot_read_mode = 1;  // 0: 2048, 1: 2336, 2: 2352
  uint8_t boot_mode = Mode2;
  std::vector<int32_t> audio = {302};     // session 1's audio tracks, for audio+data
  std::vector<std::string> audio_titles;  // their CD-Text titles, where given
  int32_t boot_length = 302;  // the boot track's length, at least: more if its file system is
  bool boot_area = true;      // sector 0 begins with "SEGA SEGAKATANA "
  std::string boot_file = "1ST_READ.BIN";  // what the boot area names
  std::string title = "MERROW TEST DISC";  // the boot area's title
  bool boot_file_in_root = true;
  int64_t built_for_offset = 0;  // the file system is built for the track's LBA plus this
  // The boot track's user data, where it is not to be made afresh (genisoimage stamps the time).
  std::vector<uint8_t> file_system;
  // Changes the boot area's bytes after they are made (a field broken).
  std::function<void(std::vector<uint8_t>&)> tweak_boot_area;
  // Changes the shape before it is built (totals, starts, read modes, more indexes).
  std::function<void(ImageShape&)> tweak;
};

struct BuiltDisc {
  ImageShape shape;
  BuiltImage header;                 // from the header on
  int64_t boot_lba = 0;              // the boot track's first sector proper
  int64_t boot_data_at = 0;          // its file position
  std::vector<uint8_t> file_system;  // the user data of its sectors, 2048 bytes each
};

// The LBA of session 2's first track as burners place it: past session 1's last sector, and
// the 11,400 sectors of lead-out and lead-in between the sessions.
constexpr int64_t kSessionGapSectors = 11400;

BuiltDisc build_disc(const DiscRecipe& recipe);
// The recipe's boot area, 16 sectors of 2048 bytes: every field of the console's layout.
std::vector<uint8_t> boot_area(const DiscRecipe& recipe);
// The file system genisoimage builds for a track at lba (-C 0,lba), the recipe's boot area in
// its first 16 sectors (-G), its boot file in the root: an ISO as self-boot tools take it.
std::vector<uint8_t> make_file_system(const DiscRecipe& recipe, int64_t lba);
// Whether genisoimage, which build_disc runs, or another tool is on the PATH.
bool have_tool(const char* tool);
// The boot track of a shape as layout_disc builds it: the last track of its last session.
TrackShape& boot_of(ImageShape& s);
// Names for the tests' parameters: "audio_data", "data_data", "single"; "v2", "v3", "v35".
const char* form_name(DiscForm f);
const char* version_label(uint32_t version);
// The same without the file system, for a boot track of this length: the header and where the
// boot track lies, without running genisoimage.
BuiltDisc layout_disc(const DiscRecipe& recipe, int32_t boot_length);
int64_t boot_lba_of(const DiscRecipe& recipe);

// The sample the README's demo repairs: session 1 a 150-sector audio track that breaks the
// burn and a 900-sector one, with CD-Text titles; session 2 a Mode 2 boot track at the LBA
// burners give, with a boot area and a small file system built for that LBA.
DiscRecipe sample_disc(uint32_t version = V35);
// Writes it: the boot track's sectors where readers find them, the header, a sparse hole
// elsewhere.
void write_disc(const std::string& path, const BuiltDisc& disc);

// One stored sector of a data track: the 2,048 user bytes in the form the read mode stores,
// for the sector whose LBA is lba (raw sectors carry it in their header).
std::vector<uint8_t> stored_sector(const uint8_t* user, int64_t lba, uint8_t mode, int read_mode);
