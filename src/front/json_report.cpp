/*
 * Builds the JSON text of a run by joining strings: json_document wraps one image_json object per
 * result, and image_json joins the pieces made by the helpers above it. Some helpers return a
 * complete value, but export_json, dat_json and disc_facts_json return members that bring their
 * own leading comma, so they have to follow an earlier member of the object. Most lists start as a
 * lone opening bracket, and a size above 1 then means that an item is already there and a comma is
 * due. Text that may hold any character has to go through json_string, which does the escaping.
 */
#include "front/json_report.h"

#include <cstdio>

#include "front/disc_facts.h"
#include "front/disc_report.h"
#include "front/export_words.h"
#include "front/problem_table.h"
#include "image/utf8.h"

namespace {

// A finding whose session or track is 0 is shown as belonging to none: 0 gives null, 2 gives 2.
std::string number_or_null(int64_t n) {
  return n == 0 ? "null" : std::to_string(n);
}

// --hash: {"size", "crc32", "md5", "sha1"}, or null where the stream could not be read.
std::string digests_json(const Digests& d) {
  if (!d.done) return "null";
  // The digests are put between quotes without escaping, so they must stay plain text with no
  // quote or backslash.
  return "{\"size\": " + std::to_string(d.size) + ", \"crc32\": \"" + d.crc32 + "\", \"md5\": \"" +
         d.md5 + "\", \"sha1\": \"" + d.sha1 + "\"}";
}

// Hashes are matched to tracks by address, so s has to be a session inside o.disc itself; with a
// copy of the session no pointer would match and the hashes would be left out without notice.
std::string tracks_json(const Outcome& o, const DiscSession& s) {
  const std::vector<const DiscTrack*> all = all_tracks(o.disc);
  std::string out = "[";
  for (const DiscTrack& t : s.tracks) {
    if (out.size() > 1) out += ", ";
    out += "{\"number\": " + std::to_string(t.number) + ", \"mode\": \"" + mode_name(t.mode) +
           "\", \"sector_size\": " + std::to_string(t.sector_size) +
           ", \"pregap\": " + std::to_string(t.pregap) +
           ", \"length\": " + std::to_string(t.length) + ", \"start\": " + std::to_string(t.start) +
           ", \"lba\": " + std::to_string(t.lba) + ", \"offset\": " + std::to_string(t.data_at);
    if (o.hashed) {
      // The hashes run parallel to all_tracks, so i counts through the whole disc and not through
      // this session. The second bound covers a hash list shorter than the track list.
      for (size_t i = 0; i < all.size() && i < o.hashes.tracks.size(); ++i) {
        if (all[i] == &t) out += ", \"hashes\": " + digests_json(o.hashes.tracks[i]);
      }
    }
    out += "}";
  }
  return out + "]";
}

std::string findings_json(const Outcome& o) {
  std::string out = "[";
  for (const Finding& f : o.findings) {
    if (out.size() > 1) out += ", ";
    // Opened here and closed by the bracket in the text after it below, so a finding that breaks
    // nothing gives [].
    std::string breaks = "[";
    for (const std::string& b : finding_breaks(f)) {
      if (breaks.size() > 1) breaks += ", ";
      breaks += json_string(b);
    }
    out += "{\"code\": " + json_string(finding_name(f.code())) +
           ", \"severity\": " + json_string(severity_name(finding_severity(f))) +
           ", \"breaks\": " + breaks + "], \"session\": " + number_or_null(f.session) +
           ", \"track\": " + number_or_null(f.track) +
           ", \"text\": " + json_string(finding_text(f)) +
           ", \"advice\": " + json_string(finding_advice(f, o));
    // The members up to here are common to all findings; these codes add their own. The code is
    // tested before as<>() is called, so that the type asked for is the one the finding holds.
    if (f.code() == FindingCode::SectorErrors) {
      const auto& e = f.as<facts::SectorErrors>();
      std::string ranges;
      for (const auto& [first, last] : e.ranges) {
        // The string starts empty, so emptiness decides the comma here: the pairs 10, 12 and 20,
        // 20 become "[10, 12], [20, 20]", and the outer brackets are added below.
        ranges += (ranges.empty() ? "[" : ", [") + std::to_string(first) + ", " +
                  std::to_string(last) + "]";
      }
      out += ", \"count\": " + std::to_string(e.bad) + ", \"lbas\": [" + lba_list(e.lbas) +
             "], \"ranges\": [" + ranges + "]";
    } else if (f.code() == FindingCode::SectorUnreadable) {
      const auto& u = f.as<facts::SectorUnreadable>();
      out += ", \"count\": " + std::to_string(u.count) + ", \"lbas\": [" + lba_list(u.lbas) + "]";
    } else if (f.code() == FindingCode::SectorsUnchecked) {
      out += ", \"count\": " + std::to_string(f.as<facts::SectorsUnchecked>().count);
    }
    out += "}";
  }
  return out + "]";
}

// --export: its format, what became of it, the files written, and why none were.
std::string export_json(const ExportResult& r) {
  // Without an export the key is absent altogether, while an export with no cause to give has
  // "cause": null.
  if (r.format == ExportFormat::None) return "";
  std::string files = "[";
  for (const std::string& f : r.written) {
    if (files.size() > 1) files += ", ";
    files += json_string(f);
  }
  const std::string cause = export_cause(r);
  return ", \"export\": {\"format\": " + json_string(export_format_name(r.format)) +
         ", \"outcome\": " + json_string(export_outcome_name(r)) + ", \"files\": " + files +
         "], \"cause\": " + (cause.empty() ? "null" : json_string(cause)) + "}";
}

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& i : items) out += (out.size() > 1 ? ", " : "") + json_string(i);
  return out + "]";
}

