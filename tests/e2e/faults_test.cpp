// Faults that real readers, failing media and hostile images found: each case shows one, on
// images built as real writers build them, through the real program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "cdi_reader.h"
#include "disc_image.h"
#include "image_case.h"
#include "program_under_test.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string text_of(const std::string& path) {
  const std::vector<uint8_t> b = read_file(path);
  return std::string(b.begin(), b.end());
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

json findings_of(const RunResult& run) {
  return json::parse(transcript(run))["images"][0]["findings"];
}

const json* finding(const json& findings, const std::string& code, int track = 0) {
  for (const json& f : findings) {
    if (f["code"] == code && (track == 0 || f["track"] == track)) return &f;
  }
  return nullptr;
}

std::vector<int64_t> lbas_of_cdi(const std::string& image) {
  const CdiView v = read_cdi(read_file(image));
  std::vector<int64_t> lbas;
  for (const auto& session : v.sessions) {
    for (const ReadTrack& t : session) lbas.push_back(int64_t{t.start} + t.pregap - 150);
  }
  return lbas;
}

// Sets a variable for the runs of one scope.
struct ScopedEnv {
  std::vector<std::string> names;
  void set(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
    names.push_back(name);
  }
  ~ScopedEnv() {
    for (const std::string& n : names) unsetenv(n.c_str());
  }
};

// A disc without a file system, zeros for the boot track's user data: the sample's layout.
BuiltDisc plain_disc(DiscRecipe recipe, int32_t boot_length = 302) {
  BuiltDisc d = layout_disc(recipe, boot_length);
  d.file_system.assign(static_cast<size_t>(boot_length) * 2048, 0);
  return d;
}

// A long sector check on a terminal shows a progress line on standard error: the image's place
// in the batch, its name, the work, how far it has come, the rate and the time left. The line
// is ended (a carriage return, by the next line or its wiping) before any other text.
TEST(Progress, ALineOnTheTerminalEndedBeforeOtherText) {
  if (windows_build()) GTEST_SKIP() << "the slow card is injected into the native program";
  if (!have_tool("script")) GTEST_SKIP() << "needs script for a terminal";
  DiscRecipe recipe;
  recipe.boot_read_mode = 2;
  const BuiltDisc disc = plain_disc(recipe, 40000);  // three spans of the check's reads
  const ScratchDir dir("progress");
  write_disc(dir.file("a.cdi"), disc);
  write_disc(dir.file("b.cdi"), disc);
  struct stat st;
  ASSERT_EQ(stat(dir.file("b.cdi").c_str(), &st), 0);
  ScopedEnv env;
  env.set("LD_PRELOAD", MERROW_READ_FAULT_SHIM);
  env.set("ASAN_OPTIONS", "verify_asan_link_order=0");
  env.set("MERROW_FAULT_INODE", std::to_string(st.st_ino));
  env.set("MERROW_FAULT_KIND", "slow");
  env.set("MERROW_FAULT_DELAY_MS", "100");
  env.set("MERROW_FAULT_FROM", std::to_string(disc.boot_data_at));
  env.set("MERROW_FAULT_TO", std::to_string(disc.boot_data_at + int64_t{40000} * 2352));
  std::string command;
  for (const std::string& word : command_line({"--check", "--sectors", "a.cdi", "b.cdi"})) {
    command += "'" + word + "' ";
  }
  // script runs it on a terminal of its own, and gives what the terminal showed.
  const RunResult run = run_program({"script", "-qefc", command, "/dev/null"}, "", dir.path);
  const std::string shown = run.out;
  const std::regex line(
      R"(\[2/2\] b\.cdi: checking sectors [0-9]{1,2}%, [0-9]+ MB/s, [0-9]+ s left)");
  int lines = 0;
  size_t last = 0;
  for (auto it = std::sregex_iterator(shown.begin(), shown.end(), line);
       it != std::sregex_iterator(); ++it, ++lines) {
    last = static_cast<size_t>(it->position(0) + it->length(0));
    ASSERT_LT(last, shown.size());
    // Blanks may pad it over a longer line before; then the carriage return.
    EXPECT_EQ(shown[shown.find_first_not_of(' ', last)], '\r') << shown.substr(last, 40);
  }
  EXPECT_GT(lines, 0) << shown;
  EXPECT_EQ(shown.find("[1/2]"), std::string::npos) << "the fast image needed no progress";
  // The last is wiped, blanks over it, and the report goes on from the line's start.
  std::smatch wipe;
  const std::string after = shown.substr(last);
  ASSERT_TRUE(std::regex_search(after, wipe, std::regex("^ *\r +\r"))) << after.substr(0, 80);
  EXPECT_EQ(run.exit_status, 0) << shown;
}

