#include "program_under_test.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "fixture.h"

namespace {

struct Config {
  std::string program;
  std::string hooked;  // the same program with the tests' hooks
  std::vector<std::string> launcher;
  bool windows = false;
};

// From the variables, or from the file that MERROW_E2E_CONFIG names: lines of program=,
// launcher=, windows=1 and env=NAME=VALUE (a variable for the program's environment).
const Config& config() {
  static const Config c = [] {
    Config made;
    std::string launcher = env("MERROW_E2E_LAUNCHER");
    made.program = env("MERROW_E2E_PROGRAM");
    made.windows = env("MERROW_E2E_WINDOWS") == "1";
    const std::vector<uint8_t> bytes = read_file(env("MERROW_E2E_CONFIG"));
    std::istringstream file(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(file, line);) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "program") made.program = value;
      if (key == "hooked") made.hooked = value;
      if (key == "launcher") launcher = value;
      if (key == "windows") made.windows = value == "1";
      if (key == "env") {
        const size_t at = value.find('=');
        setenv(value.substr(0, at).c_str(), value.substr(at + 1).c_str(), 1);
      }
    }
    // Without a setting, the native program built beside the tests.
    if (made.program.empty()) made.program = MERROW_BUILT_PROGRAM;
    if (made.hooked.empty()) made.hooked = env("MERROW_E2E_HOOKED_PROGRAM");
    if (made.hooked.empty()) made.hooked = MERROW_BUILT_HOOKED_PROGRAM;
    std::istringstream words(launcher);
    for (std::string word; words >> word;) made.launcher.push_back(word);
    return made;
  }();
  return c;
}

}  // namespace

std::string env(const char* name) {
  const char* v = getenv(name);
  return v != nullptr ? v : "";
}

bool windows_build() {
  return config().windows;
}

std::vector<std::string> command_line(const std::vector<std::string>& args, bool hooked) {
  std::vector<std::string> argv = config().launcher;
  argv.push_back(hooked ? config().hooked : config().program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

RunResult run_merrow(const std::vector<std::string>& args, const std::string& dir,
                     const std::string& input, const ChildStreams& streams) {
  RunResult r = run_program(command_line(args), input, dir, 60, streams);
  // Under heavy load wine now and then fails to start a program at all: status 1 and not a
  // byte on standard output, where merrow.exe always prints at least its banner. Only that is
  // tried again.
  for (int again = 0; again < 2 && windows_build() && r.exit_status == 1 && r.out.empty();
       ++again) {
    r = run_program(command_line(args), input, dir, 60, streams);
  }
  return r;
}

RunResult run_merrow_hooked(const std::vector<std::string>& args, const std::string& dir) {
  return run_program(command_line(args, true), "", dir);
}

std::vector<std::string> unprivileged_launcher() {
  if (windows_build() || geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

RunResult run_merrow_unprivileged(const std::vector<std::string>& args, const std::string& dir,
                                  const std::string& input) {
  std::vector<std::string> argv = unprivileged_launcher();
  for (const std::string& a : command_line(args)) argv.push_back(a);
  return run_program(argv, input, dir);
}

ScratchDir::~ScratchDir() {
  if (!path.empty()) std::filesystem::remove_all(path);
}

std::string transcript(const RunResult& run) {
  return windows_build() ? replace_all(run.out, "\r\n", "\n") : run.out;
}

std::string error_text(int error) {
  if (!windows_build()) return strerror(error);
  // The system's own messages, as wine gives them, without their full stop.
  switch (error) {
    case ENOENT:
      return "File not found";
    case EISDIR:
    case EACCES:
      return "Access denied";
    case ENOTDIR:
      return "Directory name invalid";
    case ENOSPC:
      return "Disk full";
    default:
      return strerror(error);
  }
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string make_case_dir(const std::string& name) {
  std::string dir =
      (env("TMPDIR").empty() ? "/tmp" : env("TMPDIR")) + "/merrow-e2e-" + name + "-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return "";
  char real[PATH_MAX];
  return realpath(dir.c_str(), real) != nullptr ? real : dir;
}
