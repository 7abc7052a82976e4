// The few services that differ between Windows and the POSIX systems. Each platform has one
// file that defines them, and the build picks it; nothing else in Merrow knows the platform.
//
// Threads: only read_at may be called from several threads at once, on one stream; each read
// carries its own offset and no file position is shared. Every other service is for the run's
// one main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// Whether the program follows Windows' habits: "/?" asks for the help, and the help speaks of
// Explorer, the Open dialog and backslashes.
bool windows_habits();

// The folder the run started in, from which its relative paths start; empty when the system
// cannot tell.
std::string current_folder();

// Whether standard output is a terminal (a console window on Windows).
bool output_is_terminal();
// The same for standard error, where a long run shows its progress.
bool error_is_terminal();

// Whether a batch shows a box for each image as well as the one for the whole batch: on
// Linux and macOS the boxes are lines on standard error, a log of every outcome; on Windows
// each would be a window to close, so a batch shows only the last.
bool boxes_for_each_image();

// The Open dialog: asks the user for images. True when images were chosen: their full paths
// are then in paths, several where the dialog lets the user pick several. False when none was
// (cancelled, or no dialog could be shown).
[[nodiscard]] bool choose_image_files(std::vector<std::string>& paths);

enum class BoxIcon { Information, Warning, Error };

// Shows the outcome's box where a person sees it. On Windows that is a modal window with a
// single OK button, but only when window_allowed and a person is at the program (it owns its
// console, as when started from Explorer, or standard error is a console): a script's run with
// standard error in a file or a pipe must never wait on a window. Otherwise the box is its
// title on a line of standard error, then its text. A null title is the system's default
// title, "Error" on standard error.
void show_message_box(const char* title, const char* text, BoxIcon icon, bool window_allowed);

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
  bool regular = true;  // a regular file, not a folder, a device or a pipe
  bool same_file(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
  bool operator==(const FileIdentity& o) const {
    return same_file(o) && size == o.size && modified_ns == o.modified_ns;
  }
};

// The identity of the open file, or of the file a path names now. False when the system
// cannot tell.
[[nodiscard]] bool identify_open_file(FILE* stream, FileIdentity& id);
[[nodiscard]] bool identify_path(const std::string& path, FileIdentity& id);

enum class LockResult { Locked, InUse, Unsupported };

// Locks the open image for as long as the stream stays open, so that two runs of Merrow never
// work on one image at once: exclusive for a run that may write it, shared for a check, which
// only reads. Another program that holds a lock that excludes this one gives InUse at once; a
// file system without locks (NFS without its lock service) gives Unsupported, with errno set.
[[nodiscard]] LockResult lock_image(FILE* stream, bool exclusive);

// Ctrl-C, termination and a hang-up (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break
// and closing the console): the first asks the run to stop after the image at hand, which
// interrupted() then says; a second ends the process at once with status 32. While a commit holds
// the signals they wait, so that no image is ever left torn.
void catch_interrupts();
bool interrupted();

// The files an end at once (the second interrupt) removes first, where the system lets it: an
// export's outputs while they are written. A path too long to keep, or one past the most kept
// at a time (a sheet and 99 tracks), is not removed.
void remember_temporary_file(const std::string& path);
void forget_temporary_file(const std::string& path);

// Windows: whether the program was started from Explorer, with a console of its own that
// closes when it ends (it is the only process on it, and its input and output are that
// console). Never on Linux and macOS.
bool started_from_explorer();
// Shows prompt and waits for a key, so that a console about to close can still be read.
void wait_for_key(const char* prompt);

// Holds back the signals that can be caught (an interrupt, a hang-up, a termination) while a
// repair is committed, so that the commit is never cut short between its steps; once released
// they take effect.
void hold_signals();
void release_signals();

