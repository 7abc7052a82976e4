// Which program the end-to-end tests run, and how: the native merrow, or merrow.exe under a
// launcher such as wine.
//
// MERROW_E2E_PROGRAM names the program, by default the native merrow of the same build;
// MERROW_E2E_LAUNCHER, when set, the command that runs
// it (wine, for merrow.exe). MERROW_E2E_WINDOWS=1 says the program is the Windows build: its
// transcript has CRLF line ends and its boxes are windows, not text on standard error. The
// same settings can come from a file that MERROW_E2E_CONFIG names.
#pragma once

#include <string>
#include <vector>

#include "run_program.h"

bool windows_build();

// The launcher, the program (or its build with the tests' hooks) and these arguments.
std::vector<std::string> command_line(const std::vector<std::string>& args, bool hooked = false);

// Runs the program under test in dir.
RunResult run_merrow(const std::vector<std::string>& args, const std::string& dir,
                     const std::string& input = "", const ChildStreams& streams = {});

// The build of the program with the tests' hooks, which the MERROW_TEST_* variables stop or
// pause.
RunResult run_merrow_hooked(const std::vector<std::string>& args, const std::string& dir);

// The same as a user without privileges: as root, through setpriv as nobody, so that file
// permissions hold for the program. Empty when that cannot be done here (not root, no
// setpriv, or the Windows build); the caller then skips.
std::vector<std::string> unprivileged_launcher();
RunResult run_merrow_unprivileged(const std::vector<std::string>& args, const std::string& dir,
                                  const std::string& input = "");

// The transcript as the native build prints it: CRLF line ends of the Windows build become LF.
std::string transcript(const RunResult& run);

// The system's text for an error, as the program under test prints it.
std::string error_text(int error);

std::string env(const char* name);
std::string replace_all(std::string text, const std::string& from, const std::string& to);

// A fresh folder for one case, by its real path.
std::string make_case_dir(const std::string& name);

// A fresh folder for one test, removed with everything in it when the test is done with it,
// however the test ends.
struct ScratchDir {
  explicit ScratchDir(const std::string& name) : path(make_case_dir(name)) {}
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
  const std::string path;
};
