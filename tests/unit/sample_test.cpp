// The bundled sample is the builder's real image of the demo's tracks, and a reader finds it
// sound: what the README's demo repairs is an image that readers of the format load.
#include <gtest/gtest.h>

#include "cdi_reader.h"
#include "fixture.h"

namespace {

struct SampleFile {
  const char* path;
  uint32_t version;
};

// The demo's sample is a version 3.5 image, as users hold; the V3 one is kept beside it.
TEST(Sample, IsTheRealImageOfTheDemoTracks) {
  for (const SampleFile& s : {SampleFile{MERROW_SOURCE_DIR "/examples/sample.cdi", V35},
                              SampleFile{MERROW_SOURCE_DIR "/examples/sample-v3.cdi", V3}}) {
    SCOPED_TRACE(s.path);
    const std::vector<uint8_t> file = read_file(s.path);
    const BuiltImage built = build_real_image(sample_image(s.version));
    std::vector<uint8_t> expected(static_cast<size_t>(built.base), 0);
    expected.insert(expected.end(), built.bytes.begin(), built.bytes.end());
    EXPECT_TRUE(file == expected) << "the sample is out of date: tools/make_sample.sh";

    const CdiView view = read_cdi(file);
    EXPECT_EQ(view.version, s.version);
    EXPECT_TRUE(view.complete);
    EXPECT_TRUE(consistency_problems(view).empty());
    ASSERT_EQ(view.trusted.size(), 3u);
    EXPECT_EQ(view.trusted[1].length, 150);
  }
}

}  // namespace
