// The report over the whole disc, on discs built as real writers build them, with real ISO 9660
// file systems in their boot tracks: each defect gives exactly its own finding, besides what
// the disc's form carries anyway, in every version, boot-track sector size and layout; and the
// LBAs the report gives are those drives give. The --json document is read with a JSON parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "disc_image.h"
#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

using json = nlohmann::json;

// What a disc's form reports whatever its defects: its layout; that V2 and V3 images are old;
// that a boot disc of one session is refused by the readers that want two.
std::set<std::string> form_codes(const DiscRecipe& recipe) {
  std::set<std::string> codes = {"layout"};
  if (recipe.version != V35) codes.insert("old-version");
  if (recipe.form == DiscForm::SingleSession) codes.insert("sessions-refused");
  return codes;
}

struct Report {
  RunResult run;
  json doc;
  const json& image() const { return doc["images"][0]; }
  std::set<std::string> codes() const {
    std::set<std::string> c;
    for (const json& f : image()["findings"]) c.insert(f["code"].get<std::string>());
    return c;
  }
};

Report report_of(const BuiltDisc& disc, const std::vector<std::string>& args = {"--check"}) {
  const ScratchDir dir("disc");
  write_disc(dir.file("disc.cdi"), disc);
  std::vector<std::string> a = args;
  a.push_back("--json");
  a.push_back("disc.cdi");
  Report r;
  r.run = run_merrow(a, dir.path);
  r.doc = json::parse(transcript(r.run));
  return r;
}

// Every track's LBA is its frame address less the lead-in, and the boot track's is where the
// burner put it.
void expect_lbas(const Report& r, const BuiltDisc& disc) {
  const json& sessions = r.image()["sessions"];
  ASSERT_FALSE(sessions.empty());
  for (const json& s : sessions) {
    for (const json& t : s["tracks"]) {
      EXPECT_EQ(t["lba"].get<int64_t>(),
                t["start"].get<int64_t>() + t["pregap"].get<int64_t>() - 150);
    }
  }
  json boot;
  for (const json& s : sessions) {
    for (const json& t : s["tracks"]) {
      if (t["mode"] != "audio") boot = t;
    }
  }
  EXPECT_EQ(boot["lba"].get<int64_t>(), disc.boot_lba);
  EXPECT_EQ(boot["offset"].get<int64_t>(), disc.boot_data_at);
}

struct Form {
  uint32_t version;
  int read_mode;
  DiscForm form;
};

std::vector<Form> every_form() {
  std::vector<Form> forms;
  for (uint32_t v : {V2, V3, V35}) {
    for (int rm : {0, 1, 2}) {
      for (DiscForm f : {DiscForm::AudioData, DiscForm::DataData, DiscForm::SingleSession}) {
        forms.push_back({v, rm, f});
      }
    }
  }
  return forms;
}

class CleanDisc : public testing::TestWithParam<Form> {};

// A sound disc of each form reports its form's findings and nothing else, and its LBAs.
TEST_P(CleanDisc, ReportsOnlyItsForm) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  recipe.version = GetParam().version;
  recipe.boot_read_mode = GetParam().read_mode;
  recipe.form = GetParam().form;
  const BuiltDisc disc = build_disc(recipe);
  const Report r = report_of(disc);
  EXPECT_EQ(r.codes(), form_codes(recipe)) << r.image().dump(1);
  EXPECT_EQ(r.image()["outcome"], "nothing to do");
  EXPECT_EQ(r.image()["status"], 0);
  expect_status(r.run, 0);
  EXPECT_EQ(r.image()["version"], recipe.version == V2   ? "V2"
                                  : recipe.version == V3 ? "V3"
                                                         : "V3.5");
  expect_lbas(r, disc);
}

INSTANTIATE_TEST_SUITE_P(Forms, CleanDisc, testing::ValuesIn(every_form()),
                         [](const testing::TestParamInfo<Form>& p) {
                           return std::string(version_label(p.param.version)) + "_" +
                                  std::to_string(p.param.read_mode) + "_" + form_name(p.param.form);
                         });

struct Defect {
  const char* code;
  std::function<void(DiscRecipe&)> make;
  std::set<std::string> more = {};  // other codes the defect brings by its nature
};

