/*
 * Forks a child, points its standard streams at files, and replaces it with the program by exec.
 * One entry point returns the process id at once and leaves the wait to its caller; the other
 * polls until the child ends or its time is up, then reads the captured files back. Since files
 * stand in for pipes, long output cannot block the child while the parent only waits.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fixture.h"

namespace {

// In the child: runs argv in work_dir, or ends the child.
[[noreturn]] void exec_in(const std::string& work_dir, const std::vector<std::string>& argv) {
  // _exit skips the exit handlers and stdio buffers copied from the parent; the caller sees 126 or
  // 127 as the exit status.
  if (chdir(work_dir.c_str()) != 0) _exit(126);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

int start_program(const std::vector<std::string>& argv, const std::string& work_dir,
                  const std::string& err_path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    // Opened before exec_in changes directory, so a relative err_path starts from the caller's
    // directory.
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 1);
    dup2(err >= 0 ? err : null, 2);
    exec_in(work_dir, argv);
  }
  return pid;
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& input,
                      const std::string& work_dir, int timeout_seconds,
                      const ChildStreams& streams) {
  const std::string in_path = work_dir + "/.stdin", out_path = work_dir + "/.stdout",
                    err_path = work_dir + "/.stderr";
  if (FILE* f = fopen(in_path.c_str(), "wb")) {
    fwrite(input.data(), 1, input.size(), f);
    fclose(f);
  }
  RunResult result;
  int gone[2] = {-1, -1};
  // With the read end closed before the fork, no process holds it, and the child's first write
  // meets a broken pipe.
  if (streams.output_reader_gone && pipe(gone) == 0) close(gone[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out =
        gone[1] >= 0 ? gone[1] : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Only the three standard descriptors reach the program.
    for (int fd : {in, out, err})
      if (fd > 2) close(fd);
    // Closed last, after dup2 has filled 0 to 2: with {1}, the program's own first open gets
    // descriptor 1.
    for (int fd : streams.closed) close(fd);
    // A test runner may ignore SIGPIPE; the program must be seen as a shell starts it.
    signal(SIGPIPE, SIG_DFL);
    exec_in(work_dir, argv);
  }
  if (gone[1] >= 0) close(gone[1]);
  int status = 0;
  const time_t deadline = time(nullptr) + timeout_seconds;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // Whole seconds: with a limit of 60, the kill comes just over 60 to about 61 seconds after the
    // start.
    if (time(nullptr) > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    usleep(2000);
  }
  // After a timeout exit_status stays -1 and signal 0, so the SIGKILL sent here is not reported as
  // the program's own end.
  if (!result.timed_out && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (!result.timed_out && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  return result;
}
