/*
 * Holds the help and version texts and joins them. The help is cut into pieces so that what
 * differs between Windows and the other platforms can be swapped while the rest is shared;
 * usage_text picks by its argument, so both sets are built into every program. The pieces are
 * joined as they stand, with no wrapping and nothing put between them, so line breaks, columns and
 * the blank lines between parts are all kept by hand inside the pieces.
 */
#include "front/usage.h"

// The synopsis by itself. usage_text spells the same line out again instead of using this
// constant, so a change to one must be made in the other.
const char kUsageLine[] =
    "Usage: merrow [-nqv] [--check] [--json] [--log FILE] [--] IMAGE_OR_FOLDER...\n";

namespace {

// Goes on from the synopsis line: seven blanks put each further "merrow" under the first, after
// "Usage: ". The facts are plain words that no constant feeds, so a change to the 302 sectors, the
// journal's name or the versions read must be carried here by hand. At 75 sectors a second, 302
// sectors last 4.03 seconds, hence "about four seconds". The blank line at the end sets off the
// platform's start text.
const char kWhat[] =
    "       merrow --export cue|toc|iso|cdi -o DIR [--force] [--raw]\n"
    "              [--drop-subchannel] [--fix] IMAGE_OR_FOLDER...\n"
    "       merrow --export cdi -o DIR [--layout audio+data|data+data]\n"
    "              SOURCE.cue|.iso...\n"
    "       merrow -o DIR [--force] IMAGE_OR_FOLDER...\n"
    "       merrow --help | --version\n"
    "\n"
    "Merrow checks a DiscJuggler CD image and lengthens every audio track of its\n"
    "first session that is shorter than 302 sectors (about four seconds), which\n"
    "would break the burn. It moves sectors to the short track from the audio track\n"
    "beside it by rewriting the two tracks' descriptors in place, or, where that is\n"
    "not enough, by a plan that moves the fewest sectors across the whole run of\n"
    "audio tracks. It never reads or moves sector data and never changes the file's\n"
    "size. It writes only when the whole repair succeeds, in one write; any other\n"
    "outcome leaves the image as it was. The write is journaled in\n"
    "IMAGE.merrow-journal beside the image, so a run that is killed is finished or\n"
    "rolled back by the next one.\n"
    "\n"
    "It reads V2, V3 and V3.5 images. V2 and V3 place the header from the start of\n"
    "the file, V3.5 counts it back from the end; the transcript's header offset is\n"
    "the position from the start for every version.\n"
    "\n"
    "Every run also reads the rest of the disc (every session, and the boot area,\n"
    "volume descriptors and root directory of its boot track) and reports what\n"
    "keeps it from burning, booting or opening, each finding with a code, its\n"
    "severity and what it breaks.\n"
    "\n"
    "Each IMAGE is checked and repaired in the order given. A FOLDER stands for\n"
    "every .cdi file under it (in any case), in sorted order; links to folders are\n"
    "not followed. One image failing never stops the rest, and more than one image\n"
    "ends with a summary.\n"
    "\n"
    "A CUE sheet (.cue) or an ISO (.iso), named one by one, is read as the disc it\n"
    "describes: checked and reported as an image is, and built into a V3.5 CDI by\n"
    "--export cdi. Merrow never writes a sheet or an ISO.\n"
    "\n";

// Needs no blank line at either end: kWhat closes with one and kOptions opens with one.
const char kPosixStart[] = "With no IMAGE, merrow asks for one on the terminal.\n";

// Stands in the place of kPosixStart, under the same rule for blank lines.
const char kWindowsStart[] =
    "Drop images or folders on merrow.exe in Explorer to run them as one batch, or\n"
    "start it with no IMAGE to pick images in the Open dialog (several at once, if\n"
    "you like). Started from Explorer, the window waits for a key at the end.\n";

// Descriptions start after 17 columns; an option too long for that, such as --export FORMAT, takes
// a line of its own with its description below. An entry whose description opens with --export
// belongs to that option. The list isn't finished here: the dashes text of the platform adds the
// last entries, so this piece must not end in a blank line.
const char kOptions[] =
    "\n"
    "Options (short ones may be grouped, as -nq; a long one may be shortened):\n"
    "  -n, --check    Write nothing: open each image read-only, list its tracks\n"
    "                 and the repair a real run would make, and say whether it\n"
    "                 can be fixed; then the whole disc and every finding.\n"
    "      --json     Print one JSON document for the whole run instead of the\n"
    "                 transcripts and boxes.\n"
    "      --sectors  Also read every data sector that stores its EDC and parity,\n"
    "                 and report those whose codes do not hold.\n"
    "      --hash     Also give the CRC32, MD5 and SHA-1 of every track as a\n"
    "                 Redump dump holds it (raw 2352-byte sectors), and of the file.\n"
    "      --dat FILE Also match every disc against a DAT (Logiqx XML, as Redump and\n"
    "                 TOSEC publish it, or clrmamepro's text): verified, partial or\n"
    "                 not in the DAT; a track that differs is an error. Hashes too.\n"
    "  -q, --quiet    Print only a line for each image that is not fine, and the\n"
    "                 total: no transcripts and no box for each image.\n"
    "  -v, --verbose  Name the images with nothing to do in the summary too.\n"
    "      --log FILE Append everything the run prints to FILE as well.\n"
    "  -y, -p, -a     Repair, as a run does anyway (fsck's habits; not with -n).\n"
    "      --export FORMAT\n"
    "                 Check each image, write nothing to it, and write the disc\n"
    "                 out of CDI into the folder -o names: cue (a CUE sheet and a\n"
    "                 file per track, for chdman createcd and emulators), toc (a\n"
    "                 cdrdao TOC file per session and a file per track, for\n"
    "                 burning), iso (the boot track's user data, for SD-card\n"
    "                 loaders) or cdi (a V3.5 copy, for the readers that know only\n"
    "                 V3.5; from a CUE sheet or an ISO, the CDI built of it).\n"
    "      --fix      --export: export the disc as the repair leaves it, every\n"
    "                 short audio track lengthened; the image is not written.\n"
    "      --layout audio+data|data+data\n"
    "                 --export cdi of an ISO: session 1 an audio track of silence\n"
    "                 (the default) or a data track.\n"
    "  -o, --output DIR\n"
    "                 The folder --export writes into, made if it is not there.\n"
    "                 Its files appear only once whole; a failure leaves none.\n"
    "                 On a run that repairs, the repaired image goes there as a\n"
    "                 copy, and the image is left as it was.\n"
    "      --force    Let --export replace files of the same names.\n"
    "      --raw      --export cue or toc: write data stored in 2048 or\n"
    "                 2336-byte sectors as raw 2352-byte sectors, with their EDC\n"
    "                 and ECC.\n"
    "      --drop-subchannel\n"
    "                 --export cue or toc: drop the sub-channel data of 2368 and\n"
    "                 2448-byte sectors, which a CUE sheet cannot hold.\n"
    "      --no-box   Never show a box as a window: its title and text go to\n"
    "                 standard error (for frontends that keep a console).\n"
    "  -h, --help     Print this and exit.\n"
    "      --version  Print the version and exit.\n";

// Its first entry closes the option list of kOptions and so keeps the same columns; the blank line
// after it begins the part on where the output goes.
const char kPosixDashes[] =
    "  --             End of the options: every later argument is an image, also\n"
    "                 one whose name begins with a dash (or give it as ./NAME).\n"
    "\n"
    "The transcript (the header, the tracks and every repair) goes to standard\n"
    "output. The outcome goes to standard error as a message box shows it: its\n"
    "title, Success or Error, then its text.\n";

// Differs from kPosixDashes in more than the path's backslash: it adds the /? and -? forms of
// help, and tells when the outcome comes as a window and when as text, which matters to scripts
// because a window waits for somebody to close it.
const char kWindowsDashes[] =
    "  /?, -?         Print this and exit.\n"
    "  --             End of the options: every later argument is an image, also\n"
    "                 one whose name begins with a dash (or give it as .\\NAME).\n"
    "\n"
    "The transcript (the header, the tracks and every repair) is shown in the\n"
    "console window. The outcome comes in a message box; a batch shows one box at\n"
    "the end, which names the images that were not fine. The box is a window only\n"
    "where a person sees it: with standard error in a file or a pipe, or with\n"
    "--no-box, its title and text go to standard error, so a script never waits.\n";

// The statuses are single bits, 1, 4, 8, 16 and 32, so the OR over a batch loses none of them: one
// image fixed (1) and one not found (8) give 9. 12 is no bit of its own but 4 and 8 together. A
// new status needs a free bit, and the two status tests below rely on 2 staying unused.
const char kStatuses[] =
    "\n"
    "Outcomes, and the exit status of each (a batch gives the OR of its images'):\n"
    "  0   Image seems right... Nothing to do!\n"
    "      No audio track is short and no error was found. Nothing was written.\n"
    "  1   Image is now fixed!\n"
    "      Every short audio track was lengthened, and the change is on the disk.\n"
    "  4   Image could not be fixed, Sorry... Single audio track images cannot be\n"
    "      fixed, Image can be fixed (--check), or a box titled Errors left\n"
    "      An error is left: a short audio track, or another error the check of the\n"
    "      disc found. Nothing was written.\n"
    "  8   File not found, Could not open the image, Bad format: ..., Unsupported\n"
    "      ..., Too many tracks!, Too few tracks!, Could not read the image, Could\n"
    "      not write the image, Could not export the image\n"
    "      The image could not be processed, or --export wrote nothing; the box\n"
    "      says why and what it holds. An export that is written gives 0, or 4\n"
    "      when the check found an error in the image.\n"
    "  12  Could not open the image for writing, Could not write the repair's\n"
    "      journal, Could not lock the image: a repair was worked out but could not\n"
    "      be written (4 and 8); the image is left as it was.\n"
    "  16  A usage error: an unknown option.\n"
    "  32  Cancelled, or interrupted (Ctrl-C): the image at hand was finished or\n"
    "      left as it was; an export cut short leaves none of its files.\n";

// Holds for a batch too: only 0 and 1 can give an OR of at most 1, and any graver status brings it
// to 4 or more.
const char kPosixStatusTest[] =
    "Test the status with [ $? -le 1 ]: 1 means fixed. Status 2 is not used.\n";

// "if errorlevel" compares with "at least", so the test has to be turned round: "not errorlevel 2"
// is true for 0 and 1 alone.
const char kWindowsStatusTest[] =
    "In a batch file, \"if errorlevel 2\" is true for a status of 2 or more: after\n"
    "merrow.exe a.cdi, \"if not errorlevel 2 burn a.cdi\" burns an image that is\n"
    "sound or was fixed (1). Status 2 is not used.\n";

// The two burn lines differ on purpose. "&&" goes on only at status 0, and under -n an image that
// can be fixed gives 4, so it is not burned; the test with -le 1 also accepts 1, an image just
// fixed. The quotes round the .toc names are needed, as a shell would otherwise act on their
// blanks and parentheses. --multi leaves the disc open for the second session.
const char kPosixExamples[] =
    "\n"
    "Examples:\n"
    "  merrow game.cdi                check and repair one image\n"
    "  merrow --check ~/images        check every image under a folder\n"
    "  merrow a.cdi; [ $? -le 1 ] && burn a.cdi\n"
    "                                 burn if it is sound or was fixed\n"
    "  merrow -n a.cdi && burn a.cdi  burn only if it needs nothing\n"
    "  merrow --export cue -o out a.cdi && chdman createcd -i out/a.cue -o a.chd\n"
    "                                 out of CDI, and on to CHD\n"
    "  merrow --export toc -o out a.cdi\n"
    "  cdrdao write --multi 'out/a (Session 1).toc'\n"
    "  cdrdao write 'out/a (Session 2).toc'\n"
    "                                 burn a disc of two sessions, one at a time\n"
    "  merrow --export cdi -o out game.cue\n"
    "                                 a CDI built from a CUE/BIN (or an ISO)\n"
    "  merrow -o fixed game.cdi       a repaired copy; game.cdi is not written\n";

// Backslashes and quotes are escaped in the source, so its columns are wider than the printed
// ones: D:\images prints as nine characters but takes ten here. Judge the alignment by the output.
const char kWindowsExamples[] =
    "\n"
    "Examples:\n"
    "  merrow.exe \"D:\\images\\my game.cdi\"   check and repair one image\n"
    "  merrow.exe --check D:\\images          check every image under a folder\n"
    "  merrow.exe -q --log D:\\merrow.txt D:\\images\n"
    "                                        repair a folder, keep a log\n"
    "  merrow.exe --export cue -o D:\\out D:\\images\\a.cdi\n"
    "                                        a CUE sheet and its track files\n"
    "  merrow.exe --export cdi -o D:\\out D:\\sets\\game.cue\n"
    "                                        a CDI built from a CUE/BIN\n";

// Ends the help on both platforms; the blank line in front parts it from the examples.
const char kBugs[] =
    "\n"
    "Report bugs in the project's issue tracker; until it has a public one, write\n"
    "to merrow@example.org.\n";

}  // namespace

// The text starts as a std::string because two character arrays cannot be added. Each choice needs
// its parentheses, since + binds tighter than ?: and would otherwise take the text so far into the
// condition. The order matters as well, as kOptions and the dashes text form one list, and the
// status test explains the table just before it.
std::string usage_text(bool windows) {
  std::string text = std::string("Usage: merrow [-nqv] [--check] [--json] [--log FILE] [--] ") +
                     "IMAGE_OR_FOLDER...\n" + kWhat + (windows ? kWindowsStart : kPosixStart) +
                     kOptions + (windows ? kWindowsDashes : kPosixDashes) + kStatuses +
                     (windows ? kWindowsStatusTest : kPosixStatusTest) +
                     (windows ? kWindowsExamples : kPosixExamples) + kBugs;
  return text;
}

// MERROW_RELEASE must be a macro that expands to a string literal, because it is joined to its
// neighbours at compile time; a number or a variable would not compile. The release stands on the
// first line, after the name, where a script can pick it out.
std::string version_text() {
  return "Merrow " MERROW_RELEASE
         "\n"
         "Copyright (C) 2026 the Merrow authors.\n"
         "License MIT: the LICENSE file that comes with it.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}