const std::vector<Defect>& defects() {
  static const std::vector<Defect> d = {
      {"short-audio-track",
       [](DiscRecipe& s) {
         s.audio = {150, 900};
       }},
      {"truncated",
       [](DiscRecipe& s) {
         s.tweak = [](ImageShape& shape) {
           // The last sectors never arrived: the header lies earlier than the data reaches.
           shape.data_size = build_real_image(shape).header_at - 100 * 2352;
         };
       }},
      {"total-mismatch",
       [](DiscRecipe& s) {
         s.tweak = [](ImageShape& shape) { shape.tracks[0].total = 150 + 302 + 10; };
       }},
      {"not-chained",
       [](DiscRecipe& s) {
         s.audio = {302, 400};
         s.tweak = [](ImageShape& shape) { shape.tracks[1].start = 150 + 302 + 5; };
       }},
      {"no-boot-area", [](DiscRecipe& s) { s.boot_area = false; }},
      {"boot-file-missing", [](DiscRecipe& s) { s.boot_file_in_root = false; }},
      {"lba-mismatch",
       [](DiscRecipe& s) { s.built_for_offset = s.form == DiscForm::SingleSession ? 2 : -2; }},
      {"boot-track-not-mode2",
       [](DiscRecipe& s) {
         s.boot_mode = Mode1;
         if (s.boot_read_mode == 1) s.boot_read_mode = 0;
       }},
      {"too-long",
       [](DiscRecipe& s) {
         s.audio = {302, 365000};
       }},
      {"read-mode-refused",
       [](DiscRecipe& s) { s.tweak = [](ImageShape& shape) { shape.tracks[0].read_mode = 4; }; }},
      {"sessions-refused",
       [](DiscRecipe& s) {
         s.tweak = [](ImageShape& shape) {
           TrackShape audio;
           audio.length = 400;
           audio.start = boot_of(shape).start + 20000;
           shape.later_sessions.push_back({audio});
         };
       }},
      {"many-indexes",
       [](DiscRecipe& s) {
         s.tweak = [](ImageShape& shape) { boot_of(shape).more_indexes = {50}; };
       }},
  };
  return d;
}

struct DefectCase {
  size_t defect;
  Form form;
};

// Each defect in a spread of the forms it can have, so that every version, sector size and
// layout comes round.
std::vector<DefectCase> defect_cases() {
  std::vector<DefectCase> c;
  for (size_t d = 0; d < defects().size(); ++d) {
    const std::string code = defects()[d].code;
    // The defects of session 1's audio tracks need an audio+data disc; a disc without a boot
    // area looks like a Dreamcast disc by its two sessions.
    const bool audio_data = code == "short-audio-track" || code == "total-mismatch" ||
                            code == "not-chained" || code == "too-long" ||
                            code == "read-mode-refused" || code == "sessions-refused";
    std::vector<Form> allowed;
    for (const Form& f : every_form()) {
      if (audio_data && f.form != DiscForm::AudioData) continue;
      if (code == "no-boot-area" && f.form == DiscForm::SingleSession) continue;
      allowed.push_back(f);
    }
    for (size_t i = 0; i < 3; ++i) c.push_back({d, allowed[(d * 3 + i * 7) % allowed.size()]});
  }
  return c;
}

class DefectiveDisc : public testing::TestWithParam<DefectCase> {};

TEST_P(DefectiveDisc, ReportsExactlyItsOwnCode) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  const Defect& defect = defects()[GetParam().defect];
  DiscRecipe recipe;
  recipe.version = GetParam().form.version;
  recipe.boot_read_mode = GetParam().form.read_mode;
  recipe.form = GetParam().form.form;
  defect.make(recipe);
  const BuiltDisc disc = build_disc(recipe);
  const Report r = report_of(disc);
  std::set<std::string> expected = form_codes(recipe);
  expected.insert(defect.code);
  if (std::string(defect.code) == "no-boot-area") {
    expected.erase("layout");  // no boot area: no layout to tell, no session rule to apply
    expected.erase("sessions-refused");
  }
  if (std::string(defect.code) == "sessions-refused") expected.insert("sessions-refused");
  EXPECT_EQ(r.codes(), expected) << r.image().dump(1);
  bool error = false;
  for (const json& f : r.image()["findings"]) {
    if (f["code"] == defect.code) {
      EXPECT_FALSE(f["text"].get<std::string>().empty());
      // What to do about it, a sentence of its own.
      const std::string advice = f["advice"].get<std::string>();
      EXPECT_TRUE(!advice.empty() && advice.back() == '.') << advice;
      EXPECT_FALSE(f["breaks"].empty() && f["severity"] != "info");
    }
    error = error || f["severity"] == "error";
  }
  EXPECT_EQ(r.image()["status"].get<int>() & 4, error ? 4 : 0);
  if (std::string(defect.code) != "truncated") expect_lbas(r, disc);
}

INSTANTIATE_TEST_SUITE_P(Codes, DefectiveDisc, testing::ValuesIn(defect_cases()),
                         [](const testing::TestParamInfo<DefectCase>& p) {
                           std::string name = defects()[p.param.defect].code;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name + "_" + version_label(p.param.form.version) + "_" +
                                  std::to_string(p.param.form.read_mode) + "_" +
                                  form_name(p.param.form.form);
                         });

