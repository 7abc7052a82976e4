/*
 * Builds disc images for the tests and writes them to files: a header made from a shape of tracks,
 * and a boot track whose user data is an ISO file system with a boot area. build_disc gets the
 * file system first, because its size sets the least length of the boot track, and then has
 * layout_disc settle the tracks, the header and the boot track's place in the file. boot_lba_of
 * serves both steps, so that file system and layout start from the same LBA. write_disc turns the
 * user data into stored sectors and leaves the space of the earlier tracks unwritten.
 */
#include "disc_image.h"

#include "image/edc_ecc.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSector = 2048;

// Two decimal digits in one byte, 59 as 0x59; n must lie between 0 and 99.
uint8_t bcd(int64_t n) {
  return static_cast<uint8_t>((n / 10) << 4 | (n % 10));
}

// The device information's CRC as the console's tools compute it: CRC-16 with the polynomial
// 0x1021 from 0xFFFF over the product number and version.
uint16_t device_crc(const uint8_t* p) {
  // Bits above the sixteenth pile up in the wider type, but the test looks at 0x8000 alone and the
  // final cast drops them.
  unsigned crc = 0xFFFF;
  for (int i = 0; i < 16; ++i) {
    crc ^= static_cast<unsigned>(p[i]) << 8;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
  }
  return static_cast<uint16_t>(crc);
}

