// Opening, creating, renaming and removing files on Linux and macOS: apart from the other
// services, since the tests' flavour of the platform uses these as they are.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/identity_posix.h"
#include "platform/platform.h"

namespace {

FILE* unbuffered(int fd, const char* mode) {
  FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  // Each read and each write is one system call of its own size, and a failed write leaves
  // nothing pending that could reach the file later.
  setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

OpenedFile refuse(OpenFault fault, int error) {
  OpenedFile r;
  r.fault = fault;
  r.error = error;
  return r;
}

// The open of open_regular_file, relative to a folder's descriptor (AT_FDCWD: the current one).
OpenedFile open_regular_at(int folder, const char* path, FileAccess access, bool follow_links) {
  int flags = (access == FileAccess::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!follow_links) flags |= O_NOFOLLOW;
  int fd = openat(folder, path, flags);
  if (fd < 0 && errno == EISDIR) return refuse(OpenFault::Directory, EISDIR);
  // O_NOFOLLOW on a link: ELOOP on Linux, EMLINK on some BSDs.
  if (fd < 0 && !follow_links && (errno == ELOOP || errno == EMLINK)) {
    return refuse(OpenFault::NotRegular, EINVAL);
  }
  if (fd < 0) {
    const int error = errno;
    return refuse(error == ENOENT || error == ENOTDIR ? OpenFault::NotFound : OpenFault::Failed,
                  error);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return refuse(OpenFault::Failed, error);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (S_ISDIR(st.st_mode)) return refuse(OpenFault::Directory, EISDIR);
    return refuse(OpenFault::NotRegular, EINVAL);
  }
  // A regular file: O_NONBLOCK means nothing for it, and may stay.
  OpenedFile r;
  fill_identity(st, r.identity);
  r.stream = unbuffered(fd, access == FileAccess::Read ? "rb" : "r+b");
  if (r.stream == nullptr) return refuse(OpenFault::Failed, errno);
  return r;
}

// The folder at relative under root, opened a name at a time from root, each without following
// a link: -1, with errno set, when one cannot be.
int open_folder_beneath(const std::string& root, const std::string& relative) {
  int fd = open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t from = 0;
  while (fd >= 0 && from < relative.size()) {
    size_t to = relative.find('/', from);
    if (to == std::string::npos) to = relative.size();
    const std::string name = relative.substr(from, to - from);
    from = to + 1;
    if (name.empty()) continue;
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    close(fd);
    errno = error;
    fd = next;
  }
  return fd;
}

// The folder open_listed_file opened last, kept for the next file in it.
struct OpenFolder {
  std::string root, relative;
  int fd = -1;
};
OpenFolder g_listed_folder;

}  // namespace

OpenedFile open_regular_file(const std::string& path, FileAccess access, bool follow_links) {
  return open_regular_at(AT_FDCWD, path.c_str(), access, follow_links);
}

FolderListing list_folder(const std::string& root, const std::string& relative) {
  FolderListing listing;
  const int fd = open_folder_beneath(root, relative);
  if (fd < 0) {
    listing.error = errno;
    return listing;
  }
  struct stat st;
  if (fstat(fd, &st) == 0) listing.device = static_cast<uint64_t>(st.st_dev);
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    listing.error = errno;
    close(fd);
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* e = readdir(folder);
    if (e == nullptr) {
      listing.error = errno;
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    entry.inode = static_cast<uint64_t>(e->d_ino);
    entry.folder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      // A file system that does not say: asked, without following a link.
      struct stat about;
      entry.folder = fstatat(dirfd(folder), e->d_name, &about, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(about.st_mode);
    }
    listing.entries.push_back(entry);
  }
  closedir(folder);
  return listing;
}

OpenedFile open_listed_file(const std::string& root, const std::string& relative,
                            FileAccess access) {
  const size_t slash = relative.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  OpenFolder& open = g_listed_folder;
  if (open.fd < 0 || open.root != root || open.relative != folder) {
    if (open.fd >= 0) close(open.fd);
    open = OpenFolder{root, folder, open_folder_beneath(root, folder)};
    if (open.fd < 0) {
      const int error = errno;
      open = OpenFolder{};
      return refuse(error == ENOENT ? OpenFault::NotFound : OpenFault::Failed, error);
    }
  }
  return open_regular_at(open.fd, name.c_str(), access, true);
}

OpenedFile open_for_append(const std::string& path) {
  int fd =
      open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  // A terminal may be open for writing only.
  if (fd < 0 && errno == EACCES) {
    fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  }
  if (fd < 0) {
    const int error = errno;
    if (error == EISDIR) return refuse(OpenFault::Directory, error);
    // A FIFO that nobody reads: never waited on.
    if (error == ENXIO) return refuse(OpenFault::NotRegular, EINVAL);
    return refuse(error == ENOENT || error == ENOTDIR ? OpenFault::NotFound : OpenFault::Failed,
                  error);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || isatty(fd) == 1)) {
    const bool folder = S_ISDIR(st.st_mode);
    close(fd);
    return refuse(folder ? OpenFault::Directory : OpenFault::NotRegular, folder ? EISDIR : EINVAL);
  }
  // Writes to a terminal wait for it, as every program's do.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  OpenedFile r;
  r.stream = fdopen(fd, "a+b");
  if (r.stream == nullptr) {
    const int error = errno;
    close(fd);
    return refuse(OpenFault::Failed, error);
  }
  return r;
}

