// A Dreamcast boot area (IP.BIN), at sector 0 of the boot track: the fields the console and
// the card managers read, each as stored with its padding trimmed, and what the few that have
// a structure say.
#pragma once

#include <cstdint>
#include <string>

struct BootArea {
  bool present = false;         // begins with "SEGA SEGAKATANA "
  std::string hardware_id;      // 0x00, 16 bytes
  std::string maker_id;         // 0x10, 16
  std::string device;           // 0x20, 16: "CRC4 GD-ROMn/m"
  std::string area_symbols;     // 0x30, 8, untrimmed: J, U and E at their places, or blanks
  std::string peripherals;      // 0x38, 8: seven hex digits
  std::string product_number;   // 0x40, 10
  std::string product_version;  // 0x4A, 6
  std::string release_date;     // 0x50, 16: YYYYMMDD
  std::string boot_file;        // 0x60, 16
  std::string software_maker;   // 0x70, 16
  std::string title;            // 0x80, 128

  // The device information read apart: its CRC as stored (four hex digits), the medium ("GD-ROM",
  // "CD-ROM") and disc n of m (0 where the field gives none).
  std::string device_crc;
  std::string media;
  int disc = 0, discs = 0;
  // The CRC the console's tools compute over the product number and version as stored.
  uint16_t crc_computed = 0;
  uint32_t peripheral_bits = 0;  // the peripherals' value, where they are hex digits
  bool peripherals_hex = false;
};

// The fields of the 256 bytes from the boot track's sector 0.
BootArea read_boot_area(const uint8_t* sector);

// The CRC of the device information: CRC-16 (x^16 + x^12 + x^5 + 1, from 0xFFFF, no reflection)
// over the 16 bytes of product number and version.
uint16_t boot_area_crc(const uint8_t* bytes, int n);

// Whether a release date field is a date: YYYYMMDD, a month of 1 to 12 and a day it has.
bool is_release_date(const std::string& text);

// The regions' letters in the area symbols, each at its own place: Japan and the rest of East
// Asia, the USA and Canada, Europe.
constexpr char kAreaLetters[] = "JUE";

// The peripherals' bit that declares the VGA box.
constexpr uint32_t kPeripheralVga = 0x10;
