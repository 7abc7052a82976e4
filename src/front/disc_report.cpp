/*
 * Builds the text a check prints about a disc; it is returned as a string, and nothing is printed
 * here. disc_report lists the sessions and tracks, then joins the lines of each helper, the hashes
 * and last the findings with their advice. All of it reads one finished Outcome and changes
 * nothing in it. Boot area texts and the DAT's game name go through printable before they enter
 * the report.
 */
#include "front/disc_report.h"

#include <cinttypes>
#include <cstdio>

#include "front/disc_facts.h"
#include "front/problem_table.h"
#include "front/text_format.h"
#include "image/layout.h"

namespace {

const char* type_name(int mode) {
  return mode == Audio ? "Audio" : mode == Mode1 ? "Mode1" : "Mode2";
}

// A CD plays 75 sectors a second, so 74 minutes are 74 * 60 * 75 = 333000 sectors and 90 minutes
// are 405000. The tests run from the smallest disc up and the first that holds wins: an end of
// 333000 still fits 74 minutes, 333001 asks for 80.
std::string length_text(int64_t end) {
  const char* cdr = end <= 333000           ? "fits a 74-minute CD-R"
                    : end <= kEightyMinutes ? "needs an 80-minute CD-R"
                    : end <= 405000         ? "needs a 90-minute CD-R"
                    : end <= kLongestCdr    ? "needs a 99-minute CD-R"
                                            : "no CD-R holds it";
  return "  Length: " + msf(end) + ", " + cdr + "\n";
}

std::string layout_line(const Outcome& o) {
  for (const Finding& f : o.findings) {
    // The code is tested before the finding is read as a Layout. Only the first such finding is
    // used, and without one the line is left out.
    if (f.code() != FindingCode::Layout) continue;
    const DiscLayout layout = f.as<facts::Layout>().layout;
    return std::string("  Layout: ") +
           (layout == AudioData       ? "audio+data"
            : layout == DataData      ? "data+data"
            : layout == SingleSession ? "single session"
                                      : "other") +
           "\n";
  }
  return "";
}

std::string boot_line(const Outcome& o) {
  const BootProbe& b = o.boot;
  if (!b.area.present) return "  Boot area: none; not a Dreamcast boot disc\n";
  std::string text = "  Boot area: " + printable(b.area.hardware_id) + ", \"" +
                     printable(b.area.title) + "\", boot file " + printable(b.area.boot_file);
  if (b.boot_file_found) text += format_text(" at LBA %" PRId64, b.boot_file_lba);
  text += "\n";
  // The rest of its fields, as card managers keep them.
  const BootArea& a = b.area;
  // An empty field prints as none, so that no label stands without a value.
  const auto or_none = [](const std::string& v) { return v.empty() ? "none" : printable(v); };
  text +=
      "    Maker: " + or_none(a.maker_id) + "; software maker: " + or_none(a.software_maker) + "\n";
  text += "    Product: " + or_none(a.product_number) + ", version " + or_none(a.product_version) +
          ", released " + or_none(release_date_text(a)) + "\n";
  text += "    Device: " + or_none(a.media);
  if (a.disc > 0 && a.discs > 0) text += format_text(", disc %d of %d", a.disc, a.discs);
  text += ", CRC " + or_none(a.device_crc) + "\n";
  std::string regions;
  for (const std::string& r : region_letters(a)) regions += (regions.empty() ? "" : ", ") + r;
  std::string line = "Regions: " + (regions.empty() ? std::string("none") : regions) +
                     "; peripherals " + or_none(a.peripherals);
  // device_names gives nothing where the peripherals are no hex number, so the bracketed list is
  // printed only where they are. VGA is not among its names and is told from its own bit here.
  if (a.peripherals_hex) {
    std::string devices = (a.peripheral_bits & kPeripheralVga) != 0 ? "VGA" : "no VGA";
    for (const std::string& d : device_names(a)) devices += ", " + d;
    line += " (" + devices + ")";
  }
  return text + wrapped("    ", line, "        ");
}

// Which targets take the disc, and the findings that keep it from the others.
std::string targets_line(const Outcome& o) {
  // Each target lands in one of two lists: plain names parted by commas, or names with their
  // finding codes in brackets, parted by semicolons because the codes are parted by commas.
  std::string ok, refused;
  for (const TargetVerdict& v : disc_targets(o)) {
    if (v.ok) {
      ok += (ok.empty() ? "" : ", ") + std::string(v.name);
      continue;
    }
    std::string codes;
    for (const std::string& c : v.codes) codes += (codes.empty() ? "" : ", ") + c;
    refused += (refused.empty() ? "" : "; ") + std::string(v.name) + " (" + codes + ")";
  }
  return wrapped("  ",
                 std::string("Kind: ") + disc_kind(o) +
                     ". Boots on: " + (ok.empty() ? "none" : ok) +
                     "; refused by: " + (refused.empty() ? "none" : refused),
                 "      ");
}

}  // namespace

