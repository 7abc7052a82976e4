// Out of CDI, on discs built as real writers build them: every CUE export is read back by
// chdman and placed by the rule flycast's CUE loader uses (and, for one session, by cdrdao);
// every ISO export is listed by isoinfo at the LBA its file system was built for; every V3.5
// copy reads, with the tests' own reader, as its source; and a failed export leaves nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cdi_reader.h"
#include "disc_image.h"
#include "image_case.h"
#include "program_under_test.h"
#include "sector_codes_check.h"
#include "transcript_texts.h"

namespace {

namespace fs = std::filesystem;

// Every name in the folder, hidden ones (an export's temporary files) included.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The LBA of every track of the image, by the tests' own reader: its start and pregap less the
// two seconds of the lead-in.
std::vector<int64_t> lbas_of(const std::string& image) {
  const CdiView v = read_cdi(read_file(image));
  std::vector<int64_t> lbas;
  for (const auto& s : v.sessions) {
    for (const ReadTrack& t : s) lbas.push_back(int64_t{t.start} + t.pregap - 150);
  }
  return lbas;
}

struct SheetTrack {
  std::string file;
  std::string type;
  int session = 1;
  int64_t index0 = -1;
  int64_t index1 = -1;
};

int64_t frames(const std::string& msf) {
  return std::stoll(msf.substr(0, 2)) * 4500 + std::stoll(msf.substr(3, 2)) * 75 +
         std::stoll(msf.substr(6, 2));
}

std::vector<SheetTrack> read_sheet(const std::string& text) {
  std::vector<SheetTrack> tracks;
  std::istringstream in(text);
  std::string line, file;
  int session = 1;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "REM") {
      std::string what, n;
      words >> what >> n;
      if (what == "SESSION") session = std::stoi(n);
    } else if (word == "FILE") {
      const size_t a = line.find('"'), b = line.rfind('"');
      file = line.substr(a + 1, b - a - 1);
    } else if (word == "TRACK") {
      SheetTrack t;
      std::string number;
      words >> number >> t.type;
      t.file = file;
      t.session = session;
      tracks.push_back(t);
    } else if (word == "INDEX") {
      std::string n, msf;
      words >> n >> msf;
      (n == "00" ? tracks.back().index0 : tracks.back().index1) = frames(msf);
    }
  }
  return tracks;
}

int64_t sector_size_of(const std::string& type) {
  if (type == "AUDIO") return 2352;
  return std::stoll(type.substr(type.find('/') + 1));
}

// flycast's rule: the track files lie back to back from LBA 0, and a REM SESSION 02 puts the
// next file 11,400 sectors further on.
std::vector<int64_t> placed_lbas(const std::vector<SheetTrack>& sheet, const std::string& dir) {
  std::vector<int64_t> lbas;
  int64_t at = 0;
  int session = 1;
  for (const SheetTrack& t : sheet) {
    if (t.session != session) {
      at += 11400;
      session = t.session;
    }
    lbas.push_back(at + t.index1);
    at += static_cast<int64_t>(fs::file_size(dir + "/" + t.file)) / sector_size_of(t.type);
  }
  return lbas;
}

RunResult run_tool(const std::vector<std::string>& argv, const std::string& dir) {
  return run_program(argv, "", dir, 120);
}

// Where cdrdao starts each track of the sheet: its "START  mm:ss:ff(  N)" lines. cdrdao finds
// the files from the folder it runs in.
std::vector<int64_t> cdrdao_starts(const std::string& dir, const std::string& sheet) {
  const RunResult toc = run_tool({"cdrdao", "show-toc", sheet}, dir);
  EXPECT_EQ(toc.exit_status, 0) << toc.err;
  std::vector<int64_t> starts;
  std::istringstream in(toc.out + toc.err);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("START ");
    if (at == std::string::npos) continue;
    starts.push_back(std::stoll(line.substr(line.find('(', at) + 1)));
  }
  return starts;
}

// A disc's layout without a file system, for the cases that need none: zeros for the boot
// track's user data. By default the sample's, with its short track.
BuiltDisc small_disc(const DiscRecipe& recipe = sample_disc(V3)) {
  BuiltDisc d = layout_disc(recipe, 302);
  d.file_system.assign(302 * 2048, 0);
  return d;
}

struct CueForm {
  uint32_t version;
  int read_mode;
  DiscForm form;
  bool raw;
};

std::vector<CueForm> cue_forms() {
  std::vector<CueForm> forms;
  for (uint32_t v : {V2, V3, V35}) {
    for (int rm : {0, 1, 2}) {
      for (DiscForm f : {DiscForm::AudioData, DiscForm::DataData, DiscForm::SingleSession}) {
        forms.push_back({v, rm, f, false});
        // --raw changes only what is not stored raw already.
        if (rm != 2) forms.push_back({v, rm, f, true});
      }
    }
  }
  return forms;
}

class CueExport : public testing::TestWithParam<CueForm> {};