// The file system built for 11700 on a disc whose session 2 starts at 11702: both are named,
// and the boot file is looked up under the start it was built for, so it is not also missing.
TEST(DiscReport, LbaMismatchNamesBothStarts) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  recipe.built_for_offset = -2;
  const BuiltDisc disc = build_disc(recipe);
  ASSERT_EQ(disc.boot_lba, 11702);
  const Report r = report_of(disc);
  int found = 0;
  for (const json& f : r.image()["findings"]) {
    if (f["code"] != "lba-mismatch") continue;
    ++found;
    EXPECT_EQ(f["text"], "the file system was built for 11700, session 2 starts at 11702");
    EXPECT_EQ(f["session"], 2);
    EXPECT_EQ(f["track"], 2);
  }
  EXPECT_EQ(found, 1) << r.image().dump(1);
}

// What a card manager keeps of a disc: its kind, every field of its boot area, and the targets
// that take it; a disc with a broken release date and a short track says which field and which
// target, in the text report and in --json; an audio CD has no boot area.
TEST(DiscReport, GivesTheBootAreaKindAndTargets) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  recipe.audio = {150, 900};
  recipe.tweak_boot_area = [](std::vector<uint8_t>& ip) {
    const std::string date = "20011332";
    std::copy(date.begin(), date.end(), ip.begin() + 0x50);
  };
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("facts");
  write_disc(dir.file("disc.cdi"), disc);
  const json image =
      json::parse(transcript(run_merrow({"--check", "--json", "disc.cdi"}, dir.path)))["images"][0];
  EXPECT_EQ(image["kind"], "dreamcast");
  EXPECT_EQ(image["boot"], json::parse(R"({"hardware_id": "SEGA SEGAKATANA",
      "maker_id": "SEGA ENTERPRISES",
      "device": {"crc": "14D5", "media": "GD-ROM", "disc": 1, "discs": 1},
      "regions": ["J", "U", "E"], "peripherals": "0799A10", "vga": true,
      "devices": ["Puru Puru pack", "memory card", "Start, A, B and directions", "X button",
                  "Y button", "analog R trigger", "analog L trigger", "analog horizontal",
                  "analog vertical"],
      "product_number": "MRW-0001", "product_version": "V1.002", "release_date": "20011332",
      "boot_file": "1ST_READ.BIN", "software_maker": "MERROW AUTHORS",
      "title": "MERROW TEST DISC"})"))
      << image["boot"].dump(1);
  json targets = json::parse(R"({"burn": {"ok": false, "codes": ["short-audio-track"]}})");
  for (const char* t : {"gdemu", "mode", "flycast", "redream", "lxdream", "libmirage"}) {
    targets[t] = json::parse(R"({"ok": true, "codes": []})");
  }
  EXPECT_EQ(image["targets"], targets);
  bool field = false;
  for (const json& f : image["findings"]) {
    if (f["code"] != "boot-area-field") continue;
    field = true;
    EXPECT_EQ(f["severity"], "warning");
    EXPECT_EQ(f["text"], "the boot area's release date \"20011332\" is no date (YYYYMMDD)");
  }
  EXPECT_TRUE(field) << image.dump(1);
  const std::string text = transcript(run_merrow({"--check", "disc.cdi"}, dir.path));
  EXPECT_NE(text.find("    Product: MRW-0001, version V1.002, released 20011332\n"
                      "    Device: GD-ROM, disc 1 of 1, CRC 14D5\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  Kind: dreamcast. Boots on: gdemu, mode, flycast, redream, lxdream, "
                      "libmirage; refused by: burn\n      (short-audio-track)\n"),
            std::string::npos)
      << text;

  const ScratchDir cd("audio-cd");
  write_sparse(cd.file("cd.cdi"), build_real_image(audio_tracks({302, 400}, V35)));
  const json none =
      json::parse(transcript(run_merrow({"--check", "--json", "cd.cdi"}, cd.path)))["images"][0];
  EXPECT_EQ(none["kind"], "audio");
  EXPECT_TRUE(none["boot"].is_null());
}

// A repair's report describes the image as the run leaves it: no short track after the fix,
// the moves it made, and a box that adds nothing for a sound V3.5 disc.
TEST(DiscReport, ARepairedDiscReportsNoShortTrack) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  recipe.audio = {150, 900};
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("repaired");
  write_disc(dir.file("disc.cdi"), disc);
  const RunResult check = run_merrow({"--check", "--json", "disc.cdi"}, dir.path);
  const json before = json::parse(transcript(check))["images"][0];
  EXPECT_EQ(before["outcome"], "can be fixed");
  EXPECT_EQ(before["status"], 4);
  EXPECT_EQ(before["moves"], json::parse(R"([{"from": 2, "to": 1, "sectors": 152}])"));
  const RunResult run = run_merrow({"--json", "disc.cdi"}, dir.path);
  EXPECT_EQ(run.err, "");  // no boxes with --json
  const json after = json::parse(transcript(run))["images"][0];
  EXPECT_EQ(after["outcome"], "fixed");
  EXPECT_EQ(after["status"], 1);
  std::set<std::string> codes;
  for (const json& f : after["findings"]) codes.insert(f["code"].get<std::string>());
  EXPECT_EQ(codes, std::set<std::string>{"layout"});
  EXPECT_EQ(after["sessions"][0]["tracks"][0]["length"], 302);
  EXPECT_EQ(after["sessions"][0]["tracks"][1]["length"], 748);
  const RunResult again = run_merrow({"disc.cdi"}, dir.path);
  expect_status(again, 0);
  if (!windows_build()) {
    EXPECT_EQ(seed_box(again.err), kNothingToDo);
  }
}

