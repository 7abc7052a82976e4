// The options: --help, -h and --version answer without opening anything, an unknown option is
// a usage error that opens nothing, and -- ends the options, on both builds.
#include <gtest/gtest.h>

#include <filesystem>

#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

const ImageShape kTypical = typical_image();

// Each option runs in a folder that holds an image named like the option: had the program
// taken the option as the image, it would have repaired that file.
TEST(Options, HelpAndVersionAnswerWithoutOpeningAFile) {
  const ScratchDir scratch("options");
  const std::string& dir = scratch.path;
  const BuiltImage built = build_image(kTypical);
  for (const char* name : {"--help", "-h", "--version"}) write_file(dir + "/" + name, built.bytes);

  const RunResult help = run_merrow({"--help"}, dir);
  expect_status(help, 0);
  EXPECT_EQ(seed_box(help.err), "");
  const std::string help_text = transcript(help);
  EXPECT_EQ(help_text.rfind("Usage: merrow [--check] [--json] [--] IMAGE_OR_FOLDER...\n"
                            "       merrow --help | --version\n",
                            0),
            0u)
      << help_text;
  for (const char* text : {"Outcomes", "Image is now fixed!", "Image could not be fixed", "--check",
                           "FOLDER", "./NAME", "  16  ", "  32  ", "merrow --check"}) {
    EXPECT_NE(help_text.find(text), std::string::npos) << text;
  }
  const RunResult short_help = run_merrow({"-h"}, dir);
  EXPECT_EQ(short_help.out, help.out);
  expect_status(short_help, 0);

  const RunResult version = run_merrow({"--version"}, dir);
  EXPECT_EQ(transcript(version), "Merrow 0.3a\n");
  EXPECT_EQ(seed_box(version.err), "");
  expect_status(version, 0);

  for (const char* name : {"--help", "-h", "--version"}) {
    EXPECT_TRUE(read_file(dir + "/" + name) == built.bytes) << name << " was changed";
  }
}

// An argument that looks like an option and is none: the message and the usage line on
// standard error, status 16, and nothing opened, not even the images named beside it.
TEST(Options, UnknownOptionIsAUsageErrorThatOpensNothing) {
  const ScratchDir scratch("unknown");
  const std::string& dir = scratch.path;
  const BuiltImage built = build_image(kTypical);
  for (const char* name : {"-v", "--dry-run", "track.cdi"}) {
    write_file(dir + "/" + name, built.bytes);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-v"}, {"--dry-run", "track.cdi"}, {"track.cdi", "-v"}}) {
    SCOPED_TRACE(args.front());
    const RunResult run = run_merrow(args, dir);
    const std::string bad = args[0] == "track.cdi" ? args[1] : args[0];
    expect_status(run, 16);
    EXPECT_EQ(transcript(run), "");
    EXPECT_EQ(replace_all(run.err, "\r\n", "\n"),
              "merrow: unknown option '" + bad +
                  "'\nUsage: merrow [--check] [--json] [--] IMAGE_OR_FOLDER...\n");
  }
  for (const char* name : {"-v", "--dry-run", "track.cdi"}) {
    EXPECT_TRUE(read_file(dir + "/" + name) == built.bytes) << name << " was changed";
  }
}

Case named(const char* case_name, std::vector<std::string> args, const char* shown,
           const char* file) {
  Case k{case_name, kTypical, {{2, 1, 152}}, typical_out(V3, 1, shown), kFixed};
  k.args = std::move(args);
  k.image_name = file;
  return k;
}

class FileNamedLikeAnOption : public testing::TestWithParam<Case> {};

TEST_P(FileNamedLikeAnOption, IsRepaired) {
  run_case(GetParam());
}

std::vector<Case> cases() {
  Case dot_slash = named("reached_as_dot_slash", {"./--help"}, "./--help", "--help");
  Case after_dashes = named("reached_after_double_dash", {"--", "-x.cdi"}, "-x.cdi", "-x.cdi");
  Case help_after_dashes = named("help_after_double_dash", {"--", "--help"}, "--help", "--help");
  Case windows = named("reached_as_dot_backslash", {".\\-x.cdi"}, ".\\-x.cdi", "-x.cdi");
  windows.windows_only = true;
  return {dot_slash, after_dashes, help_after_dashes, windows};
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNamedLikeAnOption, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

}  // namespace
