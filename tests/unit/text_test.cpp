// Texts that come from outside: UTF-8 taken strictly, and control characters shown escaped; and
// the report's lines wrapped at words.
#include <gtest/gtest.h>

#include <sstream>

#include "front/text_format.h"
#include "image/utf8.h"

namespace {

TEST(Utf8, OnlyWellFormedSequencesPass) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t length;  // 0: no sequence
    uint32_t code_point;
  };
  const Case cases[] = {
      {"ASCII", "A", 1, 0x41},
      {"two bytes", "\xc3\xa9", 2, 0xE9},
      {"three bytes", "\xe3\x82\xb2", 3, 0x30B2},
      {"four bytes", "\xf0\x9f\x8e\xae", 4, 0x1F3AE},
      {"the last code point", "\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"overlong two bytes", "\xc0\xaf", 0, 0},
      {"overlong three bytes", "\xe0\x80\xaf", 0, 0},
      {"overlong four bytes", "\xf0\x80\x80\xaf", 0, 0},
      {"a surrogate", "\xed\xa0\x80", 0, 0},
      {"past U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
      {"lead byte F5", "\xf5\x80\x80\x80", 0, 0},
      {"a lone continuation byte", "\x9b", 0, 0},
      {"cut short", "\xe3\x82", 0, 0},
      {"a continuation byte missing", "\xe3\x41\xb2", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t cp = 0;
    EXPECT_EQ(utf8_sequence(c.bytes, 0, cp), c.length);
    if (c.length > 0) {
      EXPECT_EQ(cp, c.code_point);
    }
  }
}

TEST(Printable, ControlCharactersAreEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"game.cdi", "game.cdi"},
      {"\x1b[2J", "\\x1B[2J"},
      {"a\tb\x7f", "a\\x09b\\x7F"},
      {"C1 \xc2\x9b as UTF-8", "C1 \\xC2\\x9B as UTF-8"},
      {"C1 \x9b alone", "C1 \\x9B alone"},
      {"caf\xc3\xa9 \xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0",
       "caf\xc3\xa9 \xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0"},
      {"Latin-1 caf\xe9", "Latin-1 caf\xe9"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.text;
}

}  // namespace

namespace {

// A report line is wrapped at blanks within 100 columns, later lines under their indent; a word
// longer than the room stays whole on a line of its own, and a number is never split.
TEST(Wrapped, BreaksAtBlanksWithin100Columns) {
  const std::string number = "5223136";
  std::string text;
  for (int i = 0; i < 30; ++i) text += number + " bytes ";
  text += std::string(120, 'x');
  const std::string out = wrapped("  ", text, "      ");
  std::istringstream lines(out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    if (line.find(std::string(120, 'x')) == std::string::npos) {
      EXPECT_LE(line.size(), kReportColumns) << line;
    }
    EXPECT_EQ(line.rfind(count == 0 ? "  5223136" : "      ", 0), 0u) << line;
    // Every word on the line is whole.
    std::istringstream words(line);
    for (std::string w; words >> w;) {
      EXPECT_TRUE(w == number || w == "bytes" || w == std::string(120, 'x')) << w;
    }
  }
  EXPECT_GT(count, 3);
  EXPECT_EQ(wrapped("    Next: ", "Nothing to do.", "      "), "    Next: Nothing to do.\n");
}

}  // namespace
