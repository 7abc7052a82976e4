#include "image/image_file.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/journal.h"
#include "image/layout.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"

namespace {

bool seek_to(FILE* stream, int64_t pos) {
  return pos >= 0 && fseeko(stream, static_cast<off_t>(pos), SEEK_SET) == 0;
}

bool read_exact_at(FILE* stream, int64_t pos, void* out, size_t n) {
  return pos >= 0 && read_at(stream, pos, out, n);
}

bool write_exact_at(FILE* stream, int64_t pos, const uint8_t* bytes, size_t n) {
  if (!seek_to(stream, pos)) return false;
  if (fwrite(bytes, 1, n, stream) != n) return false;
  return fflush(stream) == 0;
}

// What the file holds at pos, as many bytes as n; empty when it cannot be read.
std::vector<uint8_t> file_bytes(FILE* stream, int64_t pos, size_t n) {
  clearerr(stream);
  std::vector<uint8_t> now(n);
  if (!read_exact_at(stream, pos, now.data(), now.size())) now.clear();
  return now;
}

// Does the file hold `expected` at pos?
bool file_holds(FILE* stream, int64_t pos, const std::vector<uint8_t>& expected) {
  return file_bytes(stream, pos, expected.size()) == expected;
}

// The open file's identity, its size among it.
bool identify(FILE* stream, FileIdentity& id) {
  return identify_open_file(stream, id);
}

CommitResult close_with(FILE* out, CommitResult result) {
  fclose(out);
  return result;
}

int error_or_eio() {
  return errno != 0 ? errno : EIO;
}

// Reads a file that should be small, without following a link at its name and without
// waiting on whatever is there. The file's bytes, or a fault.
OpenFault read_small_file(const std::string& path, std::vector<uint8_t>& out, int& error) {
  const OpenedFile f = open_regular_file(path, FileAccess::Read, false);
  error = f.error;
  if (f.fault != OpenFault::None) return f.fault;
  FileIdentity id;
  OpenFault fault = OpenFault::None;
  errno = 0;
  if (!identify(f.stream, id)) {
    fault = OpenFault::Failed;
    error = error_or_eio();
  } else if (id.size > kMaxJournalSize) {
    fault = OpenFault::NotRegular;  // larger than any journal: not one
    error = EFBIG;
  } else {
    out.resize(static_cast<size_t>(id.size));
    if (!out.empty() && fread(out.data(), 1, out.size(), f.stream) != out.size()) {
      fault = OpenFault::Failed;
      error = error_or_eio();
    }
  }
  fclose(f.stream);
  return fault;
}

// The journal, written whole and on the disk, with its folder, before the image is touched. It
// takes its name only when nothing else has it.
bool write_journal(const std::string& path, const JournalRecord& record) {
  // Made before the file, so that a failed allocation leaves nothing behind.
  const std::vector<uint8_t> bytes = encode_journal(record);
  const std::string unfinished = unfinished_journal_path(path);
  FILE* f = create_new_file(unfinished);
  if (f == nullptr) return false;
  errno = 0;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && sync_to_disk(f);
  int error = errno;
  ok = fclose(f) == 0 && ok;
  if (ok && rename_no_replace(unfinished, path)) {
    if (sync_folder_of(path)) return true;
    error = errno;
    remove_file(path);
  }
  if (error == 0) error = errno;
  remove_file(unfinished);
  errno = error != 0 ? error : EIO;
  return false;
}

bool remove_journal(const std::string& path) {
  if (!remove_file(path)) return false;
  sync_folder_of(path);
  return true;
}

// The file opened for update must be the one the run read, still of the size it had, with the
// bytes it read at the span.
bool still_as_read(const ImageFile& img, const HeaderSpan& span, FILE* out) {
  FileIdentity now;
  errno = 0;
  return identify(out, now) && now == img.identity && file_holds(out, span.at, span.old_bytes);
}

}  // namespace

OpenResult open_image(const std::string& path, ImageFile& img, const std::string& root,
                      const std::string& relative) {
  img.path = path;
  const OpenedFile f = relative.empty() ? open_regular_file(path, FileAccess::Read, true)
                                        : open_listed_file(root, relative, FileAccess::Read);
  if (f.fault != OpenFault::None) return {f.fault, f.error};
  img.stream = f.stream;
  img.store.image = f.stream;  // a CDI holds its own sectors
  img.identity = f.identity;   // the open looked at the file already
  return {};
}