std::string text_or_null(const std::string& v) {
  return v.empty() ? "null" : json_string(v);
}

// The boot area's fields, as card managers keep them; null for a disc without one.
std::string boot_json(const Outcome& o) {
  const BootArea& a = o.boot.area;
  if (!a.present) return "null";
  // A disc number or count of 0 or less is taken as not given and becomes null. The hardware ID
  // below is written as it is even when empty, unlike the texts that pass through text_or_null.
  const auto number = [](int n) { return n > 0 ? std::to_string(n) : std::string("null"); };
  return "{\"hardware_id\": " + json_string(a.hardware_id) +
         ", \"maker_id\": " + text_or_null(a.maker_id) +
         ", \"device\": {\"crc\": " + text_or_null(a.device_crc) +
         ", \"media\": " + text_or_null(a.media) + ", \"disc\": " + number(a.disc) +
         ", \"discs\": " + number(a.discs) + "}, \"regions\": " + json_list(region_letters(a)) +
         ", \"peripherals\": " + text_or_null(a.peripherals) + ", \"vga\": " +
         ((a.peripherals_hex && (a.peripheral_bits & kPeripheralVga) != 0) ? "true" : "false") +
         ", \"devices\": " + json_list(device_names(a)) +
         ", \"product_number\": " + text_or_null(a.product_number) +
         ", \"product_version\": " + text_or_null(a.product_version) +
         ", \"release_date\": " + text_or_null(release_date_text(a)) +
         ", \"boot_file\": " + text_or_null(a.boot_file) +
         ", \"software_maker\": " + text_or_null(a.software_maker) +
         ", \"title\": " + text_or_null(a.title) + "}";
}

// The disc's kind, its boot area and which targets take it; null where it was not read.
std::string disc_facts_json(const Outcome& o) {
  // The three keys stay in the object even when there is nothing to say, so a reader can look them
  // up for every image.
  if (!o.disc_read) return ", \"kind\": null, \"boot\": null, \"targets\": null";
  std::string targets = "{";
  for (const TargetVerdict& v : disc_targets(o)) {
    if (targets.size() > 1) targets += ", ";
    // The target's name is the key here, so two targets must not share a name.
    targets += json_string(v.name) + ": {\"ok\": " + (v.ok ? "true" : "false") +
               ", \"codes\": " + json_list(v.codes) + "}";
  }
  return ", \"kind\": " + json_string(disc_kind(o)) + ", \"boot\": " + boot_json(o) +
         ", \"targets\": " + targets + "}";
}

