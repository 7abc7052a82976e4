// Runs the whole scan on every input as an image file and checks, with the tests' own reader,
// what no run may ever do to an image, whatever the input: change its size, change a byte
// outside the four rewritten fields of a checked descriptor of session 1, leave a descriptor's
// two totals apart, create or lose sectors, change the size of the sector data, break a
// relation that a reader relies on (total = pregap + length, the repeated total, the chain of
// starts, the sector data adding up to the header offset), leave a donor short, call an image
// fixed that still has a short track, or change a single byte of an image it does not call
// fixed.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdi_reader.h"
#include "repair/scan_image.h"
#include "test_platform.h"

namespace {

std::string image_path;

// The transcript is not checked here; printing it would only slow the fuzzer down.
class NoTranscript final : public EventSink {
 public:
  void on_event(const Event&) override {}
};

[[noreturn]] void broken(const std::string& what) {
  fprintf(stderr, "invariant broken: %s\n", what.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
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
  NoTranscript events;
  const Outcome outcome = scan_image(image_path, {}, events);
  const bool fixed = outcome.kind == OutcomeKind::Fixed;

  std::vector<uint8_t> after;
  f = fopen(image_path.c_str(), "rb");
  if (f == nullptr) abort();
  uint8_t buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) after.insert(after.end(), buf, buf + n);
  fclose(f);
  if (after.size() != before.size()) broken("the image's size changed");
  if (!fixed && after != before) broken("an image not called fixed was changed");

  const CdiView before_view = read_cdi(before), after_view = read_cdi(after);
  for (const std::string& fault : run_faults(before, after, before_view, after_view)) {
    broken(fault);
  }
  const std::vector<ReadTrack>& was = before_view.trusted;
  const std::vector<ReadTrack>& now = after_view.trusted;
  int64_t sum_before = 0, sum_after = 0;
  for (size_t k = 0; k < std::min(was.size(), now.size()); ++k) {
    sum_before += was[k].length;
    sum_after += now[k].length;
    const bool changed = was[k].length != now[k].length || was[k].start != now[k].start ||
                         was[k].total != now[k].total || was[k].copy != now[k].copy;
    if (changed && now[k].total != now[k].copy) {
      broken("a rewritten descriptor's copy of its total differs from the total");
    }
    if (now[k].length < was[k].length && (now[k].length < 302 || was[k].mode != 0)) {
      broken("a track gave sectors and was left short, or was not an audio track");
    }
  }
  if (sum_before != sum_after) broken("the sectors of session 1 do not add up as before");

  if (fixed != (outcome.code == OutcomeCode::Fixed)) broken("the code does not tell the outcome");
  // The report of the whole disc describes the image as the run leaves it: a fixed image has
  // no short track.
  for (const Finding& f : outcome.findings) {
    if (fixed && f.code == FindingCode::ShortAudioTrack)
      broken("a fixed image reports a short track");
  }
  if (fixed) {
    for (const ReadTrack& t : now) {
      if (t.mode == 0 && t.length < 302) {
        broken("the image is called fixed with a short audio track in it");
      }
    }
  }
  return 0;
}
