// Running the engine in this process, on the test flavour of the platform services, and the
// pieces of a run on bytes in memory: the header copy and the disc model of a built image.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/events.h"
#include "engine/outcome.h"
#include "engine/run_image.h"
#include "fixture.h"
#include "image/disc.h"
#include "image/header_copy.h"
#include "repair/repair_log.h"
#include "test_platform.h"

struct EngineRun {
  Outcome outcome;
  std::string out;             // the transcript, as the program prints it
  std::vector<uint8_t> image;  // the image's bytes afterwards
  std::string path;            // where the image was
};

// A fresh temporary file path.
std::string temp_image_path(const std::string& name);

// A temporary image file, removed with any journal beside it when it goes out of scope,
// however the test ends.
struct TempImage {
  explicit TempImage(const std::string& name) : path(temp_image_path(name)) {}
  ~TempImage();
  TempImage(const TempImage&) = delete;
  TempImage& operator=(const TempImage&) = delete;
  const std::string path;
};

// Writes bytes to a temporary image and runs the request on it (its path set here), with the
// platform services set up as given.
EngineRun run_engine(const std::vector<uint8_t>& bytes, const Request& request = {},
                     const TestPlatform& platform = {});

// The header copy a run loads from a built image: from its header to its trailer.
HeaderCopy header_of(const BuiltImage& built);

// The disc model of a built image, as a run parses it.
Disc disc_of(const BuiltImage& built, uint32_t version = V3);

// The transcript's lines of the repair's steps.
std::string log_text(const RepairLog& log);

// Keeps the events of a run, and prints them as the program's transcript does.
class EventLog final : public EventSink {
 public:
  void on_event(const Event& e) override { events.push_back(e); }
  std::vector<Event> events;
  std::string transcript() const;
};
