#include "platform/box_text.h"

#include <cstdio>
#include <string>

// The line breaks that lay a text out in a window (an empty first line, a last line break)
// would only be stray blank lines here.
void write_box_text(const char* title, const char* text) {
  std::string body = text;
  while (!body.empty() && body.front() == '\n') body.erase(0, 1);
  while (!body.empty() && body.back() == '\n') body.pop_back();
  fprintf(stderr, "%s\n%s\n", title != nullptr ? title : "Error", body.c_str());
  fflush(stderr);
}