// Of a block's eighteen CD-Text fields the eleventh (index 10) is the track's title: a block
// whose fields all differ gives that one to the CUE sheet's TITLE line.
TEST(Faults, CdTextTitleIsTheEleventhField) {
  DiscRecipe recipe = sample_disc(V35);
  recipe.audio = {302, 900};
  recipe.tweak = [](ImageShape& s) {
    s.tracks[0].cd_text = {"unused"};
    for (int i = 0; i < 18; ++i) s.tracks[0].cd_text_fields.push_back("field " + std::to_string(i));
  };
  const ScratchDir dir("cd-text");
  write_disc(dir.file("game.cdi"), plain_disc(recipe));
  const RunResult run = run_merrow({"--export", "cue", "-o", ".", "game.cdi"}, dir.path);
  ASSERT_EQ(run.exit_status & 8, 0) << transcript(run);
  const std::string sheet = text_of(dir.file("game.cue"));
  EXPECT_NE(sheet.find("  TRACK 01 AUDIO\r\n    TITLE \"field 10\"\r\n"), std::string::npos)
      << sheet;
  EXPECT_NE(sheet.find("  TRACK 02 AUDIO\r\n    TITLE \"Theme\"\r\n"), std::string::npos) << sheet;
}

// A track whose total's copy differs from its total is reported whatever the repair does to
// the tracks beside it: the check, and the run that repairs tracks 1 and 2, both name track 3.
TEST(Faults, TotalCopyOfAnUntouchedTrackIsReported) {
  DiscRecipe recipe;
  recipe.audio = {150, 900, 400};
  recipe.tweak = [](ImageShape& s) { s.tracks[2].total_copy = 150 + 400 + 7; };
  const BuiltDisc disc = plain_disc(recipe);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(args.empty() ? "a run" : "a check");
    const ScratchDir dir("copy");
    write_disc(dir.file("disc.cdi"), disc);
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--json", "disc.cdi"});
    const RunResult run = run_merrow(a, dir.path);
    const json findings = findings_of(run);
    const json* f = finding(findings, "total-mismatch", 3);
    ASSERT_NE(f, nullptr) << findings.dump(1);
    EXPECT_EQ((*f)["text"], "track 3 gives its total as 550 and its copy as 557");
    EXPECT_EQ(finding(findings, "total-mismatch", 1), nullptr);
    EXPECT_EQ(finding(findings, "total-mismatch", 2), nullptr);
  }
}

// A boot track long enough that its sectors are checked on every core, with sectors broken at
// known places (counted from its first sector proper).
struct SectorDisc {
  BuiltDisc disc;
  int32_t length = 6000;
  std::vector<int64_t> broken = {100, 2345, 4097, 5999};
};

SectorDisc sector_disc() {
  SectorDisc s;
  DiscRecipe recipe;
  recipe.boot_read_mode = 1;
  s.disc = plain_disc(recipe, s.length);
  return s;
}

void write_broken(const std::string& path, const SectorDisc& s) {
  write_disc(path, s.disc);
  std::vector<uint8_t> bytes = read_file(path);
  for (const int64_t k : s.broken)
    bytes[static_cast<size_t>(s.disc.boot_data_at + k * 2336 + 500)] ^= 1;
  write_file(path, bytes);
}

// Every run of the sector check finds exactly the broken sectors, however its threads share
// the image: the offset of each read goes with it, on Windows too.
TEST(Faults, SectorChecksAreExactEveryTime) {
  const SectorDisc s = sector_disc();
  const ScratchDir dir("exact");
  write_broken(dir.file("disc.cdi"), s);
  json lbas = json::array();
  for (const int64_t k : s.broken) lbas.push_back(s.disc.boot_lba + k);
  const int runs = windows_build() ? 24 : 8;
  for (int i = 0; i < runs; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    const RunResult run = run_merrow({"--check", "--sectors", "--json", "disc.cdi"}, dir.path);
    const json findings = findings_of(run);
    const json* f = finding(findings, "sector-errors");
    ASSERT_NE(f, nullptr) << findings.dump(1);
    EXPECT_EQ((*f)["count"], s.broken.size());
    EXPECT_EQ((*f)["lbas"], lbas);
    EXPECT_EQ(finding(findings, "sector-unreadable"), nullptr);
  }
}

// A read that fails (a failing card or drive) or comes back short (a file cut under the run)
// never passes for sound sectors: the sectors it held are named as unreadable, an error.
TEST(Faults, UnreadableSectorsAreNamed) {
  if (windows_build()) GTEST_SKIP() << "the read faults are injected into the native program";
  const SectorDisc s = sector_disc();
  struct Fault {
    const char* kind;
    int64_t from, to;  // sectors of the boot track, from its first sector proper
    int64_t count;     // sectors not read
  };
  // The short read stops 100 sectors before the track ends: the trailer and the header, read
  // with the file's last bytes, are not cut.
  for (const Fault& fault : {Fault{"eio", 3000, 3010, 10}, Fault{"short", 3000, 5900, 2900}}) {
    SCOPED_TRACE(fault.kind);
    const ScratchDir dir("unreadable");
    write_broken(dir.file("disc.cdi"), s);
    struct stat st;
    ASSERT_EQ(stat(dir.file("disc.cdi").c_str(), &st), 0);
    ScopedEnv env;
    env.set("LD_PRELOAD", MERROW_READ_FAULT_SHIM);
    // A sanitized program wants its runtime first among the libraries; the shim comes first.
    env.set("ASAN_OPTIONS", "verify_asan_link_order=0");
    env.set("MERROW_FAULT_INODE", std::to_string(st.st_ino));
    env.set("MERROW_FAULT_KIND", fault.kind);
    env.set("MERROW_FAULT_FROM", std::to_string(s.disc.boot_data_at + fault.from * 2336));
    env.set("MERROW_FAULT_TO", std::to_string(s.disc.boot_data_at + fault.to * 2336));
    const RunResult run = run_merrow({"--check", "--sectors", "--json", "disc.cdi"}, dir.path);
    const json doc = json::parse(transcript(run));
    const json& findings = doc["images"][0]["findings"];
    const json* f = finding(findings, "sector-unreadable");
    ASSERT_NE(f, nullptr) << findings.dump(1);
    EXPECT_EQ((*f)["severity"], "error");
    EXPECT_EQ((*f)["count"], fault.count);
    json lbas = json::array();
    for (int64_t k = fault.from; k < fault.from + 10; ++k) lbas.push_back(s.disc.boot_lba + k);
    EXPECT_EQ((*f)["lbas"], lbas);
    const std::string why =
        std::string(fault.kind) == "eio" ? error_text(EIO) : "the file ends before them";
    EXPECT_NE((*f)["text"].get<std::string>().find("could not be read (" + why + ")"),
              std::string::npos)
        << (*f)["text"];
    // The sectors that were read are still checked: those broken before the fault are found.
    const json* errors = finding(findings, "sector-errors");
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ((*errors)["count"], fault.kind == std::string("eio") ? 4 : 3);
    EXPECT_EQ(doc["images"][0]["status"].get<int>() & 4, 4);
  }
}

