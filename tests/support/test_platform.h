// The platform services for tests and the fuzzer: boxes are recorded, and syncing is counted
// and can be made to fail.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct RecordedBox {
  std::string title;  // empty for the system's default title
  std::string text;
  BoxIcon icon;
};

struct TestPlatform {
  std::vector<RecordedBox> boxes;
  int fail_sync = 0;  // the sync call that fails, counted from 1; 0: none fails
  int syncs = 0;
  int held = 0;                 // signals held and not yet released
  void (*on_hold)() = nullptr;  // called as the signals are held
};

// The one instance the services use; reset() puts it back to its defaults.
TestPlatform& test_platform();
void reset_test_platform();
