// Merrow: lists the tracks of a CDI image's first session and lengthens every audio track
// shorter than 302 sectors, which would otherwise break the burn. Many images, or folders of
// them, run one after another; the exit status tells scripts what became of them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "front/image_list.h"
#include "front/options.h"
#include "front/report.h"
#include "front/run_image.h"
#include "front/summary.h"
#include "front/transcript.h"
#include "front/usage.h"
#include "platform/platform.h"

namespace {

// The account a check gives of the repair a real run would write.
void print_planned_repair(Transcript& out, const Outcome& outcome) {
  if (outcome.kind != OutcomeKind::CanBeFixed) return;
  out.print("\nA run without --check would move:\n");
  for (const Event& e : out.transfers()) {
    out.print("  " + std::to_string(e.number) + " sectors from track " + std::to_string(e.track) +
              " to track " + std::to_string(e.other) + "\n");
  }
}

Outcome empty_folder() {
  return {OutcomeKind::NotProcessed, false, "No image found\n\nThe folder holds no .cdi file"};
}

Outcome unreadable_folder(Transcript& out, const ListedImage& image) {
  const std::string reason = std::strerror(image.walk_error);
  out.print(printable_name(image.path) + ": " + reason + "\n");
  return {OutcomeKind::NotProcessed, false,
          "Could not read the folder\n\n" + reason + "\n\nThe images in it were not processed"};
}

Outcome run_listed(Transcript& out, const ListedImage& image, const Options& options) {
  if (image.empty_folder) return empty_folder();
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
  std::vector<ImageResult> results;
  int status = 0;
  for (const ListedImage& image : images) {
    if (!results.empty()) out.print("\n");
    out.start_image();
    const Outcome outcome = run_listed(out, image, options);
    if (options.check) print_planned_repair(out, outcome);
    if (!batch || boxes_for_each_image()) show_outcome_box(outcome);
    results.push_back({image.path, outcome});
    status |= exit_status(outcome.kind);
  }
  if (batch) {
    out.print("\n" + summary_lines(results) + total_line(results) + "\n");
    show_outcome_box(batch_outcome(results));
  }
  out.finish();
  return status;
}
