// The checks of the whole disc, on values: small disc models and what their boot tracks gave,
// each with the findings it must give, every code and each way a code is found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>

#include "check/check_disc.h"
#include "disc_image.h"
#include "front/problem_table.h"
#include "image/layout.h"

namespace {

// The total counts the pregap, so 302 sectors give 150 + 302 = 452, and both copies of it agree.
// The start is left for the caller to set, and sizes other than the four named, such as 2448, get
// read mode 4.
DiscTrack track(int number, int session, int mode, int32_t length, int64_t size = 2352) {
  DiscTrack t;
  t.number = number;
  t.session = session;
  t.mode = mode;
  t.sector_size = size;
  t.read_mode = size == 2048 ? 0 : size == 2336 ? 1 : size == 2352 ? 2 : size == 2368 ? 3 : 4;
  t.pregap = 150;
  t.length = length;
  t.total = t.total_copy = 150 + length;
  t.index_count = 2;
  return t;
}

// A track's length, and the total that goes with it.
void set_length(DiscTrack& t, int32_t length) {
  // The totals move with the length, so a case that changes a length does not bring in a
  // total-mismatch as well.
  t.length = length;
  t.total = t.total_copy = t.pregap + length;
}

// A sound audio+data disc, V3.5, as burners lay it out: a 302-sector audio track, and session
// 2's Mode 2 boot track 11,400 sectors on, with the sectors its header leaves room for.
Disc audio_data() {
  Disc d;
  d.version = V35;
  d.session_count = 2;
  d.sessions.resize(2);
  d.sessions[0].tracks = {track(1, 1, Audio, 302)};
  DiscTrack boot = track(2, 2, Mode2, 5000, 2336);
  boot.start = 150 + 302 + 11400;
  d.sessions[1].tracks = {boot};
  d.first_session_tracks = 1;
  d.repairable = 1;
  place_tracks(d);
  // The header goes right behind the stored sectors, with no bytes to spare: moving it back at all
  // cuts into the last track.
  d.header_at = stored_data_end(d);
  return d;
}

// What the probe read of a sound boot track: a boot area naming a file the root holds, and a
// file system built for the track's LBA.
BootProbe sound_boot(const Disc& d) {
  // The values agree with one another, so that a case can break one of them alone: the CRC text
  // matches the computed CRC, built_for matches the track's LBA, and the boot file is in the root.
  // The LBA is read from the disc, so the disc must be laid out first.
  BootProbe b;
  const DiscTrack& t = d.sessions.back().tracks.back();
  b.track = t.number;
  b.read = true;
  b.area.present = true;
  b.area.hardware_id = "SEGA SEGAKATANA";
  b.area.boot_file = "1ST_READ.BIN";
  b.area.device = "ABCD GD-ROM1/1";
  b.area.device_crc = "ABCD";
  b.area.crc_computed = 0xABCD;
  b.area.disc = b.area.discs = 1;
  b.area.area_symbols = "JUE     ";
  b.area.peripherals = "0799A10";
  b.area.peripherals_hex = true;
  b.area.release_date = "20001231";
  b.has_file_system = true;
  b.track_lba = t.lba;
  b.root_sector = 20;
  b.built_for = t.lba;
  b.root_entries = {{".", 0, 2048, true}, {"1ST_READ.BIN", 0, 5000, false}};
  b.boot_file_found = true;
  return b;
}

// One row of the table: make spoils a sound disc or its probe, codes is the exact set that must
// follow, and facts, where given, looks inside the findings.
struct CheckCase {
  const char* name;
  std::function<void(Disc&, BootProbe&)> make;
  std::set<std::string> codes;  // besides layout, which every disc with a boot area has
  std::function<void(const std::vector<Finding>&)> facts = nullptr;  // the facts that matter
};

// Gives the first finding of the code and does not notice a second one. The reference points into
// the caller's vector, which must outlive it.
const Finding& only(const std::vector<Finding>& findings, FindingCode code) {
  for (const Finding& f : findings) {
    if (f.code() == code) return f;
  }
  ADD_FAILURE() << "no " << finding_name(code);
  // Static, so that the reference returned after a failure is still valid.
  static const Finding none;
  return none;
}

// A whole boot area as the console's tools write it, one field of it set to text after, and
// what the check names.
std::function<void(Disc&, BootProbe&)> boot_field(size_t at, const std::string& text) {
  // The lambda runs long after this function has returned, so it holds its own copy of the text.
  // It replaces the probe's area but leaves the rest of the sound probe alone. The text must fit
  // in the area from the offset on, as nothing here checks it.
  return [at, text](Disc&, BootProbe& b) {
    std::vector<uint8_t> ip = boot_area(DiscRecipe{});
    std::copy(text.begin(), text.end(), ip.begin() + static_cast<std::ptrdiff_t>(at));
    b.area = read_boot_area(ip.data());
  };
}

// The value is kept as a bare pointer, which suits the string literals the table passes.
std::function<void(const std::vector<Finding>&)> names(BootField field, const char* value) {
  return [field, value](const std::vector<Finding>& f) {
    const auto& b = only(f, FindingCode::BootAreaField).as<facts::BootAreaField>();
    EXPECT_EQ(static_cast<int>(b.field), static_cast<int>(field));
    EXPECT_EQ(b.value, value);
  };
}

// The boot area cases change bytes in place: MRW-0002 at 0x40 alters the product number while the
// device field still says 14D5, so the CRC no longer matches. The values expected have lost their
// trailing spaces, which is why eight blanks for the area symbols are reported as an empty string.
std::vector<CheckCase> cases() {
  return {
      {"a whole boot area", boot_field(0, "SEGA"), {}},
      {"device CRC of another product",
       boot_field(0x40, "MRW-0002"),
       {"boot-area-field"},
       names(BootField::DeviceCrc, "14D5")},
      {"disc 3 of 2",
       boot_field(0x2B, "3/2"),
       {"boot-area-field"},
       names(BootField::DiscNumber, "14D5 GD-ROM3/2")},
      {"disc number missing",
       boot_field(0x25, "GD-ROM   "),
       {"boot-area-field"},
       names(BootField::DiscNumber, "14D5 GD-ROM")},
      {"area symbol out of place",
       boot_field(0x30, "JEU"),
       {"boot-area-field"},
       names(BootField::AreaSymbols, "JEU")},
      {"no region",
       boot_field(0x30, "        "),
       {"boot-area-field"},
       names(BootField::AreaSymbols, "")},
      {"peripherals not hex",
       boot_field(0x38, "07G9A10"),
       {"boot-area-field"},
       names(BootField::Peripherals, "07G9A10")},
      {"release date 30 February",
       boot_field(0x50, "20010230"),
       {"boot-area-field"},
       names(BootField::ReleaseDate, "20010230")},
      {"release date with dashes",
       boot_field(0x50, "2001-1-1"),
       {"boot-area-field"},
       names(BootField::ReleaseDate, "2001-1-1")},
      {"sound", [](Disc&, BootProbe&) {}, {}},
      {"short audio track",
       [](Disc& d, BootProbe&) { set_length(first_tracks(d)[0], 301); },
       {"short-audio-track"},
       [](const std::vector<Finding>& f) {
         EXPECT_EQ(only(f, FindingCode::ShortAudioTrack).as<facts::ShortAudioTrack>().length, 301);
       }},
      {"truncated",
       [](Disc& d, BootProbe&) { d.header_at -= 100 * 2336; },
       {"truncated"},
       [](const std::vector<Finding>& f) {
         const auto& t = only(f, FindingCode::Truncated).as<facts::Truncated>();
         // The header was moved back by 100 sectors of 2336 bytes, so the tracks reach 233,600
         // bytes past it.
         EXPECT_EQ(t.reach - t.header_at, 100 * 2336);
       }},
      {"total not its pregap and length",
       [](Disc& d, BootProbe&) { first_tracks(d)[0].total = first_tracks(d)[0].total_copy = 460; },
       {"total-mismatch"},
       [](const std::vector<Finding>& f) {
         const auto& t = only(f, FindingCode::TotalMismatch).as<facts::TotalMismatch>();
         EXPECT_FALSE(t.copy_differs);
         // Both copies say 460, so they agree with each other but not with the pregap and length,
         // 150 + 302 = 452.
         EXPECT_EQ(t.expected, 452);
       }},
      {"the total's copy differs",
       [](Disc& d, BootProbe&) { first_tracks(d)[0].total_copy = 453; },
       {"total-mismatch"},
       [](const std::vector<Finding>& f) {
         const auto& t = only(f, FindingCode::TotalMismatch).as<facts::TotalMismatch>();
         EXPECT_TRUE(t.copy_differs);
         EXPECT_EQ(t.total, 452);
         // When the copies differ, the second copy is what is given as expected, here 453, and not
         // a sum of pregap and length.
         EXPECT_EQ(t.expected, 453);
       }},
      {"not chained",
       [](Disc& d, BootProbe&) {
         first_tracks(d).push_back(track(2, 1, Audio, 400));
         // Track 1 ends at 452, so a start of 460 leaves a gap of 8 sectors. The boot track is
         // renumbered below to keep the numbers running.
         first_tracks(d)[1].start = 460;
         d.sessions[1].tracks[0].number = 3;
       },
       {"not-chained"},
       [](const std::vector<Finding>& f) {
         EXPECT_EQ(only(f, FindingCode::NotChained).as<facts::NotChained>().previous_end, 452);
       }},
      {"bad descriptor",
       [](Disc& d, BootProbe&) {
         // A descriptor that could not be read is marked by two fields together: the disc is not
         // whole, and the session where reading broke off is named.
         d.whole = false;
         d.broken_session = 2;
       },
       {"bad-descriptor"},
       [](const std::vector<Finding>& f) {
         EXPECT_EQ(only(f, FindingCode::BadDescriptor).session, 2);
       }},
      {"no boot area", [](Disc&, BootProbe& b) { b.area.present = false; }, {"no-boot-area"}},
      {"boot file missing",
       [](Disc&, BootProbe& b) {
         // The flag and the listing change together, as they would in a real probe; the boot file
         // is the last root entry.
         b.boot_file_found = false;
         b.root_entries.pop_back();
       },
       {"boot-file-missing"},
       [](const std::vector<Finding>& f) {
         EXPECT_EQ(only(f, FindingCode::BootFileMissing).as<facts::BootFileMissing>().file,
                   "1ST_READ.BIN");
       }},
      {"built for another start",
       [](Disc&, BootProbe& b) { b.built_for = b.track_lba - 2; },
       {"lba-mismatch"},
       [](const std::vector<Finding>& f) {
         const auto& m = only(f, FindingCode::LbaMismatch).as<facts::LbaMismatch>();
         EXPECT_EQ(m.lba - m.built_for, 2);
       }},
      {"built for no start found",
       [](Disc&, BootProbe& b) {
         // With no root sector there is no start to compare, yet the finding is still due and
         // carries -1 in place of an LBA.
         b.root_sector = -1;
         b.built_for = -1;
       },
       {"lba-mismatch"},
       [](const std::vector<Finding>& f) {
         EXPECT_EQ(only(f, FindingCode::LbaMismatch).as<facts::LbaMismatch>().built_for, -1);
       }},
      {"boot track Mode 1",
       [](Disc& d, BootProbe&) { d.sessions[1].tracks[0].mode = Mode1; },
       {"boot-track-not-mode2"}},
      {"past 80 minutes",
       [](Disc& d, BootProbe&) { set_length(d.sessions[1].tracks[0], 360000); },
       {"too-long"},
       [](const std::vector<Finding>& f) {
         // 80 minutes are 80 * 60 * 75 = 360,000 sectors. The boot track alone is that long, and
         // its start at 11,852 takes the disc past the mark, though well short of 450,000: a
         // warning.
         EXPECT_EQ(finding_severity(only(f, FindingCode::TooLong)), Severity::Warning);
       }},
      {"past 99:59:74",
       [](Disc& d, BootProbe&) { set_length(d.sessions[1].tracks[0], 450000); },
       {"too-long"},
       [](const std::vector<Finding>& f) {
         // 99:59:74 is sector 449,999, the last that two digits of minutes can write, so a track
         // of 450,000 sectors is an error.
         EXPECT_EQ(finding_severity(only(f, FindingCode::TooLong)), Severity::Error);
       }},
      {"2368-byte sectors",
       [](Disc& d, BootProbe&) { first_tracks(d)[0].sector_size = 2368; },
       {"read-mode-refused"},
       [](const std::vector<Finding>& f) {
         // The case changes the sector size and leaves read_mode at 2, so the size is what decides
         // which programs are named.
         EXPECT_EQ(finding_breaks(only(f, FindingCode::ReadModeRefused)),
                   (std::vector<std::string>{"open", "flycast"}));
       }},
      {"2448-byte sectors",
       [](Disc& d, BootProbe&) { first_tracks(d)[0].sector_size = 2448; },
       {"read-mode-refused"},
       [](const std::vector<Finding>& f) {
         EXPECT_EQ(finding_breaks(only(f, FindingCode::ReadModeRefused)),
                   (std::vector<std::string>{"open", "redream", "lxdream"}));
       }},
      {"one session",
       [](Disc& d, BootProbe&) {
         // The boot track's session is the one kept, so the probe still fits the disc and the
         // session count is the sole complaint.
         d.sessions.erase(d.sessions.begin());
         d.session_count = 1;
       },
       {"sessions-refused"},
       [](const std::vector<Finding>& f) {
         EXPECT_EQ(only(f, FindingCode::SessionsRefused).as<facts::SessionsRefused>().sessions, 1);
       }},
      {"V3", [](Disc& d, BootProbe&) { d.version = V3; }, {"old-version"}},
      {"three index entries",
       [](Disc& d, BootProbe&) { d.sessions[1].tracks[0].index_count = 3; },
       {"many-indexes"}},
  };
}

// GoogleTest finds this by the argument's namespace and prints the case's name in place of its raw
// bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class Checks : public testing::TestWithParam<CheckCase> {};

TEST_P(Checks, GiveTheirFindings) {
  const CheckCase& c = GetParam();
  Disc d = audio_data();
  // The probe copies its values before the case changes the disc, so later changes to the tracks
  // do not reach it.
  BootProbe b = sound_boot(d);
  c.make(d, b);
  // Laid out again, since the case may have changed lengths, sector sizes or sessions after
  // audio_data placed the tracks.
  place_tracks(d);
  // The sector data the model now describes is all there, unless the case cuts it short.
  if (c.codes.count("truncated") == 0) d.header_at = std::max(d.header_at, stored_data_end(d));
  const std::vector<Finding> findings = check_disc(d, b);
  // Sets make the order of the findings and repeats of a code irrelevant, while a missing code and
  // an extra one both fail the comparison.
  std::set<std::string> codes;
  for (const Finding& f : findings) codes.insert(finding_name(f.code()));
  std::set<std::string> expected = c.codes;
  // Asked after the case has run, so the case that removes the boot area expects no layout
  // finding.
  if (b.area.present) expected.insert("layout");
  EXPECT_EQ(codes, expected);
  Outcome outcome;
  outcome.findings = findings;
  for (const Finding& f : findings) {
    EXPECT_FALSE(finding_text(f).empty());
    // Each says what to do, in a sentence of its own.
    const std::string advice = finding_advice(f, outcome);
    // The emptiness test must come first, as back() on an empty string is undefined.
    EXPECT_TRUE(!advice.empty() && advice.back() == '.') << advice;
  }
  // Cases without facts hold an empty function, and calling one would throw.
  if (c.facts) c.facts(findings);
}

// GoogleTest accepts letters, digits and underscores in these names and needs them unique, so two
// case names must not differ in punctuation alone: "past 99:59:74" becomes past_99_59_74.
INSTANTIATE_TEST_SUITE_P(OnValues, Checks, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<CheckCase>& p) {
                           std::string name = p.param.name;
                           for (char& ch : name) {
                             // The cast matters where char is signed, since isalnum is undefined
                             // for negative values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// The sector checks' results, as findings: errors, unread sectors, and sectors without codes.
TEST(Checks, SectorResultsGiveTheirFindings) {
  const Disc d = audio_data();
  TrackSectors broken;
  broken.track = 2;
  broken.checked = 5150;
  // Twelve bad sectors with two listed: the finding must report the count, not the length of the
  // list.
  broken.bad = 12;
  broken.first_bad = {13000, 13001};
  TrackSectors unread;
  unread.track = 2;
  unread.checked = 100;
  // Together with the 100 checked, these 50 leave most of the track's 5,150 sectors out; the
  // finding must carry the count and the error number.
  unread.unreadable = 50;
  unread.first_unreadable = {13100};
  unread.read_error = 5;
  TrackSectors none;
  none.track = 1;
  // 452 is the whole of track 1, pregap included. Sectors stored without codes are no fault, so
  // this result gives a finding of Info severity.
  none.unchecked = 452;
  none.no_codes = true;
  std::vector<Finding> findings;
  check_sectors(d, {broken, unread, none}, findings);
  // An assertion that stops the test, as the lines below index three findings, expected in the
  // order the results were passed.
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].as<facts::SectorErrors>().bad, 12);
  EXPECT_EQ(finding_severity(findings[0]), Severity::Error);
  EXPECT_EQ(findings[1].as<facts::SectorUnreadable>().count, 50);
  EXPECT_EQ(findings[1].as<facts::SectorUnreadable>().error, 5);
  EXPECT_EQ(finding_severity(findings[1]), Severity::Error);
  EXPECT_TRUE(findings[2].as<facts::SectorsUnchecked>().stored_without_codes);
  EXPECT_EQ(finding_severity(findings[2]), Severity::Info);
  EXPECT_EQ(findings[2].track, 1);
}

}  // namespace
