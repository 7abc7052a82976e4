/*
 * Answers the platform services with fixed results, so a run under test needs no terminal, dialog
 * or signal handling. Boxes, syncs and signal holds are kept in one shared TestPlatform, whose
 * counts carry over between runs until it is reset or replaced.
 */
#include "test_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

TestPlatform& test_platform() {
  static TestPlatform platform;
  return platform;
}

void reset_test_platform() {
  test_platform() = TestPlatform{};
}

// The tests' runs are never interrupted.
bool interrupted() {
  return false;
}

void remember_temporary_file(const std::string&) {}
void forget_temporary_file(const std::string&) {}

bool error_is_terminal() {
  return false;
}

bool output_is_terminal() {
  return false;
}

bool windows_habits() {
  return false;
}

void show_message_box(const char* title, const char* text, BoxIcon icon, bool) {
  test_platform().boxes.push_back({title != nullptr ? title : "", text, icon});
}

bool sync_to_disk(FILE* stream) {
  // The count rises before it is compared, so fail_sync 1 fails the first call and 0 matches none.
  if (++test_platform().syncs == test_platform().fail_sync) {
    errno = EIO;
    return false;
  }
  return fflush(stream) == 0;
}

LockResult lock_image(FILE*, bool) {
  return LockResult::Locked;
}

void hold_signals() {
  ++test_platform().held;
  // held is already raised here, so the callback sees the signals as held.
  if (test_platform().on_hold != nullptr) test_platform().on_hold();
}

void release_signals() {
  --test_platform().held;
}

bool sync_folder_of(const std::string&) {
  return true;
}
