// Which targets take a disc: each finding, alone on a disc, refuses exactly the targets its
// breaks name, and no other.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "front/disc_facts.h"
#include "front/problem_table.h"

namespace {

// The verdict names are compared as strings in a set, so the order in which targets are listed
// plays no part in the parameterised test.
const std::set<std::string> kAll = {"burn",    "gdemu",   "mode",     "flycast",
                                    "redream", "lxdream", "libmirage"};
// kAll without libmirage, so a row that expects this set also checks that libmirage still takes
// the disc.
const std::set<std::string> kBooting = {"burn", "gdemu", "mode", "flycast", "redream", "lxdream"};

struct TargetCase {
  const char* name;
  FindingFacts facts;
  // The complete set of refusing targets; an empty set means the finding is reported but costs no
  // target.
  std::set<std::string> refused;
};

class Targets : public testing::TestWithParam<TargetCase> {};

// The finding is built by hand and is the only one in the outcome, so every refusal must come from
// it. An accepting target must carry no codes, and a refusing one exactly this finding's code.
TEST_P(Targets, EachFindingRefusesWhatItBreaks) {
  const TargetCase& c = GetParam();
  Outcome o;
  o.disc_read = true;
  Finding f;
  f.facts = c.facts;
  o.findings = {f};
  std::set<std::string> refused;
  for (const TargetVerdict& v : disc_targets(o)) {
    if (v.ok) {
      EXPECT_TRUE(v.codes.empty()) << v.name;
      continue;
    }
    refused.insert(v.name);
    EXPECT_EQ(v.codes, std::vector<std::string>{finding_name(f.code())}) << v.name;
  }
  // Comparing whole sets fails both for a target that should have refused and for one that refused
  // without cause.
  EXPECT_EQ(refused, c.refused);
}

// Where a finding's values decide who refuses, it has a row for each case: a read mode with
// 2368-byte sectors costs only flycast, one with 2448 costs redream and lxdream. Row names become
// test names, which allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    OneFinding, Targets,
    testing::Values(
        TargetCase{"short_audio_track", facts::ShortAudioTrack{150}, {"burn"}},
        TargetCase{"truncated", facts::Truncated{100, 50}, kAll},
        TargetCase{"total_mismatch", facts::TotalMismatch{452, 453, true}, kAll},
        TargetCase{"not_chained", facts::NotChained{460, 452}, kBooting},
        TargetCase{"no_boot_area", facts::NoBootArea{}, kBooting},
        TargetCase{"boot_file_missing", facts::BootFileMissing{"1ST_READ.BIN"}, kBooting},
        TargetCase{"lba_mismatch", facts::LbaMismatch{11700, 11702}, kBooting},
        TargetCase{"boot_track_not_mode2", facts::BootTrackNotMode2{1}, kBooting},
        TargetCase{"layout", facts::Layout{AudioData}, {}},
        TargetCase{"too_long", facts::TooLong{400000}, {"burn"}},
        TargetCase{"read_mode_2368", facts::ReadModeRefused{2368}, {"flycast"}},
        TargetCase{"read_mode_2448", facts::ReadModeRefused{2448}, {"redream", "lxdream"}},
        TargetCase{"sessions_refused", facts::SessionsRefused{1, true}, {"redream", "gdemu"}},
        TargetCase{"old_version", facts::OldVersion{0x80000005u}, {"libmirage", "gdemu"}},
        TargetCase{"many_indexes", facts::ManyIndexes{3}, {"gdemu"}},
        TargetCase{"bad_descriptor", facts::BadDescriptor{}, kAll},
        TargetCase{"sector_errors", facts::SectorErrors{1, 10, {12600}, {{12600, 12600}}},
                   kBooting},
        TargetCase{"sector_unreadable", facts::SectorUnreadable{1, 5, {12600}}, kAll},
        TargetCase{"sectors_unchecked", facts::SectorsUnchecked{5, 10, false}, {}},
        TargetCase{"boot_area_field", facts::BootAreaField{BootField::ReleaseDate, "x", 0}, {}}),
    [](const testing::TestParamInfo<TargetCase>& p) { return std::string(p.param.name); });

// Two findings that refuse one target are both named, in the order of the findings.
TEST(Targets, NameEveryFindingThatRefusesThem) {
  Outcome o;
  o.disc_read = true;
  Finding a, b;
  a.facts = facts::ShortAudioTrack{150};
  b.facts = facts::TooLong{400000};
  o.findings = {a, b};
  // This relies on burn being the first verdict, which the next line checks. The verdict is copied
  // out because the returned list is gone after this statement.
  const TargetVerdict burn = disc_targets(o).front();
  EXPECT_STREQ(burn.name, "burn");
  EXPECT_EQ(burn.codes, (std::vector<std::string>{"short-audio-track", "too-long"}));
}

}  // namespace
