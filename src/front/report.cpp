#include "front/report.h"

#include <cstdio>

#include "platform/platform.h"

namespace {

// A box text holds at most 255 characters.
constexpr size_t kBoxTextLimit = 255;

}  // namespace

void show_outcome_box(const Outcome& outcome) {
  const std::string text = outcome.box.substr(0, kBoxTextLimit);
  // The transcript comes before the box, also when standard output is a file or a pipe.
  fflush(stdout);
  if (outcome.success) {
    show_message_box("Success", text.c_str(), BoxIcon::Information);
  } else {
    show_message_box(nullptr, text.c_str(), BoxIcon::Error);
  }
}
