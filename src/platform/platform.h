// The few services that differ between Windows and the POSIX systems. Each platform has one
// file that defines them, and the build picks it; nothing else in Merrow knows the platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Makes the process safe to run however it was started, before anything is opened. A launcher
// or a cron job may start it with standard input, output or error closed: the image would then
// be opened as that descriptor and the transcript or the box written into it, so each closed
// one is opened on the null device. A reader that goes away (merrow IMAGE | head) or a
// file-size limit must make a write fail, not kill the process between two writes, so that the
// failure is read back and reported like any other.
void prepare_process();

// Sets standard output up as a console expects it: on a terminal every text is visible before
// the box, the dialog or the end that follows it; to a file or a pipe it is block-buffered.
void prepare_console();

// Whether standard output is a terminal (a console window on Windows).
bool output_is_terminal();

// Whether a batch shows a box for each image as well as the one for the whole batch: on
// Linux and macOS the boxes are lines on standard error, a log of every outcome; on Windows
// each would be a window to close, so a batch shows only the last.
bool boxes_for_each_image();

// The Open dialog: asks the user for the image. Returns true when no file was chosen
// (cancelled, or no dialog could be shown); otherwise the chosen full path is in path.
bool choose_image_file(std::string& path);

enum class BoxIcon { Information, Error };

// Shows a modal box with a single OK button. A null title gives the system's default title.
void show_message_box(const char* title, const char* text, BoxIcon icon);

// Detaches the process from its console.
void detach_console();

// Ends the process with this exit status, after writing out standard output.
[[noreturn]] void end_process(int status);

// What tells one file from another, and one state of a file from a later one: its device and
// inode, its size and the time it last changed, as finely as the system keeps it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  bool same_file(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
  bool operator==(const FileIdentity& o) const {
    return same_file(o) && size == o.size && modified_ns == o.modified_ns;
  }
};

// The identity of the open file, or of the file a path names now. False when the system
// cannot tell.
bool identify_open_file(FILE* stream, FileIdentity& id);
bool identify_path(const std::string& path, FileIdentity& id);

enum class LockResult { Locked, InUse, Unsupported };

// Locks the open image for as long as the stream stays open, so that two runs of Merrow never
// work on one image at once: exclusive for a run that may write it, shared for a check, which
// only reads. Another program that holds a lock that excludes this one gives InUse at once; a
// file system without locks gives Unsupported.
LockResult lock_image(FILE* stream, bool exclusive);

// Holds back the signals that can be caught (an interrupt, a hang-up, a termination) while a
// repair is committed, so that the commit is never cut short between its steps; once released
// they take effect.
void hold_signals();
void release_signals();

// Creates path for writing, in binary, only when no file of that name exists. Null, with errno
// set, when it cannot.
FILE* create_new_file(const std::string& path);

// Pushes the folder that holds path down to the disk, so that a file just created or removed
// there is known after a power cut. False when the system fails it.
bool sync_folder_of(const std::string& path);

// Flushes stream and pushes what has been written to it down to the disk. False when the
// system fails either.
bool sync_to_disk(FILE* stream);
