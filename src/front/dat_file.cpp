/*
 * Turns a DAT on disk into a list of games, or into a fault with the line it stands on. read_dat
 * loads the whole file, parse_dat picks a parser from the first significant character, and
 * from_xml or from_text fills the same games and roms through set_rom_field. The text form goes
 * through tokens_of first, so from_text works on words, not characters. The first fault ends the
 * reading: fault_at makes a fresh DatFile with read false, so games gathered before it are
 * dropped.
 */
#include "front/dat_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "front/text_format.h"
#include "platform/platform.h"
#include "platform/xml.h"

namespace {

// Far more than any DAT of a system: a larger file is not read.
constexpr long kLargestDat = 256L << 20;

DatFile fault_at(int line, const std::string& fault) {
  DatFile d;
  d.line = line;
  d.fault = fault;
  return d;
}

// A size as the DAT writes it; false where it is no number.
bool size_of(const std::string& text, int64_t& size) {
  // At most fifteen digits stay below 10^15, far under what int64_t holds, so the multiplication
  // below cannot overflow. A sign or a space is refused; "12a" returns false with size left at 12,
  // so size counts only on true.
  if (text.empty() || text.size() > 15) return false;
  size = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    size = size * 10 + (c - '0');
  }
  return true;
}

// A rom's field, named as both forms name them.
bool set_rom_field(DatRom& rom, const std::string& key, const std::string& value) {
  if (key == "name") {
    rom.name = value;
  } else if (key == "size") {
    return size_of(value, rom.size);
  } else if (key == "crc") {
    rom.crc32 = lower_ascii(value);
  } else if (key == "md5") {
    rom.md5 = lower_ascii(value);
  } else if (key == "sha1") {
    rom.sha1 = lower_ascii(value);
  }
  return true;
}

DatFile from_xml(const std::string& text) {
  const XmlDocument doc = read_xml(text);
  if (!doc.read) return fault_at(doc.line, "not well-formed XML (" + doc.fault + ")");
  DatFile d;
  if (doc.elements.empty() || doc.elements.front().name != "datafile") {
    return fault_at(doc.elements.empty() ? 1 : doc.elements.front().line,
                    "no <datafile> element: not a Logiqx DAT");
  }
  for (const XmlElement& e : doc.elements) {
    if (e.depth == 1 && (e.name == "game" || e.name == "machine")) {
      DatGame g;
      for (const auto& [key, value] : e.attributes) {
        if (key == "name") g.name = value;
      }
      d.games.push_back(g);
    } else if (e.depth == 2 && e.name == "rom" && !d.games.empty()) {
      // A rom goes to the game added last, which relies on elements in document order; without the
      // empty test, back() would be undefined for a rom ahead of the first game.
      DatRom rom;
      for (const auto& [key, value] : e.attributes) {
        if (!set_rom_field(rom, key, value)) return fault_at(e.line, "a size that is no number");
      }
      d.games.back().roms.push_back(rom);
    }
  }
  d.read = true;
  return d;
}

// clrmamepro's form: words and quoted texts, blocks in parentheses.
struct Token {
  std::string text;
  // Keeps a quoted "(" or ")" from being taken for the bracket of a block.
  bool quoted = false;
  int line = 0;
};

bool tokens_of(const std::string& text, std::vector<Token>& out, DatFile& fault) {
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Newlines are counted only here: a word stops at white space and a quoted text may not cross
    // a line, so no other branch steps over one.
    if (c == '\n') ++line;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token t;
    t.line = line;
    if (c == '"') {
      const size_t end = text.find('"', i + 1);
      if (end == std::string::npos || text.find('\n', i + 1) < end) {
        fault = fault_at(line, "a quoted text that does not end on its line");
        return false;
      }
      t.text = text.substr(i + 1, end - i - 1);
      t.quoted = true;
      i = end + 1;
    } else if (c == '(' || c == ')') {
      t.text = std::string(1, c);
      ++i;
    } else {
      const size_t from = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
             text[i] != '(' && text[i] != ')' && text[i] != '"') {
        ++i;
      }
      t.text = text.substr(from, i - from);
    }
    out.push_back(t);
  }
  return true;
}

