// Running the engine in this process, on the test flavour of the platform services.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "fixture.h"
#include "image/descriptor_layout.h"
#include "image/image_file.h"
#include "test_platform.h"

struct EngineRun {
  std::string out;                 // the transcript
  std::vector<RecordedBox> boxes;  // every box shown
  bool ended = false;              // the run ended the process (a fatal report)
  std::vector<uint8_t> image;      // the image's bytes afterwards
  std::string path;                // where the image was
};

// A fresh temporary file path; the file is removed when the test process ends.
std::string temp_image_path(const std::string& name);

// Writes bytes to a temporary image and runs scan_image on it, with the platform services
// set up as given.
EngineRun run_engine(const std::vector<uint8_t>& bytes, const TestPlatform& platform = {});

// Runs scan_open_image on an image whose stream the caller opened (for instance one that
// fails its writes); path names the file whose bytes are read back afterwards.
EngineRun run_engine_on_stream(FILE* stream, const std::string& path);

// An image file opened with its header copy loaded, as a run has it after the header checks.
void open_loaded(ImageFile& img, const std::string& path, int64_t header_at);

// The layout the program parses for track i (from 0) of session 1 of a built image; the test
// fails when it does not parse.
DescriptorLayout parsed_layout(const ImageFile& img, const BuiltImage& built, size_t i,
                               uint32_t version = V3);
