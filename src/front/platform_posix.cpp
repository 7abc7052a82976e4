// The platform services on Linux and macOS. The Open dialog becomes a prompt on the terminal
// and a message box a few lines on standard error; standard output stays the transcript.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "front/platform.h"

namespace {

constexpr char kDefaultExtension[] = ".cdi";

bool is_file(const std::string& name) {
  struct stat st;
  return !name.empty() && stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool has_extension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// A path dragged into a terminal comes quoted and followed by a blank; a typed one may start
// with ~ for the home folder.
std::string clean_typed_name(std::string name) {
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ' ||
                           name.back() == '\t')) {
    name.pop_back();
  }
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
  if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') &&
      name.back() == name.front()) {
    name = name.substr(1, name.size() - 2);
  }
  const char* home = getenv("HOME");
  if (home != nullptr && name.compare(0, 2, "~/") == 0) name = home + name.substr(1);
  return name;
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

void prepare_console() {
  if (isatty(STDOUT_FILENO)) setvbuf(stdout, nullptr, _IONBF, 0);
}

bool choose_image_file(std::string& path) {
  fprintf(stderr,
          "Select CDI image to open...\n"
          "  DiscJuggler image (*.cdi)\n"
          "  All files (*.*)\n");
  for (;;) {
    fprintf(stderr, "File name: ");
    fflush(stderr);
    std::string line;
    if (!read_line(line)) return true;
    std::string name = clean_typed_name(line);
    if (name.empty()) return true;
    if (!is_file(name) && !has_extension(name) && is_file(name + kDefaultExtension)) {
      name += kDefaultExtension;
    }
    if (is_file(name)) {
      path = absolute(name);
      return false;
    }
    fprintf(stderr, "%s\nFile not found.\nCheck the file name and try again.\n", name.c_str());
  }
}

void show_message_box(const char* title, const char* text, BoxIcon) {
  fprintf(stderr, "%s\n%s\n", title != nullptr ? title : "Error", text);
  fflush(stderr);
}

void detach_console() {}

void end_process() {
  fflush(stdout);
  std::exit(0);
}

bool sync_to_disk(FILE* stream) {
  return fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}
