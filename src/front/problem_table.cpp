/*
 * Turns the codes and facts a run yields into what the user gets: texts, names, severities, advice
 * and the exit status. Two constant tables, searched by code, hold what is fixed for an outcome or
 * a finding, and switches build the sentences that need the values a finding, cause or repair step
 * carries. finding_severity feeds errors_left and error_left, which in turn decide the outcome's
 * name, its box and its status. cause_text words whichever cause is held, and outcome_text sets
 * the result into the outcome's text. A new code needs a table row as well as its cases in the
 * switches, because a failed lookup falls back to the first row and an unhandled case to an empty
 * string.
 */
#include "front/problem_table.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "front/text_format.h"
#include "image/layout.h"
#include "image/not_an_image.h"
#include "platform/platform.h"

namespace {

// Where a text holds "%e", the system's words for the outcome's error stand.
struct OutcomeRow {
  OutcomeCode code;
  // Speaks of the run, not of the image's state: FixedJournalLeft is false although the image is
  // repaired, because a journal was left behind. Findings are weighed separately, in outcome_box.
  bool success;
  // May hold "%e" and "%c", which outcome_text replaces once each. It is not a printf format, so
  // no other percent sequence has a meaning here.
  const char* text;
};

// Rows are found by code, so their order is free except for the first, which row_of also uses as
// its fallback. A blank line parts the headline from the details.
const OutcomeRow kOutcomes[] = {
    {OutcomeCode::NothingToDo, true, "\nImage seems right... Nothing to do!\n"},
    {OutcomeCode::Fixed, true, "\nImage is now fixed!"},
    {OutcomeCode::FixedJournalLeft, false,
     "\nImage is now fixed!\n\nIts journal could not be removed (%e); the next run removes it"},
    {OutcomeCode::CanBeFixed, true, "\nImage can be fixed\n\nA run without --check will fix it"},
    {OutcomeCode::NotFixed, false, "Image could not be fixed\n\nNothing was written"},
    {OutcomeCode::SingleTrack, false,
     "Sorry... Single audio track images cannot be fixed\n\nNothing was written"},
    {OutcomeCode::NotFound, false,
     "File not found\n\nYou may have typed a wrong name or path to source CDI image"},
    {OutcomeCode::Directory, false, "Could not open the image\n\nIt is a directory"},
    {OutcomeCode::NotRegular, false, "Could not open the image\n\nIt is not a regular file"},
    {OutcomeCode::OpenFailed, false, "Could not open the image\n\n%e"},
    {OutcomeCode::InUse, false, "The image is in use by another program\n\nNothing was written"},
    {OutcomeCode::ReadFailed, false, "Could not read the image\n\nIt was left unchanged"},
    {OutcomeCode::NoMemory, false, "Not enough memory\n\nNothing was written"},
    {OutcomeCode::NoHeader, false, "Bad format: Could not find header\n\nNothing was written"},
    {OutcomeCode::UnsupportedVersion, false, "Unsupported image version\n\nNothing was written"},
    {OutcomeCode::TooManyTracks, false, "Too many tracks!\n\nNothing was written"},
    {OutcomeCode::TooFewTracks, false, "Too few tracks!\n\nNothing was written"},
    {OutcomeCode::NoTrackStart, false,
     "Unsupported format: Could not find the track start\n\nNothing was written"},
    {OutcomeCode::BadElements, false,
     "Unsupported format: Track elements is other than 2 (pregap/track)\n\nNothing was written"},
    {OutcomeCode::BadMode, false,
     "Unsupported format: Track type not recognized\n\nNothing was written"},
    {OutcomeCode::JournalMismatch, false,
     "The journal beside the image does not match it\n\nNothing was written. Remove the journal "
     "if no other program is repairing the image"},
    {OutcomeCode::JournalPending, false,
     "A repair of this image was cut short\n\nRun merrow without --check to finish it from its "
     "journal. Nothing was written"},
    {OutcomeCode::JournalUnfinished, false,
     "Could not finish the repair that was cut short\n\nIts journal is kept for the next run"},
    {OutcomeCode::Changed, false,
     "The image changed while Merrow was reading it\n\nNothing was written"},
    {OutcomeCode::NotLocked, false,
     "Could not lock the image\n\n%e: another run could write it at the same time\n\nNothing "
     "was written"},
    {OutcomeCode::OpenForWritingFailed, false,
     "Could not open the image for writing\n\n%e\n\nNothing was written"},
    {OutcomeCode::NoJournal, false,
     "Could not write the repair's journal beside the image\n\n%e\n\nNothing was written"},
    {OutcomeCode::NotWritten, false, "Could not write the image\n\nIt was left unchanged"},
    {OutcomeCode::WrittenAnyway, false,
     "Could not write the image\n\nThe repair is in the image, although the system reported an "
     "error"},
    {OutcomeCode::NotSynced, false,
     "Could not write the image\n\nThe repair may not have reached the disk; its journal lets "
     "the next run finish it"},
    {OutcomeCode::WriteUnknown, false,
     "Could not write the image\n\nIt may be damaged: the next run finishes the repair from its "
     "journal, or restore it from a copy"},
    {OutcomeCode::EmptyFolder, false, "No image found\n\nThe folder holds no .cdi file"},
    {OutcomeCode::SourceRefused, false, "Could not read the source\n\n%c\n\nNothing was written"},
    {OutcomeCode::FixedCopy, true,
     "\nImage is fixed in a copy\n\nThe image itself was not written"},
    {OutcomeCode::UnreadableFolder, false,
     "Could not read the folder\n\n%e\n\nThe images in it were not processed"},
};

// A linear search in which the first match wins. The reference points into the constant table, so
// it stays valid for the whole run.
const OutcomeRow& row_of(OutcomeCode code) {
  for (const OutcomeRow& r : kOutcomes) {
    if (r.code == code) return r;
  }
  // A reference has to refer to something, so a code without a row gets the first one; give each
  // new OutcomeCode its own row.
  return kOutcomes[0];
}

struct FindingRow {
  FindingCode code;
  const char* name;
  // The usual severity of the code. Ask finding_severity for the one that applies, since it raises
  // TooLong for some discs.
  Severity severity;
  // What the finding spoils: an action such as "burn", "boot" or "open", or a program or device. A
  // name must not contain a blank, which is why it is "GD-MENU" here and "GD MENU" in the texts.
  // An empty string means nothing is named.
  const char* breaks;  // blank-separated
};

// Two rows do not tell the whole story: finding_severity may turn TooLong into an error, and
// finding_breaks answers for ReadModeRefused without reading its row. As in kOutcomes, the first
// row is the fallback.
const FindingRow kFindings[] = {
    {FindingCode::ShortAudioTrack, "short-audio-track", Severity::Error, "burn"},
    {FindingCode::Truncated, "truncated", Severity::Error, "open"},
    {FindingCode::TotalMismatch, "total-mismatch", Severity::Error, "open"},
    {FindingCode::NotChained, "not-chained", Severity::Error, "boot"},
    {FindingCode::NoBootArea, "no-boot-area", Severity::Error, "boot"},
    {FindingCode::BootFileMissing, "boot-file-missing", Severity::Error, "boot"},
    {FindingCode::LbaMismatch, "lba-mismatch", Severity::Error, "boot"},
    {FindingCode::BootTrackNotMode2, "boot-track-not-mode2", Severity::Error, "boot"},
    {FindingCode::Layout, "layout", Severity::Info, ""},
    {FindingCode::TooLong, "too-long", Severity::Warning, "burn"},
    {FindingCode::ReadModeRefused, "read-mode-refused", Severity::Warning, "open"},
    {FindingCode::SessionsRefused, "sessions-refused", Severity::Warning, "open redream GD-MENU"},
    {FindingCode::OldVersion, "old-version", Severity::Warning, "open libmirage Aaru GD-MENU"},
    {FindingCode::ManyIndexes, "many-indexes", Severity::Warning, "open GDEMU"},
    {FindingCode::BadDescriptor, "bad-descriptor", Severity::Error, "open"},
    {FindingCode::SectorErrors, "sector-errors", Severity::Error, "burn boot"},
    {FindingCode::SectorUnreadable, "sector-unreadable", Severity::Error, "burn boot open"},
    {FindingCode::SectorsUnchecked, "sectors-unchecked", Severity::Info, ""},
    {FindingCode::BootAreaField, "boot-area-field", Severity::Warning, ""},
    {FindingCode::DatMismatch, "dat-mismatch", Severity::Error, ""},
};

// Works as row_of does for outcomes: the first match, or the table's first row when the code has
// none.
const FindingRow& finding_row(FindingCode code) {
  for (const FindingRow& r : kFindings) {
    if (r.code == code) return r;
  }
  return kFindings[0];
}

// Takes the text by value and changes that copy. error_text is asked only if the marker is there,
// so the error number does not matter for texts without "%e". Only the first marker is replaced.
std::string replace_error(std::string text, int error) {
  const size_t at = text.find("%e");
  if (at != std::string::npos) text.replace(at, 2, error_text(error));
  return text;
}

// Which consoles boot a CD-R of each layout, as their owners tell them apart: by the date of
// manufacture on the box and the board's revision (VA0, VA1, VA2).
const char* layout_text(int64_t layout) {
  switch (layout) {
    case AudioData:
      return "audio+data (session 1 audio, session 2 data): consoles made before October 2000 "
             "(VA0 and most VA1 boards) boot it; later ones (late VA1 and VA2 boards, the Sakura "
             "Taisen and Hello Kitty editions), without MIL-CD support, do not";
    case DataData:
      return "data+data (two sessions of data): most consoles boot it, the later ones without "
             "MIL-CD support too; early Japanese consoles only when the disc ends before 70 "
             "minutes";
    case SingleSession:
      return "a single session: no console boots it from a CD-R";
    // Takes every value that is not one of the three layouts above, so a new layout constant needs
    // its own case or it will be described as one that no console boots.
    default:
      return "neither audio+data nor data+data: no console is known to boot it";
  }
}

}  // namespace

