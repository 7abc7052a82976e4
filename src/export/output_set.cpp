#include "export/output_set.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "image/stored_stream.h"
#include "platform/test_hooks.h"

namespace {

constexpr char kTempStart[] = ".merrow-export-";
constexpr char kTempEnd[] = ".part";

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Every so many bytes the disk starts on them, so that the sync at the end finds little left:
// the writes to the disk overlap the copy instead of following it.
constexpr int64_t kWritebackEvery = 16 << 20;

void grown(OutputFile& f, int64_t n) {
  f.size += n;
  if (f.size - f.written_back < kWritebackEvery) return;
  f.written_back = f.size;
  start_writeback(f.stream);
}

void close_and_remove(OutputFile& f) {
  if (f.stream != nullptr) fclose(f.stream);
  f.stream = nullptr;
  if (!f.temp.empty()) {
    remove_file(f.temp);
    forget_temporary_file(f.temp);
  }
  f.temp.clear();
}

bool is_temporary_name(const std::string& name) {
  const size_t start = sizeof kTempStart - 1, end = sizeof kTempEnd - 1;
  if (name.size() <= start + end || name.compare(0, start, kTempStart) != 0 ||
      name.compare(name.size() - end, end, kTempEnd) != 0) {
    return false;
  }
  for (size_t i = start; i < name.size() - end; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// Gives each file aside its name back, as far as it can: a name taken since is not replaced,
// and the file stays aside for the user.
void put_back(const std::vector<std::string>& paths, size_t count) {
  for (size_t i = 0; i < count; ++i) (void)rename_no_replace(replaced_path(paths[i]), paths[i]);
}

}  // namespace

void note_failure(OutputSet& set, const std::string& path, int error, ExportCode failed) {
  if (!set.failed_path.empty()) return;
  set.failed_path = path;
  set.error = error != 0 ? error : EIO;
  set.failed = failed;
}

OutputSet::~OutputSet() {
  for (OutputFile& f : files) close_and_remove(f);
}

std::string output_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '/' || last == '\\') return folder + name;
  // A folder written with backslashes gets one too, as Windows users write paths.
  return folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + name;
}

std::string replaced_path(const std::string& path) {
  return path + ".merrow-replaced";
}

ExportResult check_outputs(ExportFormat format, const std::vector<std::string>& paths,
                           const FileIdentity& source, const ExportRequest& request) {
  ExportResult r;
  r.format = format;
  for (const std::string& p : paths) {
    r.path = p;
    FileIdentity aside;
    if (identify_path(replaced_path(p), aside)) {
      r.code = ExportCode::ReplacedLeft;
      r.path = replaced_path(p);
      return r;
    }
    FileIdentity id;
    if (!identify_path(p, id)) continue;
    if (id.same_file(source)) {
      r.code = ExportCode::SourceIsOutput;
      return r;
    }
    for (const RunOutput& earlier : request.written_by_run) {
      if (!id.same_file(earlier.identity)) continue;
      r.code = ExportCode::WrittenThisRun;
      r.other = earlier.image;
      return r;
    }
    if (!request.force) {
      r.code = ExportCode::OutputExists;
      return r;
    }
    if (!id.regular) {
      r.code = ExportCode::NotAFile;
      return r;
    }
  }
  r.path.clear();
  return r;
}

std::vector<std::string> abandoned_outputs(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code error;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!is_temporary_name(name)) continue;
    const std::string path = output_path(folder, name);
    // A running export holds its temporary files locked: one that can be locked is no one's.
    const OpenedFile f = open_regular_file(path, FileAccess::Read, false);
    if (f.fault != OpenFault::None) continue;
    if (lock_image(f.stream, true) == LockResult::Locked) found.push_back(path);
    fclose(f.stream);
  }
  return found;
}

bool open_output(OutputSet& set, const std::string& path) {
  const std::string folder = folder_of(path);
  // A name of Merrow's own that no other file has: another export into the same folder at the
  // same time takes the next number.
  constexpr int kTries = 1000;
  for (int n = 0; n < kTries; ++n) {
    const std::string temp = output_path(folder, kTempStart + std::to_string(n) + kTempEnd);
    errno = 0;
    FILE* stream = create_new_file(temp);
    if (stream != nullptr) {
      remember_temporary_file(temp);
      // Held for as long as it is written: a later export tells a file this one is still
      // writing from one a run cut short left. A file system without locks only loses that.
      (void)lock_image(stream, true);
      OutputFile f;
      f.path = path;
      f.temp = temp;
      f.stream = stream;
      set.files.push_back(f);
      return true;
    }
    if (errno != EEXIST) break;
  }
  // The folder is what failed: gone since it was made, or not writable.
  note_failure(set, folder, errno, ExportCode::FolderNotWritable);
  return false;
}

