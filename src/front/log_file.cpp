#include "front/log_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "front/text_format.h"
#include "image/not_an_image.h"
#include "platform/platform.h"

namespace {

void refuse(LogFile& log, const std::string& path, const std::string& why) {
  log.problem = "merrow: the log " + printable(path) + " " + why + "; the run goes on without it\n";
  fputs(log.problem.c_str(), stderr);
  fflush(stderr);
}

void failed(LogFile& log, int error) {
  if (!log.problem.empty()) return;
  log.problem = "merrow: could not write the log " + printable(log.path) + ": " +
                error_text(error != 0 ? error : EIO) + "; it ends there\n";
  fputs(log.problem.c_str(), stderr);
  fflush(stderr);
}

// ISO 8601 local time with its offset from UTC, worked out here: not every C library's %z
// gives the offset (Windows' gives the zone's name).
std::string now_text() {
  const time_t now = time(nullptr);
  tm local = *localtime(&now);
  tm utc = *gmtime(&now);
  utc.tm_isdst = local.tm_isdst;
  const long offset = static_cast<long>(difftime(mktime(&local), mktime(&utc))) / 60;
  char when[64];
  strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
  const long minutes = offset < 0 ? -offset : offset;
  return format_text("%s%c%02ld%02ld", when, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

}  // namespace

LogFile::~LogFile() {
  if (file != nullptr) fclose(file);
}

bool open_log(LogFile& log, const std::string& path, const std::vector<FileIdentity>& sources,
              const std::string& command_line) {
  // Looked at before anything is opened for appending: a file there that is an image is never
  // opened so.
  const OpenedFile look = open_regular_file(path, FileAccess::Read, true);
  FileIdentity before;
  bool existed = false;
  if (look.fault == OpenFault::None) {
    existed = identify_open_file(look.stream, before);
    const bool image = existed && holds_cd_image(look.stream, before.size);
    fclose(look.stream);
    if (image) {
      refuse(log, path, "is a CD image, which a log would damage");
      return false;
    }
  } else if (look.fault == OpenFault::Directory) {
    refuse(log, path, "is a folder, not a file");
    return false;
  }
  OpenedFile f = open_for_append(path);
  if (f.fault != OpenFault::None) {
    refuse(log, path,
           f.fault == OpenFault::Directory ? "is a folder, not a file"
           : f.fault == OpenFault::NotRegular
               ? "is neither a regular file nor a terminal"
               : std::string("cannot be opened: ") + error_text(f.error));
    return false;
  }
  FileIdentity id;
  const bool known = identify_open_file(f.stream, id);
  std::string why;
  for (const FileIdentity& s : sources) {
    if (known && id.same_file(s)) why = "is one of the images of this run";
  }
  if (why.empty() && known && id.regular) {
    // Whatever was looked at first must be what is appended to; a file that appeared in
    // between is looked at now.
    if (existed && !id.same_file(before)) {
      why = "changed while it was opened";
    } else if (!existed && id.size > 0 && holds_cd_image(f.stream, id.size)) {
      why = "is a CD image, which a log would damage";
    }
  }
  if (!why.empty()) {
    fclose(f.stream);
    refuse(log, path, why);
    return false;
  }
  log.file = f.stream;
  log.path = path;
  write_log(log, "== " + now_text() + " Merrow " MERROW_RELEASE "\n");
  if (!command_line.empty()) write_log(log, "== " + command_line + "\n");
  return log.problem.empty();
}

void write_log(LogFile& log, const std::string& text) {
  if (log.file == nullptr || !log.problem.empty() || text.empty()) return;
  // On Windows a log is a text file as Notepad reads it: CRLF line ends.
  std::string lines;
  if (windows_habits()) {
    for (const char c : text) {
      if (c == '\n') lines += '\r';
      lines += c;
    }
  }
  errno = 0;
  if (fputs(windows_habits() ? lines.c_str() : text.c_str(), log.file) < 0) failed(log, errno);
}

bool close_log(LogFile& log) {
  if (log.file != nullptr) {
    errno = 0;
    const bool flushed = fflush(log.file) == 0;
    const int error = errno;
    const bool closed = fclose(log.file) == 0;
    log.file = nullptr;
    if (!flushed || !closed) failed(log, error);
  }
  return log.problem.empty();
}
