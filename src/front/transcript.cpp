#include "front/transcript.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "front/export_words.h"
#include "front/problem_table.h"
#include "image/layout.h"
#include "platform/platform.h"

namespace {

const char* type_name(int mode) {
  return mode == Audio ? "Audio" : mode == Mode1 ? "Mode1" : "Mode2";
}

}  // namespace

void Transcript::print(const std::string& text) {
  if (text.empty() || silent_) return;
  if (log_ != nullptr) write_log(*log_, text);
  fputs(text.c_str(), stdout);
  at_line_start_ = text.back() == '\n';
}

void Transcript::finish() {
  if (!silent_ && !at_line_start_ && output_is_terminal()) print("\n");
  fflush(stdout);
}

void Transcript::show_progress(const Event& e) {
  using Clock = std::chrono::steady_clock;
  if (!progress_started_) {
    progress_started_ = true;
    progress_shown_ = false;
    progress_start_ = Clock::now();
    progress_to_terminal_ = error_is_terminal();
  }
  if (e.number >= e.second) {
    progress_started_ = false;
    // The line goes again, so that what follows starts on a clean one.
    if (progress_shown_) fputs("\r                              \r", stderr);
    return;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - progress_start_).count();
  // A short run has no need of it.
  if (!progress_to_terminal_ || seconds < 0.5) return;
  progress_shown_ = true;
  fprintf(stderr, "\r  %3d%%  %.1f MB/s ", static_cast<int>(e.number * 100 / e.second),
          static_cast<double>(e.number) / 1e6 / seconds);
  fflush(stderr);
}

void Transcript::on_event(const Event& e) {
  char line[512];
  switch (e.kind) {
    case EventKind::Progress:
      show_progress(e);
      return;
    case EventKind::ExportNote:
      print(export_note_text(e));
      return;
    case EventKind::Processing:
      image_ = e.text;
      print("Processing file: '" + printable(e.text) + "'\n");
      return;
    case EventKind::IoError:
      // The image's own error is the system's words; another file's names the file.
      cause_ = e.text == image_ ? io_reason_text(e) : printable(e.text) + ": " + io_reason_text(e);
      print("\n" + printable(e.text) + ": " + io_reason_text(e) + "\n");
      return;
    case EventKind::RolledBack:
      print("An interrupted repair had not reached the image: its journal is removed\n");
      return;
    case EventKind::Completed:
      print("An interrupted repair is finished from its journal\n");
      return;
    case EventKind::FinishedJournal:
      print(
          "The image holds a finished repair whose journal was left beside it; a run without "
          "--check removes it\n");
      return;
    case EventKind::NotLocked:
      print(std::string("The image cannot be locked (") + strerror(e.error) + ")" +
            (e.number != 0 ? ": another program may change it during the check\n"
                           : ": nothing will be written\n"));
      return;
    case EventKind::NotAnImage:
      cause_ = not_an_image_text(e);
      print(cause_ + "\n");
      return;
    case EventKind::HeaderOffset:
      snprintf(line, sizeof line, "Header offset: %" PRId64 "\n\n", e.number);
      break;
    case EventKind::Analyzing:
      snprintf(line, sizeof line, "Analyzing image...\n");
      break;
    case EventKind::Version:
      snprintf(line, sizeof line, "This is a v%s image\n", version_number(e.number));
      break;
    case EventKind::Sessions:
      snprintf(line, sizeof line, "Found %d session(s)\n", static_cast<int>(e.number));
      break;
    case EventKind::SessionTracks:
      snprintf(line, sizeof line, "\nSession %d has %d track(s)\n", 1, static_cast<int>(e.number));
      break;
    case EventKind::Listing:
      snprintf(line, sizeof line, "Track: %2d  Type: %s  Size: %-6ld  \n", e.track,
               type_name(e.mode), static_cast<long>(e.number));
      break;
    case EventKind::DataTrackShort:
      snprintf(line, sizeof line,
               "\nTrack %d is too short, but can't be fixed (data tracks are not supported)\n",
               e.track);
      break;
    case EventKind::Trying:
      snprintf(line, sizeof line, "Trying to fix (stealing %" PRId64 " sectors)...", e.number);
      break;
    case EventKind::Transferred:
      transfers_.push_back(e);
      snprintf(line, sizeof line, "Success!\n");
      break;
    case EventKind::Retry:
      snprintf(line, sizeof line, "Failed, will try again in next pass\n");
      break;
    case EventKind::TryingPrevious:
      snprintf(line, sizeof line, "Failed\nTrying from previous track (%" PRId64 " sectors)...",
               e.number);
      break;
    case EventKind::PlanStart:
      snprintf(line, sizeof line,
               "\nThe repair track by track leaves a track short: planning the moves across each "
               "run of audio tracks\n");
      break;
    case EventKind::PlanMove:
      transfers_.push_back(e);
      snprintf(line, sizeof line, "Moving %" PRId64 " sectors from track %d to track %d\n",
               e.number, e.track, e.other);
      break;
    case EventKind::RunLacks:
      snprintf(line, sizeof line,
               "Cannot fix: tracks %d to %d hold %" PRId64 " sectors; %d tracks need %" PRId64 "\n",
               e.track, e.other, e.number, e.other - e.track + 1, e.second);
      break;
    case EventKind::NoNeighbour:
      snprintf(line, sizeof line,
               "Cannot fix: track %d has no audio track beside it that stores its sectors in the "
               "same size\n",
               e.track);
      break;
    case EventKind::PlanOutOfRange:
      snprintf(line, sizeof line,
               "Cannot fix: a length, start or total the plan rewrites would leave its 32-bit "
               "field\n");
      break;
    case EventKind::LastRefused:
      snprintf(line, sizeof line,
               "Failed\nSorry, could not steal from previous track (too short or different "
               "type)");
      break;
  }
  // What a run lacks is the cause of an image left short.
  if (e.kind == EventKind::RunLacks || e.kind == EventKind::NoNeighbour ||
      e.kind == EventKind::PlanOutOfRange) {
    cause_ = line;
    if (!cause_.empty() && cause_.back() == '\n') cause_.pop_back();
  }
  print(line);
}