// Looks at the outcome alone. An image with nothing to repair is a success here even if findings
// of severity Error remain; outcome_box and image_status add those.
bool outcome_is_success(const Outcome& outcome) {
  return row_of(outcome.code).success;
}

std::string outcome_text(const Outcome& outcome) {
  std::string text = replace_error(row_of(outcome.code).text, outcome.error);
  // The cause goes in after "%e" has been dealt with. It may quote a file name or a sheet's text,
  // and a "%e" in those must come out as it is, not as a system error.
  const size_t at = text.find("%c");
  if (at != std::string::npos) text.replace(at, 2, cause_text(outcome.cause));
  return text;
}

// Goes by the outcome's kind, which is coarser than its code. An image whose one error is a short
// audio track reads "can be fixed"; if its tracks are also not chained, it reads "can be fixed,
// errors left". Kinds that report a failure do not mention the remaining errors.
const char* outcome_name(const Outcome& outcome) {
  const bool left = error_left(outcome);
  switch (outcome.kind) {
    case OutcomeKind::NothingToDo:
      return left ? "errors left" : "nothing to do";
    case OutcomeKind::Fixed:
    case OutcomeKind::FixedJournalLeft:
      return left ? "fixed, errors left" : "fixed";
    case OutcomeKind::CanBeFixed:
      return left ? "can be fixed, errors left" : "can be fixed";
    case OutcomeKind::NotFixed:
    case OutcomeKind::SingleTrack:
      return "could not be fixed";
    case OutcomeKind::NotWritten:
      return "could not be written";
    // Shares the return below with any value that is no enumerator. Without a default label,
    // compilers can warn when a new kind has no case; the other switches over enumerations here
    // are built the same way.
    case OutcomeKind::NotProcessed:
      break;
  }
  return "could not be processed";
}

// The hyphenated name from the table, a constant string that the caller need not free.
const char* finding_name(FindingCode code) {
  return finding_row(code).name;
}