// Pads with spaces to the field's size and cuts a longer text there, so a field cannot run into
// the next one. ip must already reach at + size.
void put_field(std::vector<uint8_t>& ip, size_t at, size_t size, const std::string& text) {
  std::string padded = text;
  padded.resize(size, ' ');
  std::copy(padded.begin(), padded.end(), ip.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::vector<uint8_t> boot_area(const DiscRecipe& recipe) {
  // A 32 KiB boot area with every field of the console's layout, each of its own value, the
  // device CRC computed; the recipe may break any of them after.
  std::vector<uint8_t> ip(16 * kSector, 0);
  put_field(ip, 0x00, 16, recipe.boot_area ? "SEGA SEGAKATANA" : "NOT A BOOT AREA");
  put_field(ip, 0x10, 16, "SEGA ENTERPRISES");
  put_field(ip, 0x30, 8, "JUE");
  put_field(ip, 0x38, 8, "0799A10");
  put_field(ip, 0x40, 10, "MRW-0001");
  put_field(ip, 0x4A, 6, "V1.002");
  put_field(ip, 0x50, 16, "20261225");
  put_field(ip, 0x60, 16, recipe.boot_file);
  put_field(ip, 0x70, 16, "MERROW AUTHORS");
  put_field(ip, 0x80, 128, recipe.title);
  char device[17];
  // The CRC covers the 16 bytes from 0x40, so the product number and version have to be in place
  // by now.
  std::snprintf(device, sizeof device, "%04X GD-ROM1/1", device_crc(ip.data() + 0x40));
  put_field(ip, 0x20, 16, device);
  // Runs last, so nothing is computed again after it: a changed product number leaves the CRC of
  // the old one.
  if (recipe.tweak_boot_area) recipe.tweak_boot_area(ip);
  return ip;
}

namespace {}  // namespace

std::vector<uint8_t> make_file_system(const DiscRecipe& recipe, int64_t lba) {
  char tmpl[] = "/tmp/merrow-iso-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
  const std::string dir = tmpl;
  fs::create_directory(dir + "/root");
  std::vector<uint8_t> program(5000, 0x5A);
  // The name on disc is fixed, whatever recipe.boot_file says; a recipe that names another file
  // gets a boot area pointing at one that is not there.
  if (recipe.boot_file_in_root) write_file(dir + "/root/1ST_READ.BIN", program);
  write_file(dir + "/root/README.TXT", std::vector<uint8_t>(100, 'x'));
  write_file(dir + "/ip.bin", boot_area(recipe));
  const std::string command = "genisoimage -quiet -l -V MERROW -G '" + dir + "/ip.bin' -C 0," +
                              std::to_string(lba + recipe.built_for_offset) + " -o '" + dir +
                              "/fs.iso' '" + dir + "/root' 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("genisoimage failed");
  std::vector<uint8_t> iso = read_file(dir + "/fs.iso");
  fs::remove_all(dir);
  return iso;
}

std::vector<uint8_t> stored_sector(const uint8_t* user, int64_t lba, uint8_t mode, int read_mode) {
  std::vector<uint8_t> s;
  // Read mode 0 stores the user bytes alone, without a subheader even for Mode 2.
  if (read_mode == 0) return std::vector<uint8_t>(user, user + kSector);
  if (read_mode == 2) {
    s = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // Sector addresses count from 150 frames before LBA 0, with 75 frames to the second and 4500
    // to the minute. LBA 11702 is frame 11852, so the header holds 02:38:02.
    const int64_t frame = lba + 150;
    s.push_back(bcd(frame / 4500));
    s.push_back(bcd(frame / 75 % 60));
    s.push_back(bcd(frame % 75));
    s.push_back(mode);
  }
  if (mode == Mode2) {
    // The Mode 2 subheader, its four bytes stored twice; 0x08 marks a data sector of Form 1.
    const uint8_t form1[8] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
    s.insert(s.end(), form1, form1 + 8);
  }
  s.insert(s.end(), user, user + kSector);
  // Fills the room behind the user data with zeros, which the parity step below then completes. It
  // has to come first, as that step works on the whole sector in place.
  s.resize(static_cast<size_t>(sector_size(static_cast<uint32_t>(read_mode))), 0);
  // The EDC and the parity, as a writer stores them: a 2336-byte sector is a raw one without
  // its sync and header.
  if (read_mode == 2) complete_raw_sector(s.data());
  if (read_mode == 1) {
    // Puts 16 bytes in front for the missing sync and header, with mode 2 in byte 15, so that the
    // sector has the raw layout while the parity is made; they are cut off again after.
    std::vector<uint8_t> raw(16, 0);
    raw[15] = 2;
    raw.insert(raw.end(), s.begin(), s.end());
    complete_raw_sector(raw.data());
    s.assign(raw.begin() + 16, raw.end());
  }
  return s;
}

namespace {

// An empty result means that the boot track stands alone in session 1. A single-session recipe
// gives that, and so does audio+data with no audio tracks.
std::vector<TrackShape> first_session(const DiscRecipe& recipe) {
  std::vector<TrackShape> first;
  if (recipe.form == DiscForm::AudioData) {
    for (size_t i = 0; i < recipe.audio.size(); ++i) {
      TrackShape t;
      t.length = recipe.audio[i];
      if (i < recipe.audio_titles.size()) t.cd_text = {recipe.audio_titles[i]};
      first.push_back(t);
    }
  } else if (recipe.form == DiscForm::DataData) {
    TrackShape t;
    t.mode = Mode1;
    t.read_mode = 0;
    t.length = 302;
    first.push_back(t);
  }
  return first;
}

}  // namespace

int64_t boot_lba_of(const DiscRecipe& recipe) {
  const std::vector<TrackShape> first = first_session(recipe);
  if (first.empty()) return 0;
  int64_t start = 0;
  for (const TrackShape& t : first) start += t.pregap + t.length;
  // The sum starts at the first pregap, which lies 150 sectors ahead of LBA 0. One track of pregap
  // 150 and length 302 gives 452 - 150 + 11400 = 11702.
  return start - 150 + kSessionGapSectors;
}

BuiltDisc layout_disc(const DiscRecipe& recipe, int32_t boot_length) {
  BuiltDisc d;
  ImageShape& shape = d.shape;
  shape.version = recipe.version;
  if (recipe.version == V35) shape = v35_image(shape);
  TrackShape boot;
  boot.mode = recipe.boot_mode;
  boot.read_mode = recipe.boot_read_mode;
  boot.length = boot_length;
  d.boot_lba = boot_lba_of(recipe);
  const std::vector<TrackShape> first = first_session(recipe);
  if (first.empty()) {
    shape.tracks = {boot};
  } else {
    // The start field counts from the pregap, and 150 higher than the LBA: with LBA 11702 and a
    // pregap of 150 it is 11702 again.
    boot.start = static_cast<int32_t>(d.boot_lba + 150 - boot.pregap);
    shape.tracks = first;
    shape.later_sessions = {{boot}};
  }
  if (recipe.version == V35) {
    // As the writers of version 3.5 lay every track out.
    for (auto* s : {&shape.tracks}) {
      for (TrackShape& t : *s) t.capacity_block = t.extra_block = true;
    }
    for (auto& s : shape.later_sessions) {
      for (TrackShape& t : s) t.capacity_block = t.extra_block = true;
    }
  }
  // Comes after the defaults, so that it can override them, and before the header is built, so
  // that the header carries its changes.
  if (recipe.tweak) recipe.tweak(shape);
  d.header = build_real_image(shape);
  // Where the boot track's sectors lie: behind every track before it.
  const bool alone = shape.later_sessions.empty();
  const TrackShape& b = alone ? shape.tracks.back() : shape.later_sessions.front().back();
  int64_t at = 0;
  const size_t before = alone ? shape.tracks.size() - 1 : shape.tracks.size();
  for (size_t i = 0; i < before; ++i) at += stored_bytes(shape.tracks[i]);
  // The pregap is stored in the file too, so the first sector proper lies behind it.
  d.boot_data_at =
      at + static_cast<int64_t>(b.pregap) * sector_size(static_cast<uint32_t>(read_mode_of(b)));
  return d;
}

BuiltDisc build_disc(const DiscRecipe& recipe) {
  std::vector<uint8_t> file_system = recipe.file_system.empty()
                                         ? make_file_system(recipe, boot_lba_of(recipe))
                                         : recipe.file_system;
  // Counts whole sectors; a remainder of less than 2048 bytes does not add one.
  const int32_t sectors = static_cast<int32_t>(file_system.size() / kSector);
  BuiltDisc d = layout_disc(recipe, std::max(recipe.boot_length, sectors));
  d.file_system = std::move(file_system);
  const TrackShape& b = d.shape.later_sessions.empty() ? d.shape.tracks.back()
                                                       : d.shape.later_sessions.front().back();
  // Takes the length from the shape, which a tweak may have changed, and pads with zeros or cuts
  // to it. write_disc relies on this: it reads 2048 bytes for every sector of that length.
  d.file_system.resize(static_cast<size_t>(b.length) * kSector, 0);
  return d;
}

DiscRecipe sample_disc(uint32_t version) {
  DiscRecipe recipe;
  recipe.version = version;
  recipe.audio = {150, 900};
  recipe.audio_titles = {"Intro", "Theme"};
  return recipe;
}

void write_disc(const std::string& path, const BuiltDisc& d) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  const TrackShape& b = d.shape.later_sessions.empty() ? d.shape.tracks.back()
                                                       : d.shape.later_sessions.front().back();
  std::vector<uint8_t> sectors;
  // Needs a disc from build_disc, or one whose file_system was filled to b.length sectors:
  // layout_disc alone leaves it empty.
  for (int64_t k = 0; k < b.length; ++k) {
    const std::vector<uint8_t> s =
        stored_sector(d.file_system.data() + k * kSector, d.boot_lba + k, b.mode, b.read_mode);
    sectors.insert(sectors.end(), s.begin(), s.end());
  }
  // The sectors first, then the header: a case whose header lies earlier than its sector data
  // reaches (a download cut short) has it written over their end.
  bool ok = fseeko(f, static_cast<off_t>(d.boot_data_at), SEEK_SET) == 0 &&
            fwrite(sectors.data(), 1, sectors.size(), f) == sectors.size() &&
            fseeko(f, static_cast<off_t>(d.header.base), SEEK_SET) == 0 &&
            fwrite(d.header.bytes.data(), 1, d.header.bytes.size(), f) == d.header.bytes.size() &&
            fflush(f) == 0 &&
            ftruncate(fileno(f), static_cast<off_t>(d.header.base + d.header.bytes.size())) == 0;
  // fclose stands first so that the file is closed even when a step above failed; its own failure
  // counts as well, since buffered bytes may be lost there.
  if (fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

bool have_tool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The reference points into s and holds until its track or session lists are resized.
TrackShape& boot_of(ImageShape& s) {
  return s.later_sessions.empty() ? s.tracks.back() : s.later_sessions.back().back();
}

const char* form_name(DiscForm f) {
  return f == DiscForm::AudioData ? "audio_data" : f == DiscForm::DataData ? "data_data" : "single";
}

// Any version other than V2 and V3 is labelled "v35".
const char* version_label(uint32_t version) {
  return version == V2 ? "v2" : version == V3 ? "v3" : "v35";
}
