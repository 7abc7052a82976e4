// Runs the whole run on every input as an image file and checks, with the tests' own reader,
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
#include "engine/run_image.h"
#include "export/cue_sheet.h"
#include "export/v35_header.h"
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

// What the exports make of the disc the check read: a CUE plan whose pieces lie inside their
// tracks, and a V3.5 header that the tests' own reader reads as V3.5, with as many sessions
// and tracks as it reads in the source, and the sector data where it was.
void check_exports(const std::vector<uint8_t>& image, const Outcome& outcome) {
  if (!outcome.disc_read) return;
  const Disc& disc = outcome.disc;
  const CuePlan plan = plan_cue(disc, "fuzz", {});
  for (const CueFile& f : plan.files) {
    for (const CuePiece& p : f.pieces) {
      if (p.first < 0 || p.count < 0 || p.first + p.count > p.track->total)
        broken("a CUE piece lies outside its track");
    }
  }
  const int64_t trailer_at = static_cast<int64_t>(image.size()) - 8;
  if (disc.header_at < 0 || disc.header_at >= trailer_at) return;
  HeaderCopy whole;
  whole.at = disc.header_at;
  whole.bytes.assign(image.begin() + disc.header_at, image.begin() + trailer_at);
  const V35Header header = v35_header(whole, disc);
  if (!header.read || header.already) return;
  std::vector<uint8_t> copy(image.begin(), image.begin() + disc.header_at);
  copy.insert(copy.end(), header.bytes.begin(), header.bytes.end());
  const std::vector<uint8_t> trailer = v35_trailer(static_cast<int64_t>(header.bytes.size()));
  copy.insert(copy.end(), trailer.begin(), trailer.end());
  const CdiView was = read_cdi(image), now = read_cdi(copy);
  if (!was.complete) return;
  if (!now.complete || now.version != 0x80000006u || now.header_offset != was.header_offset)
    broken("the V3.5 copy does not read whole");
  if (now.sessions.size() != was.sessions.size()) broken("the V3.5 copy lost a session");
  for (size_t s = 0; s < was.sessions.size(); ++s) {
    if (now.sessions[s].size() != was.sessions[s].size()) broken("the V3.5 copy lost a track");
    for (size_t i = 0; i < was.sessions[s].size(); ++i) {
      const ReadTrack &a = was.sessions[s][i], &b = now.sessions[s][i];
      if (a.pregap != b.pregap || a.length != b.length || a.start != b.start ||
          a.total != b.total || a.copy != b.copy || a.mode != b.mode || a.read_mode != b.read_mode)
        broken("the V3.5 copy changed a track");
    }
  }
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
  Request request;
  request.path = image_path;
  const Outcome outcome = run_image(request, events);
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
  check_exports(before, outcome);
  // The report of the whole disc describes the image as the run leaves it: a fixed image has
  // no short track.
  for (const Finding& finding : outcome.findings) {
    if (fixed && finding.code() == FindingCode::ShortAudioTrack) {
      broken("a fixed image reports a short track");
    }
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
