// Merrow: lists the tracks of a CDI image's first session and lengthens every audio track
// shorter than 302 sectors, which would otherwise break the burn, and reports what else keeps
// the disc from booting, burning or opening. Many images, or folders of them, run one after
// another; the exit status tells scripts what became of them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "front/disc_report.h"
#include "front/image_list.h"
#include "front/json_report.h"
#include "front/options.h"
#include "front/problem_table.h"
#include "front/report.h"
#include "front/run_image.h"
#include "front/summary.h"
#include "front/transcript.h"
#include "front/usage.h"
#include "platform/platform.h"

namespace {

// The account a check gives of the repair a real run would write, and of the whole disc.
void print_check_report(Transcript& out, const Outcome& outcome) {
  if (outcome.kind == OutcomeKind::CanBeFixed) {
    out.print("\nA run without --check would move:\n");
    for (const Event& e : out.transfers()) {
      out.print("  " + std::to_string(e.number) + " sectors from track " + std::to_string(e.track) +
                " to track " + std::to_string(e.other) + "\n");
    }
  }
  out.print(disc_report(outcome));
}

Outcome unreadable_folder(Transcript& out, const ListedImage& image) {
  out.print(printable_name(image.path) + ": " + std::strerror(image.walk_error) + "\n");
  return make_outcome(OutcomeCode::UnreadableFolder, image.walk_error);
}

Outcome run_listed(Transcript& out, const ListedImage& image, const Options& options) {
  if (image.empty_folder) return make_outcome(OutcomeCode::EmptyFolder);
  if (image.walk_error != 0) return unreadable_folder(out, image);
  return run_image(image.path, {options.check}, out);
}

}  // namespace

int main(int argc, char** argv) {
  prepare_process();
  const Options options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.unknown.empty()) {
    fprintf(stderr, "merrow: unknown option '%s'\n%s", options.unknown.c_str(), kUsageLine);
    return kStatusUsage;
  }
  if (options.help) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    puts("Merrow " MERROW_RELEASE);
    return 0;
  }

  prepare_console();
  Transcript out;
  if (options.json) out.silence();
  out.print("Merrow " MERROW_RELEASE "\n\n");
  std::vector<std::string> paths = options.paths;
  if (paths.empty()) {
    std::string chosen;
    if (choose_image_file(chosen)) {
      out.print("Exit requested by user");
      out.finish();
      detach_console();
      end_process(kStatusCancelled);
    }
    paths.push_back(chosen);
  }

  const std::vector<ListedImage> images = expand_image_list(paths);
  const bool batch = images.size() > 1;
  const bool boxes = !options.json;
  std::vector<ImageResult> results;
  std::vector<JsonImage> json;
  int status = 0;
  for (const ListedImage& image : images) {
    if (!results.empty()) out.print("\n");
    out.start_image();
    const Outcome outcome = run_listed(out, image, options);
    if (options.check) print_check_report(out, outcome);
    if (boxes && (!batch || boxes_for_each_image())) show_outcome_box(outcome);
    if (options.json) json.push_back({image.path, outcome, out.transfers()});
    results.push_back({image.path, outcome});
    status |= image_status(outcome);
  }
  if (batch) {
    out.print("\n" + summary_lines(results) + total_line(results) + "\n");
    if (boxes) show_box(batch_sound(results), total_line(results));
  }
  out.finish();
  if (options.json) {
    fputs(json_document(json).c_str(), stdout);
    fflush(stdout);
  }
  return status;
}
