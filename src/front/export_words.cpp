/*
 * Puts the result of an export into words for the transcript, the box and --json, and into an exit
 * status. export_lines joins the notes with result_lines, which words success by format and takes
 * the reason of a failure from export_cause; export_box_text uses the same cause, so both give one
 * reason. next_step_lines cuts its text out of result_lines and relies on the marker "Next: "
 * there. What the result's numbers a and b mean depends on its code.
 */
#include "front/export_words.h"

#include <cstring>

#include "engine/outcome.h"
#include "front/text_format.h"
#include "front/transcript.h"
#include "platform/platform.h"

namespace {

// Double quotes keep a path with spaces one argument when the printed command is pasted into a
// shell.
std::string quoted(const std::string& path) {
  return "\"" + printable(path) + "\"";
}

// Cuts the last four characters, so the name must end in a dot and three letters: "game.cue"
// becomes "game.chd".
std::string chd_name(const std::string& cue) {
  std::string name = file_name_of(cue);
  return name.substr(0, name.size() - 4) + ".chd";
}

// Lower case, since it follows "Not exported: " or another lead-in; the notes spell their own with
// a capital.
std::string track(int n) {
  return "track " + std::to_string(n);
}

// Declared ahead because export_lines calls it before its definition; the unnamed namespace
// reopened below is the same one.
std::string result_lines(const ExportResult& r);

}  // namespace

const char* export_format_name(ExportFormat f) {
  switch (f) {
    case ExportFormat::Cue:
      return "cue";
    case ExportFormat::Toc:
      return "toc";
    case ExportFormat::Copy:
      return "copy";
    case ExportFormat::Iso:
      return "iso";
    case ExportFormat::Cdi:
      return "cdi";
    case ExportFormat::None:
      break;
  }
  return "";
}

// Not the full reverse of export_format_name: "copy" gives None here, as does an unknown name. The
// match is exact, so "CUE" gives None too.
ExportFormat export_format_of(const std::string& name) {
  if (name == "cue") return ExportFormat::Cue;
  if (name == "toc") return ExportFormat::Toc;
  if (name == "iso") return ExportFormat::Iso;
  if (name == "cdi") return ExportFormat::Cdi;
  return ExportFormat::None;
}

// value and text change meaning with the note: value is a count of sectors, the bytes of a sector
// or the size of a leftover. Each text ends its own line, since export_lines joins them with
// nothing between.
std::string export_note_text(const ExportNoteAt& e) {
  const std::string t = "Track " + std::to_string(e.track);
  switch (e.note) {
    case ExportNote::PregapInOwnFile:
      return t + ": its pregap of " + std::to_string(e.value) +
             " sectors stays at the start of its own file, behind an INDEX 00: the track "
             "before is of another type (" +
             e.text + ")\n";
    case ExportNote::Mode2Rebuilt:
      return t +
             ": Mode 2 data stored in 2048-byte sectors has no CUE type that readers "
             "share; it is written as MODE2/2352, rebuilt as Form 1 sectors\n";
    case ExportNote::SubchannelDropped:
      return t + ": the sub-channel data of its " + std::to_string(e.value) +
             "-byte sectors is dropped (--drop-subchannel)\n";
    case ExportNote::LeftoverPart:
      return "An export cut short left " + printable(e.text) + " (" + std::to_string(e.value) +
             " bytes); --force removes it\n";
    case ExportNote::LeftoverRemoved:
      return "Removed " + printable(e.text) + ", left by an export cut short\n";
    case ExportNote::ShortAudio:
      // At 75 sectors a second, 302 sectors last 302 / 75 = 4.03 seconds.
      return "Warning: track " + std::to_string(e.track) + " is an audio track of " +
             std::to_string(e.value) +
             " sectors, shorter than 302 (about four seconds): burners refuse it; repair the image "
             "first\n";
  }
  return "";
}

