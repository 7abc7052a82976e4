/*
 * Builds the texts a run is expected to print, and reduces captured output to the part those texts
 * cover. The first group of functions returns pieces of transcript that a test joins with + in the
 * order they are printed; the box functions do the same for the message box, and status_of derives
 * the exit status from the finished box text. The later functions work the other way, on real
 * output: they cut advice, findings and the disc report, so what is left can be compared with the
 * built texts.
 */
#include "transcript_texts.h"

#include <cstdio>
#include <regex>
#include <sstream>
#include <vector>

#include <cstdio>

std::string intro(const std::string& path) {
  return "Merrow " MERROW_RELEASE "\n\nProcessing file: '" + path + "'\n";
}

// A version that is neither V2 nor V35 is named 3, so an unknown version needs its text written
// out by the test.
std::string head(int64_t offset, uint32_t version, int sessions) {
  const char* name = version == V2 ? "2" : version == V35 ? "3.5" : "3";
  return "Header offset: " + std::to_string(offset) + "\n\nAnalyzing image...\nThis is a v" + name +
         " image\nFound " + std::to_string(sessions) + " session(s)\n";
}

std::string session(int tracks) {
  return "\nSession 1 has " + std::to_string(tracks) + " track(s)\n";
}

// Number and size are padded to fixed widths, blanks at the line end included: size 100 is
// followed by three padding blanks and then the two of the format.
std::string track(int number, const char* type, long size) {
  char line[96];
  snprintf(line, sizeof line, "Track: %2d  Type: %s  Size: %-6ld  \n", number, type, size);
  return line;
}

std::string audio(int number, long size) {
  return track(number, "Audio", size);
}

// Ends without a newline because the outcome follows on the same line; from_previous() starts with
// the "Failed" that completes it.
std::string trying(long n) {
  return "Trying to fix (stealing " + std::to_string(n) + " sectors)...";
}

std::string from_previous(long n) {
  return "Failed\nTrying from previous track (" + std::to_string(n) + " sectors)...";
}

std::string data_notice(int number) {
  return "\nTrack " + std::to_string(number) +
         " is too short, but can't be fixed (data tracks are not supported)\n";
}

namespace {

// As the native build shows a box: the title, then the text without the line breaks around it.
std::string box(const char* title, std::string text) {
  while (!text.empty() && text.front() == '\n') text.erase(0, 1);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return std::string(title) + "\n" + text + "\n";
}

}  // namespace

std::string plan_start() {
  return "\nThe repair track by track leaves a track short: planning the moves across each run of "
         "audio tracks\n";
}

std::string plan_move(long n, int from, int to) {
  return "Moving " + std::to_string(n) + " sectors from track " + std::to_string(from) +
         " to track " + std::to_string(to) + "\n";
}

// Both ends of the run count: tracks 1 to 2 give m = 2 and a need of 604 sectors.
std::string run_lacks(int first, int last, long holds) {
  const int m = last - first + 1;
  return "Cannot fix: tracks " + std::to_string(first) + " to " + std::to_string(last) + " hold " +
         std::to_string(holds) + " sectors; " + std::to_string(m) + " tracks need " +
         std::to_string(302L * m) + "\n";
}

std::string no_neighbour(int number) {
  return "Cannot fix: track " + std::to_string(number) +
         " has no audio track beside it that stores its sectors in the same size\n";
}

std::string success_box(const std::string& text) {
  return box("Success", text);
}
std::string error_box(const std::string& text) {
  return box("Error", text);
}

// Takes off one final newline first, since box() trims just the outer ends and would leave an
// extra blank line before the closing sentence.
std::string refused_box(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return error_box(text + "\n\nNothing was written");
}

int status_of(const std::string& box) {
  if (box.empty()) return 32;  // only a cancelled run shows no box
  if (box == kNothingToDo) return 0;
  if (box == kFixed) return 1;
  if (box == kCanBeFixed) return 4;
  if (box == kNotFixed || box == kSingleTrack) return 4;
  // A repair worked out that could not be written: the image is still short, and not written.
  for (const char* text :
       {"Could not open the image for writing", "Could not write the repair's journal",
        "Could not lock the image", "Could not write the image\n\nIt was left unchanged",
        "Could not write the image\n\nThe repair may not", "Could not write the image\n\nIt may"}) {
    // rfind with position 0 matches only at the start, so these texts may be followed by further
    // details.
    if (box.rfind(std::string("Error\n") + text, 0) == 0) return 12;
  }
  // A box text not matched above ends up here, so a new outcome with another status needs its own
  // test before this line.
  return 8;
}

namespace {

bool is_finding_line(const std::string& line) {
  static const std::regex finding("^(error|warning) [a-z0-9-]+: .*|^and [0-9]+ more$|^  Next: .*");
  return std::regex_match(line, finding);
}

}  // namespace

std::string seed_box(const std::string& err) {
  std::vector<std::string> kept;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    // What the end of a run adds: the findings left with their advice, the outcome's advice,
    // and the title of a good verdict on an image that keeps an error.
    if (is_finding_line(line) || line.rfind("Next: ", 0) == 0) {
      // The blank line that set the dropped line apart goes with it, one at most for each dropped
      // line.
      if (!kept.empty() && kept.back().empty()) kept.pop_back();
      continue;
    }
    // The prompt's own words can stand before the title on its line.
    const std::string left = "Errors left";
    // Compares the end of the line only, keeping whatever stands before the title; the size check
    // stops the subtraction from wrapping on short lines.
    if (line.size() >= left.size() &&
        line.compare(line.size() - left.size(), left.size(), left) == 0) {
      line.replace(line.size() - left.size(), left.size(), "Success");
    }
    kept.push_back(line);
  }
  std::string out;
  for (const std::string& line : kept) out += line + "\n";
  // The loop ends every line with a newline, so one is taken back when the input had none at its
  // end.
  if (!err.empty() && err.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

// Warnings and the "and N more" line leave the result at 0; one error line is enough for 4.
int findings_bit(const std::string& err) {
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    if (is_finding_line(line) && line.rfind("error ", 0) == 0) return 4;
  }
  return 0;
}

std::string without_disc_report(const std::string& out) {
  const size_t report = out.rfind("\nDisc: V");
  return report == std::string::npos ? seed_transcript(out) : out.substr(0, report);
}

std::string seed_transcript(std::string out) {
  // The outcome's advice: the last line.
  const size_t next = out.rfind("Next: ");
  // Cut only if it starts a line and its newline is the last character of the output. This has to
  // come before the findings check, which an unindented advice line would fail.
  if (next != std::string::npos && (next == 0 || out[next - 1] == '\n') &&
      out.find('\n', next) == out.size() - 1) {
    out.erase(next);
  }
  // The findings left, with their advice: the block before it.
  const size_t findings = out.rfind("\nFindings:\n");
  if (findings != std::string::npos && out.find("\nDisc: V") == std::string::npos) {
    bool block = true;
    // 11 is the length of the searched heading with both newlines. A single line without the
    // two-blank indent, even an empty one, keeps the whole block.
    std::istringstream in(out.substr(findings + 11));
    for (std::string line; std::getline(in, line);) {
      block = block && (line.rfind("  ", 0) == 0);
    }
    if (block) out.erase(findings);
  }
  return out;
}

std::string too_small(long bytes) {
  return "The file is too small to be an image (" + std::to_string(bytes) + " bytes)\n";
}

std::string not_a_trailer(uint32_t version) {
  char word[16];
  snprintf(word, sizeof word, "0x%08X", version);
  return std::string("The file's last 8 bytes are not a CDI trailer (version word ") + word + ")\n";
}