// Walks the tokens with i: game ( name "A" rom ( size 4 ) ) skips two tokens to enter game, takes
// name and "A" as a pair, skips two into rom, takes size and 4, then steps over each closing
// bracket.
DatFile from_text(const std::string& text) {
  DatFile d;
  std::vector<Token> tokens;
  if (!tokens_of(text, tokens, d)) return d;
  size_t i = 0;
  // False past the last token, so looking ahead at i + 1 needs no bounds test.
  const auto is = [&](size_t k, const char* s) {
    return k < tokens.size() && !tokens[k].quoted && tokens[k].text == s;
  };
  while (i < tokens.size()) {
    // A block: NAME ( ... ).
    if (!is(i + 1, "(")) return fault_at(tokens[i].line, "'" + tokens[i].text + "' is no block");
    const bool game = tokens[i].text == "game" || tokens[i].text == "machine";
    const int opened = tokens[i].line;
    i += 2;
    DatGame g;
    while (i < tokens.size() && !is(i, ")")) {
      const Token& key = tokens[i];
      if (is(i + 1, "(")) {
        // A nested block: a rom, or something else passed over.
        const bool rom_block = key.text == "rom";
        DatRom rom;
        i += 2;
        while (i < tokens.size() && !is(i, ")")) {
          // Fields come in pairs, and no deeper block is read: in rom ( b ( c ) ), "(" is taken as
          // b's value and c then has none.
          if (i + 1 >= tokens.size() || is(i + 1, ")")) {
            return fault_at(tokens[i].line, "'" + tokens[i].text + "' has no value");
          }
          if (rom_block && !set_rom_field(rom, tokens[i].text, tokens[i + 1].text)) {
            return fault_at(tokens[i].line, "a size that is no number");
          }
          i += 2;
        }
        if (i >= tokens.size()) return fault_at(key.line, "a block that does not end");
        ++i;
        if (rom_block) g.roms.push_back(rom);
        continue;
      }
      if (i + 1 >= tokens.size()) return fault_at(key.line, "'" + key.text + "' has no value");
      if (key.text == "name") g.name = tokens[i + 1].text;
      i += 2;
    }
    if (i >= tokens.size()) return fault_at(opened, "a block that does not end");
    ++i;
    // Other blocks are parsed and dropped, so a fault in one still refuses the DAT.
    if (game) d.games.push_back(g);
  }
  d.read = true;
  return d;
}

// The text of a DAT: XML where it begins with a tag, clrmamepro's text form otherwise.
DatFile parse_dat(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first == std::string::npos) return fault_at(1, "the file is empty");
  DatFile d = text[first] == '<' ? from_xml(text) : from_text(text);
  if (d.read && d.games.empty()) return fault_at(0, "no game in it");
  return d;
}

}  // namespace

DatFile read_dat(const std::string& path) {
  const OpenedFile f = open_regular_file(path, FileAccess::Read, true);
  if (f.stream == nullptr) {
    if (f.fault == OpenFault::Directory) return fault_at(0, "a folder, not a DAT");
    if (f.fault == OpenFault::NotRegular) return fault_at(0, "not a regular file");
    return fault_at(0, error_text(f.error != 0 ? f.error : ENOENT));
  }
  if (f.identity.size > kLargestDat) {
    fclose(f.stream);
    return fault_at(0, "larger than 256 MB: not a DAT");
  }
  std::string text(static_cast<size_t>(f.identity.size), '\0');
  // Cleared so that an older error is not reported for this read; where the read fails and leaves
  // errno at 0, EIO stands in.
  errno = 0;
  const bool read = text.empty() || read_at(f.stream, 0, &text[0], text.size());
  // Saved before fclose, which may change errno.
  const int error = errno;
  fclose(f.stream);
  if (!read) return fault_at(0, error_text(error != 0 ? error : EIO));
  return parse_dat(text);
}
