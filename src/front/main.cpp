// Merrow: lists the tracks of a CDI image's first session and lengthens every audio track
// shorter than 302 sectors, which would otherwise break the burn, and reports what else keeps
// the disc from booting, burning or opening. Many images, or folders of them, run one after
// another; the exit status tells scripts what became of them.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "engine/run_image.h"
#include "front/dat_file.h"
#include "front/disc_report.h"
#include "front/export_words.h"
#include "front/image_list.h"
#include "front/json_report.h"
#include "front/options.h"
#include "front/problem_table.h"
#include "front/report.h"
#include "front/summary.h"
#include "front/transcript.h"
#include "front/usage.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"

namespace {

// Text of the front's own that -q and --json still print: to standard output and the log.
void emit(Transcript& out, LogFile& log, const std::string& text) {
  out.end_progress();
  fputs(text.c_str(), stdout);
  write_log(log, text);
}

void box(Transcript& out, LogFile& log, BoxKind kind, const std::string& text,
         bool window_allowed) {
  out.end_progress();
  write_log(log, std::string(kind == BoxKind::Success      ? "Success"
                             : kind == BoxKind::ErrorsLeft ? "Errors left"
                                                           : "Error") +
                     "\n" + text + "\n");
  show_box(kind, text, window_allowed);
}

// The command line as the log's header gives it: each argument as it was typed, in quotes
// where it holds a blank.
std::string command_line_text(int argc, char** argv) {
  std::string text = "merrow";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = printable(argv[i]);
    const bool quote = arg.empty() || arg.find_first_of(" \t\"'") != std::string::npos;
    text += quote ? " \"" + arg + "\"" : " " + arg;
  }
  const std::string folder = current_folder();
  if (!folder.empty()) text += " (in " + printable(folder) + ")";
  return text;
}

// What the log may not be: the run's images.
std::vector<FileIdentity> sources_of(const std::vector<ListedImage>& images) {
  std::vector<FileIdentity> sources;
  for (const ListedImage& image : images) {
    FileIdentity id;
    if (image.inode != 0) {
      id.device = image.device;
      id.inode = image.inode;
      sources.push_back(id);
    } else if (!image.empty_folder && image.walk_error == 0 && identify_path(image.path, id)) {
      sources.push_back(id);
    }
  }
  return sources;
}

// The account a check gives of the repair a real run would write, and of the whole disc.
void print_check_report(Transcript& out, const Outcome& outcome) {
  if (out.silent()) return;  // not worded at all, where nothing is printed
  if (outcome.kind == OutcomeKind::CanBeFixed) {
    out.print("\nA run without --check would move:\n");
    for (const Move& m : outcome.moves) {
      out.print("  " + std::to_string(m.sectors) + " sectors from track " + std::to_string(m.from) +
                " to track " + std::to_string(m.to) + "\n");
    }
  }
  out.print(disc_report(outcome));
}

Outcome unreadable_folder(Transcript& out, const ListedImage& image) {
  out.print(printable(image.path) + ": " + error_text(image.walk_error) + "\n");
  return make_outcome(OutcomeCode::UnreadableFolder, image.walk_error);
}

Outcome run_listed(Transcript& out, const ListedImage& image, const Options& options,
                   const ExportRequest& exporting, const DatFile& dat) {
  if (image.empty_folder) return make_outcome(OutcomeCode::EmptyFolder);
  if (image.walk_error != 0) return unreadable_folder(out, image);
  Request request;
  request.path = image.path;
  request.check = options.check;
  request.sectors = options.sectors;
  request.hash = options.hash;
  if (!options.dat.empty()) request.dat = &dat.games;
  request.exporting = exporting;
  // A copy of the repaired image, where -o names a folder for a run that writes.
  request.fix = options.fix || exporting.format == ExportFormat::Copy;
  if (exporting.format == ExportFormat::Copy) request.check = true;
  request.layout = options.layout == "data+data" ? IsoLayout::DataData : IsoLayout::AudioData;
  request.root = image.root;
  request.relative = image.relative;
  request.no_journal_listed = image.no_journal_listed;
  return run_image(request, out);
}

ExportRequest export_request(const Options& options) {
  ExportRequest r;
  r.format = export_format_of(options.export_format);
  if (r.format == ExportFormat::None && !options.output.empty()) r.format = ExportFormat::Copy;
  r.folder = options.output;
  r.force = options.force;
  r.raw = options.raw;
  r.drop_subchannel = options.drop_subchannel;
  return r;
}

// The log Explorer's batches keep: in the folder dropped first, else beside the first image.
std::string explorer_log_path(const std::vector<std::string>& paths,
                              const std::vector<ListedImage>& images) {
  const std::string& first = paths.front();
  if (!images.empty() && images.front().path != first) return first + "\\merrow-log.txt";
  const size_t slash = first.find_last_of("/\\");
  return (slash == std::string::npos ? "." : first.substr(0, slash)) + "\\merrow-log.txt";
}

}  // namespace

