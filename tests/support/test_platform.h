// The platform services for tests and the fuzzer: boxes are recorded, the dialog answers
// from a setting, syncing can be made to fail, and ending the process throws ProcessEnded
// so that control returns to the caller.
#pragma once

#include <string>
#include <vector>

#include "front/platform.h"

struct ProcessEnded {};

struct RecordedBox {
  std::string title;  // empty for the system's default title
  std::string text;
  BoxIcon icon;
};

struct TestPlatform {
  std::vector<RecordedBox> boxes;
  bool dialog_cancels = true;
  std::string dialog_choice;
  bool sync_fails = false;
  int syncs = 0;
};

// The one instance the services use; reset() puts it back to its defaults.
TestPlatform& test_platform();
void reset_test_platform();