TEST_P(CueExport, ChdmanReadsBackEveryTrackAtItsLba) {
  if (!have_tool("genisoimage") || !have_tool("chdman"))
    GTEST_SKIP() << "needs genisoimage and chdman";
  const CueForm& p = GetParam();
  DiscRecipe recipe;
  recipe.version = p.version;
  recipe.boot_read_mode = p.read_mode;
  recipe.form = p.form;
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("cue");
  write_disc(dir.file("game.cdi"), disc);
  fs::create_directory(dir.file("out"));
  const std::vector<uint8_t> before = read_file(dir.file("game.cdi"));
  std::vector<std::string> args = {"--export", "cue", "-o", "out", "game.cdi"};
  if (p.raw) args.insert(args.begin(), "--raw");
  const RunResult run = run_merrow(args, dir.path);
  ASSERT_EQ(run.exit_status & 8, 0) << transcript(run) << run.err;
  EXPECT_TRUE(read_file(dir.file("game.cdi")) == before) << "the source was written";
  const std::string out = transcript(run);
  EXPECT_NE(out.find("Next: chdman createcd -i \"out/game.cue\" -o \"game.chd\"\n"),
            std::string::npos)
      << out;

  const std::string sheet_text = read_text(dir.file("out/game.cue"));
  const std::vector<SheetTrack> sheet = read_sheet(sheet_text);
  const std::vector<int64_t> lbas = lbas_of(dir.file("game.cdi"));
  ASSERT_EQ(sheet.size(), lbas.size()) << sheet_text;
  EXPECT_EQ(placed_lbas(sheet, dir.file("out")), lbas) << sheet_text;
  EXPECT_EQ(sheet_text.find("REM SESSION") != std::string::npos, p.form != DiscForm::SingleSession);
  EXPECT_EQ(sheet_text.find("PREGAP"), std::string::npos);
  EXPECT_EQ(sheet_text.find("INDEX 00"), std::string::npos) << sheet_text;
  std::set<std::string> expected = {"game.cue"};
  for (const SheetTrack& t : sheet) expected.insert(t.file);
  EXPECT_EQ(names_in(dir.file("out")), expected);

  // The boot track's form: as stored, or raw with --raw, and Mode 2 in 2048 bytes always raw.
  const std::string boot_type = sheet.back().type;
  const bool raw = p.read_mode == 2 || p.raw || (p.read_mode == 0 && recipe.boot_mode == Mode2);
  EXPECT_EQ(boot_type, raw ? "MODE2/2352" : p.read_mode == 1 ? "MODE2/2336" : "MODE1/2048");

  // Every raw data sector written carries the codes ECMA-130 and CD-ROM XA call for, and the
  // address of its LBA.
  int64_t data_sectors = 0;
  for (size_t i = 0; i < sheet.size(); ++i) {
    if (sheet[i].type != "MODE1/2352" && sheet[i].type != "MODE2/2352") continue;
    const std::vector<uint8_t> bin = read_file(dir.file("out/" + sheet[i].file));
    for (size_t at = 0; at + 2352 <= bin.size(); at += 2352) {
      ASSERT_TRUE(sector_sound_by_the_standard(bin.data() + at))
          << sheet[i].file << " sector " << at / 2352;
      const int64_t frame = lbas[i] + static_cast<int64_t>(at / 2352) + 150;
      const auto bcd = [](int64_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
      ASSERT_EQ(bin[at + 12], bcd(frame / 4500));
      ASSERT_EQ(bin[at + 13], bcd(frame / 75 % 60));
      ASSERT_EQ(bin[at + 14], bcd(frame % 75));
      ++data_sectors;
    }
  }
  if (raw) {
    EXPECT_GT(data_sectors, 0);
  }

  // chdman takes the sheet, and gives back, track by track, the bytes written.
  ASSERT_EQ(run_tool({"chdman", "createcd", "-i", "out/game.cue", "-o", "game.chd"}, dir.path)
                .exit_status,
            0);
  ASSERT_EQ(run_tool({"chdman", "extractcd", "-i", "game.chd", "-o", "back.cue", "-ob", "back.bin"},
                     dir.path)
                .exit_status,
            0);
  const std::vector<uint8_t> back = read_file(dir.file("back.bin"));
  size_t at = 0;
  for (const SheetTrack& t : sheet) {
    const std::vector<uint8_t> bin = read_file(dir.file("out/" + t.file));
    ASSERT_LE(at + bin.size(), back.size()) << t.file;
    EXPECT_TRUE(std::equal(bin.begin(), bin.end(), back.begin() + static_cast<long>(at)))
        << t.file << " differs in chdman's copy";
    at += bin.size();
  }
  EXPECT_EQ(at, back.size());

  // cdrdao, which knows no sessions, places a single session's tracks alike.
  if (p.form == DiscForm::SingleSession && have_tool("cdrdao")) {
    EXPECT_EQ(cdrdao_starts(dir.file("out"), "game.cue"), lbas);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CueExport, testing::ValuesIn(cue_forms()),
                         [](const testing::TestParamInfo<CueForm>& p) {
                           return std::string(version_label(p.param.version)) + "_" +
                                  std::to_string(p.param.read_mode) + "_" +
                                  form_name(p.param.form) + (p.param.raw ? "_raw" : "");
                         });

// A track as cdrdao show-toc gives it: its mode, its pregap's length, where its index 1 starts
// and where it ends, in sectors from the start of the TOC's session.
struct TocTrack {
  std::string mode;
  int64_t pregap = 0;
  int64_t start = 0;
  int64_t end = 0;
};

std::vector<TocTrack> cdrdao_tracks(const std::string& dir, const std::string& toc) {
  const RunResult shown = run_tool({"cdrdao", "show-toc", toc}, dir);
  EXPECT_EQ(shown.exit_status, 0) << shown.err;
  std::vector<TocTrack> tracks;
  std::istringstream in(shown.out + shown.err);
  const auto sectors = [](const std::string& line) {
    return std::stoll(line.substr(line.find('(') + 1));
  };
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("TRACK ", 0) == 0) {
      tracks.push_back({line.substr(line.find("Mode ") + 5), 0, 0, 0});
      tracks.back().mode.pop_back();  // the colon
    } else if (tracks.empty()) {
      continue;
    } else if (line.find("PREGAP ") != std::string::npos) {
      tracks.back().pregap = sectors(line);
    } else if (line.find("START ") != std::string::npos) {
      tracks.back().start = sectors(line);
    } else if (line.find("END ") != std::string::npos) {
      tracks.back().end = sectors(line);
    }
  }
  return tracks;
}

