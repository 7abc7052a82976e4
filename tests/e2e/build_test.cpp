// Into CDI: a CDI built from a CUE sheet or an ISO, checked like any image; the round trips
// through the exports give the same disc back; a repaired copy equals the repair in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "cdi_reader.h"
#include "disc_image.h"
#include "image_case.h"
#include "program_under_test.h"
#include "run_program.h"
#include "sector_codes_check.h"
#include "transcript_texts.h"

namespace {

namespace fs = std::filesystem;

// One track as the tests' own reader finds it, with where its stored sectors lie.
struct Track {
  size_t session = 0;
  int mode = 0;
  int64_t sector_size = 0;
  int64_t pregap = 0, length = 0, lba = 0;
  int64_t stored_at = 0;
  bool operator==(const Track& o) const {
    return session == o.session && mode == o.mode && sector_size == o.sector_size &&
           pregap == o.pregap && length == o.length && lba == o.lba;
  }
};

std::ostream& operator<<(std::ostream& os, const Track& t) {
  return os << "{session " << t.session << " mode " << t.mode << " size " << t.sector_size
            << " pregap " << t.pregap << " length " << t.length << " lba " << t.lba << "}";
}

std::vector<Track> tracks_of(const std::vector<uint8_t>& bytes) {
  const CdiView v = read_cdi(bytes);
  EXPECT_TRUE(v.complete);
  std::vector<Track> tracks;
  int64_t at = 0;
  for (size_t s = 0; s < v.sessions.size(); ++s) {
    for (const ReadTrack& r : v.sessions[s]) {
      Track t;
      t.session = s + 1;
      t.mode = r.mode;
      t.sector_size = sector_bytes(r.read_mode);
      t.pregap = r.pregap;
      t.length = r.length;
      t.lba = int64_t{r.start} + r.pregap - 150;
      t.stored_at = at;
      at += int64_t{r.total} * t.sector_size;
      tracks.push_back(t);
    }
  }
  return tracks;
}

// The bytes of a track's sectors, from its stored sector first on, count of them.
std::vector<uint8_t> sectors(const std::vector<uint8_t>& image, const Track& t, int64_t first,
                             int64_t count) {
  const auto from = image.begin() + t.stored_at + first * t.sector_size;
  return std::vector<uint8_t>(from, from + count * t.sector_size);
}

RunResult run_tool(const std::vector<std::string>& argv, const std::string& dir) {
  return run_program(argv, "", dir, 120);
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Audio that is not silence, so that every byte moved is seen: the stored sectors of session
// 1's audio tracks (pregaps included) filled with a pattern of their position.
void sound_audio(const std::string& path) {
  std::vector<uint8_t> bytes = read_file(path);
  for (const Track& t : tracks_of(bytes)) {
    if (t.mode != 0) continue;
    const int64_t n = (t.pregap + t.length) * t.sector_size;
    for (int64_t i = 0; i < n; ++i) {
      bytes[static_cast<size_t>(t.stored_at + i)] =
          static_cast<uint8_t>((t.stored_at + i) * 7 / 3 + 1);
    }
  }
  write_file(path, bytes);
}

struct RoundForm {
  const char* name;
  uint32_t version;
  DiscForm form;
  int read_mode;
  uint8_t boot_mode;
  std::vector<int32_t> pregaps;  // of session 1's audio tracks after the first
};

class RoundTrip : public testing::TestWithParam<RoundForm> {};

// CDI -> --export cue -> --export cdi gives the same disc: every track's session, mode, sector
// size, pregap, length and LBA, and the bytes of every sector the sheet carries; and the sheet
// and the track files the built CDI exports are those it was built from, byte for byte.
TEST_P(RoundTrip, CdiToCueToCdiIsTheSameDisc) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  const RoundForm& p = GetParam();
  DiscRecipe recipe;
  recipe.version = p.version;
  recipe.form = p.form;
  recipe.boot_read_mode = p.read_mode;
  recipe.boot_mode = p.boot_mode;
  if (p.form == DiscForm::AudioData) {
    recipe.audio = {302};
    for (size_t i = 0; i < p.pregaps.size(); ++i) recipe.audio.push_back(400);
    recipe.audio_titles = {"Intro", "Theme"};
    const std::vector<int32_t> pregaps = p.pregaps;
    recipe.tweak = [pregaps](ImageShape& s) {
      for (size_t i = 0; i < pregaps.size(); ++i) s.tracks[i + 1].pregap = pregaps[i];
    };
  }
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("round");
  write_disc(dir.file("game.cdi"), disc);
  sound_audio(dir.file("game.cdi"));
  const std::vector<uint8_t> source = read_file(dir.file("game.cdi"));

  const RunResult cue = run_merrow({"--export", "cue", "-o", "cue", "game.cdi"}, dir.path);
  ASSERT_EQ(cue.exit_status & 8, 0) << transcript(cue);
  const RunResult cdi = run_merrow({"--export", "cdi", "-o", "built", "cue/game.cue"}, dir.path);
  ASSERT_EQ(cdi.exit_status & 8, 0) << transcript(cdi);
  EXPECT_NE(
      transcript(cdi).find(
          "Wrote built/game.cdi, a V3.5 CDI built from it; read back, it is the disc above\n"),
      std::string::npos)
      << transcript(cdi);
  const std::vector<uint8_t> built = read_file(dir.file("built/game.cdi"));
  EXPECT_EQ(read_cdi(built).version, V35);
  const std::vector<Track> was = tracks_of(source), now = tracks_of(built);
  ASSERT_EQ(now, was);
  for (size_t i = 0; i < was.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i + 1));
    // A session's first pregap lies in the lead-in: the sheet leaves it out, the build makes it.
    const bool session_first = i == 0 || was[i - 1].session != was[i].session;
    const int64_t from = session_first ? was[i].pregap : 0;
    const int64_t count = was[i].pregap + was[i].length - from;
    EXPECT_TRUE(sectors(built, now[i], from, count) == sectors(source, was[i], from, count));
  }
  // The built CDI is checked as any image: its report, with nothing the source did not have.
  const RunResult check = run_merrow({"--check", "--json", "built/game.cdi"}, dir.path);
  const RunResult check_source = run_merrow({"--check", "--json", "game.cdi"}, dir.path);
  EXPECT_EQ(check.exit_status, check_source.exit_status) << transcript(check);
  const auto codes = [](const std::string& json) {
    std::set<std::string> found;
    for (size_t at = json.find("\"code\": \""); at != std::string::npos;
         at = json.find("\"code\": \"", at + 1)) {
      found.insert(json.substr(at + 9, json.find('"', at + 9) - at - 9));
    }
    found.erase("old-version");  // the source's version, which the built CDI is not
    return found;
  };
  EXPECT_EQ(codes(transcript(check)), codes(transcript(check_source)));

  // And on: the sheet and the track files it exports are the ones it was built from.
  const RunResult again =
      run_merrow({"--export", "cue", "-o", "again", "built/game.cdi"}, dir.path);
  ASSERT_EQ(again.exit_status & 8, 0) << transcript(again);
  EXPECT_EQ(names_in(dir.file("again")), names_in(dir.file("cue")));
  for (const std::string& name : names_in(dir.file("cue"))) {
    EXPECT_TRUE(read_file(dir.file("again/" + name)) == read_file(dir.file("cue/" + name))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RoundTrip,
    // Session 2 stays where burners put it when the pregaps of session 1 add up as before.
    testing::Values(
        RoundForm{"v2_audio_data_2336_pregaps_0_300", V2, DiscForm::AudioData, 1, Mode2, {0, 300}},
        RoundForm{"v3_audio_data_2352_pregaps_2_298", V3, DiscForm::AudioData, 2, Mode2, {2, 298}},
        RoundForm{"v35_audio_data_mode1_2048_pregaps_75_225",
                  V35,
                  DiscForm::AudioData,
                  0,
                  Mode1,
                  {75, 225}},
        RoundForm{
            "v35_audio_data_2336_pregaps_150_150", V35, DiscForm::AudioData, 1, Mode2, {150, 150}},
        RoundForm{"v3_data_data_2352", V3, DiscForm::DataData, 2, Mode2, {}},
        RoundForm{"v35_data_data_2336", V35, DiscForm::DataData, 1, Mode2, {}},
        RoundForm{"v35_single_mode1_2048", V35, DiscForm::SingleSession, 0, Mode1, {}}),
    [](const testing::TestParamInfo<RoundForm>& p) { return std::string(p.param.name); });

// The bytes of a file, as the tests write a sheet's files.
void put(const std::string& path, const std::vector<uint8_t>& a,
         const std::vector<uint8_t>& b = {}) {
  std::vector<uint8_t> bytes = a;
  bytes.insert(bytes.end(), b.begin(), b.end());
  write_file(path, bytes);
}

std::vector<uint8_t> swapped(std::vector<uint8_t> bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// A RIFF WAVE file of 16-bit stereo samples at 44.1 kHz.
std::vector<uint8_t> wave(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> w;
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto u16 = [&](uint16_t v) {
    w.push_back(static_cast<uint8_t>(v));
    w.push_back(static_cast<uint8_t>(v >> 8));
  };
  const auto tag = [&](const char* t) { w.insert(w.end(), t, t + 4); };
  tag("RIFF");
  u32(static_cast<uint32_t>(36 + samples.size()));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(2);
  u32(44100);
  u32(44100 * 4);
  u16(4);
  u16(16);
  tag("data");
  u32(static_cast<uint32_t>(samples.size()));
  w.insert(w.end(), samples.begin(), samples.end());
  return w;
}

struct SheetForm {
  const char* name;
  // Writes the sheet and its files into dir, from the source disc's tracks and bytes.
  std::function<std::string(const std::string& dir, const std::vector<Track>& t,
                            const std::vector<uint8_t>& image)>
      write;
  bool chdman = true;        // chdman reads this form too
  bool made_pregap = false;  // track 2's pregap is a PREGAP command: silence, not the source's
};

// Sheets in the forms other programs write, built here from the disc's tracks and not from
// Merrow's export: Redump's (a file per track, each pregap behind INDEX 00, the session gap in
// REM lines), one BIN for session 1, a PREGAP that no file holds, WAVE and MOTOROLA audio. Each
// builds a CDI whose tracks are the source disc's, at its LBAs, with its sector bytes; and where
// chdman reads the sheet, chdman makes the same CD of it as of the sheet the built CDI exports.
class ForeignSheet : public testing::TestWithParam<SheetForm> {};

TEST_P(ForeignSheet, BuildsTheDiscItDescribes) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  DiscRecipe recipe;
  recipe.boot_read_mode = 2;  // raw sectors, as a Redump dump holds them
  recipe.audio = {302, 400};
  const BuiltDisc disc = build_disc(recipe);
  const ScratchDir dir("foreign");
  write_disc(dir.file("source.cdi"), disc);
  sound_audio(dir.file("source.cdi"));
  const std::vector<uint8_t> image = read_file(dir.file("source.cdi"));
  const std::vector<Track> tracks = tracks_of(image);
  ASSERT_EQ(tracks.size(), 3u);
  ASSERT_EQ(tracks[1].pregap, 150);
  fs::create_directory(dir.file("in"));
  const std::string sheet = GetParam().write(dir.file("in"), tracks, image);
  std::ofstream(dir.file("in/game.cue"), std::ios::binary) << sheet;

  const RunResult run = run_merrow({"--export", "cdi", "-o", "out", "in/game.cue"}, dir.path);
  ASSERT_EQ(run.exit_status & 8, 0) << transcript(run) << run.err;
  const std::vector<uint8_t> built = read_file(dir.file("out/game.cdi"));
  const std::vector<Track> now = tracks_of(built);
  ASSERT_EQ(now, tracks);
  for (size_t i = 0; i < tracks.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i + 1));
    EXPECT_TRUE(sectors(built, now[i], now[i].pregap, now[i].length) ==
                sectors(image, tracks[i], tracks[i].pregap, tracks[i].length));
  }
  // Track 2's pregap: the source's bytes, or silence where no file holds it.
  const std::vector<uint8_t> pregap = sectors(built, now[1], 0, 150);
  if (GetParam().made_pregap) {
    EXPECT_TRUE(pregap == std::vector<uint8_t>(pregap.size(), 0));
  } else {
    EXPECT_TRUE(pregap == sectors(image, tracks[1], 0, 150));
  }

  if (!GetParam().chdman || !have_tool("chdman")) return;
  ASSERT_EQ(run_merrow({"--export", "cue", "-o", "back", "out/game.cdi"}, dir.path).exit_status & 8,
            0);
  for (const char* from : {"in/game.cue", "back/game.cue"}) {
    const std::string name = from[0] == 'i' ? "a" : "b";
    ASSERT_EQ(
        run_tool({"chdman", "createcd", "-i", from, "-o", name + ".chd"}, dir.path).exit_status, 0)
        << from;
    ASSERT_EQ(run_tool({"chdman", "extractcd", "-i", name + ".chd", "-o", name + ".cue", "-ob",
                        name + ".bin"},
                       dir.path)
                  .exit_status,
              0);
  }
  // The same CD, track by track: each track's sectors from its INDEX 01 on, as chdman gives
  // them back (where it puts a pregap differs between the sheets' forms).
  const auto bodies = [&](const std::string& name) {
    std::vector<std::vector<uint8_t>> out;
    const std::vector<uint8_t> bin = read_file(dir.file(name + ".bin"));
    std::istringstream in(read_text(dir.file(name + ".cue")));
    int64_t track = -1;
    for (std::string line; std::getline(in, line);) {
      if (line.find("TRACK") != std::string::npos) ++track;
      const size_t at = line.find("INDEX 01 ");
      if (at == std::string::npos) continue;
      int m = 0, sec = 0, f = 0;
      std::sscanf(line.c_str() + at + 9, "%d:%d:%d", &m, &sec, &f);
      const int64_t first = (int64_t{m} * 60 + sec) * 75 + f;
      const Track& t = tracks[static_cast<size_t>(track)];
      const auto from = bin.begin() + first * 2352;
      out.emplace_back(from, from + std::min<int64_t>(t.length * 2352, bin.end() - from));
    }
    return out;
  };
  const auto a = bodies("a"), b = bodies("b");
  ASSERT_EQ(a.size(), tracks.size());
  ASSERT_EQ(b.size(), tracks.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i] == b[i]) << "track " << i + 1;
}

