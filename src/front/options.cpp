#include "front/options.h"

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  bool options_ended = false;
  for (const std::string& a : args) {
    if (options_ended || a.empty() || a[0] != '-') {
      o.paths.push_back(a);
    } else if (a == "--") {
      options_ended = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--check" || a == "-n") {
      o.check = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (o.unknown.empty()) {
      o.unknown = a;
    }
  }
  return o;
}
