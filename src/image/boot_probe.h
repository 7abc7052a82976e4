// The few sectors of the boot track a check reads, turned into plain values: the boot area,
// the file system's root and the start it was built for. At most kMaxProbeSectors are read,
// whatever the size of the image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/disc.h"
#include "image/iso9660.h"
#include "image/sector_store.h"

constexpr int kMaxProbeSectors = 64;

struct BootProbe {
  int track = 0;      // the boot track's number on the disc; 0 when the disc has no data track
  bool read = false;  // its sectors could be read
  BootArea area;      // sector 0
  bool has_file_system = false;  // a primary volume descriptor at sector 16
  VolumeRoot root;
  int64_t track_lba = 0;
  // Where the root directory was found: the track's sector that holds it, and so the start the
  // file system was built for (root extent less that sector). -1 when it was not found among
  // the sectors read.
  int64_t root_sector = -1;
  int64_t built_for = -1;
  std::vector<DirectoryEntry> root_entries;
  // The boot file the boot area names, in the root directory: found, and its LBA as the file
  // system gives it.
  bool boot_file_found = false;
  int64_t boot_file_lba = 0;
  int sectors_read = 0;
};

// The boot track: the first data track of the last session; else (a disc whose last session
// holds no data) the last data track. Null when the disc has none.
const DiscTrack* boot_track(const Disc& disc);

BootProbe probe_boot_track(const SectorStore& store, const Disc& disc);
