// A failing card or drive, or a file cut short under the reader, for the program under test:
// loaded with LD_PRELOAD, it makes every pread of one file (MERROW_FAULT_INODE) that touches
// the bytes from MERROW_FAULT_FROM to MERROW_FAULT_TO fail with EIO (MERROW_FAULT_KIND=eio),
// come back short, as if the file ended at MERROW_FAULT_FROM (short), or come back whole after
// MERROW_FAULT_DELAY_MS, as from a slow card (slow). Every other read is the system's.
// Both names are defined here, so the headers may not make one an alias of the other.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Pread = ssize_t (*)(int, void*, size_t, off_t);

long long setting(const char* name) {
  const char* v = getenv(name);
  return v != nullptr ? atoll(v) : -1;
}

ssize_t faulty(Pread real, int fd, void* buf, size_t n, off_t pos) {
  const long long inode = setting("MERROW_FAULT_INODE");
  struct stat st;
  if (inode < 0 || fstat(fd, &st) != 0 || static_cast<long long>(st.st_ino) != inode) {
    return real(fd, buf, n, pos);
  }
  const long long from = setting("MERROW_FAULT_FROM"), to = setting("MERROW_FAULT_TO");
  const long long end = static_cast<long long>(pos) + static_cast<long long>(n);
  if (end <= from || pos >= to) return real(fd, buf, n, pos);
  const char* kind = getenv("MERROW_FAULT_KIND");
  if (kind != nullptr && strcmp(kind, "slow") == 0) {
    usleep(static_cast<useconds_t>(setting("MERROW_FAULT_DELAY_MS") * 1000));
    return real(fd, buf, n, pos);
  }
  if (kind != nullptr && strcmp(kind, "short") == 0) {
    if (pos >= from) return 0;
    return real(fd, buf, static_cast<size_t>(from - pos), pos);
  }
  errno = EIO;
  return -1;
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t pos) {
  static const Pread real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  return faulty(real, fd, buf, n, pos);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t n, off_t pos) {
  static const Pread real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread64"));
  return faulty(real, fd, buf, n, pos);
}
