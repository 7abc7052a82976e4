// The log: --log FILE, or the one Explorer's batches keep. Everything the run prints is
// appended to it as it is printed. It is never a CD image or one of the run's own images, which
// an append would damage; it is a regular file or a terminal, opened without waiting on what is
// at its name. A log that cannot be opened or written is said once on standard error, and the
// run goes on without it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

struct LogFile {
  FILE* file = nullptr;
  std::string path;
  std::string problem;  // why the log was refused or cut short; said on standard error

  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();
};

// Opens path for the log and writes its first line: the time, the version, the command line and
// the folder relative paths start from. sources are the run's images, which the log may not
// be. False, with problem set and said, when it cannot be used.
[[nodiscard]] bool open_log(LogFile& log, const std::string& path,
                            const std::vector<FileIdentity>& sources,
                            const std::string& command_line);

// Appends text; the first failure is said, and nothing more is written.
void write_log(LogFile& log, const std::string& text);

// Writes out what is buffered and closes the log; a failure is said. False when the log was
// refused or failed at any point.
[[nodiscard]] bool close_log(LogFile& log);
