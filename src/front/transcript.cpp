/*
 * Words each event of a run as its line on standard output, and keeps a progress line on standard
 * error during long reads and writes. on_event sends progress to show_progress and all else to
 * print, which wipes the progress line first, so the two never mix on a terminal. start_image
 * comes before an image's events, as it sets the name the progress line leads with, and finish
 * comes last.
 */
#include "front/transcript.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "front/problem_table.h"
#include "image/layout.h"
#include "image/not_an_image.h"
#include "platform/platform.h"

void Transcript::print(const std::string& text) {
  if (text.empty() || silent_) return;
  end_progress();
  if (log_ != nullptr) write_log(*log_, text);
  fputs(text.c_str(), stdout);
  at_line_start_ = text.back() == '\n';
}

// The closing line break goes through print, so a log gets it too.
void Transcript::finish() {
  if (!silent_ && !at_line_start_ && output_is_terminal()) print("\n");
  fflush(stdout);
}

void Transcript::start_image(size_t number, size_t count, const std::string& name) {
  end_progress();
  // A read that broke off sent no last event; without this the next image would be timed from the
  // old start.
  progress_started_ = false;
  progress_lead_ = (count > 1 ? "[" + std::to_string(number) + "/" + std::to_string(count) + "] "
                              : std::string()) +
                   printable(name) + ": ";
}

void Transcript::end_progress() {
  if (progress_shown_ == 0) return;
  // Writes as many blanks as the line was long, then returns to the first column for the next
  // text.
  fprintf(stderr, "\r%*s\r", static_cast<int>(progress_shown_), "");
  fflush(stderr);
  progress_shown_ = 0;
}

void Transcript::show_progress(const Event& e) {
  using Clock = std::chrono::steady_clock;
  if (!progress_started_) {
    progress_started_ = true;
    progress_start_ = Clock::now();
    progress_to_terminal_ = error_is_terminal();
  }
  // Tested before any division: past this point total is greater than done, so an empty run with a
  // total of 0 never reaches the percentage.
  if (e.done >= e.total) {
    progress_started_ = false;
    end_progress();
    return;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - progress_start_).count();
  // A short run has no need of it.
  if (!progress_to_terminal_ || seconds < 0.5 || e.done <= 0) return;
  // Neither divisor can be 0 here, as at least half a second has passed and done is above 0. With
  // 300 of 700 MB done in 10 seconds, the rate is 30 MB/s and 13.3 seconds are left, shown as "14
  // s left"; 150 seconds would show as "3 min left".
  const double rate = static_cast<double>(e.done) / seconds;
  const double left = static_cast<double>(e.total - e.done) / rate;
  const std::string time_left = left < 100
                                    ? format_text("%d s left", static_cast<int>(left + 1))
                                    : format_text("%d min left", static_cast<int>(left / 60 + 1));
  const std::string line = progress_lead_ + (e.exporting ? "exporting " : "checking sectors ") +
                           format_text("%d%%, %d MB/s, ", static_cast<int>(e.done * 100 / e.total),
                                       static_cast<int>(rate / 1e6 + 0.5)) +
                           time_left;
  // Padded over the line before, which may have been longer.
  fprintf(stderr, "\r%-*s", static_cast<int>(progress_shown_), line.c_str());
  fflush(stderr);
  // Keeps the longest length so far, so that end_progress wipes every column used.
  progress_shown_ = std::max(progress_shown_, line.size());
}

void Transcript::on_event(const Event& e) {
  // Handled before the test of silent_, so a silenced transcript still shows progress.
  if (e.kind == EventKind::Progress) {
    show_progress(e);
    return;
  }
  // Nothing to word for a transcript that prints nothing.
  if (silent_) return;
  // There is no default, so a compiler that warns of missing enumerators points at a new kind;
  // Progress is listed only for that.
  switch (e.kind) {
    case EventKind::Progress:
      return;
    case EventKind::Source:
      if (e.what == 1) {
        // Picks the article: a text that begins with "a" reads "as an audio+data disc", others "as
        // a".
        print("This is an ISO image, laid out as a" + std::string(e.text[0] == 'a' ? "n " : " ") +
              e.text + " disc\n");
      } else {
        print(format_text("This is a CUE sheet of %d file(s)\n", e.count));
      }
      return;
    case EventKind::SourceNotWritten:
      print(
          "\nMerrow writes a CUE sheet or an ISO only by building a CDI of it: merrow --export "
          "cdi -o DIR " +
          std::string("IMAGE") + "\n");
      return;
    case EventKind::Processing:
      print("Processing file: '" + printable(e.text) + "'\n");
      return;
    case EventKind::IoError:
      print("\n" + printable(e.text) + ": " + io_reason_text(e.reason, e.error) + "\n");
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
      print(std::string("The image cannot be locked (") + error_text(e.error) + ")" +
            (e.check ? ": another program may change it during the check\n"
                     : ": nothing will be written\n"));
      return;
    case EventKind::NotAnImage:
      print(not_an_image_text(static_cast<NotAnImage>(e.what), e.size, e.version) + "\n");
      return;
    case EventKind::HeaderOffset:
      print(format_text("Header offset: %" PRId64 "\n\n", e.position));
      return;
    case EventKind::Analyzing:
      print("Analyzing image...\n");
      return;
    case EventKind::Version:
      print(format_text("This is a v%s image\n", version_number(e.version)));
      return;
    case EventKind::Sessions:
      print(format_text("Found %d session(s)\n", e.count));
      return;
    case EventKind::SessionTracks:
      print(format_text("\nSession %d has %d track(s)\n", 1, e.count));
      return;
    case EventKind::Repair:
      print(repair_step_text(e.step));
      return;
  }
}
