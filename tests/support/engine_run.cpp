/*
 * Runs the engine on bytes held in memory. They go to a temporary file, the request is pointed at
 * it, and the printed text and the file's bytes afterwards come back as values. A run and the
 * event log both get their transcript by capturing stdout, and gtest allows one capture at a time,
 * so neither may happen inside another capture.
 */
#include "engine_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "front/transcript.h"
#include "image/layout.h"

std::string temp_image_path(const std::string& name) {
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/merrow-unit-" + name + "-" +
                     std::to_string(getpid()) + "-XXXXXX";
  // mkstemp fills in the X's in place and creates the file, so the returned path names an
  // existing, empty file.
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

TempImage::~TempImage() {
  unlink(path.c_str());
  unlink((path + ".merrow-journal").c_str());
}

EngineRun run_engine(const std::vector<uint8_t>& bytes, const Request& request,
                     const TestPlatform& platform) {
  EngineRun run;
  run.path = temp_image_path("run");
  write_file(run.path, bytes);
  // Stays in place after the run; the next run_engine call replaces it whole.
  test_platform() = platform;
  testing::internal::CaptureStdout();
  Transcript out;
  Request r = request;
  r.path = run.path;
  run.outcome = run_image(r, out);
  fflush(stdout);
  run.out = testing::internal::GetCapturedStdout();
  run.image = read_file(run.path);
  unlink(run.path.c_str());
  return run;
}

HeaderCopy header_of(const BuiltImage& built) {
  HeaderCopy h;
  h.at = built.header_at;
  // header_at is a file position, so the base comes off first: with both at 1000, the copy starts
  // at index 0.
  const auto from = built.bytes.begin() + (built.header_at - built.base);
  const int64_t len = std::min<int64_t>(built.bytes.end() - kTrailerSize - from, kMaxHeaderSpan);
  h.bytes.assign(from, from + len);
  return h;
}

Disc disc_of(const BuiltImage& built, uint32_t version) {
  return parse_disc(header_of(built), version);
}

std::string log_text(const RepairLog& log) {
  EventLog events;
  for (const RepairStep& step : log) {
    Event e(EventKind::Repair);
    e.step = step;
    events.on_event(e);
  }
  return events.transcript();
}

std::string EventLog::transcript() const {
  testing::internal::CaptureStdout();
  Transcript out;
  for (const Event& e : events) out.on_event(e);
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
