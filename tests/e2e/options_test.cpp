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
  EXPECT_EQ(help_text.rfind("Usage: merrow [-nqv] [--check] [--json] [--log FILE] [--] "
                            "IMAGE_OR_FOLDER...\n"
                            "       merrow --export cue|toc|iso|cdi -o DIR [--force] [--raw]\n"
                            "              [--drop-subchannel] [--fix] IMAGE_OR_FOLDER...\n"
                            "       merrow --export cdi -o DIR [--layout audio+data|data+data]\n"
                            "              SOURCE.cue|.iso...\n"
                            "       merrow -o DIR [--force] IMAGE_OR_FOLDER...\n"
                            "       merrow --help | --version\n",
                            0),
            0u)
      << help_text;
  for (const char* text : {"Outcomes", "Image is now fixed!", "Image could not be fixed", "--check",
                           "FOLDER", "  16  ", "  32  ", "merrow@example.org"}) {
    EXPECT_NE(help_text.find(text), std::string::npos) << text;
  }
  // How a script tests the status: the shell's test, or a batch file's errorlevel.
  EXPECT_EQ(help_text.find("[ $? -le 1 ]") != std::string::npos, !windows_build());
  EXPECT_EQ(help_text.find("if not errorlevel 2 burn a.cdi") != std::string::npos, windows_build());
  // The statuses in their order.
  EXPECT_LT(help_text.find("  12  "), help_text.find("  16  "));
  // In the terms of the system: the terminal and ./NAME, or Explorer and .\NAME.
  for (const char* text : {"./NAME", "on the terminal", "~/images"}) {
    EXPECT_EQ(help_text.find(text) != std::string::npos, !windows_build()) << text;
  }
  for (const char* text : {".\\NAME", "Explorer", "/?"}) {
    EXPECT_EQ(help_text.find(text) != std::string::npos, windows_build()) << text;
  }
  const RunResult short_help = run_merrow({"-h"}, dir);
  EXPECT_EQ(short_help.out, help.out);
  expect_status(short_help, 0);

  const RunResult version = run_merrow({"--version"}, dir);
  EXPECT_EQ(transcript(version),
            "Merrow " MERROW_RELEASE
            "\n"
            "Copyright (C) 2026 the Merrow authors.\n"
            "License MIT: the LICENSE file that comes with it.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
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
  for (const char* name : {"-x", "--dry-run", "track.cdi"}) {
    write_file(dir + "/" + name, built.bytes);
  }
  struct Bad {
    std::vector<std::string> args;
    std::string message;
  };
  const Bad bad[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"--dry-run", "track.cdi"}, "unknown option '--dry-run'"},
      {{"track.cdi", "-x"}, "unknown option '-x'"},
      {{"-nqx", "track.cdi"}, "unknown option '-x' in '-nqx'"},
      {{"--ver", "track.cdi"}, "option '--ver' is ambiguous"},
      {{"-ny", "track.cdi"}, "-n cannot be combined with -y, -p or -a"},
      {{"--check=yes", "track.cdi"}, "option '--check' takes no value"},
      {{"--log"}, "option '--log' needs a file"},
      {{"--export"}, "option '--export' needs a format: cue, toc, iso or cdi"},
      {{"--export", "zip", "-o", "out", "track.cdi"},
       "unknown export format 'zip': cue, toc, iso or cdi"},
      {{"--export=cue", "track.cdi"}, "option '--export' needs -o DIR"},
      {{"-n", "-o", "out", "track.cdi"}, "option '-o' needs --export, or a run without --check"},
      {{"--fix", "track.cdi"}, "option '--fix' needs --export"},
      {{"--layout", "data", "x.iso"}, "unknown layout 'data': audio+data or data+data"},
      {{"--raw", "track.cdi"}, "option '--raw' needs --export"},
      {{"--export", "iso", "-yo", "out", "track.cdi"},
       "--export cannot be combined with -y, -p or -a"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    const RunResult run = run_merrow(b.args, dir);
    expect_status(run, 16);
    EXPECT_EQ(transcript(run), "");
    EXPECT_EQ(replace_all(run.err, "\r\n", "\n"),
              "merrow: " + b.message +
                  "\nUsage: merrow [-nqv] [--check] [--json] [--log FILE] [--] "
                  "IMAGE_OR_FOLDER...\n");
  }
  for (const char* name : {"-x", "--dry-run", "track.cdi"}) {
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

// Options as people type them: grouped, shortened, fsck's habits for a repair; and on Windows
// /? and -? for the help.
TEST(Options, AsPeopleTypeThem) {
  const ScratchDir dir("typed");
  const BuiltImage built = build_image(kTypical);
  struct Typed {
    std::vector<std::string> args;
    bool writes;
  };
  for (const Typed& t :
       {Typed{{"-nv"}, false}, Typed{{"--che"}, false}, Typed{{"-n", "--js"}, false},
        Typed{{"-y"}, true}, Typed{{"-p"}, true}, Typed{{"-a"}, true}}) {
    SCOPED_TRACE(t.args.front());
    write_file(dir.file("track.cdi"), built.bytes);
    std::vector<std::string> args = t.args;
    args.push_back("track.cdi");
    const RunResult run = run_merrow(args, dir.path);
    EXPECT_NE(run.exit_status & ~4, 16);
    const bool written = read_file(dir.file("track.cdi")) != built.bytes;
    EXPECT_EQ(written, t.writes);
  }
  for (const char* help : {"/?", "-?"}) {
    SCOPED_TRACE(help);
    const RunResult run = run_merrow({help}, dir.path);
    const bool is_help = transcript(run).rfind("Usage: merrow", 0) == 0;
    // "-?" is the help everywhere; "/?" only where paths do not begin with a slash.
    EXPECT_EQ(is_help, std::string(help) == "-?" || windows_build()) << transcript(run);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNamedLikeAnOption, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

}  // namespace
