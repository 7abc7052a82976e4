/*
 * Turns the fixed-width fields of a boot area into strings, then reads numbers out of those that
 * have a structure. read_boot_area cuts the fields only once the mark matches, and otherwise
 * returns the defaults. read_device works on the trimmed device field, so it must run after that
 * one is filled.
 */
#include "image/boot_area.h"

#include <cstring>

namespace {

std::string trimmed(const uint8_t* p, size_t n) {
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

bool hex_digits(const std::string& s) {
  // An empty field is not hex: std::stoul throws on an empty string, and this keeps it from
  // getting one.
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// A number of decimal digits, or -1.
int number(const std::string& s) {
  if (s.empty() || s.size() > 4) return -1;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// "5A26 GD-ROM1/1": the CRC, then the medium, then n/m.
void read_device(BootArea& a) {
  const std::string& d = a.device;
  const size_t blank = d.find(' ');
  a.device_crc = d.substr(0, blank);
  if (blank == std::string::npos) return;
  const std::string rest =
      trimmed(reinterpret_cast<const uint8_t*>(d.data()) + blank + 1, d.size() - blank - 1);
  size_t digits = rest.size();
  const size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    // Steps back from the slash over the digits: in "GD-ROM1/2" the slash is at 7 and digits stops
    // at 6, which gives disc 1 of 2 and the medium "GD-ROM".
    digits = slash;
    while (digits > 0 && rest[digits - 1] >= '0' && rest[digits - 1] <= '9') --digits;
    const int n = number(rest.substr(digits, slash - digits));
    const int m = number(rest.substr(slash + 1));
    a.disc = n < 0 ? 0 : n;
    a.discs = m < 0 ? 0 : m;
  }
  a.media = rest.substr(0, digits);
}

}  // namespace

uint16_t boot_area_crc(const uint8_t* bytes, int n) {
  uint32_t crc = 0xFFFF;
  for (int i = 0; i < n; ++i) {
    crc ^= static_cast<uint32_t>(bytes[i]) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
  }
  // The shifts leave bits above the sixteenth in crc; the loop tests bit 15 alone, so they change
  // nothing before this mask drops them.
  return static_cast<uint16_t>(crc & 0xFFFF);
}

bool is_release_date(const std::string& text) {
  if (text.size() != 8) return false;
  const int year = number(text.substr(0, 4));
  const int month = number(text.substr(4, 2));
  const int day = number(text.substr(6, 2));
  if (year < 0 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 29 February is settled here, so the table's 29 only serves to refuse the 30th and later.
  if (month == 2 && day == 29) return leap;
  return day <= kDays[month - 1];
}

BootArea read_boot_area(const uint8_t* s) {
  BootArea a;
  a.present = std::memcmp(s, "SEGA SEGAKATANA ", 16) == 0;
  if (!a.present) return a;
  a.hardware_id = trimmed(s, 16);
  a.maker_id = trimmed(s + 0x10, 16);
  a.device = trimmed(s + 0x20, 16);
  a.area_symbols.assign(reinterpret_cast<const char*>(s + 0x30), 8);
  a.peripherals = trimmed(s + 0x38, 8);
  a.product_number = trimmed(s + 0x40, 10);
  a.product_version = trimmed(s + 0x4A, 6);
  a.release_date = trimmed(s + 0x50, 16);
  a.boot_file = trimmed(s + 0x60, 16);
  a.software_maker = trimmed(s + 0x70, 16);
  a.title = trimmed(s + 0x80, 128);
  read_device(a);
  // Taken from the raw bytes, not the trimmed strings, as the padding counts.
  a.crc_computed = boot_area_crc(s + 0x40, 16);
  // Seven digits are at most 28 bits, which fit peripheral_bits; a field of eight counts as not
  // hex.
  a.peripherals_hex = hex_digits(a.peripherals) && a.peripherals.size() <= 7;
  if (a.peripherals_hex)
    a.peripheral_bits = static_cast<uint32_t>(std::stoul(a.peripherals, nullptr, 16));
  return a;
}
