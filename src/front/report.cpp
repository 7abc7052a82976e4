#include "front/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "front/platform.h"

namespace {

constexpr char kOpenFailedText[] =
    "File not found\n\nYou may have typed a wrong name or path to source CDI image";

// A box text holds at most 255 characters.
constexpr size_t kBoxTextLimit = 255;

void print_error_line(const char* path, int error) {
  printf("\n%s: %s\n", path, strerror(error));
}

}  // namespace

void report(ReportKind kind, const char* text) {
  const int error = errno;
  if (kind == OpenFailed) print_error_line(text, error);
  const std::string box_text =
      std::string(kind == OpenFailed ? kOpenFailedText : text).substr(0, kBoxTextLimit);
  // The transcript comes before the box, also when standard output is a file or a pipe.
  fflush(stdout);
  if (kind == Success) {
    show_message_box("Success", box_text.c_str(), BoxIcon::Information);
    return;
  }
  show_message_box(nullptr, box_text.c_str(), BoxIcon::Error);
  end_process();
}

void report_failure(ReportKind kind, const char* text) {
  report(kind, text);
  end_process();  // not reached: report ends the process for every kind but Success
}

void report_io_failure(const std::string& path, int error, const char* box_text) {
  print_error_line(path.c_str(), error);
  report_failure(Fatal, box_text);
}