struct TocForm {
  const char* name;
  DiscForm form;
  int read_mode;
  uint8_t boot_mode;
  std::vector<int32_t> audio;
  std::vector<std::string> modes;  // cdrdao's mode of each track, session after session
};

class TocExport : public testing::TestWithParam<TocForm> {};

// --export toc: one TOC per session. cdrdao reads each: session 1's tracks at the CDI's LBAs,
// with their pregaps, the audio's samples in their order, and the data session, burned after
// session 1, where its file system is built for: session 1's end and 11,400 sectors on.
TEST_P(TocExport, CdrdaoReadsEachSessionAsTheDiscHoldsIt) {
  if (!have_tool("genisoimage") || !have_tool("cdrdao"))
    GTEST_SKIP() << "needs genisoimage and cdrdao";
  const TocForm& p = GetParam();
  DiscRecipe recipe;
  recipe.form = p.form;
  recipe.boot_read_mode = p.read_mode;
  recipe.boot_mode = p.boot_mode;
  recipe.audio = p.audio;
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("toc");
  write_disc(dir.file("game.cdi"), disc);
  const bool two = p.form != DiscForm::SingleSession;
  if (p.form == DiscForm::AudioData) {
    // Samples that tell the byte orders apart at the start of track 1 proper, after its
    // pregap: left 1, 2, 3 ..., right -1, -2, -3 ..., little-endian as CDI stores them.
    std::vector<uint8_t> bytes = read_file(dir.file("game.cdi"));
    for (int i = 0; i < 588; ++i) {
      const int16_t left = static_cast<int16_t>(i + 1), right = static_cast<int16_t>(-(i + 1));
      for (int b = 0; b < 2; ++b) {
        bytes[150 * 2352 + i * 4 + b] = static_cast<uint8_t>(left >> (8 * b));
        bytes[150 * 2352 + i * 4 + 2 + b] = static_cast<uint8_t>(right >> (8 * b));
      }
    }
    write_file(dir.file("game.cdi"), bytes);
  }
  const RunResult run = run_merrow({"--export", "toc", "-o", "out", "game.cdi"}, dir.path);
  ASSERT_EQ(run.exit_status & 8, 0) << transcript(run);
  const std::vector<std::string> tocs =
      two ? std::vector<std::string>{"game (Session 1).toc", "game (Session 2).toc"}
          : std::vector<std::string>{"game.toc"};
  const std::string next =
      two ? "Next: cdrdao write --multi \"out/game (Session 1).toc\", then, with the disc left "
            "in: cdrdao write \"out/game (Session 2).toc\"\n"
          : "Next: cdrdao write \"out/game.toc\"\n";
  EXPECT_NE(transcript(run).find(next), std::string::npos) << transcript(run);

  const CdiView cdi = read_cdi(read_file(dir.file("game.cdi")));
  ASSERT_EQ(cdi.sessions.size(), tocs.size());
  std::vector<std::string> modes;
  for (size_t s = 0; s < tocs.size(); ++s) {
    SCOPED_TRACE(tocs[s]);
    const std::vector<TocTrack> tracks = cdrdao_tracks(dir.file("out"), tocs[s]);
    ASSERT_EQ(tracks.size(), cdi.sessions[s].size());
    const int64_t session_lba =
        int64_t{cdi.sessions[s].front().start} + cdi.sessions[s].front().pregap - 150;
    for (size_t i = 0; i < tracks.size(); ++i) {
      const ReadTrack& t = cdi.sessions[s][i];
      modes.push_back(tracks[i].mode);
      EXPECT_EQ(tracks[i].start + session_lba, int64_t{t.start} + t.pregap - 150) << i;
      EXPECT_EQ(tracks[i].end - tracks[i].start, t.length) << i;
      // A pregap within the session comes before its track, as long as the CDI's.
      if (i > 0) {
        EXPECT_EQ(tracks[i].pregap, t.pregap) << i;
      }
    }
    if (s == 0 && two) {
      // Burned first, session 1 ends where its last track does; the data session follows.
      EXPECT_EQ(tracks.back().end + kSessionGapSectors, boot_lba_of(recipe));
    }
  }
  EXPECT_EQ(modes, p.modes);
  if (p.form == DiscForm::AudioData) {
    // show-data gives "sample: left right" from the session's first sample on.
    const RunResult data = run_tool({"cdrdao", "show-data", tocs[0]}, dir.file("out"));
    std::istringstream in(data.out + data.err);
    std::vector<std::string> samples;
    for (std::string line; std::getline(in, line) && samples.size() < 2;) {
      std::istringstream words(line);
      std::string index, left, right;
      if (words >> index >> left >> right && index.back() == ':') {
        samples.push_back(index + " " + left + " " + right);
      }
    }
    EXPECT_EQ(samples, (std::vector<std::string>{"0: 1 -1", "1: 2 -2"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TocExport,
    testing::Values(
        TocForm{"audio_data_2336",
                DiscForm::AudioData,
                1,
                Mode2,
                {302, 400, 500},
                {"AUDIO", "AUDIO", "AUDIO", "MODE2_FORM_MIX"}},
        TocForm{"data_data_2352", DiscForm::DataData, 2, Mode2, {302}, {"MODE1", "MODE2_RAW"}},
        TocForm{"single_2048", DiscForm::SingleSession, 0, Mode1, {302}, {"MODE1"}}),
    [](const testing::TestParamInfo<TocForm>& p) { return std::string(p.param.name); });

// Audio tracks with pregaps of their own: each pregap ends the previous track's file, and every
// track keeps its LBA, also where cdrdao places a single session.
TEST(CueExport, PregapsEndThePreviousFile) {
  if (!have_tool("genisoimage") || !have_tool("cdrdao"))
    GTEST_SKIP() << "needs genisoimage and cdrdao";
  DiscRecipe recipe;
  recipe.form = DiscForm::AudioData;
  recipe.audio = {302, 400, 500};
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("pregaps");
  write_disc(dir.file("game.cdi"), disc);
  const RunResult run = run_merrow({"--export", "cue", "-o", ".", "game.cdi"}, dir.path);
  ASSERT_EQ(run.exit_status, 0) << transcript(run);
  EXPECT_EQ(fs::file_size(dir.file("game (Track 01).bin")), (302u + 150u) * 2352u);
  EXPECT_EQ(fs::file_size(dir.file("game (Track 03).bin")), 500u * 2352u);
  const std::vector<SheetTrack> sheet = read_sheet(read_text(dir.file("game.cue")));
  const std::vector<int64_t> lbas = lbas_of(dir.file("game.cdi"));
  EXPECT_EQ(placed_lbas(sheet, dir.path), lbas);
  // cdrdao knows no sessions: it agrees on the first session's tracks.
  const std::vector<int64_t> starts = cdrdao_starts(dir.path, "game.cue");
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_EQ(std::vector<int64_t>(starts.begin(), starts.begin() + 3),
            std::vector<int64_t>(lbas.begin(), lbas.begin() + 3));
}

// A data track behind an audio track in one session, stored in 2048-byte sectors: its pregap
// cannot end the audio track's file, so it starts its own behind an INDEX 00, the one case that
// writes one, and the transcript says so. Every track keeps its LBA, for flycast's rule and for
// cdrdao, and chdman takes the sheet.
TEST(CueExport, PregapOfAnotherSizeStaysBehindIndex00) {
  if (!have_tool("genisoimage") || !have_tool("chdman"))
    GTEST_SKIP() << "needs genisoimage and chdman";
  DiscRecipe recipe;
  recipe.boot_read_mode = 0;
  recipe.boot_mode = Mode1;
  recipe.tweak = [](ImageShape& s) {
    TrackShape data = s.later_sessions.front().front();
    data.start = -1;  // where the audio track ends
    s.tracks.push_back(data);
    s.later_sessions.clear();
  };
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("index0");
  write_disc(dir.file("game.cdi"), disc);
  const RunResult run = run_merrow({"--export", "cue", "-o", ".", "game.cdi"}, dir.path);
  ASSERT_EQ(run.exit_status & 8, 0) << transcript(run);
  EXPECT_NE(transcript(run).find("Track 2: its pregap of 150 sectors stays at the start of its "
                                 "own file, behind an INDEX 00: the track before is of another "
                                 "type (AUDIO)\n"),
            std::string::npos)
      << transcript(run);
  EXPECT_EQ(read_text(dir.file("game.cue")),
            "FILE \"game (Track 01).bin\" BINARY\r\n"
            "  TRACK 01 AUDIO\r\n"
            "    INDEX 01 00:00:00\r\n"
            "FILE \"game (Track 02).bin\" BINARY\r\n"
            "  TRACK 02 MODE1/2048\r\n"
            "    INDEX 00 00:00:00\r\n"
            "    INDEX 01 00:02:00\r\n");
  const std::vector<int64_t> lbas = lbas_of(dir.file("game.cdi"));
  EXPECT_EQ(placed_lbas(read_sheet(read_text(dir.file("game.cue"))), dir.path), lbas);
  if (have_tool("cdrdao")) {
    EXPECT_EQ(cdrdao_starts(dir.path, "game.cue"), lbas);
  }
  EXPECT_EQ(
      run_tool({"chdman", "createcd", "-i", "game.cue", "-o", "game.chd"}, dir.path).exit_status,
      0);
}

// The whole transcript's end and the box of an export with notes: Mode 2 stored in 2048 bytes
// rebuilt, a short audio track warned about, CD-Text titles as TITLE lines.
TEST(CueExport, TheTranscriptSaysWhatItDid) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe = sample_disc();
  recipe.boot_read_mode = 0;
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("notes");
  write_disc(dir.file("game.cdi"), disc);
  fs::create_directory(dir.file("out"));
  const RunResult run = run_merrow({"--export", "cue", "-o", "out", "game.cdi"}, dir.path);
  const std::string out = transcript(run);
  const std::string tail =
      "\n"
      "Warning: track 1 is an audio track of 150 sectors, shorter than 302 (about four seconds): "
      "burners "
      "refuse it; repair the image first\n"
      "Track 3: Mode 2 data stored in 2048-byte sectors has no CUE type that readers share; it "
      "is written as MODE2/2352, rebuilt as Form 1 sectors\n"
      "Wrote out/game.cue and 3 track files\n"
      "Next: chdman createcd -i \"out/game.cue\" -o \"game.chd\"\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
  // Short audio is an error the check finds: the export is written all the same.
  EXPECT_EQ(run.exit_status, 4);
  if (!windows_build()) {
    // The export is written, and the box says that the image keeps its error.
    EXPECT_EQ(run.err, "Errors left\nExported to out/game.cue\n\n" + kShortTrackLine + "  " +
                           kShortTrackExportNext);
  }
  EXPECT_EQ(read_text(dir.file("out/game.cue")),
            "REM SESSION 01\r\n"
            "FILE \"game (Track 01).bin\" BINARY\r\n"
            "  TRACK 01 AUDIO\r\n"
            "    TITLE \"Intro\"\r\n"
            "    INDEX 01 00:00:00\r\n"
            "FILE \"game (Track 02).bin\" BINARY\r\n"
            "  TRACK 02 AUDIO\r\n"
            "    TITLE \"Theme\"\r\n"
            "    REM PREGAP IN PREVIOUS FILE 00:02:00\r\n"
            "    INDEX 01 00:00:00\r\n"
            "REM SESSION 02\r\n"
            "FILE \"game (Track 03).bin\" BINARY\r\n"
            "  TRACK 03 MODE2/2352\r\n"
            "    INDEX 01 00:00:00\r\n");
}

// --json gives each image's export: its format, what became of it, its files and why none
// were written; the status counts an export not written.
TEST(ExportJson, NamesTheFilesOrTheCause) {
  const ScratchDir dir("json");
  DiscRecipe recipe = sample_disc(V3);
  recipe.audio = {302, 900};
  write_disc(dir.file("game.cdi"), small_disc(recipe));
  std::ofstream(dir.file("other.cue")) << "mine";
  fs::copy_file(dir.file("game.cdi"), dir.file("other.cdi"));
  const RunResult run =
      run_merrow({"--json", "--export", "cue", "-o", ".", "game.cdi", "other.cdi"}, dir.path);
  const nlohmann::json doc = nlohmann::json::parse(transcript(run));
  const nlohmann::json& written = doc["images"][0];
  EXPECT_EQ(written["export"],
            nlohmann::json::parse(R"({"format": "cue", "outcome": "written", "cause": null,
              "files": ["./game.cue", "./game (Track 01).bin", "./game (Track 02).bin",
                        "./game (Track 03).bin"]})"));
  EXPECT_EQ(written["status"], 0);
  const nlohmann::json& refused = doc["images"][1];
  EXPECT_EQ(refused["export"]["outcome"], "not written");
  EXPECT_EQ(refused["export"]["cause"], "./other.cue exists (--force replaces it)");
  EXPECT_EQ(refused["export"]["files"], nlohmann::json::array());
  EXPECT_EQ(refused["status"], 8);
  EXPECT_EQ(run.exit_status, 8);
}

// What a CUE sheet cannot hold is refused, named, and leaves the folder empty.
struct Refusal {
  const char* name;
  std::function<void(DiscRecipe&)> make;
  std::vector<std::string> more_args;
  std::string says;
};

class CueRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(CueRefusal, NamesWhyAndWritesNothing) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  GetParam().make(recipe);
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("refusal");
  write_disc(dir.file("game.cdi"), disc);
  fs::create_directory(dir.file("out"));
  std::vector<std::string> args = {"--export", "cue", "-o", "out"};
  args.insert(args.end(), GetParam().more_args.begin(), GetParam().more_args.end());
  args.push_back("game.cdi");
  const RunResult run = run_merrow(args, dir.path);
  EXPECT_EQ(run.exit_status & 8, 8);
  const std::string out = transcript(run);
  EXPECT_NE(out.find("Not exported: " + GetParam().says + ". Nothing was written.\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(names_in(dir.file("out")).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CueRefusal,
    testing::Values(
        Refusal{"session_moved",
                [](DiscRecipe& r) {
                  r.built_for_offset = 2;
                  r.tweak = [](ImageShape& s) { boot_of(s).start += 2; };
                },
                {},
                "session 2 starts at LBA 11704; a CUE sheet places it at LBA 11702, 11400 "
                "sectors past the end of session 1, and a boot track that moves boots nowhere"},
        Refusal{"three_sessions",
                [](DiscRecipe& r) {
                  r.tweak = [](ImageShape& s) {
                    TrackShape audio;
                    audio.length = 400;
                    audio.start = boot_of(s).start + 20000;
                    s.later_sessions.push_back({audio});
                  };
                },
                {},
                "the disc has 3 sessions; a CUE sheet places at most two"},
        Refusal{"total_short_of_the_track",
                [](DiscRecipe& r) {
                  r.tweak = [](ImageShape& s) { s.tracks[0].total = 150 + 302 - 10; };
                },
                {},
                "track 1's pregap and length come to 452 sectors, which its total of 442 does "
                "not hold"},
        Refusal{"subchannel",
                [](DiscRecipe& r) { r.tweak = [](ImageShape& s) { s.tracks[0].read_mode = 4; }; },
                {},
                "track 1 stores sub-channel data (2448-byte sectors), which a CUE sheet cannot "
                "hold; --drop-subchannel drops it"}),
    [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

// --drop-subchannel: the sub-channel goes, the 2352 bytes in front of it stay, and the sheet
// places every track where it was.
TEST(CueExport, DropSubchannelKeepsTheSectors) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  recipe.boot_read_mode = 2;
  recipe.tweak = [](ImageShape& s) { boot_of(s).read_mode = 3; };
  BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("subchannel");
  write_disc(dir.file("game.cdi"), disc);
  const RunResult run =
      run_merrow({"--export", "cue", "--drop-subchannel", "-o", ".", "game.cdi"}, dir.path);
  EXPECT_EQ(run.exit_status & 8, 0) << transcript(run);
  EXPECT_NE(transcript(run).find("Track 2: the sub-channel data of its 2368-byte sectors is "
                                 "dropped (--drop-subchannel)\n"),
            std::string::npos)
      << transcript(run);
  const std::vector<uint8_t> image = read_file(dir.file("game.cdi"));
  const std::vector<uint8_t> bin = read_file(dir.file("game (Track 02).bin"));
  ASSERT_EQ(bin.size() % 2352, 0u);
  for (size_t k = 0; k < bin.size() / 2352; ++k) {
    const size_t from = static_cast<size_t>(disc.boot_data_at) + k * 2368;
    ASSERT_TRUE(std::equal(bin.begin() + static_cast<long>(k * 2352),
                           bin.begin() + static_cast<long>((k + 1) * 2352),
                           image.begin() + static_cast<long>(from)))
        << "sector " << k;
  }
}

struct IsoForm {
  uint32_t version;
  int read_mode;
  DiscForm form;
};

class IsoExport : public testing::TestWithParam<IsoForm> {};

// The ISO is the boot track's user data from its first sector after the pregap; isoinfo lists
// the boot file at the LBA the file system was built for.
TEST_P(IsoExport, IsoinfoListsTheBootFileAtItsLba) {
  if (!have_tool("genisoimage") || !have_tool("isoinfo")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  recipe.version = GetParam().version;
  recipe.boot_read_mode = GetParam().read_mode;
  recipe.form = GetParam().form;
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("iso");
  write_disc(dir.file("game.cdi"), disc);
  const RunResult run = run_merrow({"--export", "iso", "-o", ".", "game.cdi"}, dir.path);
  ASSERT_EQ(run.exit_status & 8, 0) << transcript(run);
  const std::string lba = std::to_string(disc.boot_lba);
  EXPECT_NE(transcript(run).find("Its file system is built for LBA " + lba +
                                 ": PC tools read it only at that offset, as isoinfo -N " + lba +
                                 " -i \"./game.iso\" -l\n"),
            std::string::npos)
      << transcript(run);
  EXPECT_TRUE(read_file(dir.file("game.iso")) == disc.file_system);
  const RunResult listing = run_tool({"isoinfo", "-N", lba, "-i", "game.iso", "-l"}, dir.path);
  EXPECT_NE(listing.out.find("1ST_READ.BIN;1"), std::string::npos) << listing.out << listing.err;
}

INSTANTIATE_TEST_SUITE_P(Forms, IsoExport,
                         testing::Values(IsoForm{V35, 0, DiscForm::AudioData},
                                         IsoForm{V35, 1, DiscForm::DataData},
                                         IsoForm{V3, 2, DiscForm::AudioData},
                                         IsoForm{V2, 1, DiscForm::SingleSession}),
                         [](const testing::TestParamInfo<IsoForm>& p) {
                           return std::string(version_label(p.param.version)) + "_" +
                                  std::to_string(p.param.read_mode) + "_" + form_name(p.param.form);
                         });

struct CdiForm {
  uint32_t version;
  DiscForm form;
  bool flag_blocks;  // the source has the 8-byte block after every flag, and no other block
};

class CdiCopy : public testing::TestWithParam<CdiForm> {};

// The copy reads, with the tests' own reader, as V3.5 with the same table of contents, and its
// sector data is the source's byte for byte; exporting the copy again writes nothing.
TEST_P(CdiCopy, KeepsTheTableOfContents) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  recipe.version = GetParam().version;
  recipe.form = GetParam().form;
  recipe.audio_titles = {"Intro"};
  if (GetParam().flag_blocks) {
    recipe.tweak = [](ImageShape& s) {
      for (auto* tracks : {&s.tracks}) {
        for (TrackShape& t : *tracks) t.flag_block = true;
      }
      for (auto& session : s.later_sessions) {
        for (TrackShape& t : session) t.flag_block = true;
      }
    };
  }
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("copy");
  write_disc(dir.file("game.cdi"), disc);
  fs::create_directory(dir.file("out"));
  const RunResult run = run_merrow({"--export", "cdi", "-o", "out", "game.cdi"}, dir.path);
  ASSERT_EQ(run.exit_status & 8, 0) << transcript(run);
  EXPECT_NE(transcript(run).find("Wrote out/game.cdi, a V3.5 copy\n"), std::string::npos);
  if (!windows_build()) {
    // The copy is what old-version's advice asks for: the box no longer gives it.
    EXPECT_EQ(run.err.rfind("Success\nExported to out/game.cdi\n", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("old-version"), std::string::npos) << run.err;
  }

  const std::vector<uint8_t> source = read_file(dir.file("game.cdi"));
  const std::vector<uint8_t> copy = read_file(dir.file("out/game.cdi"));
  const CdiView was = read_cdi(source), now = read_cdi(copy);
  ASSERT_TRUE(now.complete);
  EXPECT_EQ(now.version, V35);
  EXPECT_TRUE(consistency_problems(now).empty());
  ASSERT_EQ(now.sessions.size(), was.sessions.size());
  for (size_t s = 0; s < was.sessions.size(); ++s) {
    ASSERT_EQ(now.sessions[s].size(), was.sessions[s].size());
    for (size_t i = 0; i < was.sessions[s].size(); ++i) {
      const ReadTrack &a = was.sessions[s][i], &b = now.sessions[s][i];
      EXPECT_EQ(std::make_tuple(a.pregap, a.length, a.start, a.total, a.copy, a.mode, a.read_mode),
                std::make_tuple(b.pregap, b.length, b.start, b.total, b.copy, b.mode, b.read_mode));
    }
  }
  ASSERT_EQ(now.header_offset, was.header_offset);
  EXPECT_TRUE(std::equal(source.begin(), source.begin() + was.header_offset, copy.begin()));

  // Merrow reads the copy as it read the source, titles and all.
  const RunResult check_source = run_merrow({"--check", "game.cdi"}, dir.path);
  const RunResult check_copy = run_merrow({"--check", "out/game.cdi"}, dir.path);
  // Up to the targets, which the copy's version changes (old-version refuses some).
  const auto disc_part = [](const std::string& t) {
    const std::string d = t.substr(t.find("\nDisc: ") + 7);
    return d.substr(d.find('\n'), d.find("  Kind: ") - d.find('\n'));
  };
  EXPECT_EQ(disc_part(transcript(check_copy)), disc_part(transcript(check_source)));

  fs::create_directory(dir.file("again"));
  const RunResult again = run_merrow({"--export", "cdi", "-o", "again", "out/game.cdi"}, dir.path);
  EXPECT_NE(transcript(again).find("The image is a V3.5 image in DiscJuggler 3.5's form already: "
                                   "nothing written\n"),
            std::string::npos);
  EXPECT_EQ(again.exit_status & 8, 0);
  EXPECT_TRUE(names_in(dir.file("again")).empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, CdiCopy,
                         testing::Values(CdiForm{V2, DiscForm::AudioData, false},
                                         CdiForm{V3, DiscForm::DataData, false},
                                         CdiForm{V3, DiscForm::SingleSession, true},
                                         CdiForm{V35, DiscForm::AudioData, true}),
                         [](const testing::TestParamInfo<CdiForm>& p) {
                           return std::string(version_label(p.param.version)) + "_" +
                                  form_name(p.param.form) + (p.param.flag_blocks ? "_flags" : "");
                         });

// The outputs' own failures: each names its cause, leaves the folder as it was, and the image
// gets status 8.
struct OutputCase {
  const char* name;
  std::vector<std::string> args;                 // before the image
  std::function<void(const std::string&)> make;  // prepares the case's folder
  std::string says;
  std::set<std::string> left;  // what the output folder holds after
  bool native_only = false;
};

class ExportOutputs : public testing::TestWithParam<OutputCase> {};

TEST_P(ExportOutputs, LeaveNothingBehind) {
  const OutputCase& c = GetParam();
  if (c.native_only && windows_build()) GTEST_SKIP() << "POSIX only";
  const ScratchDir dir("outputs");
  write_disc(dir.file("game.cdi"), small_disc());
  fs::create_directory(dir.file("out"));
  c.make(dir.path);
  const std::vector<uint8_t> before = read_file(dir.file("game.cdi"));
  std::vector<std::string> args = c.args;
  args.push_back("game.cdi");
  const RunResult run = run_merrow(args, dir.path);
  EXPECT_EQ(run.exit_status & 8, 8);
  EXPECT_NE(transcript(run).find("Not exported: " + c.says + ". Nothing was written.\n"),
            std::string::npos)
      << transcript(run);
  EXPECT_TRUE(read_file(dir.file("game.cdi")) == before);
  EXPECT_EQ(names_in(dir.file("out")), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportOutputs,
    testing::Values(
        OutputCase{"existing_output",
                   {"--export", "cue", "-o", "out"},
                   [](const std::string& d) { std::ofstream(d + "/out/game.cue") << "mine"; },
                   "out/game.cue exists (--force replaces it)",
                   {"game.cue"}},
        OutputCase{
            "existing_track_file",
            {"--export", "cue", "-o", "out"},
            [](const std::string& d) { std::ofstream(d + "/out/game (Track 02).bin") << "mine"; },
            "out/game (Track 02).bin exists (--force replaces it)",
            {"game (Track 02).bin"}},
        OutputCase{"source_as_output",
                   {"--export", "cdi", "--force", "-o", "."},
                   [](const std::string&) {},
                   "./game.cdi is the image itself",
                   {}},
        OutputCase{"link_to_source",
                   {"--export", "cdi", "--force", "-o", "out"},
                   [](const std::string& d) {
                     fs::create_hard_link(d + "/game.cdi", d + "/out/game.cdi");
                   },
                   "out/game.cdi is the image itself",
                   {"game.cdi"},
                   true},
        OutputCase{"file_where_the_folder_goes",
                   {"--export", "iso", "-o", "out/game.iso/deeper"},
                   [](const std::string& d) { std::ofstream(d + "/out/game.iso") << "mine"; },
                   "could not make the folder 'out/game.iso/deeper': " + error_text(ENOTDIR),
                   {"game.iso"}}),
    [](const testing::TestParamInfo<OutputCase>& p) { return std::string(p.param.name); });

// -o names a folder that is not there yet: it is made, with the folders above it, as mkdir -p
// makes them, and the export goes into it.
TEST(ExportOutputs, MissingFolderIsMade) {
  const ScratchDir dir("made");
  write_disc(dir.file("game.cdi"), small_disc());
  const RunResult run = run_merrow({"--export", "iso", "-o", "exports/iso", "game.cdi"}, dir.path);
  EXPECT_EQ(run.exit_status & 8, 0) << transcript(run);
  EXPECT_NE(transcript(run).find("Wrote exports/iso/game.iso, the user data of track"),
            std::string::npos)
      << transcript(run);
  EXPECT_EQ(names_in(dir.file("exports/iso")), std::set<std::string>{"game.iso"});
}

// --force replaces what is there, and only once the new files are whole.
TEST(ExportOutputs, ForceReplaces) {
  const ScratchDir dir("force");
  write_disc(dir.file("game.cdi"), small_disc());
  std::ofstream(dir.file("game.iso")) << "old";
  const RunResult run = run_merrow({"--export", "iso", "--force", "-o", ".", "game.cdi"}, dir.path);
  EXPECT_EQ(run.exit_status & 8, 0) << transcript(run);
  EXPECT_EQ(fs::file_size(dir.file("game.iso")), 302u * 2048u);
}

// A folder the user cannot write to, and a disk that fills up during the writes: the cause is
// named and the folder holds nothing of the export.
TEST(ExportOutputs, UnwritableFolder) {
  if (unprivileged_launcher().empty()) GTEST_SKIP() << "needs root and setpriv";
  const ScratchDir dir("unwritable");
  write_disc(dir.file("game.cdi"), small_disc());
  fs::create_directory(dir.file("out"));
  fs::permissions(dir.path, fs::perms::all);
  fs::permissions(dir.file("game.cdi"), fs::perms::owner_all | fs::perms::others_read);
  fs::permissions(dir.file("out"),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const RunResult run =
      run_merrow_unprivileged({"--export", "cue", "-o", "out", "game.cdi"}, dir.path);
  EXPECT_EQ(run.exit_status & 8, 8);
  EXPECT_NE(transcript(run).find("Not exported: could not make a file in the folder 'out': " +
                                 error_text(EACCES) + ". Nothing was written.\n"),
            std::string::npos)
      << transcript(run);
  EXPECT_TRUE(names_in(dir.file("out")).empty());
}

// Ctrl-C during an export: what was written goes, and the status says the run was
// interrupted. A second Ctrl-C ends the run at once, and what was written goes all the same.
TEST(ExportOutputs, CtrlCLeavesNothing) {
  if (windows_build()) GTEST_SKIP() << "sends SIGINT";
  for (const int signals : {1, 2}) {
    SCOPED_TRACE(signals);
    const ScratchDir dir("interrupted");
    write_disc(dir.file("game.cdi"), small_disc());
    fs::create_directory(dir.file("out"));
    setenv("MERROW_TEST_PAUSE_AT", "export-written", 1);
    const pid_t pid =
        start_program(command_line({"--export", "cue", "-o", "out", "game.cdi"}, true), dir.path,
                      dir.file("err"));
    unsetenv("MERROW_TEST_PAUSE_AT");
    const std::string marker = dir.file("out/game.cue.paused");
    for (int i = 0; i < 1000 && !fs::exists(marker); ++i) usleep(5000);
    ASSERT_TRUE(fs::exists(marker));
    EXPECT_EQ(names_in(dir.file("out")).size(), 5u);  // four files under their temporary names
    for (int k = 0; k < signals; ++k) {
      kill(pid, SIGINT);
      usleep(100000);
    }
    fs::remove(marker);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 32, 32);
    EXPECT_TRUE(names_in(dir.file("out")).empty());
    if (signals == 1) {
      EXPECT_EQ(read_text(dir.file("err")), "Error\nCould not export the image: interrupted\n\n" +
                                                kShortTrackLine + "  " + kShortTrackExportNext +
                                                kOldVersionLine + "  " + kOldVersionNext);
    }
  }
}

// The disk fills up: the output folder is a small tmpfs, mounted where the system lets a test
// mount one.
TEST(ExportOutputs, DiskFullLeavesNothing) {
  for (const char* format : {"cue", "iso", "cdi"}) {
    const ScratchDir dir("full");
    write_disc(dir.file("game.cdi"), small_disc());
    fs::create_directory(dir.file("out"));
    const std::string mount = "mount -t tmpfs -o size=256k tmpfs '" + dir.file("out") + "'";
    if (std::system((mount + " 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    const RunResult run = run_merrow({"--export", format, "-o", "out", "game.cdi"}, dir.path);
    const std::set<std::string> left = names_in(dir.file("out"));
    EXPECT_EQ(std::system(("umount '" + dir.file("out") + "'").c_str()), 0);
    EXPECT_EQ(run.exit_status & 8, 8) << format;
    // Wine's C library gives a full disk no errno of its own.
    const std::string cause = windows_build() ? "Nothing was written.\n"
                                              : ": No space left on device. Nothing was written.\n";
    EXPECT_NE(transcript(run).find("Not exported: could not write the file 'out/game"),
              std::string::npos)
        << format << ": " << transcript(run);
    EXPECT_NE(transcript(run).find(cause), std::string::npos) << format << ": " << transcript(run);
    EXPECT_TRUE(left.empty()) << format;
  }
}

}  // namespace
