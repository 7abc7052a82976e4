// A file name as a terminal gives it when the file is dragged onto it, or as a user types it:
// quoted in single or double quotes ('it'\''s.cdi'), with blanks escaped (my\ games/x.cdi), or
// as a file:// URL with percent escapes, and followed by a blank or a line break.
#pragma once

#include <string>
#include <vector>

// The names the line may stand for, the most likely first: read as the shell would read one
// word, then the line as it is with only the blanks around it removed. Empty for a blank line.
std::vector<std::string> dragged_path_readings(const std::string& line);
