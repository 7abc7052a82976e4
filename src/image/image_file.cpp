#include "image/image_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "image/journal.h"
#include "image/layout.h"
#include "platform/platform.h"

namespace {

bool seek_to(FILE* stream, int64_t pos) {
  return pos >= 0 && fseeko(stream, static_cast<off_t>(pos), SEEK_SET) == 0;
}

bool read_exact_at(FILE* stream, int64_t pos, void* out, size_t n) {
  if (!seek_to(stream, pos)) return false;
  return fread(out, 1, n, stream) == n;
}

bool write_exact_at(FILE* stream, int64_t pos, const uint8_t* bytes, size_t n) {
  if (!seek_to(stream, pos)) return false;
  if (fwrite(bytes, 1, n, stream) != n) return false;
  return fflush(stream) == 0;
}

// Does the file hold `expected` at pos?
bool file_holds(FILE* stream, int64_t pos, const std::vector<uint8_t>& expected) {
  clearerr(stream);
  std::vector<uint8_t> now(expected.size());
  return read_exact_at(stream, pos, now.data(), now.size()) && now == expected;
}

// The open file's identity, its size among it.
bool identify(FILE* stream, FileIdentity& id) {
  return identify_open_file(stream, id);
}

CommitResult close_with(FILE* out, CommitResult result) {
  fclose(out);
  return result;
}

// A run may be stopped at these points for the tests of what the next run finds: as a kill or
// a power cut would stop it, with nothing more done.
void stop_here_for_tests(const char* point) {
  const char* at = std::getenv("MERROW_TEST_STOP_AT");
  if (at != nullptr && std::strcmp(at, point) == 0) std::_Exit(99);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
  const bool ok = ferror(f) == 0;
  return fclose(f) == 0 && ok;
}

// The journal is written under a name of its own first and renamed once it is whole and on the
// disk: a journal under its real name is always whole, and one cut short by a kill is only ever
// the unfinished file, which never stands for a commit that reached the image.
std::string unfinished_journal_path(const std::string& journal) {
  return journal + "-unfinished";
}

// The journal, written whole and on the disk, with its folder, before the image is touched.
bool write_journal(const std::string& path, const JournalRecord& record) {
  const std::string unfinished = unfinished_journal_path(path);
  FILE* f = create_new_file(unfinished);
  if (f == nullptr) return false;
  const std::vector<uint8_t> bytes = encode_journal(record);
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && sync_to_disk(f);
  int error = errno;
  ok = fclose(f) == 0 && ok;
  if (ok && std::rename(unfinished.c_str(), path.c_str()) == 0) {
    if (sync_folder_of(path)) return true;
    error = errno;
    std::remove(path.c_str());
  }
  if (error == 0) error = errno;
  std::remove(unfinished.c_str());
  errno = error != 0 ? error : EIO;
  return false;
}

void remove_journal(const std::string& path) {
  if (std::remove(path.c_str()) == 0) sync_folder_of(path);
}

}  // namespace

OpenResult open_image(const std::string& path, ImageFile& img) {
  img.path = path;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    return {errno == ENOENT || errno == ENOTDIR ? OpenFault::NotFound : OpenFault::Failed, errno};
  }
  if (S_ISDIR(st.st_mode)) return {OpenFault::Directory, EISDIR};
  if (!S_ISREG(st.st_mode)) return {OpenFault::NotRegular, EINVAL};
  img.stream = fopen(path.c_str(), "rb");
  if (img.stream == nullptr) return {OpenFault::Failed, errno};
  // Unbuffered: the trailer and the header are each one read of their own size.
  setvbuf(img.stream, nullptr, _IONBF, 0);
  errno = 0;
  if (!identify(img.stream, img.identity)) return {OpenFault::Failed, errno != 0 ? errno : EIO};
  return {};
}

bool read_trailer(ImageFile& img, uint8_t (&trailer)[8]) {
  errno = 0;
  img.size = img.identity.size;              // as the open found it
  if (img.size < kTrailerSize) return true;  // no trailer: the caller refuses the image
  return read_exact_at(img.stream, img.size - kTrailerSize, trailer, sizeof trailer);
}

bool load_header(ImageFile& img, int64_t pos, int64_t len) {
  img.header.at = pos;
  img.header.bytes.assign(static_cast<size_t>(len), 0);
  errno = 0;
  if (read_exact_at(img.stream, pos, img.header.bytes.data(), img.header.bytes.size())) return true;
  img.header.bytes.clear();
  return false;
}