// A data track stored as its user data alone carries no codes: it is said to be unchecked,
// not sound.
TEST(Faults, SectorsWithoutCodesAreUnchecked) {
  DiscRecipe recipe;
  recipe.form = DiscForm::DataData;  // session 1 a Mode 1 track in 2048-byte sectors
  const ScratchDir dir("unchecked");
  write_disc(dir.file("disc.cdi"), plain_disc(recipe));
  const RunResult run = run_merrow({"--check", "--sectors", "--json", "disc.cdi"}, dir.path);
  const json findings = findings_of(run);
  const json* f = finding(findings, "sectors-unchecked", 1);
  ASSERT_NE(f, nullptr) << findings.dump(1);
  EXPECT_EQ((*f)["severity"], "info");
  EXPECT_EQ((*f)["count"], 150 + 302);
  EXPECT_EQ((*f)["text"],
            "track 1 stores only the user data of its sectors, without EDC or parity: its 452 "
            "sectors are not checked");
  EXPECT_EQ(finding(findings, "sectors-unchecked", 2), nullptr);  // the boot track's are checked
}

// An audio track's pregap behind a data track of the same sector size stays in the audio
// track's own file, behind an INDEX 00: folded into the data track's file it would be typed,
// read and burned as data.
TEST(Faults, AudioPregapBehindADataTrackStaysAudio) {
  struct Form {
    const char* name;
    int read_mode;
    bool raw;
  };
  for (const Form& form : {Form{"raw data", 2, false}, Form{"2048 bytes --raw", 0, true}}) {
    SCOPED_TRACE(form.name);
    ImageShape shape;
    shape.version = V35;
    TrackShape data = data_track(400, Mode1);
    data.read_mode = form.read_mode;
    shape.tracks = {data, audio_track(302)};
    shape = v35_image(shape);
    const BuiltImage built = build_real_image(shape);
    const ScratchDir dir("audio-pregap");
    write_sparse(dir.file("game.cdi"), built);
    std::vector<std::string> args = {"--export", "cue", "-o", ".", "game.cdi"};
    if (form.raw) args.insert(args.begin(), "--raw");
    const RunResult run = run_merrow(args, dir.path);
    ASSERT_EQ(run.exit_status & 8, 0) << transcript(run);
    EXPECT_NE(transcript(run).find("Track 2: its pregap of 150 sectors stays at the start of its "
                                   "own file, behind an INDEX 00: the track before is of another "
                                   "type (MODE1/2352)\n"),
              std::string::npos)
        << transcript(run);
    EXPECT_EQ(text_of(dir.file("game.cue")),
              "FILE \"game (Track 01).bin\" BINARY\r\n"
              "  TRACK 01 MODE1/2352\r\n"
              "    INDEX 01 00:00:00\r\n"
              "FILE \"game (Track 02).bin\" BINARY\r\n"
              "  TRACK 02 AUDIO\r\n"
              "    INDEX 00 00:00:00\r\n"
              "    INDEX 01 00:02:00\r\n");
    EXPECT_EQ(fs::file_size(dir.file("game (Track 01).bin")), 400u * 2352u);
    EXPECT_EQ(fs::file_size(dir.file("game (Track 02).bin")), (150u + 302u) * 2352u);
    if (have_tool("cdrdao")) {
      // cdrdao reads the pregap as the audio track's, and starts that track at the CDI's LBA.
      const RunResult toc = run_program({"cdrdao", "show-toc", "game.cue"}, "", dir.path, 120);
      ASSERT_EQ(toc.exit_status, 0) << toc.err;
      const std::string text = toc.out + toc.err;
      const size_t audio = text.find("TRACK  2  Mode AUDIO:");
      ASSERT_NE(audio, std::string::npos) << text;
      EXPECT_NE(text.find("PREGAP 00:02:00(   150)", audio), std::string::npos) << text;
      const size_t start = text.find("START ", audio);
      ASSERT_NE(start, std::string::npos) << text;
      EXPECT_EQ(std::stoll(text.substr(text.find('(', start) + 1)),
                lbas_of_cdi(dir.file("game.cdi"))[1])
          << text;
    }
  }
}

