// The platform services on Linux and macOS. The Open dialog becomes a prompt on the terminal
// and a message box a few lines on standard error; standard output stays the transcript.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "front/platform.h"

namespace {

// choose_image_file appends this to a typed name that is no file and has no extension of its own.
constexpr char kDefaultExtension[] = ".cdi";

// stat follows links, so a link to an image counts. Whatever is not a directory passes, a device
// or a pipe included, while an empty name or a failing stat gives false.
bool is_file(const std::string& name) {
  struct stat st;
  return !name.empty() && stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A dot counts only behind the last slash: "discs.old/game" has no extension, "discs/game.bin" has
// one. A leading dot counts as well, so ".game" has one.
bool has_extension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// A path dragged into a terminal comes quoted and followed by a blank; a typed one may start
// with ~ for the home folder.
std::string clean_typed_name(std::string name) {
  // The line end and trailing blanks go first, so that a closing quote becomes the last character
  // for the test below.
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ' ||
                           name.back() == '\t')) {
    name.pop_back();
  }
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
  // The length test keeps a lone quote from serving as both its opening and its closing one.
  // Blanks inside the quotes stay, since trimming is over by now.
  if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') &&
      name.back() == name.front()) {
    name = name.substr(1, name.size() - 2);
  }
  const char* home = getenv("HOME");
  // Of the tilde forms only "~/" is expanded; "~name/" stays as typed. substr(1) keeps the slash,
  // so with HOME=/home/me the name "~/a.cdi" becomes "/home/me/a.cdi".
  if (home != nullptr && name.compare(0, 2, "~/") == 0) name = home + name.substr(1);
  return name;
}

// The newline stays in the line, so an empty line still returns true. False means that the input
// ended with nothing read; a last line without a newline is still delivered.
bool read_line(std::string& line) {
  line.clear();
  int c;
  while ((c = fgetc(stdin)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  return !line.empty();
}

// realpath also resolves links and "..". Where it fails, the name goes back as it was typed, so
// the caller still has something to open.
std::string absolute(const std::string& name) {
  char resolved[PATH_MAX];
  if (realpath(name.c_str(), resolved) != nullptr) return resolved;
  return name;
}

constexpr char kUsage[] =
    "Usage: merrow [IMAGE.cdi]\n"
    "       merrow --help | --version\n"
    "\n"
    "Merrow checks a DiscJuggler CD image and lengthens every audio track of its\n"
    "first session that is shorter than 302 sectors (about four seconds), which\n"
    "would break the burn. It moves sectors to the short track from the audio track\n"
    "beside it by rewriting the two tracks' descriptors in place. It never reads or\n"
    "moves sector data and never changes the file's size.\n"
    "\n"
    "It reads V2, V3 and V3.5 images. V2 and V3 place the header from the start of\n"
    "the file, V3.5 counts it back from the end; the transcript's header offset is\n"
    "the position from the start for every version.\n"
    "\n"
    "With no IMAGE, merrow asks for one on the terminal. Give a file whose name\n"
    "begins with a dash as ./NAME.\n"
    "\n"
    "The transcript (the header, the tracks and every repair) goes to standard\n"
    "output. The outcome goes to standard error as a message box shows it: its\n"
    "title, Success or Error, then its text. The exit status is 0 on every path.\n"
    "\n"
    "Outcomes:\n"
    "  Success  Image seems right... Nothing to do!\n"
    "           No audio track is short. Nothing was written.\n"
    "  Success  Image is now fixed!\n"
    "           Every short audio track was lengthened, and the change is on the\n"
    "           disk.\n"
    "  Error    Image could not be fixed\n"
    "           A short audio track is left. The repairs that the transcript\n"
    "           reports as Success! are in the image.\n"
    "  Error    Sorry... Single audio track images cannot be fixed\n"
    "           There is no other track to take sectors from. Nothing was written.\n"
    "  Error    Bad format: ..., Unsupported ..., Too many tracks!, Too few tracks!\n"
    "           Not an image Merrow can read. Nothing was written at or behind the\n"
    "           damage.\n"
    "  Error    File not found\n"
    "           The image could not be opened; the line before the box says why.\n"
    "  Error    Could not read the image, Could not write the image\n"
    "           The box says whether the image was left unchanged or which repairs\n"
    "           are in it.\n";

}  // namespace

// True means that the argument was answered and the text is on standard output; false leaves the
// argument to the caller. Only the exact spellings match.
bool answer_program_option(const std::string& arg) {
  if (arg == "--help" || arg == "-h") {
    fputs(kUsage, stdout);
  } else if (arg == "--version") {
    puts("Merrow " MERROW_RELEASE);
  } else {
    return false;
  }
  return true;
}

// Must run before any file is opened: it makes sure that descriptors 0 to 2 are taken, so no later
// open can receive one of them.
void prepare_process() {
  // Descriptors are handed out lowest first, so going up from 0 each open fills the one closed.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // errno is looked at only after fcntl has failed; EBADF is the one failure that means the
    // descriptor is closed.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
      // Nothing can be reported with the streams closed, and going on could put the
      // transcript into the image: end before anything is opened.
      _exit(1);
    }
  }
  // With both signals ignored, a write to a closed pipe or past the file size limit fails with an
  // error the caller can handle, where the default action would kill the process in mid-write.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void prepare_console() {
  // Unbuffered on a terminal, so that each piece of the transcript shows at once and in order with
  // standard error. A pipe or a file keeps its buffering.
  if (isatty(STDOUT_FILENO)) setvbuf(stdout, nullptr, _IONBF, 0);
}

// Returns true when the user cancels, by an empty line or the end of input, and then leaves path
// untouched; false means that path holds the chosen file.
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
    // A file that exists under the typed name wins. Otherwise "game" becomes "game.cdi" if that is
    // a file, while "game.bin" is left alone.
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

// A null title reads "Error", as the Windows message box shows it; text must not be null. The icon
// has no counterpart on a terminal.
void show_message_box(const char* title, const char* text, BoxIcon) {
  fprintf(stderr, "%s\n%s\n", title != nullptr ? title : "Error", text);
  fflush(stderr);
}

// The terminal belongs to the shell that started the process, so there is nothing to give up.
void detach_console() {}

void end_process() {
  fflush(stdout);
  std::exit(0);
}

// The order matters: fflush hands the stream's buffer to the system, and fsync then waits for the
// system's copy to be written. If the flush fails, fsync is not tried.
bool sync_to_disk(FILE* stream) {
  return fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}