bool read_trailer(ImageFile& img, uint8_t (&trailer)[8]) {
  errno = 0;
  img.size = img.identity.size;              // as the open found it
  if (img.size < kTrailerSize) return true;  // no trailer: the caller refuses the image
  const int64_t n = std::min(img.size, kEndRead);
  img.end_at = img.size - n;
  img.end.reset(new uint8_t[static_cast<size_t>(n)]);
  img.end_size = 0;
  if (!read_exact_at(img.stream, img.end_at, img.end.get(), static_cast<size_t>(n))) return false;
  img.end_size = n;
  std::copy(img.end.get() + n - kTrailerSize, img.end.get() + n, trailer);
  return true;
}

bool load_header(ImageFile& img, int64_t pos, int64_t len) {
  img.header.at = pos;
  img.header.bytes.assign(static_cast<size_t>(len), 0);
  const int64_t end_of_copy = pos + len;
  // What the last bytes already hold, copied; what lies before them, read.
  const int64_t from_end = std::max(pos, img.end_at);
  int64_t held = std::max<int64_t>(0, end_of_copy - from_end);
  if (from_end - img.end_at + held > img.end_size) held = 0;
  if (held > 0) {
    std::copy(img.end.get() + (from_end - img.end_at),
              img.end.get() + (from_end - img.end_at + held),
              img.header.bytes.begin() + (from_end - pos));
  }
  const int64_t to_read = len - held;
  errno = 0;
  if (to_read <= 0 ||
      read_exact_at(img.stream, pos, img.header.bytes.data(), static_cast<size_t>(to_read))) {
    return true;
  }
  img.header.bytes.clear();
  return false;
}

FILE* open_for_update(const std::string& path) {
  const OpenedFile f = open_regular_file(path, FileAccess::Update, true);
  if (f.fault != OpenFault::None) errno = f.error;
  return f.stream;
}

CommitResult commit_span(const ImageFile& img, const HeaderSpan& span, FILE* out) {
  // Between the read and now another program may have replaced, rewritten, truncated or grown
  // the file: then the repair, worked out on the old bytes, must not be written.
  FileIdentity at_path;
  if (!still_as_read(img, span, out) || !identify_path(img.path, at_path) ||
      !at_path.same_file(img.identity)) {
    return close_with(out, {CommitOutcome::Changed, errno});
  }
  const std::string journal = journal_path(img.path);
  errno = 0;
  if (!write_journal(journal, {img.identity.device, img.identity.inode, img.size, span})) {
    return close_with(out, {CommitOutcome::NoJournal, error_or_eio()});
  }
  stop_here_for_tests("journal-written");
  // The journal's sync takes a while on a real disk, time enough for another program to write
  // the image: look again, through the descriptor that will write.
  if (!still_as_read(img, span, out)) {
    const int error = errno;
    remove_journal(journal);
    return close_with(out, {CommitOutcome::Changed, error});
  }
  CommitResult result = write_span(span, out);
  stop_here_for_tests("image-written");
  // The journal goes once the file holds, on the disk, the old bytes or the new; otherwise the
  // next run finds it.
  const bool sure = result.outcome == CommitOutcome::Written ||
                    result.outcome == CommitOutcome::NotWritten ||
                    result.outcome == CommitOutcome::WrittenAnyway;
  if (sure && !remove_journal(journal)) {
    result.journal_left = true;
    result.journal_error = errno;
  }
  return result;
}

CommitResult write_span(const HeaderSpan& span, FILE* out) {
  errno = 0;
  if (write_exact_at(out, span.at, span.new_bytes.data(), span.new_bytes.size())) {
    errno = 0;
    if (!sync_to_disk(out)) return close_with(out, {CommitOutcome::NotSynced, error_or_eio()});
    if (fclose(out) != 0) return {CommitOutcome::NotSynced, error_or_eio()};
    return {CommitOutcome::Written, 0};
  }
  const int error = error_or_eio();
  // Whatever the file holds now must be on the disk before the journal may go: a write cut
  // short may have put part of the span in the page cache.
  auto synced = [&](CommitOutcome sure, CommitOutcome otherwise) {
    return close_with(out, {sync_to_disk(out) ? sure : otherwise, error});
  };
  if (file_holds(out, span.at, span.old_bytes)) {
    return synced(CommitOutcome::NotWritten, CommitOutcome::Unknown);
  }
  if (file_holds(out, span.at, span.new_bytes)) {
    return synced(CommitOutcome::WrittenAnyway, CommitOutcome::NotSynced);
  }
  // Part of the span reached the file: put the old bytes back, so that the image is never left
  // with half a repair. The same cause may fail this write too, part way (a file-size limit
  // inside the span cuts both at the same byte): what counts is what the file holds
  // afterwards, not what the write returned.
  clearerr(out);
  write_exact_at(out, span.at, span.old_bytes.data(), span.old_bytes.size());
  if (file_holds(out, span.at, span.old_bytes)) {
    return synced(CommitOutcome::NotWritten, CommitOutcome::Unknown);
  }
  return close_with(out, {CommitOutcome::Unknown, error});
}

