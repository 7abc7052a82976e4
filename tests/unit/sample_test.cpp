// The bundled sample is the builder's real audio+data disc of the demo's tracks, and a reader
// finds it sound: what the README's demo repairs is an image that readers of the format load.
#include <gtest/gtest.h>

#include <cstring>

#include "cdi_reader.h"
#include "disc_image.h"
#include "fixture.h"

namespace {

struct SampleFile {
  const char* path;
  uint32_t version;
};

// The demo's sample is a version 3.5 image, as users hold; the V3 one is kept beside it. Their
// headers are the builder's; the boot track holds a boot area and a file system (genisoimage
// made it, with the time it ran in it, so its bytes are checked by what they hold).
TEST(Sample, IsTheRealImageOfTheDemoTracks) {
  for (const SampleFile& s : {SampleFile{MERROW_SOURCE_DIR "/examples/sample.cdi", V35},
                              SampleFile{MERROW_SOURCE_DIR "/examples/sample-v3.cdi", V3}}) {
    SCOPED_TRACE(s.path);
    const std::vector<uint8_t> file = read_file(s.path);
    const BuiltDisc disc = layout_disc(sample_disc(s.version), 302);
    ASSERT_EQ(file.size(), disc.header.base + disc.header.bytes.size())
        << "the sample is out of date: tools/make_sample.sh";
    EXPECT_TRUE(std::vector<uint8_t>(file.begin() + disc.header.base, file.end()) ==
                disc.header.bytes)
        << "the sample is out of date: tools/make_sample.sh";
    EXPECT_EQ(disc.boot_lba, 12600);  // past session 1's 1,200 sectors, and 11,400
    // The boot track's first sector, in 2336-byte Mode 2 form: subheader, then user data.
    const uint8_t* boot = file.data() + disc.boot_data_at + 8;
    EXPECT_EQ(std::memcmp(boot, "SEGA SEGAKATANA ", 16), 0);
    EXPECT_EQ(std::memcmp(boot + 16 * 2336 + 1, "CD001", 5), 0);

    const CdiView view = read_cdi(file);
    EXPECT_EQ(view.version, s.version);
    EXPECT_TRUE(view.complete);
    EXPECT_TRUE(consistency_problems(view).empty());
    ASSERT_EQ(view.trusted.size(), 2u);
    EXPECT_EQ(view.trusted[0].length, 150);
  }
}

}  // namespace