// A track of a negative total after the boot track cannot make room for a boot track that
// reaches past the sector data: the check calls the image cut short, and no export reads the
// header as sectors.
TEST(Faults, ANegativeTotalCannotPassTheHeaderOff) {
  ImageShape shape;
  shape.version = V35;
  TrackShape boot = data_track(302, Mode2);
  TrackShape after = audio_track(302);
  after.total = -600;
  shape.tracks = {boot, after};
  shape = v35_image(shape);
  // The file holds 200 of the boot track's 452 sectors; the negative total pays for the rest.
  shape.data_size = 200 * 2336;
  const BuiltImage built = build_real_image(shape);
  for (const char* format : {"iso", "cue"}) {
    SCOPED_TRACE(format);
    const ScratchDir dir("negative");
    write_sparse(dir.file("game.cdi"), built);
    fs::create_directory(dir.file("out"));
    const RunResult run =
        run_merrow({"--export", format, "-o", "out", "--json", "game.cdi"}, dir.path);
    const json image = json::parse(transcript(run))["images"][0];
    EXPECT_EQ(image["export"]["outcome"], "not written") << image.dump(1);
    EXPECT_EQ(image["export"]["cause"],
              "track 2's pregap and length come to 452 sectors, which its total of -600 does not "
              "hold");
    EXPECT_NE(finding(image["findings"], "truncated"), nullptr) << image.dump(1);
    EXPECT_TRUE(names_in(dir.file("out")).empty());
  }
}

// Control characters an image holds (in its boot area's title and boot file) reach the
// terminal escaped, as file names always did: no clear screen, no window title, no coloured
// "Image seems right". --json escapes them as \u001b.
TEST(Faults, ControlBytesOfAnImageAreShownEscaped) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  recipe.title = "EVIL\x1b]0;owned\x07\x1b[2J\xc2\x9b";
  recipe.boot_file = "\x1b[1;32mBOOT";
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("escape");
  write_disc(dir.file("disc.cdi"), disc);
  const RunResult run = run_merrow({"--check", "disc.cdi"}, dir.path);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out.find("\xc2\x9b"), std::string::npos);
  EXPECT_NE(transcript(run).find("\"EVIL\\x1B]0;owned\\x07\\x1B[2J\\xC2\\x9B\", boot file "
                                 "\\x1B[1;32mBOOT\n"),
            std::string::npos)
      << transcript(run);
  const RunResult as_json = run_merrow({"--check", "--json", "disc.cdi"}, dir.path);
  EXPECT_EQ(as_json.out.find('\x1b'), std::string::npos);
  const json doc = json::parse(transcript(as_json));
  const json* missing = finding(doc["images"][0]["findings"], "boot-file-missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ((*missing)["text"],
            "the boot area names \\x1B[1;32mBOOT, which the root directory does not hold");
}

// The same for file names in a batch's closing box.
TEST(Faults, ControlBytesOfAFileNameAreShownEscaped) {
  if (windows_build()) GTEST_SKIP() << "a file name with an escape is a POSIX one";
  const ScratchDir dir("escape-name");
  write_file(dir.file("\x1b[2Jbad.cdi"), std::vector<uint8_t>(64, 1));
  write_file(dir.file("empty.cdi"), {});
  const RunResult run = run_merrow({"."}, dir.path);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  EXPECT_NE(run.err.find("\\x1B[2Jbad.cdi"), std::string::npos) << run.err;
}

// --json is UTF-8 whatever the file names hold: bytes that only look like UTF-8 become U+FFFD,
// so that a strict reader takes the whole document.
TEST(Faults, JsonIsAlwaysUtf8) {
  if (windows_build()) GTEST_SKIP() << "file names of any bytes are POSIX ones";
  struct Form {
    const char* name;
    std::string bytes;
  };
  const Form forms[] = {
      {"overlong slash", "\xc0\xaf"},
      {"overlong three bytes", "\xe0\x80\xaf"},
      {"surrogate", "\xed\xa0\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80"},
      {"lead byte F5", "\xf5\x80\x80\x80"},
      {"lead byte F7", "\xf7\xbf\xbf\xbf"},
      {"cut short", "\xe3\x81"},
  };
  const ScratchDir dir("utf8");
  for (const Form& f : forms) write_file(dir.file("x" + f.bytes + "y.cdi"), {});
  const RunResult run = run_merrow({"--check", "--json", "."}, dir.path);
  json doc;
  ASSERT_NO_THROW(doc = json::parse(transcript(run))) << transcript(run);
  ASSERT_EQ(doc["images"].size(), std::size(forms));
  for (const json& image : doc["images"]) {
    const std::string path = image["path"].get<std::string>();
    EXPECT_NE(path.find("\xef\xbf\xbd"), std::string::npos) << path;
  }
}

}  // namespace

