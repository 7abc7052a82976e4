// The one table of words, in the manner of e2fsck's problem table: for every outcome code its
// box, and for every finding code its name, its severity, what it breaks and its text. The
// transcript, the boxes, the summary, the disc report and the JSON document all take their
// words from here. Adding a check is a row here, a function in check/ and a case in the tests.
#pragma once

#include <string>
#include <vector>

#include "check/finding.h"
#include "engine/events.h"
#include "engine/outcome.h"

// Whether the outcome's code is one of the good verdicts, and its text (the box's).
bool outcome_is_success(const Outcome& outcome);
std::string outcome_text(const Outcome& outcome);

// The box a run shows: an information box titled "Success"; a warning box titled "Errors left"
// for a good verdict on an image that keeps an error (a short track a check found, or another
// error the repair does not mend); an error box for every other outcome.
enum class BoxKind { Success, ErrorsLeft, Error };
BoxKind outcome_box(const Outcome& outcome);

// What a run's outcome is called in a summary and in --json: "fixed", "nothing to do", "can be
// fixed", each with ", errors left" (or "errors left" alone for nothing to do) when an error the
// repair does not mend is left; "could not be fixed", "could not be written", "could not be
// processed".
const char* outcome_name(const Outcome& outcome);

// Whether an error is left that the repair does not mend: any error but a short audio track.
bool error_left(const Outcome& outcome);

enum class Severity { Error, Warning, Info };

const char* finding_name(FindingCode code);
Severity finding_severity(const Finding& f);
const char* severity_name(Severity s);
// What the finding breaks: "burn", "boot", "open", or the names of the readers it breaks.
std::vector<std::string> finding_breaks(const Finding& f);
std::string finding_text(const Finding& f);
// "error truncated: ...", a finding on one line.
std::string finding_line(const Finding& f);
// LBAs as "1, 2, 3".
std::string lba_list(const std::vector<int64_t>& lbas);

// What to do about a finding, in one sentence; outcome is the run's, which some advice
// depends on (a short track a run can lengthen, or one it cannot).
std::string finding_advice(const Finding& f, const Outcome& outcome);
// What to do about an outcome that is not a good verdict, in one sentence; empty for the good
// ones.
std::string outcome_advice(const Outcome& outcome);

// Whether an error is left among the findings, which sets bit 4 of the exit status.
bool errors_left(const Outcome& outcome);
// The image's exit status: its outcome's, with 4 for an error left.
int image_status(const Outcome& outcome);

// Why a file named in an IoError event was not used.
std::string io_reason_text(IoReason reason, int error);

// What a file that is not an image is, for its transcript line.
std::string not_an_image_text(NotAnImage what, int64_t size, uint32_t version);

// A step of the repair, as the transcript's line says it.
std::string repair_step_text(const RepairStep& step);

// The run's cause in words: a file's error (the image's own is the system's words; another
// file's names the file), what a file is, what a run of audio tracks lacks. Empty for none.
std::string cause_text(const Cause& cause);

// The name of the image's version, as the transcript gives it: "2", "3" or "3.5".
const char* version_number(int64_t version);
