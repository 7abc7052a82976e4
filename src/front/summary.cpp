#include "front/summary.h"

#include "front/transcript.h"

namespace {

enum Group { kFixed, kCanBeFixed, kNothingToDo, kNotFixed, kNotProcessed, kGroups };

Group group_of(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Fixed:
      return kFixed;
    case OutcomeKind::CanBeFixed:
      return kCanBeFixed;
    case OutcomeKind::NothingToDo:
      return kNothingToDo;
    case OutcomeKind::NotFixed:
    case OutcomeKind::SingleTrack:
      return kNotFixed;
    case OutcomeKind::NotProcessed:
      break;
  }
  return kNotProcessed;
}

const char* const kGroupNames[kGroups] = {"fixed", "can be fixed", "nothing to do",
                                          "could not be fixed", "could not be processed"};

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
    const Group g = group_of(r.outcome.kind);
    text += "  " + printable_name(r.path) + ": " + kGroupNames[g];
    if (g == kNotFixed || g == kNotProcessed) text += " (" + one_line(r.outcome.box) + ")";
    text += "\n";
  }
  return text;
}

std::string total_line(const std::vector<ImageResult>& results) {
  int counts[kGroups] = {};
  for (const ImageResult& r : results) ++counts[group_of(r.outcome.kind)];
  std::string line = std::to_string(results.size()) + (results.size() == 1 ? " image" : " images");
  const char* separator = ": ";
  for (int g = 0; g < kGroups; ++g) {
    if (counts[g] == 0) continue;
    line += separator + std::to_string(counts[g]) + " " + kGroupNames[g];
    separator = ", ";
  }
  return line;
}

Outcome batch_outcome(const std::vector<ImageResult>& results) {
  bool sound = true;
  for (const ImageResult& r : results) {
    const Group g = group_of(r.outcome.kind);
    sound = sound && (g == kFixed || g == kNothingToDo || g == kCanBeFixed);
  }
  return {sound ? OutcomeKind::NothingToDo : OutcomeKind::NotProcessed, sound, total_line(results)};
}
