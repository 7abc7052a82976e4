/*
 * Picks fields out of ISO 9660 sectors already in memory, without reading a file or keeping any
 * state. The volume descriptor gives the extent and size of the root directory, and a directory
 * sector is split into entries whose own extents lead on to files and further directories. The
 * pointers carry no length, so a caller must pass a whole sector of user data.
 */
#include "image/iso9660.h"

#include <cstring>
#include <utility>

#include "image/sector_reader.h"

namespace {

uint32_t u32_le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Directory record fields, from the record's first byte.
constexpr size_t kRecordLength = 0;
constexpr size_t kExtent = 2;  // both-endian u32: the little-endian half first
constexpr size_t kDataLength = 10;
constexpr size_t kFlags = 25;
constexpr size_t kNameLength = 32;
constexpr size_t kName = 33;
constexpr uint8_t kDirectoryFlag = 0x02;

}  // namespace

bool read_primary_volume(const uint8_t* sector, VolumeRoot& root) {
  if (sector[0] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0) return false;
  const uint8_t* record = sector + 156;  // the root directory's record
  root.extent = u32_le(record + kExtent);
  root.size = u32_le(record + kDataLength);
  return true;
}

std::vector<DirectoryEntry> read_directory_sector(const uint8_t* sector) {
  std::vector<DirectoryEntry> out;
  out.reserve(16);
  size_t at = 0;
  // The strict comparison leaves room for the 33 fixed bytes and one byte of name, so the fixed
  // offsets read below stay inside the sector.
  while (at + kName < static_cast<size_t>(kUserDataSize)) {
    const uint8_t length = sector[at + kRecordLength];
    // A record never crosses a sector: a zero length pads the rest of this one.
    if (length == 0 || at + length > static_cast<size_t>(kUserDataSize)) break;
    const uint8_t name_length = sector[at + kNameLength];
    // A name that would overrun its record ends the walk, and the entries gathered so far are
    // still returned. Passing this test also means length is at least 33, so the walk moves
    // forward on each turn.
    if (kName + name_length > length) break;
    DirectoryEntry e;
    e.extent = u32_le(sector + at + kExtent);
    e.size = u32_le(sector + at + kDataLength);
    e.directory = (sector[at + kFlags] & kDirectoryFlag) != 0;
    const uint8_t* name = sector + at + kName;
    if (name_length == 1 && name[0] == 0) {
      e.name = ".";
    } else if (name_length == 1 && name[0] == 1) {
      e.name = "..";
    } else {
      e.name.assign(reinterpret_cast<const char*>(name), name_length);
      // "README.TXT;1" is kept as "README.TXT"; a name without a semicolon stays whole.
      const size_t version = e.name.find(';');
      if (version != std::string::npos) e.name.erase(version);
    }
    out.push_back(std::move(e));
    at += length;
  }
  return out;
}

bool is_directory_at(const uint8_t* sector, uint32_t extent) {
  // Its first record only: ".", a directory, naming the extent.
  const uint8_t length = sector[kRecordLength];
  return length > kName && sector[kNameLength] == 1 && sector[kName] == 0 &&
         (sector[kFlags] & kDirectoryFlag) != 0 && u32_le(sector + kExtent) == extent;
}