std::vector<uint8_t> body(const std::vector<uint8_t>& image, const Track& t) {
  return sectors(image, t, t.pregap, t.length);
}
std::vector<uint8_t> pregap_of(const std::vector<uint8_t>& image, const Track& t) {
  return sectors(image, t, 0, t.pregap);
}

const std::string kSessionTwo =
    "REM LEAD-OUT 01:30:00\r\nREM SESSION 02\r\nREM LEAD-IN 01:00:00\r\nREM PREGAP 00:02:00\r\n"
    "FILE \"game (Track 3).bin\" BINARY\r\n  TRACK 03 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";

void put_track_3(const std::string& dir, const std::vector<Track>& t,
                 const std::vector<uint8_t>& image) {
  put(dir + "/game (Track 3).bin", body(image, t[2]));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ForeignSheet,
    testing::Values(
        SheetForm{"redump",
                  [](const std::string& dir, const std::vector<Track>& tr,
                     const std::vector<uint8_t>& image) {
                    put(dir + "/game (Track 1).bin", body(image, tr[0]));
                    put(dir + "/game (Track 2).bin", pregap_of(image, tr[1]), body(image, tr[1]));
                    put_track_3(dir, tr, image);
                    return "REM SESSION 01\r\nFILE \"game (Track 1).bin\" BINARY\r\n"
                           "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                           "FILE \"game (Track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n"
                           "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n" +
                           kSessionTwo;
                  }},
        SheetForm{"one_bin",
                  [](const std::string& dir, const std::vector<Track>& tr,
                     const std::vector<uint8_t>& image) {
                    std::vector<uint8_t> one = body(image, tr[0]);
                    const std::vector<uint8_t> rest = sectors(image, tr[1], 0, 150 + 400);
                    one.insert(one.end(), rest.begin(), rest.end());
                    put(dir + "/game.bin", one);
                    put_track_3(dir, tr, image);
                    return "CATALOG 0000000000000\r\nPERFORMER \"Someone\"\r\n"
                           "FILE \"game.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    FLAGS DCP\r\n"
                           "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    ISRC ABCDE1234567\r\n"
                           "    INDEX 00 00:04:02\r\n    INDEX 01 00:06:02\r\n" +
                           kSessionTwo;
                  },
                  // chdman places the session after a BIN of several tracks elsewhere.
                  false},
        SheetForm{"pregap_command",
                  [](const std::string& dir, const std::vector<Track>& tr,
                     const std::vector<uint8_t>& image) {
                    put(dir + "/game (Track 1).bin", body(image, tr[0]));
                    put(dir + "/game (Track 2).bin", body(image, tr[1]));
                    put_track_3(dir, tr, image);
                    return "FILE \"game (Track 1).bin\" BINARY\r\n  TRACK 01 AUDIO\r\n"
                           "    INDEX 01 00:00:00\r\nFILE \"game (Track 2).bin\" BINARY\r\n"
                           "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 01 00:00:00\r\n" +
                           kSessionTwo;
                  },
                  true, true},
        SheetForm{"wave_and_motorola",
                  [](const std::string& dir, const std::vector<Track>& tr,
                     const std::vector<uint8_t>& image) {
                    put(dir + "/one.wav", wave(body(image, tr[0])));
                    put(dir + "/two.bin", swapped(pregap_of(image, tr[1])),
                        swapped(body(image, tr[1])));
                    put_track_3(dir, tr, image);
                    return "FILE \"one.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                           "FILE \"two.bin\" MOTOROLA\r\n  TRACK 02 AUDIO\r\n"
                           "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n" +
                           kSessionTwo;
                  },
                  false}),
    [](const testing::TestParamInfo<SheetForm>& p) { return std::string(p.param.name); });