// An interrupt stops a long export between two writes: what was written goes.
bool stop_asked(OutputSet& set) {
  if (!interrupted()) return false;
  set.interrupted = true;
  return true;
}

bool write_output(OutputSet& set, OutputFile& file, const void* bytes, size_t n) {
  if (stop_asked(set)) return false;
  errno = 0;
  if (!append_bytes(file.stream, bytes, n)) {
    note_failure(set, file.path, errno);
    return false;
  }
  grown(file, static_cast<int64_t>(n));
  return true;
}

namespace {

bool copy_pieces(OutputSet& set, OutputFile& file, const ImageFile& source, int64_t pos,
                 int64_t n) {
  bool read_failed = false;
  const auto write = [&](const uint8_t* bytes, size_t size) {
    return write_output(set, file, bytes, size);
  };
  if (stream_stored(source.store, pos, n, write, &read_failed)) return true;
  if (read_failed) note_failure(set, source.path, errno, ExportCode::ReadFailed);
  return false;
}

}  // namespace

bool copy_to_output(OutputSet& set, OutputFile& file, const ImageFile& source, int64_t pos,
                    int64_t n) {
  if (stop_asked(set)) return false;
  errno = 0;
  // Sectors that lie in other files, or that no file holds, are read and written; a CDI's own
  // are copied by the kernel.
  if (!source.store.pieces.empty()) return copy_pieces(set, file, source, pos, n);
  const CopyFault fault = copy_file_bytes(source.stream, pos, n, file.stream);
  if (fault == CopyFault::None) {
    grown(file, n);
    return true;
  }
  const bool read = fault == CopyFault::Read;
  note_failure(set, read ? source.path : file.path, errno,
               read ? ExportCode::ReadFailed : ExportCode::WriteFailed);
  return false;
}

bool finish_outputs(OutputSet& set, bool force) {
  if (!set.files.empty()) pause_here_for_tests("export-written", set.files.back().path);
  if (stop_asked(set)) return false;
  for (OutputFile& f : set.files) {
    errno = 0;
    if (!sync_to_disk(f.stream)) {
      note_failure(set, f.path, errno);
      return false;
    }
    errno = 0;
    if (fclose(f.stream) != 0) {
      f.stream = nullptr;
      note_failure(set, f.path, errno);
      return false;
    }
    f.stream = nullptr;
  }
  if (set.files.empty()) return true;
  const std::string folder = folder_of(set.files.front().path);
  // Every name is looked at before the first rename: a folder or another thing at a later
  // name stops the export while the folder is still as it was.
  std::vector<std::string> taken;  // the names that hold a file to replace
  for (const OutputFile& f : set.files) {
    FileIdentity id;
    if (!identify_path(f.path, id)) continue;
    if (!force || !id.regular) {
      note_failure(set, f.path, id.regular ? EEXIST : EISDIR);
      return false;
    }
    taken.push_back(f.path);
  }
  // The files replaced go aside first, and the folder is synced, so that a power cut at any
  // later instant leaves each of them at its name or aside, never lost.
  size_t aside = 0;
  for (; aside < taken.size(); ++aside) {
    errno = 0;
    if (!rename_no_replace(taken[aside], replaced_path(taken[aside]))) {
      note_failure(set, taken[aside], errno);
      put_back(taken, aside);
      return false;
    }
  }
  if (!taken.empty()) {
    stop_here_for_tests("export-set-aside");
    if (!sync_folder_of(set.files.front().path)) {
      note_failure(set, folder, errno);
      put_back(taken, aside);
      return false;
    }
  }
  size_t named = 0;
  bool ok = true;
  for (; named < set.files.size() && ok; ++named) {
    OutputFile& f = set.files[named];
    errno = 0;
    ok = rename_no_replace(f.temp, f.path);
    if (!ok) {
      note_failure(set, f.path, errno);
      break;
    }
    forget_temporary_file(f.temp);
    f.temp.clear();
  }
  if (ok && !sync_folder_of(set.files.front().path)) {
    note_failure(set, folder, errno);
    ok = false;
  }
  if (!ok) {
    // What was named goes again, and what was replaced comes back: the folder is as it was.
    for (size_t i = 0; i < named; ++i) remove_file(set.files[i].path);
    put_back(taken, aside);
    sync_folder_of(set.files.front().path);
    return false;
  }
  // Every output has its name on the disk: only now do the replaced files go.
  for (const std::string& p : taken) remove_file(replaced_path(p));
  if (!taken.empty()) sync_folder_of(set.files.front().path);
  return true;
}
