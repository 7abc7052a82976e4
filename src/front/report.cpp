#include "front/report.h"

#include <cstdio>

#include "front/problem_table.h"
#include "platform/platform.h"

namespace {

constexpr size_t kFindingLinesShown = 5;

}  // namespace

std::string box_text(const Outcome& outcome) {
  return with_finding_lines(outcome_text(outcome).substr(0, kBoxTextLimit), outcome);
}

std::string with_finding_lines(std::string text, const Outcome& outcome) {
  std::vector<const Finding*> shown;
  for (const Finding& f : outcome.findings) {
    if (f.code() != FindingCode::ShortAudioTrack && finding_severity(f) != Severity::Info) {
      shown.push_back(&f);
    }
  }
  if (shown.empty()) return text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  text += "\n";
  for (size_t i = 0; i < shown.size() && i < kFindingLinesShown; ++i) {
    text += "\n" + finding_line(*shown[i]);
  }
  if (shown.size() > kFindingLinesShown) {
    text += "\nand " + std::to_string(shown.size() - kFindingLinesShown) + " more";
  }
  return text;
}

void show_box(bool success, const std::string& text) {
  // The transcript comes before the box, also when standard output is a file or a pipe.
  fflush(stdout);
  if (success) {
    show_message_box("Success", text.c_str(), BoxIcon::Information);
  } else {
    show_message_box(nullptr, text.c_str(), BoxIcon::Error);
  }
}