// A raw sector of a Mode 2 track stored in 2336 bytes: the sync and the header of its lba put in
// front, which its codes leave out.
std::vector<uint8_t> raw_of_2336(const uint8_t* stored, int64_t lba) {
  std::vector<uint8_t> raw = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  const int64_t frame = lba + 150;
  const auto bcd = [](int64_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
  raw.push_back(bcd(frame / 4500));
  raw.push_back(bcd(frame / 75 % 60));
  raw.push_back(bcd(frame % 75));
  raw.push_back(2);
  raw.insert(raw.end(), stored, stored + 2336);
  return raw;
}

struct IsoForm {
  const char* name;
  const char* layout;  // --layout, or none
  int first_mode;      // session 1's track
  int64_t first_size;
  const char* layout_line;
  const char* layout_line_a;  // as the transcript names it
};

class FromIso : public testing::TestWithParam<IsoForm> {};

// An ISO from genisoimage, built for 11702 with a boot area and a boot file: the CDI built from
// it has the layout asked for, session 2 at 11702, a boot area, no lba-mismatch and its boot
// file found; every sector Merrow made holds the codes ECMA-130 and CD-ROM XA call for; its
// exported ISO is the ISO byte for byte, and isoinfo lists its files at 11702.
TEST_P(FromIso, BuildsASelfBootDisc) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  const IsoForm& p = GetParam();
  const ScratchDir dir("iso");
  const std::vector<uint8_t> iso = make_file_system(DiscRecipe{}, 11702);
  write_file(dir.file("game.iso"), iso);
  std::vector<std::string> args = {"--export", "cdi", "-o", "out", "game.iso"};
  if (p.layout != nullptr) args.insert(args.begin(), {"--layout", p.layout});
  const RunResult run = run_merrow(args, dir.path);
  ASSERT_EQ(run.exit_status, 0) << transcript(run) << run.err;
  EXPECT_NE(transcript(run).find(std::string("This is an ISO image, laid out as ") +
                                 p.layout_line_a + " disc\n"),
            std::string::npos)
      << transcript(run);
  const std::vector<uint8_t> built = read_file(dir.file("out/game.cdi"));
  const std::vector<Track> tracks = tracks_of(built);
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0], (Track{1, p.first_mode, p.first_size, 150, 302, 0, 0}));
  EXPECT_EQ(tracks[1], (Track{2, 2, 2336, 150, static_cast<int64_t>(iso.size() / 2048), 11702, 0}));
  // Every sector made, pregap included, as the standard has them; and the ISO's bytes in them.
  for (int64_t k = 0; k < tracks[1].pregap + tracks[1].length; ++k) {
    const uint8_t* stored = built.data() + tracks[1].stored_at + k * 2336;
    const std::vector<uint8_t> raw = raw_of_2336(stored, 11702 - 150 + k);
    ASSERT_TRUE(sector_sound_by_the_standard(raw.data())) << "sector " << k;
    if (k >= 150) {
      ASSERT_TRUE(std::equal(stored + 8, stored + 8 + 2048, iso.begin() + (k - 150) * 2048)) << k;
    }
  }
  const RunResult check = run_merrow({"--check", "out/game.cdi"}, dir.path);
  EXPECT_EQ(check.exit_status, 0) << transcript(check);
  EXPECT_NE(transcript(check).find("  Layout: " + std::string(p.layout_line) + "\n"),
            std::string::npos)
      << transcript(check);
  EXPECT_NE(transcript(check).find("boot file 1ST_READ.BIN at LBA"), std::string::npos);
  EXPECT_EQ(transcript(check).find("lba-mismatch"), std::string::npos);
  EXPECT_EQ(transcript(check).find("boot-file-missing"), std::string::npos);

  ASSERT_EQ(run_merrow({"--export", "iso", "-o", "back", "out/game.cdi"}, dir.path).exit_status, 0);
  EXPECT_TRUE(read_file(dir.file("back/game.iso")) == iso);
  if (have_tool("isoinfo")) {
    const RunResult list =
        run_tool({"isoinfo", "-N", "11702", "-i", "back/game.iso", "-l"}, dir.path);
    EXPECT_NE(list.out.find("1ST_READ.BIN;1"), std::string::npos) << list.out << list.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FromIso,
    testing::Values(IsoForm{"audio_data", nullptr, 0, 2352, "audio+data", "an audio+data"},
                    IsoForm{"data_data", "data+data", 1, 2048, "data+data", "a data+data"}),
    [](const testing::TestParamInfo<IsoForm>& p) { return std::string(p.param.name); });