namespace {

// The files of a previous export in out, each with bytes of its own.
std::map<std::string, std::string> previous_export(const std::string& out) {
  std::map<std::string, std::string> files = {
      {"game.cue", "the sheet of an earlier export\r\n"},
      {"game (Track 01).bin", std::string(4096, 'a')},
      {"game (Track 03).bin", std::string(2352, 'c')},
  };
  for (const auto& [name, bytes] : files) {
    write_file(out + "/" + name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  return files;
}

void expect_files(const std::string& out, const std::map<std::string, std::string>& files) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) {
    names.insert(name);
    EXPECT_EQ(text_of(out + "/" + name), bytes) << name;
  }
  EXPECT_EQ(names_in(out), names);
}

// --force that cannot give a later output its name leaves the user's earlier files as they
// were: a folder at a later name is found before the first rename, also when it appears while
// the export is written.
TEST(Faults, ForceKeepsTheEarlierFilesWhenALaterNameIsTaken) {
  for (const bool during : {false, true}) {
    SCOPED_TRACE(during ? "a folder made during the export" : "a folder there before");
    const ScratchDir dir("force-blocked");
    write_disc(dir.file("game.cdi"), plain_disc(sample_disc(V3)));
    fs::create_directory(dir.file("out"));
    const std::map<std::string, std::string> before = previous_export(dir.file("out"));
    const std::string blocked = dir.file("out/game (Track 02).bin");
    const std::vector<std::string> args = {"--export", "cue", "--force", "-o", "out", "game.cdi"};
    RunResult run;
    if (!during) {
      fs::create_directory(blocked);
      run = run_merrow(args, dir.path);
    } else {
      setenv("MERROW_TEST_PAUSE_AT", "export-written", 1);
      const pid_t pid = start_program(command_line(args, true), dir.path, dir.file("err"));
      unsetenv("MERROW_TEST_PAUSE_AT");
      const std::string marker = dir.file("out/game.cue.paused");
      for (int i = 0; i < 1000 && !fs::exists(marker); ++i) usleep(5000);
      ASSERT_TRUE(fs::exists(marker));
      fs::create_directory(blocked);
      fs::remove(marker);
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      run.exit_status = WEXITSTATUS(status);
    }
    EXPECT_EQ(run.exit_status & 8, 8);
    if (!during) {
      EXPECT_NE(transcript(run).find("Not exported: out/game (Track 02).bin is a folder or another "
                                     "thing that is not a file, which --force does not replace"),
                std::string::npos)
          << transcript(run);
    }
    fs::remove(blocked);
    expect_files(dir.file("out"), before);
  }
}

// A rename that the system fails, at each step of the naming: the files set aside come back,
// the new ones go, and nothing of Merrow's is left.
TEST(Faults, ForceKeepsTheEarlierFilesWhenARenameFails) {
  if (windows_build() || !have_tool("strace")) GTEST_SKIP() << "injects a fault with strace";
  // The renames: two files aside, then the three outputs (the track files, the sheet last).
  for (int failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE("rename " + std::to_string(failing) + " fails");
    const ScratchDir dir("force-rename");
    write_disc(dir.file("game.cdi"), plain_disc(sample_disc(V3)));
    fs::create_directory(dir.file("out"));
    std::map<std::string, std::string> before = previous_export(dir.file("out"));
    before.erase("game (Track 03).bin");
    fs::remove(dir.file("out/game (Track 03).bin"));
    // A sanitized program's leak check cannot run under ptrace.
    ScopedEnv env;
    env.set("ASAN_OPTIONS", "detect_leaks=0");
    std::vector<std::string> argv = {
        "strace",    "-f", "-o",
        "/dev/null", "-e", "inject=renameat2:error=EIO:when=" + std::to_string(failing)};
    for (const std::string& a :
         command_line({"--export", "cue", "--force", "-o", "out", "game.cdi"}))
      argv.push_back(a);
    const RunResult run = run_program(argv, "", dir.path);
    EXPECT_EQ(run.exit_status & 8, 8) << transcript(run);
    EXPECT_NE(transcript(run).find("Input/output error. Nothing was written.\n"), std::string::npos)
        << transcript(run);
    expect_files(dir.file("out"), before);
  }
}

// Two images of one name in a batch never export over each other: the second is refused,
// naming the first, even with --force.
TEST(Faults, SameNamedImagesOfABatchDoNotExportOverEachOther) {
  struct Pair {
    const char* name;
    std::string first, second;
    bool case_sensitive = false;  // needs a file system that tells disc.cdi from disc.CDI
  };
  for (const Pair& p : {Pair{"two folders", "GAME_A/disc.cdi", "GAME_B/disc.cdi"},
                        Pair{"two cases", "disc.cdi", "disc.CDI", true}}) {
    SCOPED_TRACE(p.name);
    if (p.case_sensitive && windows_build()) continue;
    const ScratchDir dir("same-name");
    fs::create_directories(dir.file("GAME_A"));
    fs::create_directories(dir.file("GAME_B"));
    fs::create_directory(dir.file("out"));
    DiscRecipe other = sample_disc(V3);
    other.audio = {302, 700};
    write_disc(dir.file(p.first), plain_disc(sample_disc(V3)));
    write_disc(dir.file(p.second), plain_disc(other));
    fs::create_directory(dir.file("alone"));
    ASSERT_EQ(run_merrow({"--export", "cdi", "-o", "alone", p.first}, dir.path).exit_status & 8, 0);
    const RunResult run = run_merrow(
        {"--export", "cdi", "--force", "-o", "out", "--json", p.first, p.second}, dir.path);
    const json doc = json::parse(transcript(run));
    EXPECT_EQ(doc["images"][0]["export"]["outcome"], "written");
    EXPECT_EQ(doc["images"][1]["export"]["outcome"], "not written");
    EXPECT_EQ(doc["images"][1]["export"]["cause"],
              "out/disc.cdi was written by this run's export of " + p.first +
                  ", which has the same name; export them into different folders");
    EXPECT_EQ(run.exit_status & 8, 8);
    EXPECT_EQ(names_in(dir.file("out")), std::set<std::string>{"disc.cdi"});
    EXPECT_TRUE(read_file(dir.file("out/disc.cdi")) == read_file(dir.file("alone/disc.cdi")));
  }
}

}  // namespace

