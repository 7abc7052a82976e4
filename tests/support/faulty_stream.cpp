/*
 * Builds a FILE* whose reads and writes go through callbacks to a real descriptor, are counted in
 * the caller's FaultPlan and fail at the call numbers it gives. The stream keeps a pointer to the
 * plan, so the plan must outlive it. Closing the stream closes the descriptor and frees the
 * cookie.
 */
#include "faulty_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

struct Cookie {
  int fd;
  FaultPlan* plan;
};

ssize_t cookie_read(void* c, char* buf, size_t n) {
  Cookie* cookie = static_cast<Cookie*>(c);
  // Counted before the comparison, so the first read is 1 and a fail_read of 0 matches none.
  if (++cookie->plan->reads == cookie->plan->fail_read) {
    errno = EIO;
    return -1;
  }
  return read(cookie->fd, buf, n);
}

ssize_t cookie_write(void* c, const char* buf, size_t n) {
  Cookie* cookie = static_cast<Cookie*>(c);
  FaultPlan& plan = *cookie->plan;
  if (n == 0) return 0;
  ++plan.calls;
  // With fail_write 3 and keep_failing, calls 1 and 2 pass and 3, 4 and so on fail.
  if (plan.calls == plan.fail_write || (plan.keep_failing && plan.calls > plan.fail_write)) {
    // Only the first failing call tears: a disk that then refuses every write takes nothing.
    const bool first = plan.calls == plan.fail_write;
    // Of 7 bytes a torn call writes 3, and these are not entered in sizes.
    if (first && plan.torn && n > 1 && write(cookie->fd, buf, n / 2) < 0) return 0;
    errno = plan.error;
    return 0;  // a cookie's write reports an error as 0 bytes written
  }
  const ssize_t done = write(cookie->fd, buf, n);
  if (done <= 0) return 0;
  plan.sizes.push_back(static_cast<size_t>(done));
  return done;
}

int cookie_seek(void* c, off64_t* offset, int whence) {
  const off64_t at = lseek64(static_cast<Cookie*>(c)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int cookie_close(void* c) {
  Cookie* cookie = static_cast<Cookie*>(c);
  const int result = close(cookie->fd);
  delete cookie;
  return result;
}

}  // namespace

FILE* open_faulty(const std::string& path, FaultPlan& plan, bool buffered) {
  const int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return nullptr;
  cookie_io_functions_t io{cookie_read, cookie_write, cookie_seek, cookie_close};
  FILE* stream = fopencookie(new Cookie{fd, &plan}, "r+", io);
  if (stream != nullptr && !buffered) setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}
