// The command line: the options, and the images and folders to run on.
#pragma once

#include <string>
#include <vector>

struct Options {
  bool help = false;
  bool version = false;
  bool check = false;    // also set by --export, which writes nothing to the image
  bool json = false;     // one JSON document for the whole run, in place of transcripts and boxes
  bool sectors = false;  // check every data sector's EDC and parity
  bool hash = false;     // hash every track in its Redump form, and the file
  std::string dat;       // --dat: a DAT to match each disc against (hashes it)
  bool quiet = false;    // a line per image that needs attention, and the total
  bool verbose = false;  // the summary names the images with nothing to do too
  bool repair = false;   // -y, -p or -a: fsck's habits for "repair", which is the normal run
  std::string log;       // --log FILE: everything the run prints is appended there too
  std::string export_format;     // --export cue|iso|cdi: write the disc out of CDI
  std::string output;            // -o DIR: where the export goes
  bool force = false;            // an export replaces outputs that exist
  bool raw = false;              // an export rebuilds 2048- and 2336-byte sectors as raw ones
  bool drop_subchannel = false;  // a CUE export drops the sub-channel of 2368/2448-byte sectors
  bool no_box = false;           // the box's text on standard error, never a window
  bool fix = false;              // --export writes the disc as the repair leaves it
  std::string layout;            // --layout audio+data|data+data: a CDI built from an ISO
  // A usage error: the first argument that looks like an option and is none, with its message.
  std::string error;
  std::vector<std::string> paths;
};

// args are the arguments after the program's name. "--" ends the options; after it, and for
// any argument that does not begin with a dash, every argument is a path. Short options may be
// grouped (-nq); a long option may be shortened to any unique prefix (--che). With
// windows_habits, "/?" asks for the help as "-?" does.
Options parse_options(const std::vector<std::string>& args, bool windows_habits);
