// The image on disk: opened read-only for the whole run, its trailer and its header region
// each read once into memory, and, only when a repair is to be written, opened a second time
// for update to commit that repair as one span, through a journal beside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/encode.h"
#include "image/header_copy.h"
#include "image/journal.h"
#include "image/sector_store.h"
#include "platform/platform.h"

struct ImageFile {
  FILE* stream = nullptr;  // read-only
  // Where its disc's sectors are read: the file itself, for a CDI; for a CUE sheet or an ISO,
  // the files it names, and the sectors no file holds.
  SectorStore store;
  std::string path;
  int64_t size = 0;
  FileIdentity identity;
  HeaderCopy header;
  // The file's last bytes, read in one go with the trailer: the header of most images lies
  // among them, and needs no read of its own. Never set to zeros before the read fills them.
  std::unique_ptr<uint8_t[]> end;
  int64_t end_size = 0;
  int64_t end_at = 0;

  // The files a CUE sheet names, open read-only for the run.
  std::vector<FILE*> named;

  ImageFile() = default;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile() {
    if (stream != nullptr) fclose(stream);
    for (FILE* f : named) fclose(f);
  }
};

struct OpenResult {
  OpenFault fault = OpenFault::None;
  int error = 0;  // errno of the failure
};

// Opens path read-only, and keeps it only when it is a regular file: a folder, a device or a
// pipe is refused before any read, and the open never waits on one. An image a folder walk
// found is opened as the walk reached it: relative under root, never through a link to a
// folder (path is then how it is named).
[[nodiscard]] OpenResult open_image(const std::string& path, ImageFile& img,
                                    const std::string& root = {}, const std::string& relative = {});

// Takes the file's size as the open found it and reads its last bytes, the trailer among them
// (up to kEndRead of them). False on any failure, with errno set.
[[nodiscard]] bool read_trailer(ImageFile& img, uint8_t (&trailer)[8]);
constexpr int64_t kEndRead = 16 << 10;

// Loads the header copy: len bytes from pos, taken from the last bytes read with the trailer
// as far as they reach, and read for the rest. False on a short read.
[[nodiscard]] bool load_header(ImageFile& img, int64_t pos, int64_t len);

// Opens the image for update, unbuffered so that each write is one system call. Null, with
// errno set, when it cannot be, or when the name no longer holds a regular file.
[[nodiscard]] FILE* open_for_update(const std::string& path);

enum class CommitOutcome {
  Written,        // the file holds the new bytes, synced to the disk
  Changed,        // the file is not the one read, or its bytes there are not the ones read
  NoJournal,      // the journal could not be written beside the image: nothing was written
  NotWritten,     // the write failed and the file holds the old bytes, synced
  WrittenAnyway,  // the write failed, yet the file holds the new bytes, synced
  Unknown,        // neither could be made sure, even after putting the old bytes back
  NotSynced,      // written, but the sync to the disk failed
};

struct CommitResult {
  CommitOutcome outcome;
  int error = 0;              // errno of the failure
  bool journal_left = false;  // the image's state is sure, yet its journal could not be removed
  int journal_error = 0;
};

// Writes the span to the image through out, which must be the image opened for update, and
// closes out. First it checks that out is the file that was read, unchanged, and that the file
// holds the span's old bytes (else Changed). Then the journal is written and synced beside the
// image, and the same checks are made again through out, since the image may have changed
// while the journal was synced. Then the span is written with write_span, and the journal
// removed once the image holds old or new bytes on the disk; otherwise it stays for the next
// run.
[[nodiscard]] CommitResult commit_span(const ImageFile& img, const HeaderSpan& span, FILE* out);

// One write of the span's new bytes, read back when it fails, the old bytes put back where
// part of it reached the file; then a sync of whatever the file holds. Closes out.
[[nodiscard]] CommitResult write_span(const HeaderSpan& span, FILE* out);

enum class JournalFound {
  None,         // no file at the journal's name
  Found,        // a whole journal, in record
  NotAJournal,  // something else at its name: not a regular file, too large, not whole
  Unreadable,   // a file there that could not be read
};

struct FoundJournal {
  JournalFound kind = JournalFound::None;
  JournalRecord record;
  int error = 0;
};

// Looks for the journal of an interrupted commit beside the image. It is read only when it is
// a regular file no larger than a journal can be, opened without following a link and without
// waiting.
[[nodiscard]] FoundJournal find_journal(const ImageFile& img);

enum class Unfinished {
  None,     // nothing at the unfinished journal's name
  Removed,  // what a killed run of Merrow left of this image's journal: it is gone
  Left,     // something else, which is left as it is
};

// An unfinished journal an earlier run left (written by a run killed before it was whole, it
// never stood for a commit) is removed, but only when it is what Merrow's own write of this
// image's journal, expected, can leave.
[[nodiscard]] Unfinished settle_unfinished_journal(const ImageFile& img,
                                                   const std::vector<uint8_t>& expected);

// Whether the journal was written for this file, as it is now: its device, inode and size.
bool journal_describes(const JournalRecord& record, const ImageFile& img);

enum class Recovery {
  RolledBack,    // the commit had not reached the image: the journal is removed
  Completed,     // the commit had reached the image, whole or in part: it is finished, synced
  Mismatch,      // the image holds neither the journal's old bytes nor its new ones
  Changed,       // the file at the image's name is no longer the one read
  Pending,       // a journal of a commit cut short, but the run may not write
  LeftFinished,  // the image holds the new bytes, but the run may not write to remove it
  Failed,        // the image could not be opened, written or synced: the journal is kept
};

struct RecoveryResult {
  Recovery kind;
  int error = 0;
  bool journal_left = false;  // the image is put right, yet its journal could not be removed
};

// Acts on a journal that describes this image and records a repair Merrow makes: rolls the
// commit back or finishes it, through a descriptor of the very file the journal names, and
// syncs the image before the journal goes. The header copy is updated to what the file holds
// afterwards, and the image's identity taken again.
[[nodiscard]] RecoveryResult apply_journal(ImageFile& img, const JournalRecord& record,
                                           bool may_write);