// The table's severity, except for a disc that ends past kLongestCdr, where TooLong rises from
// Warning to Error. The comparison is strict, so an end exactly at the limit stays a warning. The
// code is tested first because as<> may only be asked for the facts that belong to the code.
Severity finding_severity(const Finding& f) {
  if (f.code() == FindingCode::TooLong && f.as<facts::TooLong>().end > kLongestCdr) {
    return Severity::Error;
  }
  return finding_row(f.code()).severity;
}

const char* severity_name(Severity s) {
  return s == Severity::Error ? "error" : s == Severity::Warning ? "warning" : "info";
}

// Returns the table's blank-separated words as a list, in their order. It is empty for findings
// that name nothing, such as Layout.
std::vector<std::string> finding_breaks(const Finding& f) {
  if (f.code() == FindingCode::ReadModeRefused) {
    // Here the sector size decides: 2352 + 16 = 2368 bytes stops flycast, another size, such as
    // 2448, stops redream and lxdream. finding_text makes the same test for its sentence, so
    // change both together.
    if (f.as<facts::ReadModeRefused>().sector_size == 2352 + 16) return {"open", "flycast"};
    return {"open", "redream", "lxdream"};
  }
  std::vector<std::string> out;
  std::string word;
  // The loop has no condition of its own because the terminating zero must still pass through the
  // body: it closes the last word. "burn boot" gives "burn" at the blank and "boot" at the zero.
  for (const char* c = finding_row(f.code()).breaks;; ++c) {
    if (*c == ' ' || *c == '\0') {
      // Skips empty words, so an empty string gives an empty list and a doubled blank does no
      // harm.
      if (!word.empty()) out.push_back(word);
      word.clear();
      if (*c == '\0') break;
    } else {
      word.push_back(*c);
    }
  }
  return out;
}

