// The command line: the options, and the images and folders to run on.
#pragma once

#include <string>
#include <vector>

struct Options {
  bool help = false;
  bool version = false;
  bool check = false;
  bool json = false;    // one JSON document for the whole run, in place of transcripts and boxes
  std::string unknown;  // the first argument that looks like an option and is none
  std::vector<std::string> paths;
};

// args are the arguments after the program's name. "--" ends the options; after it, and for
// any argument that does not begin with a dash, every argument is a path.
Options parse_options(const std::vector<std::string>& args);