// The file written is read back before it gets its name: one whose boot area changed on the
// disk after the write (here by the test, while the run waits) is removed, and the run says so.
TEST(FromIso, AFileThatDoesNotReadBackIsNeverNamed) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  if (windows_build()) GTEST_SKIP() << "waits on the program under test with waitpid";
  const ScratchDir dir("unread");
  write_file(dir.file("game.iso"), make_file_system(DiscRecipe{}, 11702));
  fs::create_directory(dir.file("out"));
  setenv("MERROW_TEST_PAUSE_AT", "build-written", 1);
  const pid_t pid = start_program(command_line({"--export", "cdi", "-o", "out", "game.iso"}, true),
                                  dir.path, dir.file("err"));
  unsetenv("MERROW_TEST_PAUSE_AT");
  const std::string marker = dir.file("out/game.cdi.paused");
  for (int i = 0; i < 1000 && !fs::exists(marker); ++i) usleep(5000);
  ASSERT_TRUE(fs::exists(marker));
  std::string part;
  for (const std::string& name : names_in(dir.file("out"))) {
    if (name.find(".part") != std::string::npos) part = dir.file("out/" + name);
  }
  ASSERT_FALSE(part.empty());
  std::vector<uint8_t> bytes = read_file(part);
  const std::vector<Track> tracks = tracks_of(bytes);
  ASSERT_EQ(tracks.size(), 2u);
  std::fill_n(bytes.begin() + tracks[1].stored_at + 150 * 2336, 2336, 0);  // its sector 0
  write_file(part, bytes);
  fs::remove(marker);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) & 8, 8);
  EXPECT_NE(read_text(dir.file("err"))
                .find("Could not export the image: the CDI built does not read back as the disc "
                      "it was built from"),
            std::string::npos)
      << read_text(dir.file("err"));
  EXPECT_TRUE(names_in(dir.file("out")).empty());
}

