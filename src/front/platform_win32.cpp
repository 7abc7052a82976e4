// The platform services on Windows: the common Open dialog, message boxes, the console and
// the end of the process.
// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <commdlg.h>
#include <io.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "front/platform.h"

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

constexpr DWORD kOpenFlags =
    OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
static_assert(kOpenFlags == 0x8180C, "Open dialog flags");

}  // namespace

void prepare_console() {
  if (_isatty(_fileno(stdout))) setvbuf(stdout, nullptr, _IONBF, 0);
}

bool choose_image_file(std::string& path) {
  char file[MAX_PATH];
  file[0] = '\0';
  OPENFILENAMEA dialog;
  ZeroMemory(&dialog, sizeof dialog);
  dialog.lStructSize = kOpenFileNameSize;
  dialog.hwndOwner = nullptr;
  dialog.lpstrFilter = "DiscJuggler image (*.cdi)\0*.cdi\0All files (*.*)\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof file;
  dialog.lpstrFileTitle = nullptr;
  dialog.nMaxFileTitle = 0;
  dialog.lpstrInitialDir = nullptr;
  dialog.lpstrTitle = "Select CDI image to open...";
  dialog.Flags = kOpenFlags;
  dialog.lpstrDefExt = "cdi";
  if (!GetOpenFileNameA(&dialog)) return true;
  path = file;
  return false;
}

void show_message_box(const char* title, const char* text, BoxIcon icon) {
  fflush(stdout);
  MessageBoxA(nullptr, text, title,
              icon == BoxIcon::Information ? MB_ICONINFORMATION : MB_ICONERROR);
}

void detach_console() {
  FreeConsole();
}

void end_process() {
  fflush(stdout);
  ExitProcess(0);
}

bool sync_to_disk(FILE* stream) {
  return fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
}
