#include "disc_image.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSector = 2048;

int64_t size_of(int read_mode) {
  return read_mode == 0 ? 2048 : read_mode == 1 ? 2336 : 2352;
}

uint8_t bcd(int64_t n) {
  return static_cast<uint8_t>((n / 10) << 4 | (n % 10));
}

// A 32 KiB boot area: the hardware ID, the boot file's name at 0x60 and the title at 0x80.
std::vector<uint8_t> boot_area(const DiscSpec& spec) {
  std::vector<uint8_t> ip(16 * kSector, 0);
  const std::string id = spec.boot_area ? "SEGA SEGAKATANA " : "NOT A BOOT AREA ";
  std::copy(id.begin(), id.end(), ip.begin());
  std::string file = spec.boot_file;
  file.resize(16, ' ');
  std::copy(file.begin(), file.end(), ip.begin() + 0x60);
  const std::string title = "MERROW TEST DISC";
  std::copy(title.begin(), title.end(), ip.begin() + 0x80);
  return ip;
}

// The file system, as genisoimage builds it for a track at lba, boot area included.
std::vector<uint8_t> make_file_system(const DiscSpec& spec, int64_t lba) {
  char tmpl[] = "/tmp/merrow-iso-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
  const std::string dir = tmpl;
  fs::create_directory(dir + "/root");
  std::vector<uint8_t> program(5000, 0x5A);
  if (spec.boot_file_in_root) write_file(dir + "/root/1ST_READ.BIN", program);
  write_file(dir + "/root/README.TXT", std::vector<uint8_t>(100, 'x'));
  write_file(dir + "/ip.bin", boot_area(spec));
  const std::string command = "genisoimage -quiet -l -V MERROW -G '" + dir + "/ip.bin' -C 0," +
                              std::to_string(lba + spec.built_for_offset) + " -o '" + dir +
                              "/fs.iso' '" + dir + "/root' 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("genisoimage failed");
  std::vector<uint8_t> iso = read_file(dir + "/fs.iso");
  fs::remove_all(dir);
  return iso;
}

}  // namespace

std::vector<uint8_t> stored_sector(const uint8_t* user, int64_t lba, uint8_t mode, int read_mode) {
  std::vector<uint8_t> s;
  if (read_mode == 0) return std::vector<uint8_t>(user, user + kSector);
  if (read_mode == 2) {
    s = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    const int64_t frame = lba + 150;
    s.push_back(bcd(frame / 4500));
    s.push_back(bcd(frame / 75 % 60));
    s.push_back(bcd(frame % 75));
    s.push_back(mode);
  }
  if (mode == Mode2) {
    const uint8_t form1[8] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
    s.insert(s.end(), form1, form1 + 8);
  }
  s.insert(s.end(), user, user + kSector);
  s.resize(static_cast<size_t>(size_of(read_mode)), 0);  // EDC and ECC left zero
  return s;
}

BuiltDisc build_disc(const DiscSpec& spec) {
  BuiltDisc d;
  ImageShape& shape = d.shape;
  shape.version = spec.version;
  TrackShape boot;
  boot.mode = spec.boot_mode;
  boot.read_mode = spec.boot_read_mode;
  boot.cd_text = {};
  std::vector<TrackShape> first;
  if (spec.form == DiscForm::AudioData) {
    for (int32_t n : spec.audio) {
      TrackShape t;
      t.length = n;
      first.push_back(t);
    }
  } else if (spec.form == DiscForm::DataData) {
    TrackShape t;
    t.mode = Mode1;
    t.read_mode = 0;
    t.length = 302;
    first.push_back(t);
  }
  // The LBA past session 1, and the boot track's, as burners place them.
  int64_t end = 0, start = 0;
  for (const TrackShape& t : first) {
    end = start + t.pregap + t.length - 150;
    start += t.pregap + t.length;
  }
  d.boot_lba = first.empty() ? 0 : end + kSessionGapSectors;
  d.file_system = make_file_system(spec, d.boot_lba);
  boot.length = static_cast<int32_t>(std::max<int64_t>(302, static_cast<int64_t>(d.file_system.size()) / kSector));
  d.file_system.resize(static_cast<size_t>(boot.length) * kSector, 0);
  if (first.empty()) {
    shape.tracks = {boot};
  } else {
    boot.start = static_cast<int32_t>(d.boot_lba + 150 - boot.pregap);
    shape.tracks = first;
    shape.later_sessions = {{boot}};
  }
  if (spec.tweak) spec.tweak(shape);
  d.header = build_real_image(shape);
  // Where the boot track's sectors lie: behind every track before it.
  const TrackShape& b = shape.later_sessions.empty() ? shape.tracks.back()
                                                     : shape.later_sessions.back().back();
  int64_t at = 0;
  for (const TrackShape& t : shape.tracks) {
    if (&t == &b) break;
    const int rm = t.read_mode >= 0 ? t.read_mode : t.mode == Audio ? 2 : t.mode == Mode1 ? 0 : 1;
    at += static_cast<int64_t>(t.total != -1 ? t.total : t.pregap + t.length) *
          (rm == 0 ? 2048 : rm == 1 ? 2336 : rm == 2 ? 2352 : rm == 3 ? 2368 : 2448);
  }
  d.boot_data_at = at + static_cast<int64_t>(b.pregap) * size_of(b.read_mode);
  return d;
}

void write_disc(const std::string& path, const BuiltDisc& d) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  const TrackShape& b = d.shape.later_sessions.empty() ? d.shape.tracks.back()
                                                       : d.shape.later_sessions.back().back();
  std::vector<uint8_t> sectors;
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
  if (fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}
