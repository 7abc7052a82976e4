// A file's identity on Linux and macOS, from stat: apart from the other services, since the
// tests' flavour of the platform uses it as it is.
#include <sys/stat.h>

#include "platform/identity_posix.h"
#include "platform/platform.h"

void fill_identity(const struct stat& st, FileIdentity& id) {
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<int64_t>(st.st_size);
  id.regular = S_ISREG(st.st_mode);
#ifdef __APPLE__
  id.modified_ns =
      static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
  id.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
}

bool identify_open_file(FILE* stream, FileIdentity& id) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return false;
  fill_identity(st, id);
  return true;
}

bool identify_path(const std::string& path, FileIdentity& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  fill_identity(st, id);
  return true;
}