// A sheet whose first audio track is short: the CDI built keeps it short and says how to
// lengthen it; --fix builds it lengthened, the same bytes that the repair in place of the CDI
// built without --fix gives.
TEST(FromSheet, AShortTrackIsKeptOrFixedAsAsked) {
  const ScratchDir dir("short");
  std::vector<uint8_t> one(150 * 2352), two(900 * 2352);
  for (size_t i = 0; i < one.size(); ++i) one[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t i = 0; i < two.size(); ++i) two[i] = static_cast<uint8_t>(i * 5 + 3);
  write_file(dir.file("a.bin"), one);
  write_file(dir.file("b.bin"), two);
  std::ofstream(dir.file("game.cue"), std::ios::binary)
      << "FILE \"a.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
         "FILE \"b.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n"
         "    INDEX 01 00:02:00\r\n";
  const RunResult kept = run_merrow({"--export", "cdi", "-o", "kept", "game.cue"}, dir.path);
  EXPECT_EQ(kept.exit_status, 4) << transcript(kept);
  EXPECT_NE(kept.err.find("  Next: merrow --export cdi --fix -o DIR SOURCE builds the CDI with it "
                          "lengthened, or merrow DIR/NAME.cdi lengthens it in the CDI built; drive "
                          "emulators and emulators play the image as it is."),
            std::string::npos)
      << kept.err;
  EXPECT_EQ(tracks_of(read_file(dir.file("kept/game.cdi")))[0].length, 150);

  const RunResult fixed =
      run_merrow({"--export", "cdi", "--fix", "-o", "fixed", "game.cue"}, dir.path);
  EXPECT_EQ(fixed.exit_status, 1) << transcript(fixed);  // the disc exported was fixed
  const std::vector<Track> tracks = tracks_of(read_file(dir.file("fixed/game.cdi")));
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].length, 302);
  EXPECT_EQ(tracks[1].length, 598);  // 750 after its pregap, less the 152 moved
  ASSERT_EQ(run_merrow({"kept/game.cdi"}, dir.path).exit_status, 1);
  EXPECT_TRUE(read_file(dir.file("kept/game.cdi")) == read_file(dir.file("fixed/game.cdi")));
  EXPECT_TRUE(read_file(dir.file("a.bin")) == one);
}