namespace {

// The terminal closed during an export: the run ends as on Ctrl-C, and what was written goes.
TEST(Faults, AHangUpLeavesNoTemporaryFiles) {
  if (windows_build()) GTEST_SKIP() << "sends SIGHUP";
  const ScratchDir dir("hang-up");
  write_disc(dir.file("game.cdi"), plain_disc(sample_disc(V3)));
  fs::create_directory(dir.file("out"));
  setenv("MERROW_TEST_PAUSE_AT", "export-written", 1);
  const pid_t pid = start_program(command_line({"--export", "cue", "-o", "out", "game.cdi"}, true),
                                  dir.path, dir.file("err"));
  unsetenv("MERROW_TEST_PAUSE_AT");
  const std::string marker = dir.file("out/game.cue.paused");
  for (int i = 0; i < 1000 && !fs::exists(marker); ++i) usleep(5000);
  ASSERT_TRUE(fs::exists(marker));
  kill(pid, SIGHUP);
  usleep(100000);
  fs::remove(marker);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status) & 32, 32);
  EXPECT_TRUE(names_in(dir.file("out")).empty());
}

// What an export cut short left is named by the next export into that folder, and removed only
// with --force; a temporary file that a running export still holds is neither.
TEST(Faults, LeftoversOfAnExportCutShortAreNamed) {
  const ScratchDir dir("leftovers");
  write_disc(dir.file("game.cdi"), plain_disc(sample_disc(V3)));
  fs::create_directory(dir.file("out"));
  write_file(dir.file("out/.merrow-export-7.part"), std::vector<uint8_t>(1000, 1));
  // Another export, still writing, holds its file locked (a lock wine's programs see is a
  // Windows one: there the held file is left out).
  const bool hold = !windows_build();
  if (hold) write_file(dir.file("out/.merrow-export-8.part"), std::vector<uint8_t>(10, 1));
  const int held = hold ? open(dir.file("out/.merrow-export-8.part").c_str(), O_RDONLY) : -1;
  ASSERT_TRUE(!hold || (held >= 0 && flock(held, LOCK_EX) == 0));
  const RunResult run = run_merrow({"--export", "iso", "-o", "out", "game.cdi"}, dir.path);
  EXPECT_NE(transcript(run).find("An export cut short left out/.merrow-export-7.part (1000 "
                                 "bytes); --force removes it\n"),
            std::string::npos)
      << transcript(run);
  EXPECT_EQ(transcript(run).find(".merrow-export-8.part"), std::string::npos) << transcript(run);
  EXPECT_TRUE(fs::exists(dir.file("out/.merrow-export-7.part")));
  const RunResult forced =
      run_merrow({"--export", "iso", "--force", "-o", "out", "game.cdi"}, dir.path);
  EXPECT_NE(transcript(forced).find("Removed out/.merrow-export-7.part, left by an export cut "
                                    "short\n"),
            std::string::npos)
      << transcript(forced);
  std::set<std::string> left = {"game.iso"};
  if (hold) left.insert(".merrow-export-8.part");
  EXPECT_EQ(names_in(dir.file("out")), left);
  if (hold) close(held);
}

}  // namespace

namespace {

// A subfolder swapped for a link to another tree between the walk's listing and the image's
// open does not lead the run there: the image outside is never opened, and the one listed is
// named as not processed.
TEST(Faults, ASwappedSubfolderDoesNotLeadTheWalkOutside) {
  if (windows_build()) GTEST_SKIP() << "links to folders are POSIX";
  const ScratchDir dir("swap");
  const BuiltImage short_image = build_image(audio_tracks({150, 900}));
  fs::create_directories(dir.file("tree/sub"));
  fs::create_directories(dir.file("outside"));
  write_file(dir.file("tree/sub/x.cdi"), short_image.bytes);
  write_file(dir.file("outside/x.cdi"), short_image.bytes);
  setenv("MERROW_TEST_PAUSE_AT", "images-listed", 1);
  const pid_t pid = start_program(command_line({"tree"}, true), dir.path, dir.file("err"));
  unsetenv("MERROW_TEST_PAUSE_AT");
  const std::string marker = dir.file("tree/sub/x.cdi.paused");
  for (int i = 0; i < 1000 && !fs::exists(marker); ++i) usleep(5000);
  ASSERT_TRUE(fs::exists(marker));
  fs::rename(dir.file("tree/sub"), dir.file("tree/was-sub"));
  fs::create_directory_symlink("../outside", dir.file("tree/sub"));
  fs::remove(dir.file("tree/was-sub/x.cdi.paused"));
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 8);
  EXPECT_TRUE(read_file(dir.file("outside/x.cdi")) == short_image.bytes) << "repaired outside";
  EXPECT_TRUE(read_file(dir.file("tree/was-sub/x.cdi")) == short_image.bytes);
}

