#include "front/report.h"

#include <cstdio>

#include "front/export_words.h"
#include "front/text_format.h"
#include "platform/platform.h"

namespace {

constexpr size_t kFindingLinesShown = 5;

bool short_track_is_the_outcome(const Outcome& o) {
  return o.kind == OutcomeKind::NotFixed || o.kind == OutcomeKind::SingleTrack ||
         o.kind == OutcomeKind::NotWritten;
}

// The advice of a finding as a box and a transcript give it: on a line of its own under the
// finding's line, indented.
std::string advised(const Finding& f, const Outcome& o, const char* indent) {
  return finding_line(f) + "\n" + indent + "Next: " + finding_advice(f, o);
}

}  // namespace

std::vector<const Finding*> findings_told(const Outcome& o) {
  const bool copied_to_v35 =
      o.exported.format == ExportFormat::Cdi && o.exported.code == ExportCode::Written;
  std::vector<const Finding*> told;
  for (const Finding& f : o.findings) {
    if (finding_severity(f) == Severity::Info) continue;
    if (f.code() == FindingCode::ShortAudioTrack && short_track_is_the_outcome(o)) continue;
    if (f.code() == FindingCode::OldVersion && copied_to_v35) continue;
    told.push_back(&f);
  }
  return told;
}

std::string box_text(const Outcome& o) {
  const bool exported = o.exported.code != ExportCode::NotAsked;
  std::string text =
      (exported ? export_box_text(o.exported) : outcome_text(o)).substr(0, kBoxTextLimit);
  const std::string advice = exported ? "" : outcome_advice(o);
  const std::vector<const Finding*> told = findings_told(o);
  if (advice.empty() && told.empty()) return text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (!advice.empty()) text += "\n\nNext: " + advice;
  if (!told.empty()) text += "\n";
  for (size_t i = 0; i < told.size() && i < kFindingLinesShown; ++i) {
    text += "\n" + advised(*told[i], o, "  ");
  }
  if (told.size() > kFindingLinesShown) {
    text += "\nand " + std::to_string(told.size() - kFindingLinesShown) + " more";
  }
  return text;
}

BoxKind image_box_kind(const Outcome& o) {
  const bool good =
      o.exported.code == ExportCode::NotAsked ? outcome_is_success(o) : export_done(o.exported);
  if (!good) return BoxKind::Error;
  // The image as the run leaves it still keeps an error: a short track a check or an export
  // left, or another error.
  return errors_left(o) ? BoxKind::ErrorsLeft : BoxKind::Success;
}

std::string transcript_end(const Outcome& o) {
  std::string text;
  // A sheet or an ISO refused: what is wrong with it, which no event has said.
  if (o.code == OutcomeCode::SourceRefused) text += "\n" + cause_text(o.cause) + "\n";
  const std::vector<const Finding*> told = findings_told(o);
  if (!told.empty()) {
    text += "\nFindings:\n";
    // In the transcript as in the report: wrapped at words, for a terminal's width.
    for (const Finding* f : told) {
      text += wrapped("  ", finding_line(*f), "      ") +
              wrapped("    Next: ", finding_advice(*f, o), "      ");
    }
  }
  return text + advice_line(o);
}

std::string advice_line(const Outcome& o) {
  const std::string advice =
      o.exported.code == ExportCode::NotAsked ? outcome_advice(o) : std::string();
  return advice.empty() ? "" : "Next: " + advice + "\n";
}

void show_box(BoxKind kind, const std::string& text, bool window_allowed) {
  // The transcript comes before the box, also when standard output is a file or a pipe.
  fflush(stdout);
  switch (kind) {
    case BoxKind::Success:
      show_message_box("Success", text.c_str(), BoxIcon::Information, window_allowed);
      return;
    case BoxKind::ErrorsLeft:
      show_message_box("Errors left", text.c_str(), BoxIcon::Warning, window_allowed);
      return;
    case BoxKind::Error:
      show_message_box(nullptr, text.c_str(), BoxIcon::Error, window_allowed);
      return;
  }
}
