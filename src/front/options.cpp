#include "front/options.h"

#include <cstring>

namespace {

struct LongOption {
  const char* name;
  bool Options::*flag;          // an option on its own
  std::string Options::*value;  // an option that takes a value
  const char* value_name;       // what the value is, for the usage error
};

const LongOption kLong[] = {
    {"help", &Options::help, nullptr, nullptr},
    {"version", &Options::version, nullptr, nullptr},
    {"check", &Options::check, nullptr, nullptr},
    {"json", &Options::json, nullptr, nullptr},
    {"quiet", &Options::quiet, nullptr, nullptr},
    {"verbose", &Options::verbose, nullptr, nullptr},
    {"sectors", &Options::sectors, nullptr, nullptr},
    {"hash", &Options::hash, nullptr, nullptr},
    {"force", &Options::force, nullptr, nullptr},
    {"raw", &Options::raw, nullptr, nullptr},
    {"drop-subchannel", &Options::drop_subchannel, nullptr, nullptr},
    {"no-box", &Options::no_box, nullptr, nullptr},
    {"fix", &Options::fix, nullptr, nullptr},
    {"layout", nullptr, &Options::layout, "a layout: audio+data or data+data"},
    {"log", nullptr, &Options::log, "a file"},
    {"dat", nullptr, &Options::dat, "a DAT file"},
    {"export", nullptr, &Options::export_format, "a format: cue, toc, iso or cdi"},
    {"output", nullptr, &Options::output, "a folder"},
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

// An option's value: the rest of the argument, or the next argument.
void take_value(const std::string& option, const char* what, const std::string* attached,
                const std::vector<std::string>& args, size_t& i, std::string& out, Options& o) {
  if (attached != nullptr) {
    out = *attached;
  } else if (i + 1 < args.size()) {
    out = args[++i];
  } else {
    return set_error(o, "option '" + option + "' needs " + what);
  }
  if (out.empty()) set_error(o, "option '" + option + "' needs " + what);
}

// A long option, written whole or as a unique prefix; one that takes a value takes the next
// argument or =VALUE.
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
  const std::string attached = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
  take_value("--" + std::string(found->name), found->value_name,
             eq == std::string::npos ? nullptr : &attached, args, i, o.*(found->value), o);
}

// What an export needs, and what only an export takes.
void check_export(Options& o) {
  const bool asked = !o.export_format.empty();
  if (asked && o.export_format != "cue" && o.export_format != "toc" && o.export_format != "iso" &&
      o.export_format != "cdi") {
    return set_error(o, "unknown export format '" + o.export_format + "': cue, toc, iso or cdi");
  }
  if (!o.layout.empty() && o.layout != "audio+data" && o.layout != "data+data") {
    return set_error(o, "unknown layout '" + o.layout + "': audio+data or data+data");
  }
  if (o.fix && !asked) return set_error(o, "option '--fix' needs --export");
  if (asked && o.output.empty()) return set_error(o, "option '--export' needs -o DIR");
  if (asked && o.repair) return set_error(o, "--export cannot be combined with -y, -p or -a");
  // -o alone, on a run that writes: the repaired image goes into that folder as a copy.
  if (!asked && !o.output.empty() && o.check) {
    return set_error(o, "option '-o' needs --export, or a run without --check");
  }
  if (!asked && (o.raw || o.drop_subchannel)) {
    set_error(
        o, std::string("option '") + (o.raw ? "--raw" : "--drop-subchannel") + "' needs --export");
  }
  if (!asked && o.force && o.output.empty()) set_error(o, "option '--force' needs --export or -o");
  // An export runs the check first, which writes nothing to the image.
  if (asked) o.check = true;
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
        if (a[k] == 'o') {
          // -o DIR, or -oDIR, ends the group.
          const std::string rest = a.substr(k + 1);
          take_value("-o", "a folder", rest.empty() ? nullptr : &rest, args, i, o.output, o);
          break;
        }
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
  check_export(o);
  return o;
}
