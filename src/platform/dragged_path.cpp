/*
 * Turns one line of input into candidate file names. The line is trimmed and unquoted as one shell
 * word, and that word, if it is a local file URL, is decoded into a path; the trimmed line follows
 * as a second candidate when it differs. Unquoting comes before the URL test, so a quoted URL is
 * recognised too.
 */
#include "platform/dragged_path.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(const std::string& line) {
  size_t first = 0, end = line.size();
  while (first < end && is_blank(line[first])) ++first;
  while (end > first && is_blank(line[end - 1])) --end;
  return line.substr(first, end - first);
}

// One word as a POSIX shell reads it. False when a quote is left open.
bool shell_word(const std::string& text, std::string& word) {
  word.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (++i < text.size()) word.push_back(text[i]);
    } else if (c == '\'') {
      const size_t close = text.find('\'', i + 1);
      if (close == std::string::npos) return false;
      word.append(text, i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Inside double quotes a backslash escapes only these.
        if (text[i] == '\\' && i + 1 < text.size() &&
            std::string("\"\\$`").find(text[i + 1]) != std::string::npos) {
          ++i;
        }
        word.push_back(text[i]);
      }
      if (i >= text.size()) return false;
    } else {
      // A bare blank does not end the word, so my game.cdi typed without quotes stays whole.
      word.push_back(c);
    }
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// file:///home/me/my%20game.cdi, or file://localhost/..., to /home/me/my game.cdi.
bool from_file_url(const std::string& text, std::string& path) {
  const std::string scheme = "file://";
  if (text.compare(0, scheme.size(), scheme) != 0) return false;
  const size_t slash = text.find('/', scheme.size());
  if (slash == std::string::npos) return false;
  const std::string host = text.substr(scheme.size(), slash - scheme.size());
  // A URL naming another host is no local path; the caller then keeps the word as it was.
  if (!host.empty() && host != "localhost") return false;
  path.clear();
  for (size_t i = slash; i < text.size(); ++i) {
    int high, low;
    // A percent sign without two hex digits after it is kept as it stands; %20 gives 2 * 16 + 0 =
    // 32, a space.
    if (text[i] == '%' && i + 2 < text.size() && (high = hex_digit(text[i + 1])) >= 0 &&
        (low = hex_digit(text[i + 2])) >= 0) {
      path.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      path.push_back(text[i]);
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> dragged_path_readings(const std::string& line) {
  const std::string raw = trimmed(line);
  std::vector<std::string> readings;
  if (raw.empty()) return readings;
  std::string word;
  if (shell_word(raw, word) && !word.empty()) {
    std::string path;
    readings.push_back(from_file_url(word, path) ? path : word);
  }
  // C:\games\x.cdi loses its backslashes as a shell word, so the trimmed line is offered as well;
  // after an open quote it is the only reading.
  if (readings.empty() || readings.front() != raw) readings.push_back(raw);
  return readings;
}
