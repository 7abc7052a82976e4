// What the report reads of an ISO 9660 file system, from sectors
// of user data: plain functions on bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/boot_area.h"

// The primary volume descriptor lies at sector 16 of the track that holds the file system.
constexpr int64_t kVolumeDescriptorSector = 16;

struct VolumeRoot {
  uint32_t extent = 0;  // the root directory's first sector, as the file system addresses it
  uint32_t size = 0;    // its length in bytes
};

// Whether the sector is a primary volume descriptor; root is then its root directory.
bool read_primary_volume(const uint8_t* sector, VolumeRoot& root);

struct DirectoryEntry {
  std::string name;  // without the ";1" version suffix; "." and ".." for the first two
  uint32_t extent = 0;
  uint32_t size = 0;
  bool directory = false;
};

// The records of one directory sector, in order.
std::vector<DirectoryEntry> read_directory_sector(const uint8_t* sector);

// Whether the sector begins as a directory does: with its "." record, which names extent.
bool is_directory_at(const uint8_t* sector, uint32_t extent);