// --dat: the game the disc's tracks are, and each track's file in it.
std::string dat_json(const Outcome& o) {
  if (!o.dat.asked) return "";
  const DatMatch& m = o.dat;
  // Any verdict other than the two named is written as "none". Without --dat the whole member is
  // absent, so "none" means that a DAT was asked about.
  const char* verdict = m.verdict == DatVerdict::Verified  ? "verified"
                        : m.verdict == DatVerdict::Partial ? "partial"
                                                           : "none";
  std::string tracks = "[";
  for (const DatTrack& t : m.tracks) {
    if (tracks.size() > 1) tracks += ", ";
    tracks += "{\"number\": " + std::to_string(t.number) + ", \"rom\": " + text_or_null(t.rom) +
              ", \"match\": " + (t.match ? "true" : "false") + "}";
  }
  return std::string(", \"dat\": {\"match\": \"") + verdict +
         "\", \"name\": " + text_or_null(m.game) + ", \"tracks\": " + tracks + "]}";
}

// Reads the disc, boot area and hashes of the outcome, which main keeps in a stored result only
// for --json; for other runs it clears them after each image.
std::string image_json(const ImageResult& image) {
  const Outcome& o = image.outcome;
  std::string version = "null";
  // A disc read from a sheet or an ISO has no CDI version of its own.
  if (o.disc_read && o.source == SourceKind::Cdi) {
    version = json_string(std::string("V") + version_number(o.disc.version));
  }
  std::string sessions = "[";
  for (const DiscSession& s : o.disc.sessions) {
    if (sessions.size() > 1) sessions += ", ";
    sessions += "{\"tracks\": " + tracks_json(o, s) + "}";
  }
  // Like sessions, this is left open and gets its closing bracket in the return below.
  std::string moves = "[";
  for (const Move& m : o.moves) {
    if (moves.size() > 1) moves += ", ";
    moves += "{\"from\": " + std::to_string(m.from) + ", \"to\": " + std::to_string(m.to) +
             ", \"sectors\": " + std::to_string(m.sectors) + "}";
  }
  const char* source = o.source == SourceKind::Cue   ? "cue"
                       : o.source == SourceKind::Iso ? "iso"
                                                     : "cdi";
  return "{\"path\": " + json_string(image.path) + ", \"source\": \"" + source +
         "\", \"version\": " + version + ", \"outcome\": " + json_string(outcome_name(o)) +
         ", \"errors_left\": " + (error_left(o) ? "true" : "false") + ", \"advice\": " +
         (outcome_advice(o).empty() ? std::string("null") : json_string(outcome_advice(o))) +
         ", \"status\": " + std::to_string(result_status(image)) + ", \"sessions\": " + sessions +
         "], \"moves\": " + moves + "], \"findings\": " + findings_json(o) + disc_facts_json(o) +
         (o.hashed ? ", \"file_hashes\": " + digests_json(o.hashes.file) : std::string()) +
         dat_json(o) + export_json(o.exported) + "}";
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    // n is the number of bytes the character takes and c its code point; n is 0 where the bytes at
    // i are not valid UTF-8.
    const size_t n = utf8_sequence(text, i, c);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Steps over a single byte, since adding n, which is 0, would loop forever. Decoding resumes
      // at the very next byte, so "A", a stray 0xFF and "B" keep both letters with one U+FFFD
      // between them.
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (is_control(c)) {
      // Escaped, so that a reader that prints a value to a terminal prints no command.
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += text.substr(i, n);
    }
    i += n;
  }
  return out + "\"";
}

// Each image starts on a line of its own, and an empty list closes at once as []. After an
// interrupt main passes only the images it got through, so the list can be shorter than the run's.
std::string json_document(const std::vector<ImageResult>& images) {
  std::string out = "{\"schema\": " + std::to_string(kJsonSchema) + ", \"images\": [";
  for (size_t i = 0; i < images.size(); ++i) {
    out += (i == 0 ? "\n  " : ",\n  ") + image_json(images[i]);
  }
  return out + (images.empty() ? "]}\n" : "\n]}\n");
}