// Each case may read only the facts type of its own code. Strings taken from the image or the DAT
// go through printable, and they enter as arguments or by joining, never as the format, so a
// percent sign in them is printed as it stands.
std::string finding_text(const Finding& f) {
  switch (f.code()) {
    case FindingCode::ShortAudioTrack:
      return format_text(
          "track %d is %d sectors long, shorter than 302: burners refuse it (drive emulators and "
          "emulators do not mind)",
          f.track, f.as<facts::ShortAudioTrack>().length);
    case FindingCode::Truncated: {
      const auto& t = f.as<facts::Truncated>();
      return format_text(
          "the tracks hold %" PRId64 " bytes of sector data, but only %" PRId64
          " stand before the header: the image was cut short (readers say \"This track "
          "seems truncated\")",
          t.reach, t.header_at);
    }
    case FindingCode::TotalMismatch: {
      const auto& t = f.as<facts::TotalMismatch>();
      // One code covers two faults, and "expected" changes its meaning with them: the value of the
      // second copy of the total here, the sum of pregap and length below.
      if (t.copy_differs) {
        return format_text("track %d gives its total as %" PRId64 " and its copy as %" PRId64,
                           f.track, t.total, t.expected);
      }
      return format_text("track %d has a total of %" PRId64
                         " sectors, not its pregap and length, %" PRId64,
                         f.track, t.total, t.expected);
    }
    case FindingCode::NotChained: {
      const auto& c = f.as<facts::NotChained>();
      return format_text("track %d starts at %" PRId64
                         ", not where the track before it ends, %" PRId64,
                         f.track, c.start, c.previous_end);
    }
    case FindingCode::NoBootArea:
      return format_text(
          "the boot track %d holds a file system but no boot area (its sector 0 does not begin "
          "with SEGA SEGAKATANA)",
          f.track);
    case FindingCode::BootFileMissing:
      return format_text("the boot area names %s, which the root directory does not hold",
                         printable(f.as<facts::BootFileMissing>().file).c_str());
    case FindingCode::LbaMismatch: {
      const auto& m = f.as<facts::LbaMismatch>();
      // A negative built_for says that no other start was found for which the file system would
      // fit. From 0 up it is the LBA the file system was built for, and the second sentence names
      // it.
      if (m.built_for < 0) {
        return format_text(
            "the file system was not built for its start: session %d starts at %" PRId64
            ", and no root directory is found for another start",
            f.session, m.lba);
      }
      return format_text("the file system was built for %" PRId64 ", session %d starts at %" PRId64,
                         m.built_for, f.session, m.lba);
    }
    case FindingCode::BootTrackNotMode2:
      // The finding is about a track that is not Mode 2, so a mode other than Mode1 is worded as
      // audio.
      return format_text("the boot track %d is %s, not Mode 2", f.track,
                         f.as<facts::BootTrackNotMode2>().mode == Mode1 ? "Mode 1" : "audio");
    case FindingCode::Layout:
      return layout_text(f.as<facts::Layout>().layout);
    case FindingCode::TooLong: {
      const int64_t end = f.as<facts::TooLong>().end;
      // The same limit and the same strict comparison as in finding_severity and finding_advice,
      // so that sentence, severity and advice agree on whether a CD-R can hold the disc.
      if (end > kLongestCdr) {
        return format_text("the disc ends at %s, past 99:59:74: no CD-R holds it",
                           msf(end).c_str());
      }
      return format_text(
          "the disc ends at %s, past 80 minutes: it needs a 90 or 99-minute CD-R, which many "
          "drives and consoles refuse",
          msf(end).c_str());
    }
    case FindingCode::ReadModeRefused: {
      const int64_t size = f.as<facts::ReadModeRefused>().sector_size;
      // Goes by the size alone: 2368 names flycast, anything else names redream and lxdream, in
      // step with finding_breaks.
      return format_text(
          "track %d is stored in %" PRId64 "-byte sectors, with sub-channel data: %s", f.track,
          size, size == 2352 + 16 ? "flycast refuses it" : "redream and lxdream refuse it");
    }
    case FindingCode::SessionsRefused: {
      const auto& r = f.as<facts::SessionsRefused>();
      // The second clause appears only if the last track is not data, so one session ending in
      // data reads "the disc has 1 session(s): redream and ...".
      return format_text(
          "the disc has %d session(s)%s: redream and the GD MENU card managers refuse it",
          r.sessions, r.data_last ? "" : " and its last track is not data");
    }
    case FindingCode::OldVersion:
      return format_text(
          "a V%s image: libmirage (CDEmu), Aaru and the GD MENU card managers read only "
          "V3.5",
          version_number(f.as<facts::OldVersion>().version));
    case FindingCode::ManyIndexes:
      return format_text("track %d has %d index entries: older GDEMU firmware rejects them",
                         f.track, f.as<facts::ManyIndexes>().indexes);
    case FindingCode::SectorErrors: {
      const auto& e = f.as<facts::SectorErrors>();
      const std::string lbas = lba_list(e.lbas);
      // The counts are those of the whole track, while the list of LBAs may stop early: from the
      // 11th bad sector on, " and more" says so.
      return format_text("track %d has %" PRId64 " of %" PRId64
                         " sectors whose EDC or parity does not hold, at LBA %s%s: real drives "
                         "read these bytes",
                         f.track, e.bad, e.checked, lbas.c_str(), e.bad > 10 ? " and more" : "");
    }
    case FindingCode::SectorUnreadable: {
      const auto& u = f.as<facts::SectorUnreadable>();
      const std::string lbas = lba_list(u.lbas);
      // Error 0 means that the system reported no failure and the file simply ended before these
      // sectors. Any other value is put into the system's words.
      const std::string why = u.error == 0 ? "the file ends before them" : error_text(u.error);
      return format_text("track %d has %" PRId64
                         " sectors that could not be read (%s), at LBA %s%s: the file is "
                         "damaged, or another program was changing it",
                         f.track, u.count, why.c_str(), lbas.c_str(),
                         u.count > 10 ? " and more" : "");
    }
    case FindingCode::SectorsUnchecked: {
      const auto& u = f.as<facts::SectorsUnchecked>();
      // Two reasons for leaving sectors unchecked: here the track's storage has no room for the
      // codes, so all its sectors are meant; below, some sectors carry none, and the text gives
      // their number out of the total.
      if (u.stored_without_codes) {
        return format_text(
            "track %d stores only the user data of its sectors, without EDC or "
            "parity: its %" PRId64 " sectors are not checked",
            f.track, u.count);
      }
      return format_text("track %d has %" PRId64 " of %" PRId64
                         " sectors that carry no EDC to check (Mode 0, or Form 2 without one): "
                         "they are not checked",
                         f.track, u.count, u.of);
    }
    case FindingCode::DatMismatch: {
      const auto& m = f.as<facts::DatMismatch>();
      // An empty rom means that the track could not be paired with any file of the game. Otherwise
      // the text names the file the track was compared with.
      if (m.rom.empty()) {
        return format_text("track %d is none of the files the DAT gives for %s", f.track,
                           printable(m.game).c_str());
      }
      return format_text("track %d is not the DAT's %s of %s: its size or hashes differ", f.track,
                         printable(m.rom).c_str(), printable(m.game).c_str());
    }
    case FindingCode::BootAreaField: {
      const auto& b = f.as<facts::BootAreaField>();
      // These bytes come from the disc and can be anything, so they are made printable, and the
      // quotes show where blanks begin and end.
      const std::string value = "\"" + printable(b.value) + "\"";
      switch (b.field) {
        case BootField::DeviceCrc:
          // The CRC is printed as at least four hex digits with leading zeros; %X takes an
          // unsigned int, hence the cast.
          return format_text(
              "the boot area's device CRC is %s, but its product number and version give "
              "%04X",
              value.c_str(), static_cast<unsigned>(b.crc_expected));
        case BootField::DiscNumber:
          return "the boot area's device information " + value +
                 " gives no disc number n of m (1 to m)";
        case BootField::AreaSymbols:
          return "the boot area's area symbols " + value +
                 " are not J, U and E in their places (or blanks): consoles of a region whose "
                 "letter is missing refuse the disc";
        case BootField::Peripherals:
          return "the boot area's peripherals " + value + " are not seven hex digits";
        case BootField::ReleaseDate:
          return "the boot area's release date " + value + " is no date (YYYYMMDD)";
      }
      // Reached only for a field value without a case above.
      return "";
    }
    case FindingCode::BadDescriptor:
      return format_text(
          "a descriptor of session %d could not be read: the tracks behind it are "
          "unknown",
          f.session);
  }
  // Reached only for a code without a case. finding_line would then end right behind the colon.
  return "";
}

// Joins the LBAs in the order given, as "150, 151, 152"; an empty list gives an empty string. It
// does not shorten the list: callers add " and more" themselves.
std::string lba_list(const std::vector<int64_t>& lbas) {
  std::string text;
  for (const int64_t l : lbas) text += (text.empty() ? "" : ", ") + std::to_string(l);
  return text;
}

namespace {

// Runs of LBAs as "13600-13639, 14000".
std::string range_list(const std::vector<std::pair<int64_t, int64_t>>& ranges) {
  std::string text;
  for (const auto& [first, last] : ranges) {
    if (!text.empty()) text += ", ";
    text += std::to_string(first);
    // Both ends belong to the run, so 13600-13639 stands for 40 sectors. A run of one sector has
    // equal ends and is printed as a single number.
    if (last != first) text += "-" + std::to_string(last);
  }
  return text;
}

}  // namespace

