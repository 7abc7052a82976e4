// The image on disk: opened read-only for the whole run, its trailer and its header region
// each read once into memory, and, only when a repair is to be written, opened a second time
// for update to commit that repair as one span.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/encode.h"
#include "image/header_copy.h"
#include "platform/platform.h"

struct ImageFile {
  FILE* stream = nullptr;  // read-only
  std::string path;
  int64_t size = 0;
  FileIdentity identity;
  HeaderCopy header;

  ImageFile() = default;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile() {
    if (stream != nullptr) fclose(stream);
  }
};

enum class OpenFault { None, NotFound, Directory, NotRegular, Failed };

struct OpenResult {
  OpenFault fault = OpenFault::None;
  int error = 0;  // errno of the failure
};

// Opens path read-only, after making sure it names a regular file: nothing else is opened, so
// that a folder, a device or a pipe is refused before any read.
OpenResult open_image(const std::string& path, ImageFile& img);

// Finds the file's size and reads its last 8 bytes. False on any failure, with errno set.
bool read_trailer(ImageFile& img, uint8_t (&trailer)[8]);

// Loads the header copy: len bytes from pos. False on a short read.
bool load_header(ImageFile& img, int64_t pos, int64_t len);

// For the tests of what happens when another program changes the image while Merrow works on
// it: with MERROW_TEST_PAUSE_AT=before-commit, the run creates IMAGE.paused here and waits, for
// at most 30 seconds, until the test has done its change and removed that file.
void pause_before_commit_for_tests(const std::string& image_path);

// Opens the image for update, unbuffered so that each write is one system call. Null, with
// errno set, when it cannot be.
FILE* open_for_update(const std::string& path);

enum class CommitOutcome {
  Written,        // the file holds the new bytes, synced to the disk
  Changed,        // the file is not the one read, or its bytes there are not the ones read
  NoJournal,      // the journal could not be written beside the image: nothing was written
  NotWritten,     // the write failed and the file holds the old bytes
  WrittenAnyway,  // the write failed, yet the file holds the new bytes
  Unknown,        // neither could be confirmed, even after putting the old bytes back
  NotSynced,      // written, but the sync to the disk failed
};

struct CommitResult {
  CommitOutcome outcome;
  int error = 0;  // errno of the failure
};

// Writes the span to the image through out, which must be the image opened for update, and
// closes out. First it checks that out is the file that was read, unchanged, and that the file
// holds the span's old bytes (else Changed). Then the journal is written and synced beside the
// image, the span written with write_span, and the journal removed, unless the image's state
// is left unknown: then the journal stays for the next run.
CommitResult commit_span(const ImageFile& img, const HeaderSpan& span, FILE* out);

// One write of the span's new bytes, read back when it fails, then a sync; closes out.
CommitResult write_span(const HeaderSpan& span, FILE* out);

enum class Recovery {
  NoJournal,   // there is none: the last commit ended
  RolledBack,  // the commit had not reached the image: the journal is removed
  Completed,   // the commit had reached the image, whole or in part: it is finished, synced
  Mismatch,    // the journal is not whole, or not this image's: both are left as they are
  Pending,     // a journal to act on, but the run may not write
  Failed,      // the journal could not be read, or the completion could not be written
};

struct RecoveryResult {
  Recovery kind;
  int error = 0;
};

// Looks for the journal of an interrupted commit beside the image and acts on it. Afterwards the
// image's identity is taken again, for the commit of this run.
RecoveryResult recover_interrupted_commit(ImageFile& img, bool may_write);
