// Running the engine in this process, on the test flavour of the platform services, and the
// pieces of a run on bytes in memory: the header copy and the parsed session of a built image.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "fixture.h"
#include "image/header_copy.h"
#include "image/session.h"
#include "repair/events.h"
#include "repair/outcome.h"
#include "repair/scan_image.h"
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

// Writes bytes to a temporary image and runs scan_image on it, with the platform services set
// up as given.
EngineRun run_engine(const std::vector<uint8_t>& bytes, const RunOptions& options = {},
                     const TestPlatform& platform = {});

// The header copy a run loads from a built image: from its header to its trailer.
HeaderCopy header_of(const BuiltImage& built);

// Session 1 of a built image as a run parses it.
Session session_of(const BuiltImage& built, uint32_t version = V3);

// Keeps the events of a run, and prints them as the program's transcript does.
class EventLog final : public EventSink {
 public:
  void on_event(const Event& e) override { events.push_back(e); }
  std::vector<Event> events;
  std::string transcript() const;
};
