#include "image/boot_probe.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "image/layout.h"
#include "image/sector_reader.h"
#include "platform/platform.h"

namespace {

// Names as ISO 9660 keeps them: letters in either case are the same name.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The first sectors of a track hold the boot area, the volume descriptors and, as file
// systems are laid out, the root directory: they are read in one go, and the rest one by one.
constexpr int64_t kFirstSectors = 32;

struct Reader {
  const SectorStore& store;
  const DiscTrack& track;
  BootProbe& probe;
  // The first sectors, as stored: left as the read leaves them, never set to zeros first, as a
  // check of a folder of thousands of images would spend its time doing that.
  std::unique_ptr<uint8_t[]> first;
  int64_t first_count = 0;
  const uint8_t* sector = nullptr;  // the user data of the sector read last
  uint8_t read_one[kUserDataSize];  // a sector read on its own

  // The descriptor's values are not trusted: a length of nothing or less, or a sector size
  // Merrow does not know, gives no sector at all.
  bool read_first() {
    if (user_data_offset(track) < 0 || track.length <= 0 || track.data_at < 0) return false;
    first_count = std::min<int64_t>(kFirstSectors, track.length);
    const size_t bytes = static_cast<size_t>(first_count * track.sector_size);
    first.reset(new uint8_t[bytes]);
    probe.sectors_read = static_cast<int>(first_count);
    if (read_stored(store, track.data_at, first.get(), bytes)) return true;
    first_count = 0;
    return false;
  }
  bool read(int64_t k) {
    if (k >= 0 && k < first_count) {
      sector = first.get() + k * track.sector_size + user_data_offset(track);
      return true;
    }
    if (probe.sectors_read >= kMaxProbeSectors) return false;
    ++probe.sectors_read;
    sector = read_one;
    return read_user_sector(store, track, k, read_one);
  }
};

// The track's sector that holds the root directory: where the track's own address puts it,
// else the first of the sectors read whose "." record names the root's extent.
void find_root(Reader& r) {
  BootProbe& p = r.probe;
  const int64_t expected = static_cast<int64_t>(p.root.extent) - p.track_lba;
  if (expected >= 0 && expected < r.track.length && r.read(expected) &&
      is_directory_at(r.sector, p.root.extent)) {
    p.root_sector = expected;
    return;
  }
  for (int64_t k = 0; k < kMaxProbeSectors && k < r.track.length; ++k) {
    if (!r.read(k)) return;
    if (is_directory_at(r.sector, p.root.extent)) {
      p.root_sector = k;
      return;
    }
  }
}

void list_root(Reader& r) {
  BootProbe& p = r.probe;
  const int64_t sectors = (static_cast<int64_t>(p.root.size) + kUserDataSize - 1) / kUserDataSize;
  for (int64_t i = 0; i < sectors; ++i) {
    if (!r.read(p.root_sector + i)) return;
    for (DirectoryEntry& e : read_directory_sector(r.sector))
      p.root_entries.push_back(std::move(e));
  }
}

}  // namespace

const DiscTrack* boot_track(const Disc& disc) {
  if (disc.sessions.empty()) return nullptr;
  for (const DiscTrack& t : disc.sessions.back().tracks) {
    if (t.mode != Audio) return &t;
  }
  const DiscTrack* last = nullptr;
  for (const DiscTrack* t : all_tracks(disc)) {
    if (t->mode != Audio) last = t;
  }
  return last;
}

BootProbe probe_boot_track(const SectorStore& store, const Disc& disc) {
  BootProbe p;
  const DiscTrack* track = boot_track(disc);
  if (track == nullptr) return p;
  p.track = track->number;
  p.track_lba = track->lba;
  Reader r{store, *track, p, {}, 0, nullptr, {}};
  if (!r.read_first() || !r.read(0)) return p;
  p.read = true;
  p.area = read_boot_area(r.sector);
  if (!r.read(kVolumeDescriptorSector) || !read_primary_volume(r.sector, p.root)) return p;
  p.has_file_system = true;
  find_root(r);
  if (p.root_sector < 0) return p;
  p.built_for = static_cast<int64_t>(p.root.extent) - p.root_sector;
  list_root(r);
  const std::string& wanted = p.area.boot_file;
  for (const DirectoryEntry& e : p.root_entries) {
    if (!wanted.empty() && same_name(e.name, wanted) && !e.directory) {
      p.boot_file_found = true;
      p.boot_file_lba = e.extent;
    }
  }
  return p;
}