FILE* create_new_file(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (fd < 0) return nullptr;
  return unbuffered(fd, "wb");
}

bool rename_no_replace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace) == 0) {
    return true;
  }
  // Only a file system that cannot do it this way gets the second way.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A link fails when the name is taken; then the first name goes.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

bool read_at(FILE* stream, int64_t pos, void* out, size_t n) {
  // A stream of the tests' own, over no descriptor, reads through the stream.
  if (fileno(stream) < 0) {
    return fseeko(stream, static_cast<off_t>(pos), SEEK_SET) == 0 && fread(out, 1, n, stream) == n;
  }
  auto* bytes = static_cast<uint8_t*>(out);
  while (n > 0) {
    const ssize_t got = pread(fileno(stream), bytes, n, static_cast<off_t>(pos));
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) errno = 0;  // the end of the file
    if (got <= 0) return false;
    bytes += got;
    pos += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool replace_file(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

namespace {

bool write_all(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t put = write(fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

void start_writeback(FILE* stream) {
#ifdef __linux__
  if (fileno(stream) >= 0) sync_file_range(fileno(stream), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)stream;
#endif
}

bool append_bytes(FILE* to, const void* bytes, size_t n) {
  return n == 0 || fwrite(bytes, 1, n, to) == n;
}

CopyFault copy_file_bytes(FILE* from, int64_t pos, int64_t n, FILE* to) {
  if (fflush(to) != 0) return CopyFault::Write;
  const int in = fileno(from), out = fileno(to);
#ifdef __linux__
  // The kernel copies page cache to page cache (or shares the blocks), and no byte comes up
  // into the process. Whatever stops it (a file system or kernel without it, a source that
  // ends, a full disk) leaves the rest to the loop below, which tells the read from the write.
  loff_t in_pos = static_cast<loff_t>(pos);
  while (n > 0 && in >= 0 && out >= 0) {
    const size_t chunk = n > (1 << 30) ? (1 << 30) : static_cast<size_t>(n);
    const ssize_t put = copy_file_range(in, &in_pos, out, nullptr, chunk, 0);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    n -= put;
  }
  pos = static_cast<int64_t>(in_pos);
#endif
  constexpr size_t kPiece = 1 << 20;
  std::vector<uint8_t> buffer(n > 0 ? std::min<int64_t>(n, kPiece) : 0);
  while (n > 0) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(n, kPiece));
    errno = 0;
    if (!read_at(from, pos, buffer.data(), chunk)) {
      if (errno == 0) errno = EIO;
      return CopyFault::Read;
    }
    if (out < 0 ? fwrite(buffer.data(), 1, chunk, to) != chunk
                : !write_all(out, buffer.data(), chunk)) {
      return CopyFault::Write;
    }
    pos += static_cast<int64_t>(chunk);
    n -= static_cast<int64_t>(chunk);
  }
  return CopyFault::None;
}

std::string error_text(int error) {
  return std::strerror(error);
}

bool make_folders(const std::string& path) {
  // Each folder from the top down: one that exists is passed, as mkdir -p passes it.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (!folder.empty() && mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool remove_file(const std::string& path) {
  return unlink(path.c_str()) == 0;
}
