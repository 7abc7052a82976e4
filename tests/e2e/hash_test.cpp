// --hash: every track as a Redump dump holds it, and the file. The tests cut the Redump track
// files of a disc out of its raw sectors themselves (the first track of each session from its
// LBA, every other track with its pregap at its start), hash them with sha1sum, md5sum and a
// CRC32 of their own, and the disc stored in 2352, 2336 and 2048-byte sectors gives those
// hashes for each track, and the image file its own.
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cdi_reader.h"
#include "disc_image.h"
#include "fixture.h"
#include "program_under_test.h"
#include "run_program.h"
#include "transcript_texts.h"

namespace {

using json = nlohmann::json;

std::string crc32_of(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08x", ~crc);
  return text;
}

// The first word sha1sum or md5sum prints for the file.
std::string tool_digest(const char* tool, const std::string& path) {
  const RunResult r = run_program({tool, path}, "", ".", 60);
  return r.out.substr(0, r.out.find(' '));
}

json digests(const std::string& path) {
  const std::vector<uint8_t> bytes = read_file(path);
  return json{{"size", bytes.size()},
              {"crc32", crc32_of(bytes)},
              {"md5", tool_digest("md5sum", path)},
              {"sha1", tool_digest("sha1sum", path)}};
}

// The disc in the form asked for, its boot track's file system that of `same` where given.
BuiltDisc sounding_disc(int boot_read_mode, const BuiltDisc* same = nullptr) {
  DiscRecipe recipe;
  recipe.audio = {302, 400};
  recipe.boot_read_mode = boot_read_mode;
  if (same != nullptr) recipe.file_system = same->file_system;
  return build_disc(recipe);
}

TEST(Hashes, EachTrackAsARedumpDumpHoldsIt) {
  if (!have_tool("genisoimage")) GTEST_SKIP() << "needs genisoimage";
  const ScratchDir dir("hashes");
  // The Redump files, cut from the disc stored in raw 2352-byte sectors.
  const BuiltDisc raw_disc = sounding_disc(2);
  write_disc(dir.file("raw.cdi"), raw_disc);
  std::vector<uint8_t> raw = read_file(dir.file("raw.cdi"));
  const CdiView view = read_cdi(raw);
  ASSERT_TRUE(view.complete);
  int64_t audio = 0;  // session 1's audio, pregaps included, stored alike in every form
  for (const ReadTrack& t : view.sessions[0]) audio += int64_t{t.total} * 2352;
  for (int64_t i = 0; i < audio; ++i) raw[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
  write_file(dir.file("raw.cdi"), raw);
  std::vector<json> expected;
  int64_t at = 0;
  for (const auto& session : view.sessions) {
    for (size_t k = 0; k < session.size(); ++k) {
      const ReadTrack& t = session[k];
      const int64_t size = sector_bytes(t.read_mode);
      const int64_t skip = k == 0 ? t.pregap : 0;  // a session's first track begins at its LBA
      const auto from = raw.begin() + at + skip * size;
      const std::string bin = dir.file("track" + std::to_string(expected.size() + 1) + ".bin");
      write_file(bin, std::vector<uint8_t>(from, from + (t.pregap + t.length - skip) * size));
      expected.push_back(digests(bin));
      at += int64_t{t.total} * size;
    }
  }
  ASSERT_EQ(expected.size(), 3u);

  for (const int read_mode : {2, 1, 0}) {
    SCOPED_TRACE(read_mode);
    const std::string name = "disc" + std::to_string(read_mode) + ".cdi";
    std::vector<uint8_t> image = read_file(dir.file("raw.cdi"));
    if (read_mode != 2) {
      write_disc(dir.file(name), sounding_disc(read_mode, &raw_disc));
      image = read_file(dir.file(name));
      std::copy(raw.begin(), raw.begin() + audio, image.begin());
    }
    write_file(dir.file(name), image);
    const RunResult run = run_merrow({"--check", "--hash", "--json", name}, dir.path);
    const json doc = json::parse(transcript(run))["images"][0];
    std::vector<json> got;
    for (const json& s : doc["sessions"]) {
      for (const json& t : s["tracks"]) got.push_back(t["hashes"]);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(doc["file_hashes"], digests(dir.file(name)));
  }
  // In the text report too, with the file last.
  const std::string text = transcript(run_merrow({"--check", "--hash", "raw.cdi"}, dir.path));
  std::ostringstream line;
  line << "  Track  3  " << expected[2]["size"] << " bytes  crc32 "
       << expected[2]["crc32"].get<std::string>() << "  md5 "
       << expected[2]["md5"].get<std::string>() << "\n            sha1 "
       << expected[2]["sha1"].get<std::string>() << "\n  File      ";
  EXPECT_NE(text.find(line.str()), std::string::npos) << text;
}

// A DAT of Redump's XML form, written from a disc's own hashes by the tests.
std::string redump_dat(const json& tracks, const std::string& game) {
  std::ostringstream dat;
  dat << "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile>\n<datafile>\n"
      << "\t<header>\n\t\t<name>Sega - Dreamcast</name>\n\t</header>\n"
      << "\t<game name=\"Other Disc\">\n\t\t<rom name=\"Other (Track 1).bin\" size=\"1\" "
      << "crc=\"00000000\" md5=\"00\" sha1=\"00\"/>\n\t</game>\n"
      << "\t<game name=\"" << game << "\">\n\t\t<category>Games</category>\n"
      << "\t\t<description>" << game << "</description>\n"
      << "\t\t<rom name=\"" << game << ".cue\" size=\"300\" crc=\"12345678\"/>\n";
  int n = 0;
  for (const json& h : tracks) {
    std::string crc = h["crc32"];
    for (char& c : crc) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    dat << "\t\t<rom name=\"" << game << " (Track " << ++n << ").bin\" size=\"" << h["size"]
        << "\" crc=\"" << crc << "\" md5=\"" << h["md5"].get<std::string>() << "\" sha1=\""
        << h["sha1"].get<std::string>() << "\"/>\n";
  }
  dat << "\t</game>\n</datafile>\n";
  return dat.str();
}

void put_text(const std::string& path, const std::string& text) {
  write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// --dat: a disc whose every track is one of a game's files is verified; one with a track
// changed is partial, the track a dat-mismatch error; a disc of no game is not in it; a
// whole-file entry and clrmamepro's text form match too; a DAT that is no DAT, or is not
// there, is a usage error that opens nothing.
TEST(Dat, MatchesTheDiscAgainstTheDat) {
  const ScratchDir dir("dat");
  write_sparse(dir.file("game.cdi"), build_real_image(audio_tracks({302, 400, 500}, V35)));
  const json doc =
      json::parse(transcript(run_merrow({"--check", "--hash", "--json", "game.cdi"}, dir.path)));
  json tracks = json::array();
  for (const json& t : doc["images"][0]["sessions"][0]["tracks"]) tracks.push_back(t["hashes"]);
  const json file = doc["images"][0]["file_hashes"];
  put_text(dir.file("redump.dat"), redump_dat(tracks, "A Game (Europe)"));

  const RunResult verified = run_merrow({"--check", "--dat", "redump.dat", "game.cdi"}, dir.path);
  EXPECT_NE(transcript(verified).find("\nDAT: verified: A Game (Europe)\n"), std::string::npos)
      << transcript(verified);
  const json v = json::parse(
      transcript(run_merrow({"--check", "--json", "--dat", "redump.dat", "game.cdi"}, dir.path)));
  EXPECT_EQ(v["images"][0]["dat"], json::parse(R"J({"match": "verified", "name": "A Game (Europe)",
      "tracks": [{"number": 1, "rom": "A Game (Europe) (Track 1).bin", "match": true},
                 {"number": 2, "rom": "A Game (Europe) (Track 2).bin", "match": true},
                 {"number": 3, "rom": "A Game (Europe) (Track 3).bin", "match": true}]
})J"));
  EXPECT_EQ(v["images"][0]["status"], 0);

  // Track 2's file in the DAT is another dump's.
  json changed = tracks;
  changed[1]["sha1"] = std::string(40, 'a');
  changed[1]["md5"] = std::string(32, 'b');
  changed[1]["crc32"] = "01020304";
  put_text(dir.file("changed.dat"), redump_dat(changed, "A Game (Europe)"));
  const RunResult partial =
      run_merrow({"--check", "--json", "--dat", "changed.dat", "game.cdi"}, dir.path);
  const json p = json::parse(transcript(partial))["images"][0];
  EXPECT_EQ(p["dat"]["match"], "partial");
  EXPECT_EQ(p["dat"]["tracks"][1], json::parse(R"J({"number": 2, "rom":
      "A Game (Europe) (Track 2).bin", "match": false})J"));
  EXPECT_EQ(p["status"], 4);
  bool mismatch = false;
  for (const json& f : p["findings"]) {
    if (f["code"] != "dat-mismatch") continue;
    mismatch = true;
    EXPECT_EQ(f["severity"], "error");
    EXPECT_EQ(f["track"], 2);
    EXPECT_EQ(f["text"],
              "track 2 is not the DAT's A Game (Europe) (Track 2).bin of A Game (Europe): its "
              "size or hashes differ");
  }
  EXPECT_TRUE(mismatch) << p.dump(1);
  EXPECT_NE(transcript(run_merrow({"--check", "--dat", "changed.dat", "game.cdi"}, dir.path))
                .find("DAT: partial: A Game (Europe): tracks 1, 3 match; 2 differ\n"),
            std::string::npos);

  // Neither game's files; then the image file itself, as whole-file lists give CDIs.
  put_text(dir.file("other.dat"), redump_dat(json::array(), "Nothing Here"));
  EXPECT_NE(transcript(run_merrow({"--check", "--dat", "other.dat", "game.cdi"}, dir.path))
                .find("\nDAT: not in the DAT\n"),
            std::string::npos);
  std::ostringstream whole;
  whole << "<datafile><game name=\"A Game (CDI)\"><rom name=\"a game.cdi\" size=\"" << file["size"]
        << "\" crc=\"" << file["crc32"].get<std::string>() << "\" md5=\""
        << file["md5"].get<std::string>() << "\"/></game></datafile>";
  put_text(dir.file("whole.dat"), whole.str());
  EXPECT_NE(transcript(run_merrow({"--check", "--dat", "whole.dat", "game.cdi"}, dir.path))
                .find("DAT: verified: A Game (CDI) (the image file itself)\n"),
            std::string::npos);

  // clrmamepro's text form.
  std::ostringstream text;
  text << "clrmamepro (\n\tname \"Sega - Dreamcast\"\n)\n\ngame (\n\tname \"A Game (Europe)\"\n";
  int n = 0;
  for (const json& h : tracks) {
    text << "\trom ( name \"A Game (Europe) (Track " << ++n << ").bin\" size " << h["size"]
         << " crc " << h["crc32"].get<std::string>() << " md5 " << h["md5"].get<std::string>()
         << " sha1 " << h["sha1"].get<std::string>() << " )\n";
  }
  text << ")\n";
  put_text(dir.file("text.dat"), text.str());
  EXPECT_NE(transcript(run_merrow({"--check", "--dat", "text.dat", "game.cdi"}, dir.path))
                .find("\nDAT: verified: A Game (Europe)\n"),
            std::string::npos);

  // A batch names each image with what the DAT says of it, in -q's lines and the summary.
  write_file(dir.file("copy.cdi"), read_file(dir.file("game.cdi")));
  write_sparse(dir.file("other.cdi"), build_real_image(audio_tracks({401, 777}, V35)));
  const RunResult batch =
      run_merrow({"-q", "--dat", "redump.dat", "copy.cdi", "other.cdi"}, dir.path);
  EXPECT_EQ(transcript(batch),
            "merrow: copy.cdi: nothing to do; DAT: verified: A Game (Europe)\n"
            "merrow: other.cdi: nothing to do; DAT: not in the DAT\n"
            "2 images: 2 nothing to do\n");
  const RunResult listed = run_merrow({"--dat", "redump.dat", "copy.cdi", "other.cdi"}, dir.path);
  EXPECT_NE(transcript(listed).find("  copy.cdi: nothing to do; DAT: verified: A Game (Europe)\n"
                                    "  other.cdi: nothing to do; DAT: not in the DAT\n"),
            std::string::npos)
      << transcript(listed);

  // Usage errors, before any image is opened.
  put_text(dir.file("broken.dat"), "<datafile>\n<game name=\"x\">\n<rom name=\"a\"\n</datafile>\n");
  const std::vector<uint8_t> before = read_file(dir.file("game.cdi"));
  for (const char* dat : {"broken.dat", "missing.dat"}) {
    SCOPED_TRACE(dat);
    const RunResult r = run_merrow({"--dat", dat, "game.cdi"}, dir.path);
    EXPECT_EQ(r.exit_status, 16);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string("merrow: the DAT '") + dat + "' cannot be read: "),
              std::string::npos)
        << r.err;
  }
  EXPECT_NE(run_merrow({"--dat", "broken.dat", "game.cdi"}, dir.path).err.find("line 4: "),
            std::string::npos);
  EXPECT_TRUE(read_file(dir.file("game.cdi")) == before);
}

}  // namespace