// A repaired copy: -o on a run that writes, and --fix with --export cdi and cue, give what the
// repair in place gives a copy of the image, byte for byte; the image stays as it was, its
// bytes and its times.
TEST(RepairedCopy, EqualsTheRepairInPlace) {
  const ScratchDir dir("copy");
  const BuiltImage image = build_real_image(audio_tracks({150, 900}, V3));
  for (const char* sub : {"src", "inplace"}) {
    fs::create_directory(dir.file(sub));
    write_sparse(dir.file(std::string(sub) + "/game.cdi"), image);
  }
  struct stat before;
  ASSERT_EQ(stat(dir.file("src/game.cdi").c_str(), &before), 0);
  const std::vector<uint8_t> original = read_file(dir.file("src/game.cdi"));
  ASSERT_EQ(run_merrow({"inplace/game.cdi"}, dir.path).exit_status, 1);
  const std::vector<uint8_t> repaired = read_file(dir.file("inplace/game.cdi"));

  const RunResult copy = run_merrow({"-o", "copy", "src/game.cdi"}, dir.path);
  EXPECT_EQ(copy.exit_status, 1) << transcript(copy);
  EXPECT_NE(transcript(copy).find("Wrote copy/game.cdi, the repaired copy\n"), std::string::npos)
      << transcript(copy);
  EXPECT_TRUE(read_file(dir.file("copy/game.cdi")) == repaired);
  for (const char* format : {"cdi", "cue"}) {
    SCOPED_TRACE(format);
    const std::string fixed = std::string("fix-") + format, plain = std::string("plain-") + format;
    EXPECT_EQ(run_merrow({"--export", format, "--fix", "-o", fixed, "src/game.cdi"}, dir.path)
                      .exit_status &
                  8,
              0);
    EXPECT_EQ(
        run_merrow({"--export", format, "-o", plain, "inplace/game.cdi"}, dir.path).exit_status & 8,
        0);
    EXPECT_EQ(names_in(dir.file(fixed)), names_in(dir.file(plain)));
    for (const std::string& name : names_in(dir.file(plain))) {
      EXPECT_TRUE(read_file(dir.file(fixed + "/" + name)) ==
                  read_file(dir.file(plain + "/" + name)))
          << name;
    }
  }
  // Without --fix an export stays faithful to the image, and says that it can be fixed.
  const RunResult faithful =
      run_merrow({"--export", "cue", "-o", "faithful", "src/game.cdi"}, dir.path);
  EXPECT_NE(transcript(faithful).find("Warning: track 1 is an audio track of 150 sectors"),
            std::string::npos);
  struct stat after;
  ASSERT_EQ(stat(dir.file("src/game.cdi").c_str(), &after), 0);
  EXPECT_TRUE(read_file(dir.file("src/game.cdi")) == original);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A sheet or an ISO Merrow cannot build a disc of is refused, the cause named, status 8, and
// the output folder left as it was.
struct Refusal {
  const char* name;
  std::string sheet;                                  // game.cue, or empty for game.iso
  std::function<void(const std::string& dir)> files;  // what lies beside it
  std::string cause;
};

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, NamesTheCauseAndWritesNothing) {
  const Refusal& r = GetParam();
  const ScratchDir dir("refused");
  const std::string source = r.sheet.empty() ? "game.iso" : "game.cue";
  if (!r.sheet.empty()) std::ofstream(dir.file(source), std::ios::binary) << r.sheet;
  r.files(dir.path);
  fs::create_directory(dir.file("out"));
  const RunResult run = run_merrow({"--export", "cdi", "-o", "out", source}, dir.path);
  expect_status(run, 8);
  EXPECT_NE(transcript(run).find("\n" + r.cause + "\n"), std::string::npos) << transcript(run);
  if (!windows_build()) {
    EXPECT_NE(run.err.find("Could not read the source\n\n" + r.cause), std::string::npos)
        << run.err;
  }
  EXPECT_TRUE(names_in(dir.file("out")).empty());
}

