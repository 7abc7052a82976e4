#include "front/summary.h"

#include "front/problem_table.h"
#include "front/transcript.h"

namespace {

// The outcomes a summary tells apart, in this order.
constexpr const char* kGroups[] = {"fixed", "can be fixed", "nothing to do", "could not be fixed",
                                   "could not be processed"};

// The box's text on one line: its paragraphs joined.
std::string one_line(const std::string& box) {
  std::string line, part;
  auto flush = [&] {
    if (part.empty()) return;
    if (!line.empty()) line += ". ";
    line += part;
    part.clear();
  };
  for (const char c : box) {
    if (c == '\n') {
      flush();
    } else {
      part.push_back(c);
    }
  }
  flush();
  return line;
}

}  // namespace

std::string summary_lines(const std::vector<ImageResult>& results) {
  std::string text;
  for (const ImageResult& r : results) {
    text += "  " + printable_name(r.path) + ": " + outcome_name(r.outcome);
    // What could not be fixed or processed says why.
    if (exit_status(r.outcome.kind) >= kStatusLeftShort &&
        r.outcome.kind != OutcomeKind::CanBeFixed) {
      text += " (" + one_line(outcome_text(r.outcome)) + ")";
    }
    std::string errors;
    for (const Finding& f : r.outcome.findings) {
      if (finding_severity(f) != Severity::Error) continue;
      errors += (errors.empty() ? "" : ", ") + std::string(finding_name(f.code));
    }
    if (!errors.empty()) text += "; errors: " + errors;
    text += "\n";
  }
  return text;
}

std::string total_line(const std::vector<ImageResult>& results) {
  std::string line = std::to_string(results.size()) + (results.size() == 1 ? " image" : " images");
  const char* separator = ": ";
  for (const char* group : kGroups) {
    int count = 0;
    for (const ImageResult& r : results) count += std::string(outcome_name(r.outcome)) == group;
    if (count == 0) continue;
    line += separator + std::to_string(count) + " " + group;
    separator = ", ";
  }
  return line;
}

bool batch_sound(const std::vector<ImageResult>& results) {
  for (const ImageResult& r : results) {
    if (image_status(r.outcome) >= kStatusLeftShort) return false;
  }
  return true;
}
