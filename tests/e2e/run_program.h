// Runs a built program the way a user would: arguments, standard input from a text, standard
// output and standard error captured, a time limit so a stuck run fails instead of hanging.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  int exit_status = -1;  // -1 when the program did not exit normally
  bool timed_out = false;
  int signal = 0;  // the signal that ended the program, if one did
  std::string out;
  std::string err;
};

// How the program's standard streams are set up, beyond the usual three files.
struct ChildStreams {
  std::vector<int> closed;          // descriptors among 0, 1 and 2 it starts without
  bool output_reader_gone = false;  // standard output is a pipe that nobody reads any more
};

// Starts the program in work_dir without waiting for it: standard output to the null device,
// standard error to err_path. Returns its process id; the caller waits for it.
int start_program(const std::vector<std::string>& argv, const std::string& work_dir,
                  const std::string& err_path);

RunResult run_program(const std::vector<std::string>& argv, const std::string& input,
                      const std::string& work_dir, int timeout_seconds = 60,
                      const ChildStreams& streams = {});
