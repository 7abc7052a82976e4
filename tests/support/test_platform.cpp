#include "test_platform.h"

#include <cerrno>
#include <cstdio>

TestPlatform& test_platform() {
  static TestPlatform platform;
  return platform;
}

void reset_test_platform() {
  test_platform() = TestPlatform{};
}

void prepare_console() {}

bool choose_image_file(std::string& path) {
  if (test_platform().dialog_cancels) return true;
  path = test_platform().dialog_choice;
  return false;
}

void show_message_box(const char* title, const char* text, BoxIcon icon) {
  test_platform().boxes.push_back({title != nullptr ? title : "", text, icon});
}

void detach_console() {}

void end_process() {
  fflush(stdout);
  throw ProcessEnded{};
}

bool sync_to_disk(FILE* stream) {
  ++test_platform().syncs;
  if (test_platform().sync_fails) {
    errno = EIO;
    return false;
  }
  return fflush(stream) == 0;
}
