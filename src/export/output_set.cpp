#include "export/output_set.h"

#include <cerrno>

#include "platform/test_hooks.h"

namespace {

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

}  // namespace

void note_failure(OutputSet& set, const std::string& path, int error, bool of_source) {
  if (!set.failed_path.empty()) return;
  set.failed_path = path;
  set.error = error != 0 ? error : EIO;
  set.source_failed = of_source;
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

ExportCode check_outputs(const std::vector<std::string>& paths, const FileIdentity& source,
                         bool force, std::string& which) {
  for (const std::string& p : paths) {
    FileIdentity id;
    if (!identify_path(p, id)) continue;
    which = p;
    if (id.same_file(source)) return ExportCode::SourceIsOutput;
    if (!force) return ExportCode::OutputExists;
  }
  which.clear();
  return ExportCode::NotAsked;
}

bool open_output(OutputSet& set, const std::string& path) {
  const std::string folder = folder_of(path);
  // A name of Merrow's own that no other file has: another export into the same folder at the
  // same time takes the next number.
  constexpr int kTries = 1000;
  for (int n = 0; n < kTries; ++n) {
    const std::string temp = output_path(folder, ".merrow-export-" + std::to_string(n) + ".part");
    errno = 0;
    FILE* stream = create_new_file(temp);
    if (stream != nullptr) {
      remember_temporary_file(temp);
      OutputFile f;
      f.path = path;
      f.temp = temp;
      f.stream = stream;
      set.files.push_back(f);
      return true;
    }
    if (errno != EEXIST) break;
  }
  // The folder is what failed: missing, not a folder, or not writable.
  note_failure(set, folder, errno);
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

bool copy_to_output(OutputSet& set, OutputFile& file, const ImageFile& source, int64_t pos,
                    int64_t n) {
  if (stop_asked(set)) return false;
  errno = 0;
  const CopyFault fault = copy_file_bytes(source.stream, pos, n, file.stream);
  if (fault == CopyFault::None) {
    grown(file, n);
    return true;
  }
  const bool read = fault == CopyFault::Read;
  note_failure(set, read ? source.path : file.path, errno, read);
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
  size_t named = 0;
  for (; named < set.files.size(); ++named) {
    OutputFile& f = set.files[named];
    errno = 0;
    if (!(force ? replace_file(f.temp, f.path) : rename_no_replace(f.temp, f.path))) {
      note_failure(set, f.path, errno);
      break;
    }
    forget_temporary_file(f.temp);
    f.temp.clear();
  }
  if (named < set.files.size()) {
    // What was named already goes again: the folder holds none of the export.
    for (size_t i = 0; i < named; ++i) remove_file(set.files[i].path);
    return false;
  }
  if (!set.files.empty() && !sync_folder_of(set.files.front().path)) {
    note_failure(set, folder_of(set.files.front().path), errno);
    for (OutputFile& f : set.files) remove_file(f.path);
    return false;
  }
  return true;
}
