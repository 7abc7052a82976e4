// The test build: the points of test_hooks.h, named in the environment.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/test_hooks.h"

namespace {

bool named(const char* variable, const char* point) {
  const char* at = std::getenv(variable);
  // An unset variable names no point, and the match is exact, so each variable picks one point.
  return at != nullptr && std::strcmp(at, point) == 0;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

void stop_here_for_tests(const char* point) {
  // _Exit runs no destructors or exit handlers, so nothing tidies up what a kill would leave.
  if (named("MERROW_TEST_STOP_AT", point)) std::_Exit(99);
}

void pause_here_for_tests(const char* point, const std::string& image_path) {
  if (!named("MERROW_TEST_PAUSE_AT", point)) return;
  const std::string marker = image_path + ".paused";
  if (FILE* f = fopen(marker.c_str(), "wb")) fclose(f);
  // 3000 waits of 10 ms make the 30 seconds; if the marker could not be created, the loop ends at
  // once.
  for (int wait = 0; wait < 3000 && file_exists(marker); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
