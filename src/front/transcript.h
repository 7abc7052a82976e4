// The transcript on standard output: each event of a run printed as its line, exactly as the
// program has always worded it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "front/log_file.h"
#include "front/text_format.h"
#include "repair/events.h"

class Transcript final : public EventSink {
 public:
  void on_event(const Event& e) override;
  // The transfers of the image being run, for the check's account of them.
  const std::vector<Event>& transfers() const { return transfers_; }
  void start_image() {
    transfers_.clear();
    cause_.clear();
    progress_started_ = false;
  }
  // The transcript's own words for why the image at hand was not fixed or processed, where it
  // gave one (what a run lacks, the system's error for a file); empty otherwise.
  const std::string& cause() const { return cause_; }
  // Everything printed goes to the log too, as it is printed.
  void log_to(LogFile* log) { log_ = log; }
  // Prints nothing from here on, but still keeps the transfers (for --json).
  void silence() { silent_ = true; }
  // Prints a text of the front's own.
  void print(const std::string& text);
  // On a terminal the output ends with a line break, so that the shell's prompt starts on a
  // line of its own.
  void finish();

 private:
  // A long read or write shows how far it has come on standard error, when that is a terminal.
  void show_progress(const Event& e);

  std::vector<Event> transfers_;
  bool progress_started_ = false;
  bool progress_shown_ = false;
  bool progress_to_terminal_ = false;  // found once for each long read or write
  std::chrono::steady_clock::time_point progress_start_;
  bool at_line_start_ = true;
  bool silent_ = false;
  std::string cause_;
  std::string image_;  // the path of the image at hand
  LogFile* log_ = nullptr;
};
