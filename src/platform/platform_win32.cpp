// The platform services on Windows: the common Open dialog, message boxes, the console and
// the end of the process.
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <commdlg.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/box_text.h"
#include "platform/platform.h"

// mingw-w64 would otherwise expand * and ? in the arguments into file names.
extern "C" {
int _dowildcard = 0;
}

namespace {

// The structure without its last three members (pvReserved, dwReserved, FlagsEx): the size
// every version of the dialog accepts. It depends on the pointer width, so it is computed.
constexpr DWORD kOpenFileNameSize =
    offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(OPENFILENAMEA::lpTemplateName);
static_assert(sizeof(void*) != 8 || kOpenFileNameSize == 136, "x86-64 size of OPENFILENAMEA");
static_assert(sizeof(void*) != 4 || kOpenFileNameSize == 76, "x86 size of OPENFILENAMEA");

constexpr DWORD kOpenFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                             OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT;
static_assert(kOpenFlags == 0x81A0C, "Open dialog flags");

// Room for many long names: the folder, then each chosen name, each ended by a zero.
constexpr DWORD kChosenNamesRoom = 1 << 16;

// The console's output code page when the run began; 0 while it has not been changed.
UINT g_saved_output_code_page = 0;

// Writes out what is still buffered, in UTF-8, before the console goes back to its own code
// page.
void restore_output_code_page() {
  fflush(stdout);
  if (g_saved_output_code_page != 0) SetConsoleOutputCP(g_saved_output_code_page);
  g_saved_output_code_page = 0;
}

// Set by the first Ctrl-C, Ctrl-Break or close: the run stops after the image at hand.
volatile LONG g_interrupted = 0;
// Set while a repair is committed: a second interrupt then waits for the commit to end.
volatile LONG g_holding = 0;
volatile LONG g_end_after_commit = 0;

// The first interrupt asks the run to stop between two images; a second ends the process at
// once, with the console put back as it was, unless a commit is under way.
BOOL WINAPI restore_on_interrupt(DWORD) {
  if (g_interrupted == 0) {
    g_interrupted = 1;
    return TRUE;
  }
  if (g_holding != 0) {
    g_end_after_commit = 1;
    return TRUE;
  }
  restore_output_code_page();
  ExitProcess(32);
  return TRUE;
}

}  // namespace

void prepare_process() {
  // The C library hands out the lowest free descriptor, as on POSIX: a standard stream that
  // has no handle is put on the null device, so that the image can never become one of them.
  // Windows has no signals for a broken pipe or a file-size limit: such writes fail as they are.
  for (int fd = 0; fd <= 2; ++fd) {
    const intptr_t handle = _get_osfhandle(fd);
    if (handle != -1 && handle != -2) continue;
    const int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null >= 0 && null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
}

void prepare_console() {
  // A file or a pipe gets the program's bytes, block-buffered, with CRLF line ends.
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return;
  // On the console every UTF-8 sequence must arrive whole, in one write, and untouched: some C
  // libraries translate console output through their own locale, and an unbuffered stream may
  // be written a byte at a time. So the console gets the bytes as they are (the console
  // itself starts each line feed on a new line), from a buffer that is written out before
  // anything waits for the user: the Open dialog, every box and the end of the run.
  _setmode(_fileno(stdout), _O_BINARY);
  setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  // The process speaks UTF-8 (see its manifest), so the console is to show UTF-8 for the run,
  // and the user's own code page again afterwards.
  const UINT before = GetConsoleOutputCP();
  if (before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    g_saved_output_code_page = before;
    atexit(restore_output_code_page);  // the normal end, through main's return
  }
}

bool choose_image_files(std::vector<std::string>& paths) {
  fflush(stdout);  // the banner, before the dialog waits for the user
  std::vector<char> chosen(kChosenNamesRoom, '\0');
  char* file = chosen.data();
  OPENFILENAMEA dialog;
  ZeroMemory(&dialog, sizeof dialog);
  dialog.lStructSize = kOpenFileNameSize;
  dialog.hwndOwner = nullptr;
  dialog.lpstrFilter = "DiscJuggler image (*.cdi)\0*.cdi\0All files (*.*)\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = kChosenNamesRoom;
  dialog.lpstrFileTitle = nullptr;
  dialog.nMaxFileTitle = 0;
  dialog.lpstrInitialDir = nullptr;
  dialog.lpstrTitle = "Select CDI image to open...";
  dialog.Flags = kOpenFlags;
  dialog.lpstrDefExt = "cdi";
  if (!GetOpenFileNameA(&dialog)) return false;
  // One file: its full path. Several: the folder, then each name, each ended by a zero, and an
  // empty name at the end. Only the names the dialog gives are taken.
  const std::string first = file;
  const char* next = file + first.size() + 1;
  if (*next == '\0') {
    paths.push_back(first);
    return true;
  }
  for (; *next != '\0'; next += std::strlen(next) + 1) paths.push_back(first + "\\" + next);
  return true;
}

void show_message_box(const char* title, const char* text, BoxIcon icon, bool window_allowed) {
  fflush(stdout);
  if (!window_allowed || !(started_from_explorer() || error_is_terminal())) {
    write_box_text(title, text);
    return;
  }
  MessageBoxA(nullptr, text, title,
              icon == BoxIcon::Information ? MB_ICONINFORMATION
              : icon == BoxIcon::Warning   ? MB_ICONWARNING
                                           : MB_ICONERROR);
}

void detach_console() {
  restore_output_code_page();
  FreeConsole();
}

void end_process(int status) {
  restore_output_code_page();
  ExitProcess(static_cast<UINT>(status));
}

bool windows_habits() {
  return true;
}

std::string current_folder() {
  char folder[MAX_PATH * 4];
  const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
  return n > 0 && n < sizeof folder ? std::string(folder, n) : "";
}

bool output_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool boxes_for_each_image() {
  return false;
}

namespace {

bool identify_handle(HANDLE handle, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  id.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
               GetFileType(handle) == FILE_TYPE_DISK;
  // 100-nanosecond steps.
  id.modified_ns =
      static_cast<int64_t>(((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                            info.ftLastWriteTime.dwLowDateTime) *
                           100);
  return true;
}

}  // namespace

bool identify_open_file(FILE* stream, FileIdentity& id) {
  return identify_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), id);
}

