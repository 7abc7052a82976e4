#include "front/options.h"

#include <cstring>

namespace {

struct LongOption {
  const char* name;
  bool Options::*flag;  // null for --log, which takes a value
};

const LongOption kLong[] = {
    {"help", &Options::help},       {"version", &Options::version},
    {"check", &Options::check},     {"json", &Options::json},
    {"quiet", &Options::quiet},     {"verbose", &Options::verbose},
    {"sectors", &Options::sectors}, {"log", nullptr},
};

bool short_option(char c, Options& o) {
  switch (c) {
    case 'h':
    case '?':
      o.help = true;
      return true;
    case 'n':
      o.check = true;
      return true;
    case 'q':
      o.quiet = true;
      return true;
    case 'v':
      o.verbose = true;
      return true;
    case 'y':
    case 'p':
    case 'a':
      o.repair = true;
      return true;
    default:
      return false;
  }
}

void set_error(Options& o, const std::string& message) {
  if (o.error.empty()) o.error = message;
}

// A long option, written whole or as a unique prefix; --log takes the next argument or =VALUE.
void long_option(const std::string& arg, const std::vector<std::string>& args, size_t& i,
                 Options& o) {
  const size_t eq = arg.find('=');
  const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
  const LongOption* found = nullptr;
  int matches = 0;
  for (const LongOption& l : kLong) {
    if (name == l.name) {
      found = &l;
      matches = 1;
      break;
    }
    if (!name.empty() && std::strncmp(l.name, name.c_str(), name.size()) == 0) {
      found = &l;
      ++matches;
    }
  }
  if (matches == 0) return set_error(o, "unknown option '" + arg + "'");
  if (matches > 1) return set_error(o, "option '" + arg + "' is ambiguous");
  if (found->flag != nullptr) {
    if (eq != std::string::npos)
      return set_error(o, "option '--" + std::string(found->name) + "' takes no value");
    o.*(found->flag) = true;
    return;
  }
  if (eq != std::string::npos) {
    o.log = arg.substr(eq + 1);
  } else if (i + 1 < args.size()) {
    o.log = args[++i];
  } else {
    return set_error(o, "option '--log' needs a file");
  }
  if (o.log.empty()) set_error(o, "option '--log' needs a file");
}

}  // namespace

Options parse_options(const std::vector<std::string>& args, bool windows_habits) {
  Options o;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (windows_habits && !options_ended && a == "/?") {
      o.help = true;
    } else if (options_ended || a.empty() || a[0] != '-') {
      o.paths.push_back(a);
    } else if (a == "-") {
      set_error(o, "unknown option '-'");
    } else if (a == "--") {
      options_ended = true;
    } else if (a[1] == '-') {
      long_option(a, args, i, o);
    } else {
      for (size_t k = 1; k < a.size(); ++k) {
        if (!short_option(a[k], o)) {
          set_error(o, "unknown option '" + (a.size() == 2 ? a : "-" + std::string(1, a[k])) + "'" +
                           (a.size() == 2 ? "" : " in '" + a + "'"));
          break;
        }
      }
    }
  }
  // As e2fsck has it: writing nothing and repairing are not asked for at once.
  if (o.check && o.repair) set_error(o, "-n cannot be combined with -y, -p or -a");
  return o;
}
