#include "engine_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "fixture.h"
#include "image/layout.h"
#include "repair/scan_image.h"

namespace {

template <typename Body>
EngineRun capture(const std::string& path, const TestPlatform& platform, Body body) {
  test_platform() = platform;
  EngineRun run;
  testing::internal::CaptureStdout();
  try {
    body();
  } catch (const ProcessEnded&) {
    run.ended = true;
  }
  fflush(stdout);
  run.out = testing::internal::GetCapturedStdout();
  run.boxes = test_platform().boxes;
  run.image = read_file(path);
  run.path = path;
  return run;
}

}  // namespace

std::string temp_image_path(const std::string& name) {
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/merrow-unit-" + name + "-" +
                     std::to_string(getpid()) + "-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

EngineRun run_engine(const std::vector<uint8_t>& bytes, const TestPlatform& platform) {
  const std::string path = temp_image_path("run");
  write_file(path, bytes);
  EngineRun run = capture(path, platform, [&] { scan_image(path); });
  unlink(path.c_str());
  return run;
}

EngineRun run_engine_on_stream(FILE* stream, const std::string& path) {
  return capture(path, TestPlatform{}, [&] {
    ImageFile img;
    img.path = path;
    img.stream = stream;
    scan_open_image(img);
  });
}

void open_loaded(ImageFile& img, const std::string& path, int64_t header_at) {
  img.path = path;
  img.stream = open_image_stream(path);
  ASSERT_NE(img.stream, nullptr);
  ASSERT_TRUE(find_image_size(img));
  ASSERT_TRUE(
      load_header(img, header_at, std::min(img.size - kTrailerSize - header_at, kMaxHeaderSpan)));
}

DescriptorLayout parsed_layout(const ImageFile& img, const BuiltImage& built, size_t i,
                               uint32_t version) {
  DescriptorLayout d;
  EXPECT_EQ(parse_descriptor(img, version, built.track(i).flag, d), LayoutFault::None)
      << "track " << i + 1;
  return d;
}