bool identify_path(const std::string& path, FileIdentity& id) {
  // Backup semantics, so that a folder can be identified too.
  const HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = identify_handle(handle, id);
  CloseHandle(handle);
  return ok;
}

LockResult lock_image(FILE* stream, bool exclusive) {
  // Windows locks are mandatory, and this run writes the image through a second handle, so
  // the lock is on a byte far past the end of any image: it keeps runs of Merrow apart and
  // stops no write.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  OVERLAPPED past_end = {};
  past_end.Offset = 0xFFFFFFFE;
  past_end.OffsetHigh = 0x7FFFFFFF;
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(handle, flags, 0, 1, 0, &past_end)) return LockResult::Locked;
  return GetLastError() == ERROR_LOCK_VIOLATION ? LockResult::InUse : LockResult::Unsupported;
}

void hold_signals() {
  g_holding = 1;
}

void release_signals() {
  g_holding = 0;
  if (g_end_after_commit != 0) end_process(32);
}

void catch_interrupts() {
  SetConsoleCtrlHandler(restore_on_interrupt, TRUE);
}

// A file this process holds open cannot be deleted on Windows: an export's outputs are left to
// the user after a second Ctrl-C.
void remember_temporary_file(const std::string&) {}
void forget_temporary_file(const std::string&) {}

bool interrupted() {
  return g_interrupted != 0;
}

bool started_from_explorer() {
  DWORD processes[2];
  DWORD mode = 0;
  return GetConsoleProcessList(processes, 2) == 1 &&
         GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void wait_for_key(const char* prompt) {
  fputs(prompt, stdout);
  fflush(stdout);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
}

namespace {

FILE* unbuffered(int fd, const char* mode) {
  FILE* stream = _fdopen(fd, mode);
  if (stream == nullptr) {
    _close(fd);
    return nullptr;
  }
  setvbuf(stream, nullptr, _IONBF, 0);  // each read and write one call of its own size
  return stream;
}

}  // namespace

OpenedFile open_regular_file(const std::string& path, FileAccess access, bool) {
  // Windows has no FIFOs at a file's name, and its links are rare; what matters is that the
  // name is looked at on the handle that was opened.
  OpenedFile r;
  struct _stat64 st;
  if (_stat64(path.c_str(), &st) != 0) {
    r.error = errno;
    r.fault = errno == ENOENT || errno == ENOTDIR ? OpenFault::NotFound : OpenFault::Failed;
    return r;
  }
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) {
    r.fault = OpenFault::Directory;
    r.error = EISDIR;
    return r;
  }
  const int fd =
      _open(path.c_str(), (access == FileAccess::Read ? _O_RDONLY : _O_RDWR) | _O_BINARY);
  if (fd < 0) {
    r.fault = OpenFault::Failed;
    r.error = errno;
    return r;
  }
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    _close(fd);
    r.fault = OpenFault::NotRegular;
    r.error = EINVAL;
    return r;
  }
  identify_handle(handle, r.identity);
  r.stream = unbuffered(fd, access == FileAccess::Read ? "rb" : "r+b");
  if (r.stream == nullptr) {
    r.fault = OpenFault::Failed;
    r.error = errno;
  }
  return r;
}

namespace {

std::string beneath(const std::string& root, const std::string& relative) {
  std::string path = root;
  if (!relative.empty()) {
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    for (const char c : relative) path += c == '/' ? '\\' : c;
  }
  return path;
}

}  // namespace

