// The words of an export: the transcript's notes along the way, what became of it, the next
// step, the box, --json's name for it, and its exit status.
#pragma once

#include <string>

#include "export/export_result.h"

// "cue", "iso", "cdi".
const char* export_format_name(ExportFormat f);
ExportFormat export_format_of(const std::string& name);

// A note's line.
std::string export_note_text(const ExportNoteAt& note);

// The transcript's lines of an export: its notes, then what was written, or why nothing was,
// and the next step.
std::string export_lines(const ExportResult& r);
// The next-step lines of a written export alone, which -q still prints.
std::string next_step_lines(const ExportResult& r);
// The box's text.
std::string export_box_text(const ExportResult& r);
// Why nothing was written, on one line; empty when it was.
std::string export_cause(const ExportResult& r);
// --json: "written", "already in that form", "not written".
const char* export_outcome_name(const ExportResult& r);

// 8 when an export asked for left nothing; 0 otherwise.
int export_status(const ExportResult& r);