// The outcome matters for a short audio track only, where the advice depends on what this run
// could do about it. For the other findings the code and its facts are enough.
std::string finding_advice(const Finding& f, const Outcome& o) {
  switch (f.code()) {
    case FindingCode::ShortAudioTrack:
      // The order of these tests matters, since the first three all need CanBeFixed. A source that
      // is not a CDI comes first: there is no CDI to repair in place yet, so the advice is to
      // build one.
      if (o.source != SourceKind::Cdi && o.kind == OutcomeKind::CanBeFixed) {
        return "merrow --export cdi --fix -o DIR SOURCE builds the CDI with it lengthened, or "
               "merrow DIR/NAME.cdi lengthens it in the CDI built; drive emulators and emulators "
               "play the image as it is.";
      }
      // An export to another format leaves the short track as it is, so --fix is offered. The
      // format Copy does not count as such an export and gets the plain in-place advice below.
      if (o.kind == OutcomeKind::CanBeFixed && o.exported.format != ExportFormat::None &&
          o.exported.format != ExportFormat::Copy) {
        return "The export keeps it as the image has it; --fix exports it lengthened, and merrow "
               "IMAGE, without --check or --export, lengthens it in place.";
      }
      if (o.kind == OutcomeKind::CanBeFixed) {
        return "merrow IMAGE, without --check or --export, lengthens it in place; drive emulators "
               "and emulators play the image as it is.";
      }
      // The repair was tried or judged impossible, so running again would not help, and another
      // copy is the way to a burn.
      if (o.kind == OutcomeKind::NotFixed || o.kind == OutcomeKind::SingleTrack) {
        return "Merrow cannot lengthen it here: to burn the disc, find another copy; drive "
               "emulators (GDEMU, MODE) and emulators play the image as it is.";
      }
      // What is left are the remaining kinds, such as an image that could not be processed or
      // written.
      return "merrow IMAGE lengthens it, in place.";
    case FindingCode::Truncated: {
      const auto& t = f.as<facts::Truncated>();
      // The gap between where the sector data should end and where the header begins: a reach of
      // 1000000 with the header at 900000 leaves 100000 bytes missing.
      return format_text("Download or copy the image again: %" PRId64
                         " bytes of its sector data are missing.",
                         t.reach - t.header_at);
    }
    case FindingCode::TotalMismatch:
    case FindingCode::NotChained:
      return "Readers place the tracks by these values: find another copy, or rebuild the image "
             "from its source.";
    case FindingCode::NoBootArea:
      return "Rebuild the image with a boot area (IP.BIN) in its boot track's first 16 sectors, "
             "or find another copy.";
    case FindingCode::BootFileMissing:
      return format_text(
          "Rebuild the image with %s in the root of its file system, or name the boot file it "
          "holds in its boot area; or find another copy.",
          printable(f.as<facts::BootFileMissing>().file).c_str());
    case FindingCode::LbaMismatch: {
      const int64_t lba = f.as<facts::LbaMismatch>().lba;
      // The LBA is used twice, in the sentence and as the second number of genisoimage's -C
      // option, which is the sector where the new session starts.
      return format_text("Rebuild the file system for %" PRId64 " (genisoimage -C 0,%" PRId64
                         " ...), or find another copy: as it is, the console finds no file on it.",
                         lba, lba);
    }
    case FindingCode::BootTrackNotMode2:
      return "Rebuild the boot track as Mode 2 (Form 1 sectors), or find another copy.";
    case FindingCode::Layout:
      return "Nothing to do: burn it for a console that boots its layout.";
    case FindingCode::TooLong:
      // Above the limit no medium can be suggested, so the advice about 90 and 99-minute discs
      // must not be reached.
      if (f.as<facts::TooLong>().end > kLongestCdr) {
        return "Only a drive emulator or an emulator plays it: no CD-R holds it.";
      }
      return "Burn it on a 90 or 99-minute CD-R in a drive that writes them, or play it on a "
             "drive emulator or an emulator.";
    case FindingCode::ReadModeRefused:
      return "For those readers, merrow --export cue --drop-subchannel -o DIR writes it without "
             "its sub-channel data.";
    case FindingCode::SessionsRefused:
      return "Those readers need two sessions with data last: rebuild it as audio+data or "
             "data+data.";
    case FindingCode::OldVersion:
      return "For those readers, merrow --export cdi -o DIR writes a V3.5 copy.";
    case FindingCode::ManyIndexes:
      return "Update GDEMU's firmware, or rebuild the image with two index entries a track.";
    case FindingCode::BadDescriptor:
      return "The header is damaged there: download or copy the image again, or find another "
             "copy.";
    case FindingCode::SectorErrors: {
      const auto& e = f.as<facts::SectorErrors>();
      // Counts runs, not sectors: 40 bad sectors in a row are one run. The words " and more"
      // appear from ten runs on, unlike in finding_text, which goes by the number of bad sectors.
      return format_text(
          "The image's own bytes are wrong at LBA %s%s: re-rip the disc at a lower speed, or "
          "find another copy; a burn copies the damage.",
          range_list(e.ranges).c_str(), e.ranges.size() >= 10 ? " and more" : "");
    }
    case FindingCode::SectorUnreadable:
      return "Copy the image again from where it came, and check that medium: it may be failing.";
    case FindingCode::SectorsUnchecked:
      return "Nothing to do: those sectors store no codes, and their bytes cannot be checked.";
    case FindingCode::DatMismatch:
      return "The track is not the known-good dump's: download or copy the image again, or "
             "find another copy.";
    case FindingCode::BootAreaField:
      return "Card managers show and sort the disc by its boot area: correct the field in its "
             "IP.BIN and rebuild the image, or find another copy.";
  }
  return "";
}

