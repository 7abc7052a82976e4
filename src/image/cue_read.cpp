/*
 * Reads a CUE sheet line by line into a CueSheet and stops at the first fault. read_cue turns a
 * GDI sheet away, then splits each line with words_of and acts on its first word, in either case.
 * The order of commands matters: a TRACK takes the file named last, the current session and any
 * lead-in pregap waiting for it, while INDEX, PREGAP, POSTGAP and TITLE go to the last track.
 * Whether a track has its INDEX 01 can only be known at the end, so that is checked after the last
 * line.
 */
#include "image/cue_read.h"

#include <cctype>
#include <cstdlib>

#include "image/layout.h"

namespace {

constexpr int kMostTracks = 99;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The words of a line: blanks apart, a double-quoted word whole.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string w;
    // A quote counts only at the start of a word; further on it is an ordinary character. Without
    // a closing quote the word runs to the end of the line, and a pair of quotes with nothing
    // between gives an empty word.
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      w = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
    }
    words.push_back(w);
  }
  return words;
}

// mm:ss:ff as sectors; -1 when it is not one.
int64_t sectors_of(const std::string& time) {
  int64_t parts[3] = {0, 0, 0};
  int part = 0;
  size_t digits = 0;
  for (const char c : time) {
    if (c == ':') {
      // A part needs a digit before its colon, and a third colon is refused here, before part
      // could index past the end of parts.
      if (digits == 0 || ++part > 2) return -1;
      digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c)) && digits < 6) {
      parts[part] = parts[part] * 10 + (c - '0');
      ++digits;
    } else {
      return -1;
    }
  }
  // Exactly two colons and a last part with digits. Seconds stop at 59 and frames at 74, but
  // minutes may go past 59.
  if (part != 2 || digits == 0 || parts[1] > 59 || parts[2] > 74) return -1;
  // A second is 75 sectors: "01:02:03" gives (1 * 60 + 2) * 75 + 3 = 4653.
  return (parts[0] * 60 + parts[1]) * 75 + parts[2];
}

// The size is that of a sector as the file stores it. The mode alone does not give it: Mode 1
// comes with 2048 or 2352 bytes.
struct TrackType {
  const char* name;
  int mode;
  int64_t size;
};

constexpr TrackType kTrackTypes[] = {{"AUDIO", Audio, 2352},
                                     {"MODE1/2048", Mode1, 2048},
                                     {"MODE1/2352", Mode1, 2352},
                                     {"MODE2/2336", Mode2, 2336},
                                     {"MODE2/2352", Mode2, 2352}};

// Takes the sheet as it stands, so the files and tracks read before the fault stay in the result.
CueSheet fail(CueSheet sheet, CueFault fault, int line, const std::string& text) {
  sheet.fault = fault;
  sheet.line = line;
  sheet.text = text;
  return sheet;
}

}  // namespace

bool is_gdi_text(const std::string& text) {
  // A count of tracks alone on the first line, then "1 0 4 2352 track01.bin 0" and so on.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
  // The number must be alone on its line. A CUE sheet begins with a command word, so digits is 0
  // there and the answer is no.
  if (digits == 0 || i >= text.size() || text[i] != '\n') return false;
  const std::vector<std::string> second = words_of(text.substr(i + 1, text.find('\n', i + 1)));
  return second.size() >= 5 && std::isdigit(static_cast<unsigned char>(second[0][0]));
}

