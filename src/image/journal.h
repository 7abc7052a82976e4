// The journal that makes a commit survive a kill or a power cut: the old and the new bytes of
// the span, with the image's identity and size and a checksum, written and synced beside the
// image before the image is touched, and removed once the image holds, on the disk, either the
// old bytes or the new. A later run that finds it rolls the interrupted commit back, or
// completes it, but only after making sure it records a repair Merrow itself makes on this
// image.
//
// The commit keeps these, and every change to it must keep them (tests/crash replays every
// state a power cut can leave of it, and of a recovery):
//
//   1. The image holds, at every instant and on the disk, its old bytes, its new bytes, or (a
//      write cut short) each byte of the span old or new, and nothing else changes: one span,
//      the bytes between its fields written back as they were, the file's size kept.
//   2. No byte of the image is written before its journal is whole and synced, and named
//      under its final name with the folder synced: a run killed before then leaves only an
//      unfinished journal, and the image as it was.
//   3. Just before the write, the file opened for update is the one read (device, inode, size,
//      time of change) and holds the span's old bytes; otherwise nothing is written.
//   4. The journal is removed only once the image holds, on the disk, its old bytes or its new
//      ones; until then it stays, so that the next run finds it.
//   5. A journal is acted on only when it names this file (device, inode, size), its span lies
//      in session 1's descriptors, and its new bytes are exactly the repair Merrow makes of its
//      old ones; anything else is reported and left alone.
//   6. A file at the unfinished journal's name is removed only when it is what Merrow's own
//      write of this image's journal can leave: its bytes, or zeros where they had not landed.
//   7. The signals a user can send wait while the commit runs: it is never cut between steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/encode.h"
#include "image/layout.h"

// Beside the image, named after it. A name that would be too long for the file system with
// the journal's ending (the unfinished one's included) keeps the start of the image's name and
// adds a hash of the whole name: NAME~0123456789abcdef.merrow-journal.
std::string journal_path(const std::string& image_path);

// The name the journal is written under until it is whole and on the disk.
std::string unfinished_journal_path(const std::string& journal);

struct JournalRecord {
  // The image it was written for: the file's device and inode, and its size.
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t image_size = 0;
  HeaderSpan span;
};

// No journal Merrow writes is larger: its head, the old and new bytes of a span no longer than
// the header of session 1 can be, and its checksum.
constexpr int64_t kMaxJournalSize = 8 + 4 * 8 + 4 + 2 * kMaxHeaderSpan + 8;

std::vector<uint8_t> encode_journal(const JournalRecord& record);

// False when the bytes are not a whole journal: another file, cut short, or a wrong checksum.
bool decode_journal(const std::vector<uint8_t>& bytes, JournalRecord& out);

// Whether a file at the unfinished journal's name is what a run of Merrow, writing this image's
// journal (expected: the bytes it writes, which are known before they are written), can have
// left there when it was killed or the power was cut: no longer than the journal, and each byte
// the journal's own or zero, where the write had not landed. Only such a file is removed.
bool is_unfinished_journal(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& expected);

// What the image's span holds against a journal's record of it.
enum class SpanState {
  Old,      // the old bytes: the commit never reached the image
  New,      // the new bytes: the commit wrote it, perhaps without its sync
  Torn,     // each byte old or new: the write was cut part way
  Foreign,  // something else: not the image the journal was written for
};
SpanState span_state(const HeaderSpan& span, const std::vector<uint8_t>& now);