// Goes by the exact code, not the kind. An empty string means there is nothing to advise: for
// NothingToDo, Fixed and FixedCopy the work is done, and the text of CanBeFixed already names the
// next run.
std::string outcome_advice(const Outcome& o) {
  switch (o.code) {
    case OutcomeCode::NothingToDo:
    case OutcomeCode::Fixed:
    case OutcomeCode::CanBeFixed:
      return "";
    case OutcomeCode::FixedJournalLeft:
      return "Check that you may write the image's folder: the next run removes the journal.";
    case OutcomeCode::NotFixed:
    case OutcomeCode::SingleTrack:
      return "To burn the disc, find another copy; drive emulators (GDEMU, MODE) and emulators "
             "play the image as it is.";
    case OutcomeCode::NotFound:
      return "Check the image's name and folder.";
    case OutcomeCode::Directory:
      return "Name the images in the folder, or the folder itself without anything after it.";
    case OutcomeCode::NotRegular:
      return "Name the image file itself, not a device, a pipe or a link to one.";
    case OutcomeCode::OpenFailed:
      return "Check that you may read the image.";
    case OutcomeCode::InUse:
      return "Run again once the other program is done with the image.";
    case OutcomeCode::ReadFailed:
      return "Copy the image again from where it came, and check that medium: it may be failing.";
    case OutcomeCode::NoMemory:
      return "Close other programs, or run on a machine with more memory.";
    case OutcomeCode::NoHeader:
      // get_if gives null when the outcome carries another sort of cause. The general advice at
      // the end of this case then applies, as it does for an unrecognized file.
      if (const auto* n = std::get_if<NotAnImageCause>(&o.cause)) {
        switch (n->what) {
          // Four ways in which a file shows that it ends too early, all with the same remedy.
          case NotAnImage::Empty:
          case NotAnImage::TooSmall:
          case NotAnImage::HeaderPastEnd:
          case NotAnImage::CutBeforeHeader:
            return "Download or copy the image again: this copy is not whole.";
          case NotAnImage::Iso9660:
            return "Merrow reads CDI images: burn the ISO as a data disc, or make a CDI of it "
                   "with a self-boot tool.";
          case NotAnImage::Text:
            return "Open the image the sheet names, not the sheet.";
          case NotAnImage::Chd:
            return "chdman extractcd -i FILE -o NAME.cue gives a CUE/BIN image of it.";
          case NotAnImage::RawTrack:
          case NotAnImage::RawTrackWithCue:
            return "It is one track of a CUE/BIN image: open its .cue sheet with a tool that "
                   "reads CUE sheets.";
          // This break leaves the inner switch only; control goes on to the general advice below.
          case NotAnImage::NotATrailer:
          case NotAnImage::Unknown:
            break;
        }
      }
      return "Not a CDI image Merrow reads: find a CDI copy of the disc, or download it again.";
    case OutcomeCode::SourceRefused:
      if (const auto* s = std::get_if<SourceCause>(&o.cause)) {
        // The tests go from the special to the general. A GDI sheet comes first, since no
        // correction of the sheet would make a GD-ROM's contents fit.
        if (s->sheet == CueFault::Gdi) {
          return "A GD-ROM's image does not fit a CD-R: play it on a drive emulator (GDEMU) or an "
                 "emulator as it is.";
        }
        // Must stand before the test for an ISO below, whose general advice would otherwise hide
        // the start address that the user needs.
        if (s->layout == SourceFault::IsoBuiltFor) {
          // 11702 is a first session of 302 sectors, the shortest one accepted, plus the 11400
          // sectors that the first session's lead-out and the second one's lead-in and pregap take
          // up.
          return "Rebuild the ISO for the second session's start: genisoimage -C 0,11702 ... "
                 "with its boot area (-G IP.BIN), then build the CDI from it.";
        }
        if (s->iso) return "Make the ISO again with genisoimage, or find another copy.";
        // With neither a layout fault nor a sheet fault, the cause is a file that could not be
        // opened, the same reading as in source_text. ISO sources have already returned above.
        if (s->layout == SourceFault::None && s->sheet == CueFault::None) {
          return "Put the files the sheet names beside it, under those names.";
        }
      }
      // The remaining faults lie in the sheet's commands or in how its files are laid out, and it
      // is also the answer when no source cause is attached.
      return "Correct the sheet, or find another copy of the disc.";
    case OutcomeCode::FixedCopy:
      return "";
    case OutcomeCode::UnsupportedVersion:
      return "Merrow reads V2, V3 and V3.5 images: save the image again as V3.5 in DiscJuggler.";
    case OutcomeCode::TooManyTracks:
    case OutcomeCode::TooFewTracks:
    case OutcomeCode::NoTrackStart:
    case OutcomeCode::BadElements:
    case OutcomeCode::BadMode:
      return "The header is damaged or of a form Merrow does not repair: merrow --check IMAGE "
             "says what it holds; find another copy to burn.";
    case OutcomeCode::JournalMismatch:
      return "Remove the journal if no other program is repairing the image, then run again.";
    case OutcomeCode::JournalPending:
      return "Run merrow without --check on the image.";
    case OutcomeCode::JournalUnfinished:
      return "Check that you may write the image and its folder, then run again.";
    case OutcomeCode::Changed:
      return "Run again once no other program writes the image.";
    case OutcomeCode::NotLocked:
      return "Copy the image to a local disk and run there.";
    case OutcomeCode::OpenForWritingFailed:
      return "Check that you may write the image and its folder, or run with --check to write "
             "nothing.";
    case OutcomeCode::NoJournal:
      return "Check that you may write the image's folder: the journal goes beside the image.";
    // The four differ in what has reached the image, which their texts explain. The advice is the
    // same, because a new run looks at the image and its journal afresh.
    case OutcomeCode::NotWritten:
    case OutcomeCode::WrittenAnyway:
    case OutcomeCode::NotSynced:
    case OutcomeCode::WriteUnknown:
      return "Run again; if the write fails again, copy the image to another disk.";
    case OutcomeCode::EmptyFolder:
      return "Name a folder that holds .cdi images, or the images themselves.";
    case OutcomeCode::UnreadableFolder:
      return "Check that you may read the folder.";
  }
  return "";
}

// The finding on one line, as "error short-audio-track: track 2 is 200 sectors long, ...". The
// severity comes from finding_severity, so a disc too long for any CD-R is marked as an error here
// too.
std::string finding_line(const Finding& f) {
  return std::string(severity_name(finding_severity(f))) + " " + finding_name(f.code()) + ": " +
         finding_text(f);
}

// Counts each finding of severity Error, short audio tracks included; warnings and infos do not
// count. It decides the box and the exit status. Do not confuse it with error_left, which passes
// over short tracks.
bool errors_left(const Outcome& outcome) {
  for (const Finding& f : outcome.findings) {
    if (finding_severity(f) == Severity::Error) return true;
  }
  return false;
}

// Like errors_left, but without short audio tracks, because outcome_name already says what became
// of those. For an image whose one error is a short track, errors_left is true and this is false.
bool error_left(const Outcome& outcome) {
  for (const Finding& f : outcome.findings) {
    if (f.code() != FindingCode::ShortAudioTrack && finding_severity(f) == Severity::Error) {
      return true;
    }
  }
  return false;
}

