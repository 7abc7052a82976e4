// The transcript on standard output: each event of a run printed as its line, exactly as the
// program has always worded it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/events.h"
#include "front/log_file.h"
#include "front/text_format.h"

class Transcript final : public EventSink {
 public:
  void on_event(const Event& e) override;
  // A new image: its place in the run (from 1) and how many the run has, and its name, which
  // the progress line gives.
  void start_image(size_t number, size_t count, const std::string& name);
  // The progress line goes, so that the next text starts on a clean line.
  void end_progress();
  // Everything printed goes to the log too, as it is printed.
  void log_to(LogFile* log) { log_ = log; }
  // Prints nothing from here on.
  void silence() { silent_ = true; }
  bool silent() const { return silent_; }
  // Prints a text of the front's own.
  void print(const std::string& text);
  // On a terminal the output ends with a line break, so that the shell's prompt starts on a
  // line of its own.
  void finish();

 private:
  // A long read or write shows how far it has come on standard error, when that is a terminal.
  void show_progress(const Event& e);

  bool progress_started_ = false;
  size_t progress_shown_ = 0;          // the length of the progress line on the terminal, if one is
  std::string progress_lead_;          // "[2/3] copy2.cdi: "
  bool progress_to_terminal_ = false;  // found once for each long read or write
  std::chrono::steady_clock::time_point progress_start_;
  bool at_line_start_ = true;
  bool silent_ = false;
  LogFile* log_ = nullptr;
};
