// The native build answers --help, -h and --version as Linux and macOS programs do, without
// opening anything; merrow.exe takes every first argument as the image.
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
  if (windows_build()) GTEST_SKIP() << "merrow.exe has no options";
  const std::string dir = make_case_dir("options");
  const BuiltImage built = build_image(kTypical);
  for (const char* name : {"--help", "-h", "--version"}) write_file(dir + "/" + name, built.bytes);

  const RunResult help = run_merrow({"--help"}, dir);
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: merrow [IMAGE.cdi]\n       merrow --help | --version\n", 0), 0u)
      << help.out;
  for (const char* text : {"Outcomes:", "Image is now fixed!", "Image could not be fixed",
                           "transcript", "standard error", "./NAME"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  const RunResult short_help = run_merrow({"-h"}, dir);
  EXPECT_EQ(short_help.out, help.out);
  EXPECT_EQ(short_help.exit_status, 0);

  const RunResult version = run_merrow({"--version"}, dir);
  EXPECT_EQ(version.out, "Merrow 0.3a\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.exit_status, 0);

  for (const char* name : {"--help", "-h", "--version"}) {
    EXPECT_TRUE(read_file(dir + "/" + name) == built.bytes) << name << " was changed";
  }
  std::filesystem::remove_all(dir);
}

Case named(const char* case_name, const char* arg, const char* file) {
  Case k{case_name, kTypical, {{2, 1, 152}}, typical_out(V3, 1, arg), kFixed};
  k.args = {arg};
  k.image_name = file;
  return k;
}

class FileNamedLikeAnOption : public testing::TestWithParam<Case> {};

TEST_P(FileNamedLikeAnOption, IsRepaired) {
  run_case(GetParam());
}

std::vector<Case> cases() {
  Case dot_slash = named("reached_as_dot_slash", "./--help", "--help");
  Case windows = named("taken_whole_by_merrow_exe", "--help", "--help");
  windows.windows_only = true;
  Case other_dash = named("any_other_dash_name_is_an_image", "-x.cdi", "-x.cdi");
  return {dot_slash, windows, other_dash};
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNamedLikeAnOption, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

}  // namespace