// A failed outcome gives the Error box whatever the findings say. Only a success is split further,
// so that an image with errors left is not shown as plainly good.
BoxKind outcome_box(const Outcome& outcome) {
  if (!outcome_is_success(outcome)) return BoxKind::Error;
  return errors_left(outcome) ? BoxKind::ErrorsLeft : BoxKind::Success;
}

int image_status(const Outcome& outcome) {
  // The flag is joined by OR, so the status of the outcome's kind stays in place and errors in the
  // image are added to it. A run that needed no repair can thus still return the flag.
  return exit_status(outcome.kind) | (errors_left(outcome) ? kStatusErrorsLeft : 0);
}

// The error number is used for System alone; the other reasons are Merrow's own and have no system
// error behind them. Several are written to follow a file's name, which cause_text puts before
// them.
std::string io_reason_text(IoReason reason, int error) {
  switch (reason) {
    case IoReason::System:
      break;
    case IoReason::NotRegular:
      return "Not a regular file";
    case IoReason::NotAJournal:
      return "is not a journal of Merrow's";
    case IoReason::JournalNotThisImage:
      return "does not match the image";
    case IoReason::JournalNotOwnRepair:
      return "does not record a repair of this image";
    case IoReason::NotOwnUnfinished:
      return "is not what Merrow leaves of a journal it was writing: it is left as it is";
  }
  return error_text(error);
}

// size is read for TooSmall only, and version for NotATrailer and CutBeforeHeader only, so the
// other kinds may pass anything there. Unknown gives an empty string, and the caller has to cope
// with having no explanation.
std::string not_an_image_text(NotAnImage what, int64_t size, uint32_t version) {
  switch (what) {
    case NotAnImage::Empty:
      return "The file is empty (0 bytes): it is no image";
    case NotAnImage::TooSmall:
      return format_text("The file is too small to be an image (%" PRId64 " bytes)", size);
    case NotAnImage::Iso9660:
      return "The file is an ISO 9660 image, not a CDI image";
    case NotAnImage::Text:
      return "The file is text, such as a .cue, .gdi or .toc sheet, not a CDI image";
    case NotAnImage::NotATrailer:
      return format_text("The file's last 8 bytes are not a CDI trailer (version word 0x%08X)",
                         static_cast<unsigned>(version));
    case NotAnImage::HeaderPastEnd:
      return "The trailer places the header past the end of the file: the file was cut short, "
             "as a download that did not finish";
    case NotAnImage::Chd:
      return "The file is a CHD (MAME's compressed disc), not a CDI image";
    case NotAnImage::RawTrack:
      return "The file holds raw CD sectors: a track of a CUE/BIN or GDI image, not a CDI image";
    case NotAnImage::RawTrackWithCue:
      return "The file holds raw CD sectors: a track of the CUE/BIN image whose sheet is beside "
             "it, not a CDI image";
    case NotAnImage::CutBeforeHeader:
      return format_text(
          "The file ends where a CDI image's header and trailer should be (its last 8 bytes "
          "hold 0x%08X): a download or copy that was cut short",
          static_cast<unsigned>(version));
    case NotAnImage::Unknown:
      break;
  }
  return "";
}

namespace {

// Any mode other than Audio and Mode1 is named Mode2.
const char* type_name(int mode) {
  return mode == Audio ? "Audio" : mode == Mode1 ? "Mode1" : "Mode2";
}

// Both ends belong to the run, so tracks 2 to 4 count as 4 - 2 + 1 = 3. With 800 sectors held and
// 906 needed it reads "tracks 2 to 4 hold 800 sectors; 3 tracks need 906". There is no newline:
// repair_step_text adds one for the transcript, while cause_text uses the bare sentence.
std::string run_lacks_text(int first, int last, int64_t holds, int64_t needs) {
  return format_text("Cannot fix: tracks %d to %d hold %" PRId64
                     " sectors; %d tracks need %" PRId64,
                     first, last, holds, last - first + 1, needs);
}

// Shared by the transcript and the cause in the same way as run_lacks_text, so both give the same
// words.
std::string no_neighbour_text(int track) {
  return format_text(
      "Cannot fix: track %d has no audio track beside it that stores its sectors in the same "
      "size",
      track);
}

constexpr char kPlanOutOfRange[] =
    "Cannot fix: a length, start or total the plan rewrites would leave its 32-bit field";

}  // namespace

// Gives pieces of the transcript rather than whole lines, so the newlines are part of the contract
// between steps. What track, other and sectors mean depends on the kind of step.
std::string repair_step_text(const RepairStep& s) {
  switch (s.kind) {
    case RepairStepKind::Listing:
      // The padding keeps the listing in columns: the track number is set right in two places, the
      // size left in six. The cast matches the %ld of the format.
      return format_text("Track: %2d  Type: %s  Size: %-6ld  \n", s.track, type_name(s.mode),
                         static_cast<long>(s.sectors));
    case RepairStepKind::DataTrackShort:
      return format_text(
          "\nTrack %d is too short, but can't be fixed (data tracks are not supported)\n", s.track);
    case RepairStepKind::Trying:
      // Left without a newline on purpose: the next step finishes the line, as in "Trying to fix
      // (stealing 100 sectors)...Success!".
      return format_text("Trying to fix (stealing %" PRId64 " sectors)...", s.sectors);
    case RepairStepKind::Transferred:
      return "Success!\n";
    case RepairStepKind::Retry:
      return "Failed, will try again in next pass\n";
    case RepairStepKind::TryingPrevious:
      // The leading "Failed" ends the line of the attempt before it, and a new open line begins
      // for the attempt on the previous track.
      return format_text("Failed\nTrying from previous track (%" PRId64 " sectors)...", s.sectors);
    case RepairStepKind::LastRefused:
      return "Failed\nSorry, could not steal from previous track (too short or different type)";
    case RepairStepKind::PlanStart:
      return "\nThe repair track by track leaves a track short: planning the moves across each "
             "run of audio tracks\n";
    case RepairStepKind::PlanMove:
      // Here track gives the sectors and other receives them.
      return format_text("Moving %" PRId64 " sectors from track %d to track %d\n", s.sectors,
                         s.track, s.other);
    case RepairStepKind::RunLacks:
      // For this step track and other are the first and last track of the run, and sectors is what
      // the whole run holds.
      return run_lacks_text(s.track, s.other, s.sectors, s.needs) + "\n";
    case RepairStepKind::NoNeighbour:
      return no_neighbour_text(s.track) + "\n";
    case RepairStepKind::PlanOutOfRange:
      return std::string(kPlanOutOfRange) + "\n";
  }
  return "";
}