CueSheet read_cue(const std::string& text) {
  CueSheet sheet;
  if (is_gdi_text(text)) return fail(sheet, CueFault::Gdi, 1, "");
  int session = 1;
  int32_t lead_in_pregap = 0;
  bool file_open = false;
  int number = 0;
  size_t at = 0;
  // Behind the last line at becomes size + 1, which ends the loop. A text that ends in a newline
  // gives one more line, empty and passed over.
  for (int line_no = 1; at <= text.size(); ++line_no) {
    const size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() + 1 : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A byte order mark in front of the first line, as some Windows tools write it.
    if (line_no == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) continue;
    const std::string command = upper(w[0]);
    // Taken anew for each line, as a push_back to tracks can move them all and leave an older
    // pointer dangling.
    SheetTrack* track = sheet.tracks.empty() ? nullptr : &sheet.tracks.back();
    if (command == "REM") {
      const std::string what = w.size() > 1 ? upper(w[1]) : "";
      if (what == "SESSION" && w.size() > 2) {
        // A word that is no number becomes 0 here, and is refused just as session 3 is.
        session = std::atoi(w[2].c_str());
        if (session < 1 || session > 2)
          return fail(sheet, CueFault::TooManySessions, line_no, line);
      } else if (what == "PREGAP" && w.size() == 3) {
        // Redump's: the pregap of the next session's first track, in the lead-in.
        const int64_t n = sectors_of(w[2]);
        if (n < 0) return fail(sheet, CueFault::BadTime, line_no, line);
        lead_in_pregap = static_cast<int32_t>(n);
      } else if (what == "PREGAP" && w.size() == 6 && upper(w[2]) == "IN" && track != nullptr) {
        // Merrow's: "REM PREGAP IN PREVIOUS FILE 00:02:00".
        const int64_t n = sectors_of(w[5]);
        if (n < 0) return fail(sheet, CueFault::BadTime, line_no, line);
        track->pregap_in_previous = static_cast<int32_t>(n);
      }
      continue;  // any other remark is passed over
    }
    if (command == "FILE") {
      if (w.size() < 3) return fail(sheet, CueFault::NotACommand, line_no, line);
      // The type is the last word of the line, the name the second.
      const std::string type = upper(w.back());
      SheetEntry f;
      f.name = w[1];
      if (type == "BINARY") {
        f.type = CueFileType::Binary;
      } else if (type == "MOTOROLA") {
        f.type = CueFileType::Motorola;
      } else if (type == "WAVE") {
        f.type = CueFileType::Wave;
      } else {
        return fail(sheet, CueFault::FileType, line_no, w.back());
      }
      sheet.files.push_back(f);
      file_open = true;
      continue;
    }
    if (command == "TRACK") {
      if (!file_open) return fail(sheet, CueFault::NoFile, line_no, line);
      if (w.size() < 3) return fail(sheet, CueFault::NotACommand, line_no, line);
      const std::string type = upper(w[2]);
      const TrackType* known = nullptr;
      for (const TrackType& t : kTrackTypes) {
        if (type == t.name) known = &t;
      }
      if (known == nullptr) return fail(sheet, CueFault::TrackType, line_no, w[2]);
      // Counts the TRACK commands themselves, whatever numbers the sheet writes on them.
      if (++number > kMostTracks) return fail(sheet, CueFault::TooManyTracks, line_no, line);
      SheetTrack t;
      t.number = std::atoi(w[1].c_str());
      t.session = session;
      t.mode = known->mode;
      t.sector_size = known->size;
      t.type = known->name;
      // file_open is only set once a file has been added, so size() - 1 cannot wrap around here.
      t.file = sheet.files.size() - 1;
      t.lead_in_pregap = lead_in_pregap;
      // One track alone takes the waiting pregap; without this the tracks after it would get it
      // too.
      lead_in_pregap = 0;
      t.line = line_no;
      sheet.tracks.push_back(t);
      continue;
    }
    if (command == "INDEX") {
      if (track == nullptr || w.size() < 3)
        return fail(sheet, CueFault::IndexBefore, line_no, line);
      const int64_t n = sectors_of(w[2]);
      if (n < 0) return fail(sheet, CueFault::BadTime, line_no, line);
      // An INDEX belongs to the file named last: a track that started in an earlier file goes
      // on in this one only in sheets Merrow does not read.
      if (track->file != sheet.files.size() - 1) {
        return fail(sheet, CueFault::IndexBefore, line_no, line);
      }
      // Two indexes may share a position; only a step back is a fault. Positions are compared, not
      // the index numbers.
      if (!track->indexes.empty() && n < track->indexes.back().at) {
        return fail(sheet, CueFault::IndexBefore, line_no, line);
      }
      track->indexes.push_back({std::atoi(w[1].c_str()), n});
      continue;
    }
    if (command == "PREGAP" || command == "POSTGAP") {
      if (track == nullptr || w.size() < 2)
        return fail(sheet, CueFault::NotACommand, line_no, line);
      const int64_t n = sectors_of(w[1]);
      if (n < 0) return fail(sheet, CueFault::BadTime, line_no, line);
      (command == "PREGAP" ? track->pregap : track->postgap) = static_cast<int32_t>(n);
      continue;
    }
    if (command == "TITLE") {
      if (track != nullptr && w.size() > 1) track->title = w[1];
      continue;  // the disc's own title is passed over: a CDI keeps titles by track
    }
    if (command == "PERFORMER" || command == "SONGWRITER" || command == "CATALOG" ||
        command == "ISRC" || command == "FLAGS" || command == "CDTEXTFILE") {
      continue;  // kept nowhere a CDI holds them
    }
    return fail(sheet, CueFault::NotACommand, line_no, line);
  }
  if (sheet.tracks.empty()) return fail(sheet, CueFault::NoTracks, 0, "");
  for (const SheetTrack& t : sheet.tracks) {
    bool one = false;
    for (const SheetIndex& i : t.indexes) one = one || i.number == 1;
    // Names the line of the track's own TRACK command, since the loop over the lines is already
    // over.
    if (!one) return fail(sheet, CueFault::IndexBefore, t.line, "TRACK without INDEX 01");
  }
  return sheet;
}
