#include "front/summary.h"

#include "front/transcript.h"

namespace {

// The outcomes a summary tells apart are those the exit status tells apart, in this order.
struct Group {
  int status;
  const char* name;
};
constexpr Group kGroups[] = {{kStatusFixed, "fixed"},
                             {kStatusFixed | kStatusNotProcessed, "fixed, journal left"},
                             {kStatusCanBeFixed, "can be fixed"},
                             {kStatusNothingToDo, "nothing to do"},
                             {kStatusLeftShort, "could not be fixed"},
                             {kStatusNotProcessed, "could not be processed"}};

const char* group_name(OutcomeKind kind) {
  for (const Group& g : kGroups)
    if (g.status == exit_status(kind)) return g.name;
  return "";
}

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
    text += "  " + printable_name(r.path) + ": " + group_name(r.outcome.kind);
    // What could not be fixed or processed says why.
    if (exit_status(r.outcome.kind) >= kStatusLeftShort)
      text += " (" + one_line(r.outcome.box) + ")";
    text += "\n";
  }
  return text;
}

std::string total_line(const std::vector<ImageResult>& results) {
  std::string line = std::to_string(results.size()) + (results.size() == 1 ? " image" : " images");
  const char* separator = ": ";
  for (const Group& g : kGroups) {
    int count = 0;
    for (const ImageResult& r : results) count += exit_status(r.outcome.kind) == g.status;
    if (count == 0) continue;
    line += separator + std::to_string(count) + " " + g.name;
    separator = ", ";
  }
  return line;
}

Outcome batch_outcome(const std::vector<ImageResult>& results) {
  bool sound = true;
  for (const ImageResult& r : results)
    sound = sound && exit_status(r.outcome.kind) < kStatusLeftShort;
  return {sound ? OutcomeKind::NothingToDo : OutcomeKind::NotProcessed, sound, total_line(results)};
}