FolderListing list_folder(const std::string& root, const std::string& relative) {
  // Windows has no folder descriptors to walk by; its links to folders are rare and reparse
  // points are not followed.
  namespace fs = std::filesystem;
  FolderListing listing;
  std::error_code error;
  fs::directory_iterator it(beneath(root, relative), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    FolderEntry e;
    e.name = it->path().filename().string();
    std::error_code type_error;
    e.folder = !type_error && fs::is_directory(it->symlink_status(type_error));
    listing.entries.push_back(e);
  }
  if (error) listing.error = error.value();
  return listing;
}

OpenedFile open_listed_file(const std::string& root, const std::string& relative,
                            FileAccess access) {
  return open_regular_file(beneath(root, relative), access, true);
}

OpenedFile open_for_append(const std::string& path) {
  OpenedFile r;
  struct _stat64 st;
  if (_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
    r.fault = OpenFault::Directory;
    r.error = EISDIR;
    return r;
  }
  int fd = _open(path.c_str(), _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) fd = _open(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IWRITE);
  if (fd < 0) {
    r.error = errno;
    r.fault = errno == ENOENT ? OpenFault::NotFound : OpenFault::Failed;
    return r;
  }
  const DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
    _close(fd);
    r.fault = OpenFault::NotRegular;
    r.error = EINVAL;
    return r;
  }
  r.stream = _fdopen(fd, "a+b");
  if (r.stream == nullptr) {
    r.error = errno;
    r.fault = OpenFault::Failed;
    _close(fd);
  }
  return r;
}

FILE* create_new_file(const std::string& path) {
  const int fd =
      _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  return unbuffered(fd, "wb");
}

bool rename_no_replace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing file at to is never replaced.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  errno = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS ? EEXIST
                                                                                        : EACCES;
  return false;
}

bool read_at(FILE* stream, int64_t pos, void* out, size_t n) {
  if (pos < 0) return false;
  // The offset travels with each read, as pread's does: threads that share the handle never
  // move a file position under each other, as a seek and then a read would.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE) return false;
  auto* bytes = static_cast<char*>(out);
  while (n > 0) {
    const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
    DWORD got = 0;
    if (!ReadFile(handle, bytes, chunk, &got, &at) || got == 0) {
      errno = GetLastError() == ERROR_HANDLE_EOF ? 0 : EIO;
      return false;
    }
    bytes += got;
    pos += got;
    n -= got;
  }
  return true;
}

bool replace_file(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = EACCES;
  return false;
}

void start_writeback(FILE*) {
  // Windows writes back on its own schedule; the sync at the end does the rest.
}

bool append_bytes(FILE* to, const void* bytes, size_t n) {
  SetLastError(0);
  if (n == 0 || fwrite(bytes, 1, n, to) == n) return true;
  // The C library does not always give a full disk its own errno.
  const DWORD error = GetLastError();
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) errno = ENOSPC;
  return false;
}

CopyFault copy_file_bytes(FILE* from, int64_t pos, int64_t n, FILE* to) {
  constexpr int64_t kPiece = 1 << 20;
  std::vector<char> buffer(static_cast<size_t>(n < kPiece ? (n > 0 ? n : 0) : kPiece));
  while (n > 0) {
    const size_t chunk = static_cast<size_t>(n < kPiece ? n : kPiece);
    if (!read_at(from, pos, buffer.data(), chunk)) {
      errno = EIO;
      return CopyFault::Read;
    }
    if (!append_bytes(to, buffer.data(), chunk)) return CopyFault::Write;
    pos += static_cast<int64_t>(chunk);
    n -= static_cast<int64_t>(chunk);
  }
  return CopyFault::None;
}

namespace {

// The Windows error behind each errno value the runtime sets, for the system's own words.
DWORD windows_error_of(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    default:
      return 0;
  }
}

}  // namespace

std::string error_text(int error) {
  const DWORD code = windows_error_of(error);
  char text[512];
  const DWORD n = code == 0
                      ? 0
                      : FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                       nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                       text, sizeof text, nullptr);
  std::string words(text, n);
  // A message ends in a full stop and a line break; after a path and a colon it reads as a
  // clause.
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  return words.empty() ? std::strerror(error) : words;
}

bool make_folders(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  std::error_code look;
  if (fs::is_directory(fs::path(path), look)) return true;
  if (fs::exists(fs::path(path), look)) {
    errno = ENOTDIR;
  } else {
    errno = ec && ec.category() == std::generic_category() ? ec.value() : ENOENT;
  }
  return false;
}

bool remove_file(const std::string& path) {
  return _unlink(path.c_str()) == 0;
}

bool sync_folder_of(const std::string&) {
  // A file's creation and removal reach an NTFS volume's log with the file's own flush.
  return true;
}

bool sync_to_disk(FILE* stream) {
  return fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
}