// Gives a clause without a full stop or newline, since result_lines and export_box_text put their
// own words round it. a and b are read by code: the bytes described and those held, a place found
// and the one needed, or a sector size and a value that is 0 for audio. The first three codes are
// no failures and give an empty text.
std::string export_cause(const ExportResult& r) {
  switch (r.code) {
    case ExportCode::NotAsked:
    case ExportCode::Written:
    case ExportCode::AlreadyInForm:
      return "";
    case ExportCode::DiscNotRead:
      return "the image's track descriptors could not all be read";
    case ExportCode::Truncated:
      return "the image holds " + std::to_string(r.b) + " bytes of sector data, but its tracks " +
             "describe " + std::to_string(r.a);
    case ExportCode::TooManySessions:
      return "the disc has " + std::to_string(r.a) + " sessions; a CUE sheet places at most two";
    case ExportCode::SessionMisplaced:
      // The first session has its own wording because its place is fixed at LBA 0, so r.b is not
      // read here.
      if (r.session == 1) {
        return track(r.track) + " starts at LBA " + std::to_string(r.a) +
               "; a CUE sheet places the first track at LBA 0";
      }
      return "session " + std::to_string(r.session) + " starts at LBA " + std::to_string(r.a) +
             "; a CUE sheet places it at LBA " + std::to_string(r.b) +
             ", 11400 sectors past the end of session 1, and a boot track that moves boots "
             "nowhere";
    case ExportCode::Subchannel:
      return track(r.track) + " stores sub-channel data (" + std::to_string(r.a) +
             "-byte sectors), which a CUE sheet cannot hold; --drop-subchannel drops it";
    case ExportCode::SectorForm:
      return track(r.track) + " stores " + std::string(r.b == 0 ? "audio" : "Mode 1 data") +
             " in " + std::to_string(r.a) + "-byte sectors, which no CUE type holds";
    case ExportCode::NoDataTrack:
      return "the disc has no data track";
    case ExportCode::TrackValues:
      return track(r.track) + "'s pregap and length come to " + std::to_string(r.a) +
             " sectors, which its total of " + std::to_string(r.b) + " does not hold";
    case ExportCode::Changed:
      return "the image changed after it was checked";
    case ExportCode::InUse:
      return "another program is using the image";
    case ExportCode::OutputExists:
      return printable(r.path) + " exists (--force replaces it)";
    case ExportCode::SourceIsOutput:
      return printable(r.path) + " is the image itself";
    case ExportCode::WrittenThisRun:
      return printable(r.path) + " was written by this run's export of " + printable(r.other) +
             ", which has the same name; export them into different folders";
    case ExportCode::NotAFile:
      return printable(r.path) +
             " is a folder or another thing that is not a file, which "
             "--force does not replace";
    case ExportCode::ReplacedLeft:
      return printable(r.path) + " holds a file an export cut short was replacing; give it its " +
             "name back or remove it";
    // The path in quotes: a folder named "out" must not read as a word of the sentence.
    case ExportCode::ReadFailed:
      return "could not read '" + printable(r.path) + "': " + error_text(r.error);
    case ExportCode::WriteFailed:
      return "could not write the file '" + printable(r.path) + "': " + error_text(r.error);
    case ExportCode::FolderFailed:
      return "could not make the folder '" + printable(r.path) + "': " + error_text(r.error);
    case ExportCode::FolderNotWritable:
      return "could not make a file in the folder '" + printable(r.path) +
             "': " + error_text(r.error);
    case ExportCode::Interrupted:
      return "interrupted";
    case ExportCode::BuildCheckFailed:
      return "the CDI built does not read back as the disc it was built from";
  }
  return "";
}

std::string export_lines(const ExportResult& r) {
  // Must come before result_lines, which would word NotAsked as a failed export.
  if (r.code == ExportCode::NotAsked) return "";
  std::string notes;
  for (const ExportNoteAt& n : r.notes) notes += export_note_text(n);
  return notes + result_lines(r);
}

