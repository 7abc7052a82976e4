// The files an export writes: each under a temporary name in the output folder, synced, and
// given its own name only once every one of them is whole. A failure anywhere removes what
// was written, so that a folder holds either the whole export or nothing of it.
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
  // The first failure: the file it names, errno, and whether it was a read of the image; or
  // the run was interrupted.
  std::string failed_path;
  int error = 0;
  bool source_failed = false;
  bool interrupted = false;

  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  ~OutputSet();  // removes whatever is not finished
};

// The path of name in folder.
std::string output_path(const std::string& folder, const std::string& name);

// Before anything is written. None of the outputs may be the image itself (by its device and
// inode: a link to it counts), and without force none may exist. NotAsked when all is well;
// otherwise the code and, in which, the path.
ExportCode check_outputs(const std::vector<std::string>& paths, const FileIdentity& source,
                         bool force, std::string& which);

// Keeps the first failure: of the file at path (the image's, for a read), with errno.
void note_failure(OutputSet& set, const std::string& path, int error, bool of_source = false);

// Creates the file that will become path, under a temporary name in the same folder. False,
// with the failure kept in the set, when it cannot be.
bool open_output(OutputSet& set, const std::string& path);

// Appends to the output. False, with the failure kept, when the write fails.
bool write_output(OutputSet& set, OutputFile& file, const void* bytes, size_t n);
// Appends n bytes of the image from pos, copied by the kernel where it can.
bool copy_to_output(OutputSet& set, OutputFile& file, const ImageFile& source, int64_t pos,
                    int64_t n);

// Syncs every output, then gives each its name: replacing a file there only with force, and
// the folder synced after. False, with every output removed again, on any failure.
bool finish_outputs(OutputSet& set, bool force);