// A tree deeper than PATH_MAX: every image in it is found and checked, the deepest too.
TEST(Faults, ATreeDeeperThanPathMaxIsWalkedWhole) {
  if (windows_build()) GTEST_SKIP() << "paths past PATH_MAX are POSIX";
  const ScratchDir dir("deep");
  // A real writer's image, sparse: sound on every count.
  const BuiltImage sound = build_real_image(v35_image(audio_tracks({1000, 900})));
  const std::string name(240, 'f');
  // Made a folder at a time from the one before, as no path this long can be named whole.
  int fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(mkdirat(fd, "top", 0755), 0);
  int at = openat(fd, "top", O_RDONLY | O_DIRECTORY);
  close(fd);
  // 17 folders of 240-byte names below top: the deepest image's path is past 4,096 bytes.
  constexpr int kDepth = 17;
  for (int depth = 0; depth <= kDepth; ++depth) {
    const int image = openat(at, "image.cdi", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(image, 0);
    ASSERT_EQ(pwrite(image, sound.bytes.data(), sound.bytes.size(), sound.base),
              static_cast<ssize_t>(sound.bytes.size()));
    close(image);
    if (depth == kDepth) break;
    ASSERT_EQ(mkdirat(at, name.c_str(), 0755), 0);
    const int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(at);
    at = next;
    ASSERT_GE(at, 0);
  }
  close(at);
  const RunResult run = run_merrow({"--check", "-q", "top"}, dir.path);
  EXPECT_EQ(run.exit_status & 8, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(std::to_string(kDepth + 1) + " images: " + std::to_string(kDepth + 1) +
                         " nothing to do"),
            std::string::npos)
      << run.out;
  // ScratchDir cannot remove a tree its paths cannot name: it is taken apart from the top.
  EXPECT_EQ(std::system(("cd '" + dir.path + "' && for i in $(seq " + std::to_string(kDepth) +
                         "); do mv top/" + name + " t2 && rm -rf top && mv t2 top; done")
                            .c_str()),
            0);
}

}  // namespace

namespace {

// At the unfinished journal's name, only what Merrow's own write of this image's journal can
// leave is removed (its bytes, or zeros where they had not landed); a user's file there, even
// one that begins with zeros as a copy of an image of silent audio does, is named and left.
TEST(Faults, OnlyMerrowsOwnUnfinishedJournalIsRemoved) {
  const BuiltImage short_image = build_image(audio_tracks({150, 900}));
  struct Planted {
    const char* name;
    // From the journal this image's repair writes, what is planted at the unfinished name.
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> bytes;
    bool removed;
  };
  const Planted planted[] = {
      {"the journal's first bytes",
       [](std::vector<uint8_t> j) {
         j.resize(300);
         return j;
       },
       true},
      {"the journal with a sector that had not landed",
       [](std::vector<uint8_t> j) {
         std::fill(j.begin() + 100, j.begin() + 300, 0);
         return j;
       },
       true},
      {"nothing of it landed",
       [](std::vector<uint8_t> j) { return std::vector<uint8_t>(j.size(), 0); }, true},
      {"a zero-led file of the user's",
       [](std::vector<uint8_t>) {
         std::vector<uint8_t> b(7 << 20, 0);  // an image whose first sectors are silence
         b[1 << 20] = 1;
         return b;
       },
       false},
      {"the journal and one byte more",
       [](std::vector<uint8_t> j) {
         j.push_back(0);
         return j;
       },
       false},
      {"the journal with one byte changed",
       [](std::vector<uint8_t> j) {
         j[200] ^= 0x40;
         return j;
       },
       false},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    const ScratchDir dir("unfinished");
    write_file(dir.file("track.cdi"), short_image.bytes);
    // The journal of this very file, as a run stopped once it is whole leaves it, the image not
    // yet written.
    setenv("MERROW_TEST_STOP_AT", "journal-written", 1);
    run_merrow_hooked({"track.cdi"}, dir.path);
    unsetenv("MERROW_TEST_STOP_AT");
    ASSERT_TRUE(read_file(dir.file("track.cdi")) == short_image.bytes);
    const std::vector<uint8_t> bytes = p.bytes(read_file(dir.file("track.cdi.merrow-journal")));
    fs::remove(dir.file("track.cdi.merrow-journal"));
    write_file(dir.file("track.cdi.merrow-journal-unfinished"), bytes);
    const RunResult run = run_merrow({"track.cdi"}, dir.path);
    if (p.removed) {
      expect_status(run, 1);
      EXPECT_FALSE(fs::exists(dir.file("track.cdi.merrow-journal-unfinished")));
    } else {
      EXPECT_NE(transcript(run).find("track.cdi.merrow-journal-unfinished: is not what Merrow "
                                     "leaves of a journal it was writing: it is left as it is\n"),
                std::string::npos)
          << transcript(run);
      EXPECT_TRUE(read_file(dir.file("track.cdi.merrow-journal-unfinished")) == bytes);
    }
  }
}

}  // namespace