// A normal run keeps the seed's lines and ends with the findings left and what to do about
// each; the box says an error is left in its title and ends with the same lines; the status
// has 4 for the error.
TEST(DiscReport, TheBoxNamesWhatIsLeft) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  recipe.version = V3;
  recipe.boot_file_in_root = false;
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("box");
  write_disc(dir.file("disc.cdi"), disc);
  const RunResult run = run_merrow({"disc.cdi"}, dir.path);
  EXPECT_EQ(run.exit_status, 4);
  const std::string boot_file =
      "error boot-file-missing: the boot area names 1ST_READ.BIN, which the root directory does "
      "not hold\n";
  const std::string boot_file_next =
      "Next: Rebuild the image with 1ST_READ.BIN in the root of its file system, or name the "
      "boot file it holds in its boot area; or find another copy.\n";
  const std::string& old_version = kOldVersionLine;
  const std::string& old_version_next = kOldVersionNext;
  const std::string out = transcript(run);
  // The transcript wraps them at words within 100 columns; the box, a window, does not.
  const std::string end =
      "\nFindings:\n"
      "  error boot-file-missing: the boot area names 1ST_READ.BIN, which the root directory does "
      "not hold\n"
      "    Next: Rebuild the image with 1ST_READ.BIN in the root of its file system, or name the "
      "boot file\n"
      "      it holds in its boot area; or find another copy.\n"
      "  warning old-version: a V3 image: libmirage (CDEmu), Aaru and the GD MENU card managers "
      "read only\n"
      "      V3.5\n"
      "    " +
      old_version_next;
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
  EXPECT_EQ(seed_transcript(out).find("Findings:"), std::string::npos);
  if (!windows_build()) {
    EXPECT_EQ(run.err, "Errors left\nImage seems right... Nothing to do!\n\n" + boot_file + "  " +
                           boot_file_next + old_version + "  " + old_version_next);
  }
}

}  // namespace

namespace {

// --sectors reads every sector that stores its codes: a clean boot track has no error; one
// byte changed in a sector's user data, its EDC or its parity is found at that sector's LBA.
TEST(DiscReport, SectorsFindTheChangedByte) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  for (const int read_mode : {1, 2}) {
    DiscRecipe recipe;
    recipe.boot_read_mode = read_mode;
    const BuiltDisc disc = build_disc(recipe);
    const int64_t size = read_mode == 1 ? 2336 : 2352;
    const int64_t raw = read_mode == 1 ? 16 : 0;  // what a 2336-byte sector leaves out
    EXPECT_EQ(report_of(disc, {"--check", "--sectors"}).codes(), std::set<std::string>{"layout"});
    struct Place {
      const char* name;
      int64_t at;  // in a raw sector
    };
    for (const Place& p :
         {Place{"user data", 24 + 100}, Place{"EDC", 2072}, Place{"parity", 2300}}) {
      SCOPED_TRACE(std::string(p.name) + ", read mode " + std::to_string(read_mode));
      const ScratchDir dir("sectors");
      write_disc(dir.file("disc.cdi"), disc);
      const int64_t sector = 40;
      std::vector<uint8_t> bytes = read_file(dir.file("disc.cdi"));
      bytes[static_cast<size_t>(disc.boot_data_at + sector * size + p.at - raw)] ^= 0x10;
      write_file(dir.file("disc.cdi"), bytes);
      const RunResult run = run_merrow({"--check", "--sectors", "--json", "disc.cdi"}, dir.path);
      const json doc = json::parse(transcript(run));
      bool found = false;
      for (const json& f : doc["images"][0]["findings"]) {
        if (f["code"] != "sector-errors") continue;
        found = true;
        EXPECT_EQ(f["count"], 1);
        EXPECT_EQ(f["lbas"], json::array({disc.boot_lba + sector}));
        EXPECT_EQ(f["severity"], "error");
      }
      EXPECT_TRUE(found) << doc.dump(1);
      EXPECT_EQ(doc["images"][0]["status"].get<int>() & 4, 4);
    }
  }
}

}  // namespace
