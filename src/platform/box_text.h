// A box as text on standard error: its title on one line, then its text.
#pragma once

void write_box_text(const char* title, const char* text);
