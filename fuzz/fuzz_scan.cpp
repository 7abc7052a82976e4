// Runs the whole scan on every input as an image file and checks what no run may ever do to
// an image, whatever the input: change its size, change a byte outside the four rewritten
// fields of a checked descriptor of session 1, leave a descriptor's two totals apart, create
// or lose sectors, leave a donor short, or call an image fixed that still has a short track.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "repair/scan_image.h"
#include "test_platform.h"

namespace {

std::string image_path;

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
int32_t i32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(u32(b, at));
}

// A descriptor of session 1 that the scan may trust, found without the program's own code.
struct Track {
  size_t at, name_length;
  size_t length() const { return at + 46 + name_length; }
  size_t start() const { return at + 72 + name_length; }
  size_t total() const { return at + 76 + name_length; }
  size_t copy() const { return at + 105 + name_length; }
};

// The descriptors in front of the first one that fails a check, as long as the trailer and
// header pass theirs.
std::vector<Track> trusted_tracks(const std::vector<uint8_t>& b) {
  std::vector<Track> tracks;
  if (b.size() < 8) return tracks;
  const size_t end = b.size() - 8;
  const uint32_t version = u32(b, end), header = u32(b, end + 4);
  if (header == 0 || uint64_t{header} + 16 > end) return tracks;
  if (b[header] == 0 || (version != 0x80000004u && version != 0x80000005u)) return tracks;
  const size_t count = b[header + 2];
  if (count == 0 || count > 99) return tracks;
  size_t at = header + 16;
  for (size_t i = 0; i < count; ++i) {
    if (at + 17 > end || b[at] != 0xFF || b[at + 1] != 0xFF) break;
    const size_t name_length = b[at + 16];
    const size_t size = (version == 0x80000004u ? 141 : 150) + name_length;
    if (at + size > end) break;
    if ((b[at + 40 + name_length] | b[at + 41 + name_length] << 8) != 2) break;
    if (b[at + 56 + name_length] > 2) break;
    tracks.push_back({at, name_length});
    at += size;
  }
  return tracks;
}

bool is_audio(const std::vector<uint8_t>& b, const Track& t) {
  return b[t.at + 56 + t.name_length] == 0;
}

[[noreturn]] void broken(const char* what) {
  fprintf(stderr, "invariant broken: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The transcript is not checked here; writing it out would only slow the fuzzer down.
  if (freopen("/dev/null", "w", stdout) == nullptr) abort();
  const char* tmp = getenv("TMPDIR");
  image_path = std::string(tmp != nullptr ? tmp : "/tmp") + "/merrow-fuzz-" +
               std::to_string(getpid()) + ".cdi";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> before(data, data + size);
  FILE* f = fopen(image_path.c_str(), "wb");
  if (f == nullptr || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();

  reset_test_platform();
  try {
    scan_image(image_path);
  } catch (const ProcessEnded&) {
  }

  std::vector<uint8_t> after;
  f = fopen(image_path.c_str(), "rb");
  if (f == nullptr) abort();
  uint8_t buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) after.insert(after.end(), buf, buf + n);
  fclose(f);
  if (after.size() != before.size()) broken("the image's size changed");

  const std::vector<Track> tracks = trusted_tracks(before);
  std::vector<bool> may_change(size, false);
  int64_t sum_before = 0, sum_after = 0;
  for (const Track& t : tracks) {
    for (size_t field : {t.length(), t.start(), t.total(), t.copy()}) {
      for (size_t i = 0; i < 4; ++i) may_change[field + i] = true;
    }
    sum_before += i32(before, t.length());
    sum_after += i32(after, t.length());
    const bool changed = std::memcmp(&before[t.at], &after[t.at], t.copy() + 4 - t.at) != 0;
    if (changed && i32(after, t.total()) != i32(after, t.copy())) {
      broken("a rewritten descriptor's copy of its total differs from the total");
    }
    if (i32(after, t.length()) < i32(before, t.length()) &&
        (i32(after, t.length()) < 302 || !is_audio(before, t))) {
      broken("a track gave sectors and was left short, or was not an audio track");
    }
  }
  for (size_t i = 0; i < size; ++i) {
    if (before[i] != after[i] && !may_change[i])
      broken("a byte outside the rewritten fields changed");
  }
  if (sum_before != sum_after) broken("the sectors of session 1 do not add up as before");

  const std::vector<RecordedBox>& boxes = test_platform().boxes;
  if (boxes.size() != 1) broken("a run did not end with exactly one box");
  if (boxes[0].text == "\nImage is now fixed!") {
    for (const Track& t : tracks) {
      if (is_audio(after, t) && i32(after, t.length()) < 302) {
        broken("the image is called fixed with a short audio track in it");
      }
    }
  }
  return 0;
}
