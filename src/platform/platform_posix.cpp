// The platform services on Linux and macOS. The Open dialog becomes a prompt on the terminal
// and a message box a few lines on standard error; standard output stays the transcript.
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/box_text.h"
#include "platform/dragged_path.h"
#include "platform/platform.h"

namespace {

constexpr char kDefaultExtension[] = ".cdi";

bool is_file(const std::string& name) {
  struct stat st;
  return !name.empty() && stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A name typed at the prompt may be a folder too: it stands for the images under it.
bool exists(const std::string& name) {
  struct stat st;
  return !name.empty() && stat(name.c_str(), &st) == 0;
}

bool has_extension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// A typed name may start with ~ for the home folder.
std::string expand_home(std::string name) {
  const char* home = getenv("HOME");
  if (home != nullptr && name.compare(0, 2, "~/") == 0) name = home + name.substr(1);
  return name;
}

// The existing file or folder a reading of the typed line names, with .cdi added where the
// name has no extension and only that file exists; empty when none does.
std::string existing_file(const std::string& reading) {
  std::string name = expand_home(reading);
  if (!exists(name) && !has_extension(name) && is_file(name + kDefaultExtension)) {
    name += kDefaultExtension;
  }
  return exists(name) ? name : "";
}

bool read_line(std::string& line) {
  line.clear();
  int c;
  while ((c = fgetc(stdin)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  return !line.empty();
}

std::string absolute(const std::string& name) {
  char resolved[PATH_MAX];
  if (realpath(name.c_str(), resolved) != nullptr) return resolved;
  return name;
}

}  // namespace

void prepare_process() {
  // Descriptors are handed out lowest first, so going up from 0 each open fills the one closed.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
      // Nothing can be reported with the streams closed, and going on could put the
      // transcript into the image: end before anything is opened.
      _exit(1);
    }
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#ifdef __GLIBC__
  // The heap takes room for the largest header in its first step and never hands it back, and
  // even the largest header copy comes from it: so the system calls of a run do not depend on
  // the size of its header or its repair.
  mallopt(M_TOP_PAD, 8 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // That first step, now, whatever the run needs later (volatile: the compiler may not drop it).
  void* volatile first_step = malloc(1 << 18);
  free(first_step);
#endif
}

void prepare_console() {
  if (isatty(STDOUT_FILENO)) setvbuf(stdout, nullptr, _IONBF, 0);
}

bool choose_image_files(std::vector<std::string>& paths) {
  fprintf(stderr,
          "Select CDI image to open...\n"
          "  DiscJuggler image (*.cdi)\n"
          "  All files (*.*)\n");
  for (;;) {
    fprintf(stderr, "File name: ");
    fflush(stderr);
    std::string line;
    if (!read_line(line)) {
      // Ctrl-D echoes nothing: end the prompt's line, so that what follows starts a line.
      if (isatty(STDIN_FILENO) == 1) fputc('\n', stderr);
      return false;
    }
    const std::vector<std::string> readings = dragged_path_readings(line);
    if (readings.empty()) return false;
    for (const std::string& reading : readings) {
      const std::string name = existing_file(reading);
      if (!name.empty()) {
        paths.push_back(absolute(name));
        return true;
      }
    }
    fprintf(stderr, "%s\nFile not found.\nCheck the file name and try again.\n",
            expand_home(readings.front()).c_str());
  }
}

// A box here is always its text on standard error, where a person and a log both read it.
void show_message_box(const char* title, const char* text, BoxIcon, bool) {
  write_box_text(title, text);
}

void detach_console() {}

void end_process(int status) {
  fflush(stdout);
  std::exit(status);
}

bool windows_habits() {
  return false;
}

std::string current_folder() {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? folder : "";
}

bool output_is_terminal() {
  return isatty(STDOUT_FILENO) == 1;
}

bool error_is_terminal() {
  return isatty(STDERR_FILENO) == 1;
}

bool boxes_for_each_image() {
  return true;
}

LockResult lock_image(FILE* stream, bool exclusive) {
  // flock, not fcntl: it needs no write access, so a read-only check can take its shared lock.
  if (flock(fileno(stream), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
    return LockResult::Locked;
  return errno == EWOULDBLOCK ? LockResult::InUse : LockResult::Unsupported;
}

namespace {
sigset_t g_mask_before_hold;
volatile sig_atomic_t g_interrupted = 0;

// Kept where the handler can read them without allocating: a slot's path is whole before it
// is marked in use, and marked free before it is changed.
constexpr int kTemporarySlots = 100;
constexpr size_t kTemporaryPath = 1024;
char g_temporary[kTemporarySlots][kTemporaryPath];
volatile sig_atomic_t g_temporary_used[kTemporarySlots] = {};

void on_interrupt(int) {
  if (g_interrupted != 0) {
    for (int i = 0; i < kTemporarySlots; ++i) {
      if (g_temporary_used[i] != 0) unlink(g_temporary[i]);
    }
    _exit(32);
  }
  g_interrupted = 1;
}
}  // namespace

void remember_temporary_file(const std::string& path) {
  if (path.size() >= kTemporaryPath) return;
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (g_temporary_used[i] != 0) continue;
    memcpy(g_temporary[i], path.c_str(), path.size() + 1);
    g_temporary_used[i] = 1;
    return;
  }
}

void forget_temporary_file(const std::string& path) {
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (g_temporary_used[i] != 0 && path == g_temporary[i]) g_temporary_used[i] = 0;
  }
}

void catch_interrupts() {
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // The terminal closed: the run ends as it would on a termination, its temporary files gone.
  sigaction(SIGHUP, &action, nullptr);
}

bool interrupted() {
  return g_interrupted != 0;
}

bool started_from_explorer() {
  return false;
}

void wait_for_key(const char*) {}

void hold_signals() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &g_mask_before_hold);
}

void release_signals() {
  sigprocmask(SIG_SETMASK, &g_mask_before_hold, nullptr);
}

bool sync_folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}

bool sync_to_disk(FILE* stream) {
  return fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}