namespace {

std::string line_text(const SourceCause& s, const std::string& what) {
  return format_text("line %d", s.line) + (what.empty() ? "" : ": " + what);
}

// The sheet's fault is looked at before the layout's. If the sheet has one, it is reported and the
// layout is not considered; None on both sides stands for a file that could not be opened. Names
// and quoted text come from the user's files, so they are made printable before either switch uses
// them.
std::string source_text(const SourceCause& s) {
  const std::string file = printable(s.file);
  const std::string text = printable(s.text);
  switch (s.sheet) {
    case CueFault::NotACommand:
      return s.line == 0 ? text : line_text(s, "not a CUE command: " + text);
    case CueFault::TrackType:
      return line_text(s, "the track type " + text +
                              " is not one a CDI holds (AUDIO, MODE1/2048, MODE1/2352, "
                              "MODE2/2336, MODE2/2352)");
    case CueFault::FileType:
      return line_text(
          s, "the file type " + text + " is not one Merrow reads (BINARY, MOTOROLA, WAVE)");
    case CueFault::TooManyTracks:
      return line_text(s, "more than 99 tracks");
    case CueFault::TooManySessions:
      return line_text(s, "a CDI holds at most two sessions");
    case CueFault::NoFile:
      return line_text(s, "a TRACK before any FILE");
    case CueFault::BadTime:
      return line_text(s, "not a time of mm:ss:ff: " + text);
    case CueFault::IndexBefore:
      return line_text(s, "an INDEX out of order, or a track without INDEX 01: " + text);
    case CueFault::NoTracks:
      return "the sheet names no track";
    case CueFault::Gdi:
      return "a GDI sheet, of a GD-ROM: its high-density area starts at LBA 45000, which a CD-R "
             "does not reach";
    case CueFault::None:
      break;
  }
  // Reached only when the sheet itself has no fault. The two numbers a cause carries change their
  // meaning with the case: the file's bytes and the sector size for NotWhole, but the index's
  // sector and the file's sectors for IndexPastEnd.
  switch (s.layout) {
    case SourceFault::None:
      // A file the sheet names that could not be opened.
      return file + ": " + (s.error == 0 ? std::string("Not a regular file") : error_text(s.error));
    case SourceFault::MixedSizes:
      return file + " holds tracks of more than one sector size";
    case SourceFault::NotWhole:
      return format_text("%s is %" PRId64 " bytes, not a whole number of its tracks' %" PRId64
                         "-byte sectors",
                         file.c_str(), s.a, s.b);
    case SourceFault::IndexPastEnd:
      return format_text("track %d: an index at sector %" PRId64
                         " lies past the end of %s (%" PRId64 " sectors)",
                         s.track, s.a, file.c_str(), s.b);
    case SourceFault::Short:
      return format_text("track %d: %s ends before it does", s.track, file.c_str());
    case SourceFault::NoPrevious:
      return format_text(
          "track %d: its pregap is said to end the previous track's file, which holds no track "
          "of its type before it",
          s.track);
    case SourceFault::NotWave:
      return file + " is not a WAVE file of 16-bit stereo samples at 44.1 kHz";
    case SourceFault::NotAnIso:
      return "the file has no ISO 9660 volume descriptor at sector 16";
    case SourceFault::IsoNotWhole:
      return format_text("the ISO is %" PRId64 " bytes, not a whole number of 2048-byte sectors",
                         s.a);
    case SourceFault::IsoBuiltFor:
      // A negative value means that no root directory was found, so there is no start address to
      // report; the same convention as built_for in LbaMismatch.
      if (s.a < 0) return "its root directory is not among its first sectors";
      return format_text("its file system is built for LBA %" PRId64
                         ", where no session 2 starts behind a session 1 of at least 302 "
                         "sectors",
                         s.a);
  }
  return "";
}

}  // namespace

// A cause holds one alternative at a time, so the order of these tests does not affect the result.
// The texts have no newline at the end, because outcome_text may place them in the middle of its
// own.
std::string cause_text(const Cause& cause) {
  if (const auto* s = std::get_if<SourceCause>(&cause)) return source_text(*s);
  if (const auto* f = std::get_if<FileCause>(&cause)) {
    const std::string why = io_reason_text(f->reason, f->error);
    // For the image itself the reason is enough, as the outcome is already about it. Another file,
    // such as the journal, is named first, giving "NAME: does not match the image".
    return f->of_image ? why : printable(f->path) + ": " + why;
  }
  if (const auto* n = std::get_if<NotAnImageCause>(&cause)) {
    return not_an_image_text(n->what, n->size, n->version);
  }
  if (const auto* r = std::get_if<RunLacksCause>(&cause)) {
    return run_lacks_text(r->first, r->last, r->holds, r->needs);
  }
  if (const auto* n = std::get_if<NoNeighbourCause>(&cause)) return no_neighbour_text(n->track);
  // This cause carries no values, so it is enough to know that it is the one held.
  if (std::holds_alternative<PlanOutOfRangeCause>(cause)) return kPlanOutOfRange;
  // A cause that none of the tests above recognizes has no words of its own.
  return "";
}

// Values other than V2 and V3 read as "3.5", so this must be given a version that was recognized
// before. The "V" is left to the caller's text.
const char* version_number(int64_t version) {
  return version == V2 ? "2" : version == V3 ? "3" : "3.5";
}