namespace {

// The TOC files, and the cdrdao commands that burn them: a disc of two sessions one session
// at a time, the first left open for the second.
std::string toc_lines(const ExportResult& r) {
  // written holds the sheets first and the track files after them: 2 sheets among 5 paths leave 3
  // track files.
  const size_t sheets = static_cast<size_t>(r.sheets);
  const size_t tracks = r.written.size() - sheets;
  std::string text = "Wrote ";
  for (size_t i = 0; i < sheets; ++i) {
    text += (i == 0 ? "" : i + 1 == sheets ? " and " : ", ") + printable(r.written[i]);
  }
  text += ", with " + std::to_string(tracks) + (tracks == 1 ? " track file\n" : " track files\n");
  // With two sheets, their order is the burning order: written[0] must be the first session's and
  // written[1] the second's.
  if (sheets == 1) return text + "Next: cdrdao write " + quoted(r.written[0]) + "\n";
  return text + "Next: cdrdao write --multi " + quoted(r.written[0]) +
         ", then, with the disc left in: cdrdao write " + quoted(r.written[1]) + "\n";
}

std::string result_lines(const ExportResult& r) {
  if (r.code == ExportCode::AlreadyInForm) {
    return "The image is a V3.5 image in DiscJuggler 3.5's form already: nothing written\n";
  }
  if (r.code != ExportCode::Written) {
    return "Not exported: " + export_cause(r) + ". Nothing was written.\n";
  }
  // At least one path must be in written here, the main output first; the tests above turn away
  // results that wrote nothing.
  const std::string& main = r.written.front();
  switch (r.format) {
    case ExportFormat::Cue:
      // The sheet itself is counted off: 4 paths give "3 track files", and 2 paths are one sheet
      // and one track, hence the singular.
      return "Wrote " + printable(main) + " and " + std::to_string(r.written.size() - 1) +
             (r.written.size() == 2 ? " track file" : " track files") +
             "\nNext: chdman createcd -i " + quoted(main) + " -o " + quoted(chd_name(main)) + "\n";
    case ExportFormat::Toc:
      return toc_lines(r);
    case ExportFormat::Iso:
      return "Wrote " + printable(main) + ", the user data of track " + std::to_string(r.track) +
             "\nIts file system is built for LBA " + std::to_string(r.built_for) +
             ": PC tools read it only at that offset, as isoinfo -N " +
             std::to_string(r.built_for) + " -i " + quoted(main) + " -l\n";
    case ExportFormat::Cdi:
      // A CDI built from a sheet or an ISO and a V3.5 copy share this format; built tells them
      // apart.
      if (r.built) {
        return "Wrote " + printable(main) +
               ", a V3.5 CDI built from it; read back, it is the disc above\n";
      }
      return "Wrote " + printable(main) + ", a V3.5 copy\n";
    case ExportFormat::Copy:
      return "Wrote " + printable(main) + ", the repaired copy\n";
    case ExportFormat::None:
      break;
  }
  return "";
}

}  // namespace

std::string next_step_lines(const ExportResult& r) {
  if (r.code != ExportCode::Written) return "";
  const std::string lines = result_lines(r);
  // Only the CUE and TOC wordings carry this marker; the other formats have no next step and give
  // an empty text.
  const size_t next = lines.find("Next: ");
  return next == std::string::npos ? "" : lines.substr(next);
}

std::string export_box_text(const ExportResult& r) {
  if (r.code == ExportCode::AlreadyInForm) return "\nAlready in that form: nothing written";
  if (r.code == ExportCode::Written) return "\nExported to " + printable(r.written.front());
  return "\nCould not export the image: " + export_cause(r);
}

const char* export_outcome_name(const ExportResult& r) {
  switch (r.code) {
    case ExportCode::Written:
      return "written";
    case ExportCode::AlreadyInForm:
      return "already in that form";
    default:
      return "not written";
  }
}

int export_status(const ExportResult& r) {
  // Tested first because an interrupted export has a status of its own. One that was not asked for
  // counts as success, so a run without an export does not fail for it.
  if (r.code == ExportCode::Interrupted) return kStatusCancelled;
  return r.code == ExportCode::NotAsked || export_done(r) ? 0 : kStatusNotProcessed;
}
