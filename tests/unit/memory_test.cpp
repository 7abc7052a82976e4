// A header larger than the memory the system grants: the run ends with its own box, the image
// untouched, and the process goes on to the next image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include <sys/stat.h>

#include "engine/run_image.h"
#include "engine_run.h"
#include "fixture.h"
#include "front/problem_table.h"
#include "test_platform.h"

namespace {
// Allocations of this many bytes or more fail while it is not 0.
size_t g_fail_from = 0;
// The next allocation fails, once.
bool g_fail_next = false;

bool should_fail(size_t size) {
  if (g_fail_from != 0 && size >= g_fail_from) return true;
  const bool once = g_fail_next;
  g_fail_next = false;
  return once;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

// These replace the global operators, so that malloc and free are the pair behind new and
// delete; GCC cannot see that once the test's own code is inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  if (should_fail(size)) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

TEST(Memory, FailedAllocationIsAnOutcomeAndWritesNothing) {
  // 2 MB of writer data behind the session: the header copy is that large.
  ImageShape shape = audio_tracks({100, 1000});
  shape.after_tracks = 2 << 20;
  const std::vector<uint8_t> bytes = build_image(shape).bytes;
  const TempImage file("memory");
  const std::string& path = file.path;
  write_file(path, bytes);
  EventLog events;
  Request request;
  request.path = path;
  g_fail_from = 1 << 20;
  const Outcome outcome = run_image(request, events);
  g_fail_from = 0;
  EXPECT_EQ(outcome.kind, OutcomeKind::NotProcessed);
  EXPECT_FALSE(outcome_is_success(outcome));
  EXPECT_EQ(outcome_text(outcome), "Not enough memory\n\nNothing was written");
  EXPECT_EQ(exit_status(outcome.kind), 8);
  EXPECT_TRUE(read_file(path) == bytes);
  // With the memory it needs, the same image is repaired.
  EXPECT_EQ(run_image(request, events).kind, OutcomeKind::Fixed);
}

// Memory runs out in the middle of the commit, while the signals are held: the run ends with
// the same box, nothing written and no journal left, and the signals are given back, so that
// the rest of a batch can still be interrupted.
TEST(Memory, FailedAllocationDuringTheCommitGivesTheSignalsBack) {
  const std::vector<uint8_t> bytes = build_image(audio_tracks({100, 1000})).bytes;
  const TempImage file("memory-commit");
  write_file(file.path, bytes);
  reset_test_platform();
  test_platform().on_hold = [] { g_fail_next = true; };
  EventLog events;
  Request request;
  request.path = file.path;
  const Outcome outcome = run_image(request, events);
  EXPECT_EQ(outcome_text(outcome), "Not enough memory\n\nNothing was written");
  EXPECT_EQ(test_platform().held, 0);
  EXPECT_TRUE(read_file(file.path) == bytes);
  EXPECT_FALSE(file_exists(file.path + ".merrow-journal"));
  EXPECT_FALSE(file_exists(file.path + ".merrow-journal-unfinished"));
  reset_test_platform();
}

}  // namespace
