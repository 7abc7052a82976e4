/*
 * Turns the results of a run into the words a reader gets at its end: the lines for each image,
 * the total, the batch's box and the line of a quiet run. Two judgements are shared by these
 * texts. result_name gives the short name that total_line counts by, and needs_attention parts the
 * fine images from those that are not, for which reason then says why. Nothing here prints or
 * changes a result: each function works from the results handed in, and file names and DAT titles
 * pass through printable on the way.
 */
#include "front/summary.h"

#include <cstring>

#include "front/export_words.h"
#include "front/problem_table.h"
#include "front/report.h"
#include "front/text_format.h"
#include "front/transcript.h"

namespace {

// What a summary tells apart, in this order, and how the total counts each.
struct Group {
  // Must equal what result_name returns, letter for letter, since total_line compares the two with
  // strcmp. An image whose name has no row here still counts in the number of images but in no
  // group.
  const char* name;
  const char* counted;
};
constexpr Group kGroups[] = {{"fixed", "fixed"},
                             {"fixed, errors left", "fixed with errors left"},
                             {"can be fixed", "can be fixed"},
                             {"can be fixed, errors left", "can be fixed with errors left"},
                             {"exported", "exported"},
                             {"nothing to do", "nothing to do"},
                             {"errors left", "with errors left"},
                             {"could not be fixed", "could not be fixed"},
                             {"could not be written", "could not be written"},
                             {"not exported", "not exported"},
                             {"could not be processed", "could not be processed"}};

// The box's text on one line: its paragraphs joined.
std::string one_line(const std::string& box) {
  // part gathers the current line and joins the result at each break. Empty parts are dropped, so
  // A, a blank line and B give "A. B", with no stray mark for the blank line.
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

// --dat: what the DAT says of the disc, after its line.
std::string dat_note(const Outcome& o) {
  if (!o.dat.asked) return "";
  switch (o.dat.verdict) {
    case DatVerdict::Verified:
      return "; DAT: verified: " + printable(o.dat.game);
    case DatVerdict::Partial:
      return "; DAT: partial: " + printable(o.dat.game);
    case DatVerdict::None:
      break;
  }
  return "; DAT: not in the DAT";
}

// Both arms are members of r, so the reference returned is good only as long as r is.
const std::string& shown(const ImageResult& r) {
  return r.shown.empty() ? r.path : r.shown;
}

std::string line_of(const ImageResult& r, bool with_reason) {
  std::string text = "  " + printable(shown(r)) + ": " + result_name(r);
  if (with_reason) text += " (" + reason(r) + ")";
  const std::string errors = errors_of(r.outcome);
  if (!errors.empty()) text += "; errors: " + errors;
  return text + dat_note(r.outcome) + "\n";
}

bool export_asked(const ImageResult& r) {
  return r.outcome.exported.code != ExportCode::NotAsked;
}

}  // namespace

int result_status(const ImageResult& r) {
  return image_status(r.outcome) | export_status(r.outcome.exported);
}

const char* result_name(const ImageResult& r) {
  if (export_asked(r)) return export_done(r.outcome.exported) ? "exported" : "not exported";
  return outcome_name(r.outcome);
}

// An export that failed or an error left settles it first. The status test then catches the other
// failures, but a repair found under --check has a status of its own that is not 0, so CanBeFixed
// is excepted; if an error would remain after that repair, the second test has already returned
// true.
bool needs_attention(const ImageResult& r) {
  if (export_status(r.outcome.exported) != 0) return true;
  if (error_left(r.outcome)) return true;
  return exit_status(r.outcome.kind) >= kStatusErrorsLeft &&
         r.outcome.kind != OutcomeKind::CanBeFixed;
}

// The first answer that applies wins: the export's failure, the outcome's own cause, the errors
// left on an otherwise successful image, then the box's text. Callers put it inside a line, so it
// must hold no line break.
std::string reason(const ImageResult& r) {
  if (export_status(r.outcome.exported) != 0) {
    return "not exported: " + export_cause(r.outcome.exported);
  }
  const std::string cause = cause_text(r.outcome.cause);
  if (!cause.empty()) return cause;
  if (outcome_is_success(r.outcome) && error_left(r.outcome)) {
    // An image with nothing to do, or fixed, but an error is left: the errors are why.
    std::string errors;
    for (const Finding& f : r.outcome.findings) {
      if (f.code() == FindingCode::ShortAudioTrack || finding_severity(f) != Severity::Error) {
        continue;
      }
      errors += (errors.empty() ? "" : "; ") + finding_text(f);
    }
    return errors;
  }
  return one_line(outcome_text(r.outcome));
}

// Goes over the results twice with the same test, so an image lands either in the first part or
// under "Not fine:", never in both. Without verbose, five sound images become one counted line;
// with it they are named and the count is left out.
std::string summary_lines(const std::vector<ImageResult>& results, bool verbose) {
  std::string text;
  int nothing = 0;
  for (const ImageResult& r : results) {
    if (needs_attention(r)) continue;
    // Matched against a DAT, every image is named with what the DAT says of it.
    const bool quiet_kind =
        r.outcome.kind == OutcomeKind::NothingToDo && !export_asked(r) && !r.outcome.dat.asked;
    if (quiet_kind) ++nothing;
    if (!quiet_kind || verbose) text += line_of(r, false);
  }
  if (!verbose && nothing > 0) {
    text += "  " + std::to_string(nothing) + (nothing == 1 ? " image" : " images") +
            " with nothing to do\n";
  }
  // Those that are not fine last, just above the total, where a long batch's ending is read.
  std::string not_fine;
  for (const ImageResult& r : results) {
    if (needs_attention(r)) not_fine += line_of(r, true);
  }
  if (!not_fine.empty()) text += "Not fine:\n" + not_fine;
  return text;
}

std::string total_line(const std::vector<ImageResult>& results) {
  std::string line = std::to_string(results.size()) + (results.size() == 1 ? " image" : " images");
  const char* separator = ": ";
  for (const Group& group : kGroups) {
    int count = 0;
    for (const ImageResult& r : results) count += std::strcmp(result_name(r), group.name) == 0;
    if (count == 0) continue;
    line += separator + std::to_string(count) + " " + group.counted;
    separator = ", ";
  }
  return line;
}

std::string batch_box_text(const std::vector<ImageResult>& results) {
  std::string text = total_line(results);
  std::vector<std::string> names;
  for (const ImageResult& r : results) {
    if (needs_attention(r)) names.push_back(printable(shown(r)));
  }
  if (names.empty()) return text;
  text += "\n\nNot fine:";
  // Stops at the first name that would pass kBoxTextLimit, even if a later one is shorter, so the
  // names left out are exactly those from listed on: 10 names stopped at listed 7 give "and 3
  // more".
  size_t listed = 0;
  for (; listed < names.size(); ++listed) {
    const std::string more = "\n" + names[listed];
    if (text.size() + more.size() > kBoxTextLimit) break;
    text += more;
  }
  if (listed < names.size()) text += "\nand " + std::to_string(names.size() - listed) + " more";
  return text;
}

// An error ends the search at once, while an image with errors left only raises the kind, since a
// later one may still be worse. An empty batch is a success.
BoxKind batch_box_kind(const std::vector<ImageResult>& results) {
  BoxKind kind = BoxKind::Success;
  for (const ImageResult& r : results) {
    const BoxKind image = image_box_kind(r.outcome);
    if (image == BoxKind::Error || export_status(r.outcome.exported) != 0) return BoxKind::Error;
    if (image == BoxKind::ErrorsLeft) kind = BoxKind::ErrorsLeft;
  }
  return kind;
}

std::string quiet_line(const ImageResult& r) {
  std::string line = "merrow: " + printable(shown(r)) + ": " + result_name(r);
  if (needs_attention(r)) line += ": " + reason(r);
  const std::string errors = errors_of(r.outcome);
  if (!errors.empty()) line += "; errors: " + errors;
  return line + dat_note(r.outcome) + "\n";
}
