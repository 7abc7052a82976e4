// The one way a fatal error or the verdict reaches the user: a console line where the kind
// asks for one, then a message box. Fatal kinds end the process once the box is closed.
#pragma once

#include <cstdint>
#include <string>

enum ReportKind : int32_t {
  Fatal = 0,
  OpenFailed = 1,
  Success = 255,
};

// For OpenFailed, text is the image path: it goes to the console line with the system's error
// text, and the box shows a fixed text. Returns for Success only.
void report(ReportKind kind, const char* text);

// report for the kinds that end the process, for callers that must not go on.
[[noreturn]] void report_failure(ReportKind kind, const char* text);

// An image that could not be read or written: the console line names the path and the
// system's error, as for a failed open, and the error box says what became of the image.
[[noreturn]] void report_io_failure(const std::string& path, int error, const char* box_text);