int main(int argc, char** argv) {
  prepare_process();
  const Options options =
      parse_options(std::vector<std::string>(argv + 1, argv + argc), windows_habits());
  if (!options.error.empty()) {
    fprintf(stderr, "merrow: %s\n%s", options.error.c_str(), kUsageLine);
    return kStatusUsage;
  }
  if (options.help) {
    fputs(usage_text(windows_habits()).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    fputs(version_text().c_str(), stdout);
    return 0;
  }
  // A DAT that cannot be read is the command's fault: nothing is opened.
  DatFile dat;
  if (!options.dat.empty()) {
    dat = read_dat(options.dat);
    if (!dat.read) {
      const std::string where = dat.line > 0 ? "line " + std::to_string(dat.line) + ": " : "";
      fprintf(stderr, "merrow: the DAT '%s' cannot be read: %s%s\n%s",
              printable(options.dat).c_str(), where.c_str(), dat.fault.c_str(), kUsageLine);
      return kStatusUsage;
    }
  }

  prepare_console();
  catch_interrupts();
  const bool explorer = started_from_explorer() && !options.json;
  LogFile log;
  Transcript out;
  if (options.json || options.quiet) out.silence();
  const std::string banner = "Merrow " MERROW_RELEASE "\n\n";
  out.print(banner);
  std::vector<std::string> paths = options.paths;
  if (paths.empty() && !choose_image_files(paths)) {
    out.print("Exit requested by user");
    out.finish();
    detach_console();
    end_process(kStatusCancelled);
  }

  const std::vector<ListedImage> images = expand_image_list(paths);
  if (!images.empty()) pause_here_for_tests("images-listed", images.front().path);
  const bool batch = images.size() > 1;
  // The log is opened once the images are known, which it may not be.
  std::string log_path = options.log;
  if (log_path.empty() && explorer && batch) log_path = explorer_log_path(paths, images);
  if (!log_path.empty() &&
      open_log(log, log_path, sources_of(images), command_line_text(argc, argv))) {
    out.log_to(&log);
    if (!options.json && !options.quiet) write_log(log, banner);
  }
  ExportRequest exporting = export_request(options);
  const bool boxes = !options.json;
  const bool each_box = boxes && !options.quiet && (!batch || boxes_for_each_image());
  std::vector<ImageResult> results;
  results.reserve(images.size());
  int status = 0;
  for (const ListedImage& image : images) {
    if (interrupted()) break;
    if (!results.empty()) out.print("\n");
    out.start_image(results.size() + 1, images.size(), file_name_of(image.path));
    // The ending names an image a walk found by its path below the one folder given.
    const std::string shown =
        paths.size() == 1 && !image.relative.empty() ? image.relative : std::string();
    ImageResult result{image.path, run_listed(out, image, options, exporting, dat), shown};
    const Outcome& outcome = result.outcome;
    if (options.check) {
      print_check_report(out, outcome);
    } else if (!out.silent()) {
      // A check's report holds them.
      const std::string hashes = hashes_report(outcome);
      if (!hashes.empty()) out.print("\n" + hashes);
    }
    if (outcome.exported.code != ExportCode::NotAsked) {
      out.print("\n" + export_lines(outcome.exported));
      if (options.quiet) emit(out, log, next_step_lines(outcome.exported));
      // A later image of the same name must not export over these.
      for (const std::string& written : outcome.exported.written) {
        RunOutput o;
        o.image = image.path;
        if (identify_path(written, o.identity)) exporting.written_by_run.push_back(o);
      }
    }
    // What is left and what to do, at the transcript's end, where a console that stays open
    // still shows it: a check's report has said the findings already.
    if (!out.silent()) {
      out.print(options.check && outcome.disc_read ? advice_line(outcome)
                                                   : transcript_end(outcome));
    }
    if (each_box) {
      // In a batch each box names its image.
      std::string text = box_text(result.outcome);
      if (batch) text = printable(image.path) + "\n\n" + text.substr(text.find_first_not_of('\n'));
      box(out, log, image_box_kind(result.outcome), text, !options.no_box);
    }
    if (options.quiet && (outcome.kind != OutcomeKind::NothingToDo || needs_attention(result) ||
                          outcome.dat.asked)) {
      emit(out, log, quiet_line(result));
    }
    // A batch's ending needs the outcome's facts, not the disc it read: only --json prints
    // that, so that a folder of thousands of images keeps no more than it shows.
    if (!options.json) {
      result.outcome.disc = {};
      result.outcome.boot = {};
      result.outcome.sectors.clear();
      result.outcome.hashes = {};
    }
    status |= result_status(result);
    results.push_back(std::move(result));
  }
  const bool stopped = results.size() < images.size();
  std::string closing;
  if (stopped) {
    status |= kStatusCancelled;
    closing = "Interrupted after " + std::to_string(results.size()) + " of " +
              std::to_string(images.size()) + (images.size() == 1 ? " image" : " images");
    out.print("\n" + closing + "\n");
  }
  if (batch) {
    out.print("\n" + summary_lines(results, options.verbose) + total_line(results) + "\n");
    if (options.quiet) emit(out, log, total_line(results) + "\n");
    std::string text = batch_box_text(results);
    if (stopped) text = closing + "\n\n" + text;
    if (explorer && !log.path.empty()) text += "\n\nThe log is in " + log.path;
    if (boxes)
      box(out, log, stopped ? BoxKind::Error : batch_box_kind(results), text, !options.no_box);
  } else if (stopped && boxes) {
    box(out, log, BoxKind::Error, closing, !options.no_box);
  }
  out.finish();
  if (options.json) {
    emit(out, log, json_document(results));
    fflush(stdout);
  }
  // A log that could not be used, or was cut short, was said on standard error.
  if (!log_path.empty() && !close_log(log)) status |= kStatusNotProcessed;
  if (explorer) wait_for_key("\nPress any key to close this window");
  return status;
}
