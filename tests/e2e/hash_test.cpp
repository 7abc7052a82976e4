// --hash: every track as a Redump dump holds it, and the file. The tests cut the Redump track
// files of a disc out of its raw sectors themselves (the first track of each session from its
// LBA, every other track with its pregap at its start), hash them with sha1sum, md5sum and a
// CRC32 of their own, and the disc stored in 2352, 2336 and 2048-byte sectors gives those
// hashes for each track, and the image file its own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cdi_reader.h"
#include "disc_image.h"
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

}  // namespace
