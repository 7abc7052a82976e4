// The files an export writes: each under a temporary name in the output folder, synced, and
// given its own name only once every one of them is whole. A failure anywhere removes what
// was written, so that a folder holds either the whole export or nothing of it; a file that
// --force replaces is kept aside until every output has its name, and put back on a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "export/export_result.h"
#include "image/image_file.h"
#include "platform/platform.h"

struct OutputFile {
  std::string path;  // the name it gets once whole
  std::string temp;  // the name it is written under
  FILE* stream = nullptr;
  int64_t size = 0;
  int64_t written_back = 0;  // the size when its writeback was last started
};

struct OutputSet {
  std::vector<OutputFile> files;
  // The first failure: the file it names, errno, and what failed (a write of an output, a read
  // of the image, or the folder that takes no new file); or the run was interrupted.
  std::string failed_path;
  int error = 0;
  ExportCode failed = ExportCode::WriteFailed;
  bool interrupted = false;

  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  ~OutputSet();  // removes whatever is not finished
};

// The path of name in folder.
std::string output_path(const std::string& folder, const std::string& name);

// Where a file that --force replaces waits until the export has every name: beside it. One
// that an export cut short left there holds the user's file, and stops the next export.
std::string replaced_path(const std::string& path);

// Before anything is written. None of the outputs may be the image itself (by its device and
// inode: a link to it counts), nor a file this run's earlier exports wrote, nor a folder or
// anything else no file replaces; without force none may exist; and none may have a replaced
// file of an export cut short beside it. NotAsked when all is well; otherwise the code and, in
// the result, the path (and the image that wrote it).
ExportResult check_outputs(ExportFormat format, const std::vector<std::string>& paths,
                           const FileIdentity& source, const ExportRequest& request);

// The temporary files in folder that an export cut short left (no running export holds them).
std::vector<std::string> abandoned_outputs(const std::string& folder);

// Keeps the first failure: of the file at path (the image's, for a read; the folder's, when no
// file could be made in it), with errno.
void note_failure(OutputSet& set, const std::string& path, int error,
                  ExportCode failed = ExportCode::WriteFailed);

// Creates the file that will become path, under a temporary name in the same folder, and holds
// it locked for as long as it is written. False, with the failure kept in the set, when it
// cannot be.
[[nodiscard]] bool open_output(OutputSet& set, const std::string& path);

// Appends to the output. False, with the failure kept, when the write fails.
[[nodiscard]] bool write_output(OutputSet& set, OutputFile& file, const void* bytes, size_t n);
// Appends n bytes of the image from pos, copied by the kernel where it can.
[[nodiscard]] bool copy_to_output(OutputSet& set, OutputFile& file, const ImageFile& source,
                                  int64_t pos, int64_t n);

// Syncs every output, then gives each its name. With force, the files there are first renamed
// aside (and the folder synced), then every output named, the folder synced, and only then the
// files aside removed. False on any failure, with every output removed and every file put back
// where it was.
[[nodiscard]] bool finish_outputs(OutputSet& set, bool force);