Unfinished settle_unfinished_journal(const ImageFile& img, const std::vector<uint8_t>& expected) {
  const std::string unfinished = unfinished_journal_path(journal_path(img.path));
  std::vector<uint8_t> bytes;
  int error = 0;
  const OpenFault fault = read_small_file(unfinished, bytes, error);
  if (fault == OpenFault::NotFound) return Unfinished::None;
  if (fault == OpenFault::Failed && error == ENAMETOOLONG) return Unfinished::None;
  if (fault == OpenFault::None && is_unfinished_journal(bytes, expected)) {
    remove_file(unfinished);
    return Unfinished::Removed;
  }
  return Unfinished::Left;
}

FoundJournal find_journal(const ImageFile& img) {
  const std::string journal = journal_path(img.path);
  std::vector<uint8_t> bytes;
  FoundJournal found;
  const OpenFault fault = read_small_file(journal, bytes, found.error);
  // A path too long to name (an image a folder walk reached below PATH_MAX's reach) can hold no
  // journal: none could have been written by that name.
  if (fault == OpenFault::NotFound || (fault == OpenFault::Failed && found.error == ENAMETOOLONG)) {
    found.kind = JournalFound::None;
    return found;
  }
  switch (fault) {
    case OpenFault::NotFound:
      found.kind = JournalFound::None;
      return found;
    case OpenFault::Directory:
    case OpenFault::NotRegular:
      found.kind = JournalFound::NotAJournal;
      return found;
    case OpenFault::Failed:
      found.kind = JournalFound::Unreadable;
      return found;
    case OpenFault::None:
      break;
  }
  found.kind =
      decode_journal(bytes, found.record) ? JournalFound::Found : JournalFound::NotAJournal;
  return found;
}

bool journal_describes(const JournalRecord& record, const ImageFile& img) {
  return record.device == img.identity.device && record.inode == img.identity.inode &&
         record.image_size == img.size;
}

RecoveryResult apply_journal(ImageFile& img, const JournalRecord& record, bool may_write) {
  const HeaderSpan& span = record.span;
  if (span.at + static_cast<int64_t>(span.old_bytes.size()) > img.size) return {Recovery::Mismatch};
  const SpanState state = span_state(span, file_bytes(img.stream, span.at, span.old_bytes.size()));
  if (state == SpanState::Foreign) return {Recovery::Mismatch};
  if (!may_write) return {state == SpanState::New ? Recovery::LeftFinished : Recovery::Pending};

  FILE* out = open_for_update(img.path);
  if (out == nullptr) return {Recovery::Failed, errno};
  // Only the very file the journal was written for is written: a file renamed over the image
  // since this run opened it gets nothing.
  FileIdentity now;
  if (!identify(out, now) || !now.same_file(img.identity) || now.device != record.device ||
      now.inode != record.inode || now.size != record.image_size ||
      span_state(span, file_bytes(out, span.at, span.old_bytes.size())) != state) {
    fclose(out);
    return {Recovery::Changed};
  }
  errno = 0;
  bool ok = state != SpanState::Torn ||
            write_exact_at(out, span.at, span.new_bytes.data(), span.new_bytes.size());
  // What the image holds must be on the disk before the journal goes, whichever way it went.
  ok = ok && sync_to_disk(out);
  const int error = error_or_eio();
  ok = fclose(out) == 0 && ok;
  if (!ok) return {Recovery::Failed, error};

  RecoveryResult result{state == SpanState::Old ? Recovery::RolledBack : Recovery::Completed};
  if (!remove_journal(journal_path(img.path))) {
    result.journal_left = true;
    result.error = errno;
  }
  if (state != SpanState::Old) {
    const int64_t from = span.at - img.header.at;
    if (from >= 0 && from + static_cast<int64_t>(span.new_bytes.size()) <=
                         static_cast<int64_t>(img.header.bytes.size())) {
      std::copy(span.new_bytes.begin(), span.new_bytes.end(), img.header.bytes.begin() + from);
    }
  }
  errno = 0;
  if (!identify(img.stream, img.identity)) return {Recovery::Failed, error_or_eio()};
  return result;
}
