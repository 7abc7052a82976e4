#include "front/summary.h"

#include <cstring>

#include "front/export_words.h"
#include "front/problem_table.h"
#include "front/report.h"
#include "front/text_format.h"
#include "front/transcript.h"

namespace {

// The outcomes a summary tells apart, in this order.
constexpr const char* kGroups[] = {"fixed",
                                   "can be fixed",
                                   "nothing to do",
                                   "could not be fixed",
                                   "could not be written",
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

std::string errors_of(const Outcome& o) {
  std::string errors;
  for (const Finding& f : o.findings) {
    if (finding_severity(f) != Severity::Error) continue;
    errors += (errors.empty() ? "" : ", ") + std::string(finding_name(f.code()));
  }
  return errors;
}

std::string line_of(const ImageResult& r, bool with_reason) {
  std::string text = "  " + printable(r.path) + ": " + outcome_name(r.outcome);
  if (with_reason) text += " (" + reason(r) + ")";
  const std::string errors = errors_of(r.outcome);
  if (!errors.empty()) text += "; errors: " + errors;
  return text + "\n";
}

}  // namespace

int result_status(const ImageResult& r) {
  return image_status(r.outcome) | export_status(r.outcome.exported);
}

bool needs_attention(const ImageResult& r) {
  if (export_status(r.outcome.exported) != 0) return true;
  return exit_status(r.outcome.kind) >= kStatusErrorsLeft &&
         r.outcome.kind != OutcomeKind::CanBeFixed;
}

std::string reason(const ImageResult& r) {
  if (export_status(r.outcome.exported) != 0) {
    return "not exported: " + export_cause(r.outcome.exported);
  }
  const std::string cause = cause_text(r.outcome.cause);
  return !cause.empty() ? cause : one_line(outcome_text(r.outcome));
}

std::string summary_lines(const std::vector<ImageResult>& results, bool verbose) {
  std::string text;
  for (const ImageResult& r : results) {
    if (needs_attention(r)) text += line_of(r, true);
  }
  for (const ImageResult& r : results) {
    if (!needs_attention(r) && r.outcome.kind != OutcomeKind::NothingToDo) {
      text += line_of(r, false);
    }
  }
  int nothing = 0;
  for (const ImageResult& r : results) {
    if (r.outcome.kind != OutcomeKind::NothingToDo) continue;
    ++nothing;
    if (verbose) text += line_of(r, false);
  }
  if (!verbose && nothing > 0) {
    text += "  " + std::to_string(nothing) + (nothing == 1 ? " image" : " images") +
            " with nothing to do\n";
  }
  return text;
}

std::string total_line(const std::vector<ImageResult>& results) {
  std::string line = std::to_string(results.size()) + (results.size() == 1 ? " image" : " images");
  const char* separator = ": ";
  for (const char* group : kGroups) {
    int count = 0;
    for (const ImageResult& r : results) count += std::strcmp(outcome_name(r.outcome), group) == 0;
    if (count == 0) continue;
    line += separator + std::to_string(count) + " " + group;
    separator = ", ";
  }
  return line;
}

std::string batch_box_text(const std::vector<ImageResult>& results) {
  std::string text = total_line(results);
  std::vector<std::string> names;
  for (const ImageResult& r : results) {
    if (needs_attention(r)) names.push_back(printable(file_name_of(r.path)));
  }
  if (names.empty()) return text;
  text += "\n\nNot fine:";
  size_t shown = 0;
  for (; shown < names.size(); ++shown) {
    const std::string more = (shown == 0 ? " " : ", ") + names[shown];
    if (text.size() + more.size() > kBoxTextLimit) break;
    text += more;
  }
  if (shown < names.size()) text += "\nand " + std::to_string(names.size() - shown) + " more";
  return text;
}

bool batch_sound(const std::vector<ImageResult>& results) {
  for (const ImageResult& r : results) {
    if (result_status(r) >= kStatusErrorsLeft) return false;
  }
  return true;
}

std::string quiet_line(const ImageResult& r) {
  std::string line = "merrow: " + printable(r.path) + ": " + outcome_name(r.outcome);
  if (needs_attention(r)) line += ": " + reason(r);
  const std::string errors = errors_of(r.outcome);
  if (!errors.empty()) line += "; errors: " + errors;
  return line + "\n";
}
