// The journal that makes a commit survive a kill or a power cut: the old and the new bytes of
// the span, with the image's size and a checksum, written and synced beside the image before
// the image is touched, and removed once the image is synced. A later run that finds it rolls
// the interrupted commit back, or completes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/encode.h"

// Beside the image, named after it.
std::string journal_path(const std::string& image_path);

struct JournalRecord {
  int64_t image_size = 0;
  HeaderSpan span;
};

std::vector<uint8_t> encode_journal(const JournalRecord& record);

// False when the bytes are not a whole journal: another file, cut short, or a wrong checksum.
bool decode_journal(const std::vector<uint8_t>& bytes, JournalRecord& out);

// What the image's span holds against a journal's record of it.
enum class SpanState {
  Old,      // the old bytes: the commit never reached the image
  New,      // the new bytes: the commit wrote it, perhaps without its sync
  Torn,     // each byte old or new: the write was cut part way
  Foreign,  // something else: not the image the journal was written for
};
SpanState span_state(const HeaderSpan& span, const std::vector<uint8_t>& now);