void bin(const std::string& dir, const char* name, int64_t bytes) {
  write_file(dir + "/" + name, std::vector<uint8_t>(static_cast<size_t>(bytes), 0));
}

std::string many_tracks() {
  std::string sheet = "FILE \"game.bin\" BINARY\n";
  for (int i = 1; i <= 100; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:00\n", i % 100,
                  i % 60);
    sheet += line;
  }
  return sheet;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(
        Refusal{"missing_file",
                "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
                [](const std::string&) {}, "gone.bin: " + error_text(ENOENT)},
        Refusal{"not_whole_sectors",
                "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
                [](const std::string& d) { bin(d, "game.bin", 2352 * 300 + 100); },
                "game.bin is 705700 bytes, not a whole number of its tracks' 2352-byte sectors"},
        Refusal{"index_past_the_file",
                "FILE \"game.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n",
                [](const std::string& d) { bin(d, "game.bin", 2352 * 400); },
                "track 2: an index at sector 750 lies past the end of game.bin (400 sectors)"},
        Refusal{
            "index_backwards",
            "FILE \"game.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:04:00\n"
            "    INDEX 02 00:02:00\n",
            [](const std::string& d) { bin(d, "game.bin", 2352 * 400); },
            "line 4: an INDEX out of order, or a track without INDEX 01:     INDEX 02 00:02:00"},
        Refusal{"track_type", "FILE \"game.bin\" BINARY\n  TRACK 01 CDG\n    INDEX 01 00:00:00\n",
                [](const std::string& d) { bin(d, "game.bin", 2448 * 400); },
                "line 2: the track type CDG is not one a CDI holds (AUDIO, MODE1/2048, "
                "MODE1/2352, MODE2/2336, MODE2/2352)"},
        Refusal{"file_type", "FILE \"game.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
                [](const std::string& d) { bin(d, "game.mp3", 1000); },
                "line 1: the file type MP3 is not one Merrow reads (BINARY, MOTOROLA, WAVE)"},
        Refusal{"too_many_tracks", many_tracks(),
                [](const std::string& d) { bin(d, "game.bin", 2352 * 5000); },
                "line 200: more than 99 tracks"},
        Refusal{"three_sessions",
                "REM SESSION 03\nFILE \"game.bin\" BINARY\n  TRACK 01 AUDIO\n"
                "    INDEX 01 00:00:00\n",
                [](const std::string& d) { bin(d, "game.bin", 2352 * 400); },
                "line 1: a CDI holds at most two sessions"},
        Refusal{"not_a_command",
                "FILE \"game.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nhello there\n",
                [](const std::string& d) { bin(d, "game.bin", 2352 * 400); },
                "line 4: not a CUE command: hello there"},
        Refusal{"gdi_sheet", "3\n1 0 4 2352 track01.bin 0\n2 450 0 2352 track02.raw 0\n",
                [](const std::string&) {},
                "a GDI sheet, of a GD-ROM: its high-density area starts at LBA 45000, which a "
                "CD-R does not reach"},
        Refusal{"iso_not_whole", "",
                [](const std::string& d) { bin(d, "game.iso", 2048 * 40 + 1); },
                "the ISO is 81921 bytes, not a whole number of 2048-byte sectors"},
        Refusal{"iso_without_descriptor", "",
                [](const std::string& d) { bin(d, "game.iso", 2048 * 40); },
                "the file has no ISO 9660 volume descriptor at sector 16"},
        Refusal{"iso_built_for_11700", "",
                [](const std::string& d) {
                  if (have_tool("genisoimage")) {
                    write_file(d + "/game.iso", make_file_system(DiscRecipe{}, 11700));
                  }
                },
                "its file system is built for LBA 11700, where no session 2 starts behind a "
                "session 1 of at least 302 sectors"}),
    [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

}  // namespace
