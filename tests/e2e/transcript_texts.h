// The program's texts as the end-to-end tests expect them, line by line and box by box.
#pragma once

#include <cstdint>
#include <string>

#include "image/layout.h"

std::string intro(const std::string& path = "track.cdi");
std::string head(int64_t offset = 64, uint32_t version = V3, int sessions = 1);
std::string session(int tracks);
std::string track(int number, const char* type, long size);
std::string audio(int number, long size);
std::string trying(long n);
std::string from_previous(long n);
std::string data_notice(int number);
// The plan across runs of audio tracks.
std::string plan_start();
std::string plan_move(long n, int from, int to);
std::string run_lacks(int first, int last, long holds);
std::string no_neighbour(int number);
inline const std::string kPlanOutOfRange =
    "Cannot fix: a length, start or total the plan rewrites would leave its 32-bit field\n";

// Inline, so that they are set up before the case tables of any file that includes this.
inline const std::string kSuccess = "Success!\n";
inline const std::string kRetry = "Failed, will try again in next pass\n";
inline const std::string kLastRefused =
    "Failed\nSorry, could not steal from previous track (too short or different type)";

// The line that says what a file that is not an image is.
inline const std::string kEmptyFile = "The file is empty (0 bytes): it is no image\n";
std::string too_small(long bytes);
std::string not_a_trailer(uint32_t version);
inline const std::string kHeaderPastEnd =
    "The trailer places the header past the end of the file: the file was cut short, as a "
    "download that did not finish\n";

// A box as the native build shows it on standard error: its title line, then its text.
std::string success_box(const std::string& text);
std::string error_box(const std::string& text);
// The box of an image that was read and refused or left short: nothing was written.
std::string refused_box(std::string text);
// The exit status the program gives with this box.
int status_of(const std::string& box);

// What the program wrote to standard error, without the lines the check of the whole disc adds
// at the end of a box (one per error or warning, "and N more"): the outcome's own text, which
// the case tables give. Those lines are checked by the tests of the findings.
std::string seed_box(const std::string& err);
// A check's transcript without the report of the whole disc at its end, for the tests of what
// comes before it.
std::string without_disc_report(const std::string& out);
// A transcript without what the end of a run adds after the seed's lines: the findings left
// with what to do about each, and what to do about the outcome.
std::string seed_transcript(std::string out);
// 4 when those lines hold an error.
int findings_bit(const std::string& err);
inline const std::string kFixed = success_box("\nImage is now fixed!");
inline const std::string kNothingToDo = success_box("\nImage seems right... Nothing to do!\n");
inline const std::string kNotFixed = refused_box("Image could not be fixed");
inline const std::string kNoHeader = refused_box("Bad format: Could not find header");
inline const std::string kNoTrackStart =
    refused_box("Unsupported format: Could not find the track start");
inline const std::string kBadElements =
    refused_box("Unsupported format: Track elements is other than 2 (pregap/track)");
inline const std::string kBadMode = refused_box("Unsupported format: Track type not recognized");
inline const std::string kSingleTrack =
    refused_box("Sorry... Single audio track images cannot be fixed");
inline const std::string kCanBeFixed =
    success_box("\nImage can be fixed\n\nA run without --check will fix it");
// Findings of a small V3 image with a short first track, as the box and the transcript's end
// give them, and what to do about each.
inline const std::string kShortTrackLine =
    "error short-audio-track: track 1 is 150 sectors long, shorter than 302: burners refuse it "
    "(drive emulators and emulators do not mind)\n";
inline const std::string kShortTrackNext =
    "Next: merrow IMAGE, without --check or --export, lengthens it in place; drive emulators and "
    "emulators play the image as it is.\n";
// The same, after an export without --fix.
inline const std::string kShortTrackExportNext =
    "Next: The export keeps it as the image has it; --fix exports it lengthened, and merrow IMAGE, "
    "without --check or --export, lengthens it in place.\n";
inline const std::string kOldVersionLine =
    "warning old-version: a V3 image: libmirage (CDEmu), Aaru and the GD MENU card managers read "
    "only V3.5\n";
inline const std::string kOldVersionNext =
    "Next: For those readers, merrow --export cdi -o DIR writes a V3.5 copy.\n";

// The box of an image another program changed under the run, with its next step.
inline const std::string kChanged = error_box(
    "The image changed while Merrow was reading it\n\nNothing was written\n\n"
    "Next: Run again once no other program writes the image.");
inline const std::string kOpenFailedBox =
    error_box("File not found\n\nYou may have typed a wrong name or path to source CDI image");