std::string hashes_report(const Outcome& o) {
  if (!o.hashed) return "";
  std::string text = "Hashes (each track as a Redump dump holds it, raw 2352-byte sectors):\n";
  // The second line is indented by what.size() + 4, the label with two spaces on each side: "Track
  // 1" is 8 characters, so sha1 comes after 12 spaces, under the size. The file's label is padded
  // to 8 for the same reason.
  const auto line = [](const std::string& what, const Digests& d) {
    if (!d.done) return "  " + what + "  could not be read\n";
    return format_text("  %s  %" PRId64 " bytes  crc32 %s  md5 %s\n", what.c_str(), d.size,
                       d.crc32.c_str(), d.md5.c_str()) +
           std::string(what.size() + 4, ' ') + "sha1 " + d.sha1 + "\n";
  };
  const std::vector<const DiscTrack*> tracks = all_tracks(o.disc);
  // Hashes are matched to tracks by position, counted over all sessions, and the shorter list ends
  // the loop.
  for (size_t i = 0; i < tracks.size() && i < o.hashes.tracks.size(); ++i) {
    text += line(format_text("Track %2d", tracks[i]->number), o.hashes.tracks[i]);
  }
  text += line("File    ", o.hashes.file);
  if (!o.dat.asked) return text;
  const DatMatch& m = o.dat;
  if (m.verdict == DatVerdict::None) return text + "DAT: not in the DAT\n";
  if (m.verdict == DatVerdict::Verified) {
    return text + "DAT: verified: " + printable(m.game) +
           (m.whole_file ? " (the image file itself)\n" : "\n");
  }
  // Only a partial match gets this far. With tracks 1 and 3 matching and 2 not, the text reads
  // "tracks 1, 3 match; 2 differ".
  std::string same, differ;
  for (const DatTrack& t : m.tracks) {
    std::string& list = t.match ? same : differ;
    list += (list.empty() ? "" : ", ") + std::to_string(t.number);
  }
  return text + wrapped("",
                        "DAT: partial: " + printable(m.game) + ": tracks " + same + " match; " +
                            differ + " differ",
                        "  ");
}

const char* mode_name(int mode) {
  return mode == Audio ? "audio" : mode == Mode1 ? "mode1" : "mode2";
}

// Returns nothing, not even the findings, where the disc could not be read.
std::string disc_report(const Outcome& o) {
  if (!o.disc_read) return "";
  const Disc& d = o.disc;
  size_t tracks = all_tracks(d).size();
  std::string text =
      format_text("\nDisc: V%s, %d session(s), %d track(s)\n", version_number(d.version),
                  d.session_count, static_cast<int>(tracks));
  for (size_t s = 0; s < d.sessions.size(); ++s) {
    text += format_text("  Session %d\n", static_cast<int>(s + 1));
    for (const DiscTrack& t : d.sessions[s].tracks) {
      text += format_text("    Track %2d  %-5s  %4" PRId64
                          " bytes  pregap %d  length %d  LBA %" PRId64 "  data at %" PRId64 "\n",
                          t.number, type_name(t.mode), t.sector_size, t.pregap, t.length, t.lba,
                          t.data_at);
    }
  }
  text += layout_line(o) + boot_line(o) + length_text(disc_end_lba(d)) + targets_line(o);
  // Before the findings, which end the report.
  text += hashes_report(o);
  if (o.findings.empty()) return text + "Findings: none\n";
  text += "Findings:\n";
  for (const Finding& f : o.findings) {
    text += wrapped("  ", finding_line(f), "      ") +
            wrapped("    Next: ", finding_advice(f, o), "      ");
  }
  return text;
}