// Holds the signals for as long as it lives: every way out of a commit, an exception among
// them, gives the mask back.
struct SignalHold {
  SignalHold() { hold_signals(); }
  ~SignalHold() { release_signals(); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

enum class OpenFault { None, NotFound, Directory, NotRegular, Failed };

struct OpenedFile {
  FILE* stream = nullptr;  // unbuffered; null unless fault is None
  OpenFault fault = OpenFault::None;
  int error = 0;          // errno of the failure
  FileIdentity identity;  // of what was opened, as the open's own look at it found it
};

enum class FileAccess { Read, Update };

// Opens an existing file, and keeps it open only when what was opened is a regular file. The
// open itself never blocks (a FIFO or a device put at the name cannot hold the run), and the
// check is made on what was opened, so a file swapped in between a look and the open is seen.
// Without follow_links, a link at the name is refused instead of followed.
[[nodiscard]] OpenedFile open_regular_file(const std::string& path, FileAccess access,
                                           bool follow_links);

// One entry of a folder, as its listing gives it.
struct FolderEntry {
  std::string name;
  bool folder = false;  // a folder, not a link to one
  uint64_t inode = 0;   // as the listing gives it; 0 where the system gives none
};

struct FolderListing {
  std::vector<FolderEntry> entries;  // every entry but . and ..
  uint64_t device = 0;               // the folder's
  int error = 0;                     // errno when the folder could not be opened or read whole
};

// Lists the folder at relative ('/' between its names; empty for root itself) under root. Each
// folder on the way down is opened from the one before, by its name alone and without
// following a link, with at most two descriptors open: a folder swapped for a link after it
// was listed is never entered, and a path of any length is reached.
FolderListing list_folder(const std::string& root, const std::string& relative);

// Opens a file a listing found under root, as open_regular_file does, its folders reached as
// list_folder reaches them. The folder of the file opened last stays open for the next, so
// that the images of one folder cost one open each.
[[nodiscard]] OpenedFile open_listed_file(const std::string& root, const std::string& relative,
                                          FileAccess access);

// Opens path to append to, creating it when nothing has that name, and keeps it only when it
// is a regular file or a terminal: the open never waits on what is there (a FIFO), and a folder,
// a device or a pipe is refused. A regular file is open for reading too, so that what it holds
// can be looked at before anything is appended.
[[nodiscard]] OpenedFile open_for_append(const std::string& path);

// Creates path for writing, in binary, only when no file of that name exists. Null, with errno
// set, when it cannot.
[[nodiscard]] FILE* create_new_file(const std::string& path);

// Reads exactly n bytes at pos of the open file, in one system call where the system has one
// for it. False on a short read or a failure (errno 0 for the end of the file, else the
// system's). Safe to call from several threads on one stream at once: the offset goes with
// the read (pread, ReadFile with an offset), never through a shared file position.
[[nodiscard]] bool read_at(FILE* stream, int64_t pos, void* out, size_t n);

// Gives the file at from the name to, only when nothing has that name: another run's file, or
// one somebody put there, is never replaced. False, with errno set, when it cannot.
[[nodiscard]] bool rename_no_replace(const std::string& from, const std::string& to);

// Gives the file at from the name to, replacing a file of that name (--force).
[[nodiscard]] bool replace_file(const std::string& from, const std::string& to);

// Starts writing what the open file holds to the disk, without waiting for it: a later sync
// then has little left to do. Nothing where the system has no such call.
void start_writeback(FILE* stream);

// Appends n bytes to the open file. False, with errno set, when the write fails; a full disk
// is ENOSPC on every system.
[[nodiscard]] bool append_bytes(FILE* to, const void* bytes, size_t n);

enum class CopyFault { None, Read, Write };

// Appends n bytes of the open file from, read at pos, to the open file to, through the kernel
// where it can copy between files itself. Which side failed, with errno set; a source that
// ends early is a Read fault with EIO.
[[nodiscard]] CopyFault copy_file_bytes(FILE* from, int64_t pos, int64_t n, FILE* to);

// The system's words for the errno value error, as its own tools would say it: strerror's on
// POSIX; on Windows the system's message for the matching Windows error, where there is one.
std::string error_text(int error);

// Creates the folder at path and every folder above it that is missing, as mkdir -p does.
// True when path is a folder at the end; false, with errno set, when it cannot be made (a file
// of its name is ENOTDIR).
[[nodiscard]] bool make_folders(const std::string& path);

// Removes the file at path; never a folder. False, with errno set, when it cannot.
bool remove_file(const std::string& path);

// The longest file name, in bytes, that the file systems Merrow writes its journal on take.
constexpr size_t kMaxFileNameBytes = 255;

// Pushes the folder that holds path down to the disk, so that a file just created or removed
// there is known after a power cut. False when the system fails it.
bool sync_folder_of(const std::string& path);

// Flushes stream and pushes what has been written to it down to the disk. False when the
// system fails either.
[[nodiscard]] bool sync_to_disk(FILE* stream);
