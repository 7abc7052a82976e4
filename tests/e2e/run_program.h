// Runs a built program the way a user would: arguments, standard input from a text, standard
// output and standard error captured, a time limit so a stuck run fails instead of hanging.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  int exit_status = -1;  // -1 when the program did not exit normally
  bool timed_out = false;
  std::string out;
  std::string err;
};

RunResult run_program(const std::vector<std::string>& argv, const std::string& input,
                      const std::string& work_dir, int timeout_seconds = 60);