namespace {

// --log never writes into an image: a CD image, or one of the run's own images (named, found in
// a folder, or reached through a link named like a log), is refused before anything is opened
// for appending, on a check as on a run; the run goes on, says so and sets bit 8.
TEST(Faults, TheLogIsNeverAnImage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // the run's, after --log LOG
    std::string log;
    std::string says;
    bool native_only = false;
  };
  const Case cases[] = {
      {"the image itself", {"game.cdi"}, "game.cdi", "is a CD image, which a log would damage"},
      {"another image", {"game.cdi"}, "other.cdi", "is a CD image, which a log would damage"},
      {"an ISO", {"game.cdi"}, "game.iso", "is a CD image, which a log would damage"},
      {"a link named like a log",
       {"game.cdi"},
       "merrow.log",
       "is a CD image, which a log would damage",
       true},
      {"a file of the folder walked", {"d"}, "d/notes.cdi", "is one of the images of this run"},
  };
  for (const Case& c : cases) {
    if (c.native_only && windows_build()) continue;
    for (const char* mode : {"--check", ""}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      const ScratchDir dir("log-image");
      // Sound images, so that only a log could change them.
      const BuiltImage image = build_image(audio_tracks({1000, 900}));
      write_file(dir.file("game.cdi"), image.bytes);
      write_file(dir.file("other.cdi"), image.bytes);
      std::vector<uint8_t> iso(40 * 2048, 0);
      iso[32768] = 1;
      for (int i = 0; i < 5; ++i) iso[32769 + i] = static_cast<uint8_t>("CD001"[i]);
      write_file(dir.file("game.iso"), iso);
      fs::create_directory(dir.file("d"));
      write_file(dir.file("d/notes.cdi"), {'n', 'o', 't', 'e', 's'});
      if (!windows_build()) fs::create_symlink("other.cdi", dir.file("merrow.log"));
      const std::vector<uint8_t> log_before = read_file(dir.file(c.log));
      std::vector<std::string> args = {"--log", c.log};
      if (*mode != '\0') args.push_back(mode);
      args.insert(args.end(), c.args.begin(), c.args.end());
      const RunResult run = run_merrow(args, dir.path);
      EXPECT_EQ(run.exit_status & 8, 8);
      EXPECT_NE(
          replace_all(run.err, "\r\n", "\n")
              .find("merrow: the log " + c.log + " " + c.says + "; the run goes on without it\n"),
          std::string::npos)
          << run.err;
      EXPECT_TRUE(read_file(dir.file(c.log)) == log_before) << "the log's file was written";
      // The run went on: the image it names was checked.
      EXPECT_NE(transcript(run).find("Processing file: '"), std::string::npos);
    }
  }
}

// A log that cannot be opened or written is said on standard error, once, and sets bit 8; a
// FIFO at its name never holds the run up.
TEST(Faults, ALogThatFailsIsSaid) {
  struct Case {
    const char* name;
    std::string log;
    std::string says;
    bool native_only = false;
  };
  const Case cases[] = {
      {"a folder that is not there", "nowhere/merrow.log",
       "cannot be opened: " + error_text(ENOENT)},
      {"a folder", "logs", "is a folder, not a file"},
      {"a full device", "/dev/full", "is neither a regular file nor a terminal", true},
      {"a FIFO", "fifo", "is neither a regular file nor a terminal", true},
  };
  for (const Case& c : cases) {
    if (c.native_only && windows_build()) continue;
    SCOPED_TRACE(c.name);
    const ScratchDir dir("log-fails");
    write_file(dir.file("game.cdi"), build_image(audio_tracks({1000, 900})).bytes);
    fs::create_directory(dir.file("logs"));
    if (!windows_build()) {
      ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    }
    const RunResult run = run_merrow({"--log", c.log, "game.cdi"}, dir.path);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status & 8, 8);
    EXPECT_NE(
        replace_all(run.err, "\r\n", "\n")
            .find("merrow: the log " + c.log + " " + c.says + "; the run goes on without it\n"),
        std::string::npos)
        << run.err;
  }
}

// The disk fills up under the log: the run says where the log ends.
TEST(Faults, ALogCutShortByAFullDiskIsSaid) {
  if (windows_build()) GTEST_SKIP() << "mounts a tmpfs";
  const ScratchDir dir("log-full");
  fs::create_directory(dir.file("small"));
  const std::string mount = "mount -t tmpfs -o size=8k tmpfs '" + dir.file("small") + "'";
  if (std::system((mount + " 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "cannot mount a tmpfs";
  std::vector<std::string> args = {"--log", "small/merrow.log"};
  for (int i = 0; i < 300; ++i) {
    const std::string name = "image-" + std::to_string(i) + ".cdi";
    write_file(dir.file(name), {});
    args.push_back(name);
  }
  const RunResult run = run_merrow(args, dir.path);
  EXPECT_EQ(std::system(("umount '" + dir.file("small") + "'").c_str()), 0);
  EXPECT_EQ(run.exit_status & 8, 8);
  EXPECT_NE(run.err.find("merrow: could not write the log small/merrow.log: " + error_text(ENOSPC) +
                         "; it ends there\n"),
            std::string::npos)
      << run.err.substr(run.err.size() > 500 ? run.err.size() - 500 : 0);
}

}  // namespace