void pause_before_commit_for_tests(const std::string& image_path) {
  const char* at = std::getenv("MERROW_TEST_PAUSE_AT");
  if (at == nullptr || std::strcmp(at, "before-commit") != 0) return;
  const std::string marker = image_path + ".paused";
  if (FILE* f = fopen(marker.c_str(), "wb")) fclose(f);
  for (int wait = 0; wait < 3000 && file_exists(marker); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

FILE* open_for_update(const std::string& path) {
  FILE* stream = fopen(path.c_str(), "r+b");
  // Unbuffered: the span is in the file when fwrite returns, in a single system call, and a
  // failed write leaves nothing pending that could reach the file later.
  if (stream != nullptr) setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

CommitResult commit_span(const ImageFile& img, const HeaderSpan& span, FILE* out) {
  // Between the read and now another program may have replaced, rewritten, truncated or grown
  // the file: then the repair, worked out on the old bytes, must not be written.
  FileIdentity now;
  errno = 0;
  FileIdentity at_path;
  if (!identify(out, now) || !(now == img.identity) || !file_holds(out, span.at, span.old_bytes) ||
      !identify_path(img.path, at_path) || !at_path.same_file(now)) {
    return close_with(out, {CommitOutcome::Changed, errno});
  }
  const std::string journal = journal_path(img.path);
  errno = 0;
  if (!write_journal(journal, {img.size, span})) {
    return close_with(out, {CommitOutcome::NoJournal, errno != 0 ? errno : EIO});
  }
  stop_here_for_tests("journal-written");
  const CommitResult result = write_span(span, out);
  stop_here_for_tests("image-written");
  // The journal goes once the file's state is known; otherwise the next run finds it.
  if (result.outcome != CommitOutcome::Unknown && result.outcome != CommitOutcome::NotSynced) {
    remove_journal(journal);
  }
  return result;
}

RecoveryResult recover_interrupted_commit(ImageFile& img, bool may_write) {
  const std::string journal = journal_path(img.path);
  // A run killed while it wrote its journal never touched the image: what it left is no
  // journal, and goes.
  if (may_write) std::remove(unfinished_journal_path(journal).c_str());
  std::vector<uint8_t> bytes;
  JournalRecord record;
  errno = 0;
  if (!read_whole_file(journal, bytes)) {
    if (errno == ENOENT) return {Recovery::NoJournal};
    return {Recovery::Failed, errno != 0 ? errno : EIO};
  }
  if (!decode_journal(bytes, record) || record.image_size != img.size) return {Recovery::Mismatch};
  std::vector<uint8_t> now(record.span.old_bytes.size());
  if (record.span.at + static_cast<int64_t>(now.size()) > img.size ||
      !read_exact_at(img.stream, record.span.at, now.data(), now.size())) {
    return {Recovery::Mismatch};
  }
  const SpanState state = span_state(record.span, now);
  if (state == SpanState::Foreign) return {Recovery::Mismatch};
  if (!may_write) return {Recovery::Pending};
  if (state == SpanState::Old) {
    remove_journal(journal);
    return {Recovery::RolledBack};
  }
  FILE* out = open_for_update(img.path);
  if (out == nullptr) return {Recovery::Failed, errno};
  const CommitResult r = write_span(record.span, out);
  if (r.outcome != CommitOutcome::Written) return {Recovery::Failed, r.error};
  remove_journal(journal);
  errno = 0;
  if (!identify(img.stream, img.identity)) return {Recovery::Failed, errno != 0 ? errno : EIO};
  return {Recovery::Completed};
}

CommitResult write_span(const HeaderSpan& span, FILE* out) {
  errno = 0;
  if (write_exact_at(out, span.at, span.new_bytes.data(), span.new_bytes.size())) {
    errno = 0;
    if (!sync_to_disk(out))
      return close_with(out, {CommitOutcome::NotSynced, errno != 0 ? errno : EIO});
    if (fclose(out) != 0) return {CommitOutcome::NotSynced, errno != 0 ? errno : EIO};
    return {CommitOutcome::Written, 0};
  }
  const int error = errno != 0 ? errno : EIO;
  if (file_holds(out, span.at, span.old_bytes))
    return close_with(out, {CommitOutcome::NotWritten, error});
  if (file_holds(out, span.at, span.new_bytes)) {
    return close_with(out, {CommitOutcome::WrittenAnyway, error});
  }
  // Part of the span may have reached the file: put the old bytes back, so that the image is
  // never left with half a repair. The same cause may fail this write too, part way (a
  // file-size limit inside the span cuts both at the same byte): what counts is what the file
  // holds afterwards, not what the write returned.
  clearerr(out);
  write_exact_at(out, span.at, span.old_bytes.data(), span.old_bytes.size());
  if (file_holds(out, span.at, span.old_bytes))
    return close_with(out, {CommitOutcome::NotWritten, error});
  return close_with(out, {CommitOutcome::Unknown, error});
}
