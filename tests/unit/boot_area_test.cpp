// The boot area's fields, read from one the tests build as the console's tools lay it out, each
// field of its own value.
#include "image/boot_area.h"

#include <gtest/gtest.h>

#include "disc_image.h"
#include "front/disc_facts.h"

namespace {

TEST(BootArea, EveryFieldReadsBackAsWritten) {
  DiscRecipe recipe;
  recipe.title = "A TITLE OF ITS OWN";
  recipe.boot_file = "GAME.BIN";
  const std::vector<uint8_t> ip = boot_area(recipe);
  const BootArea a = read_boot_area(ip.data());
  ASSERT_TRUE(a.present);
  EXPECT_EQ(a.hardware_id, "SEGA SEGAKATANA");
  EXPECT_EQ(a.maker_id, "SEGA ENTERPRISES");
  EXPECT_EQ(a.device, "14D5 GD-ROM1/1");
  EXPECT_EQ(a.device_crc, "14D5");
  EXPECT_EQ(a.crc_computed, 0x14D5);
  EXPECT_EQ(a.media, "GD-ROM");
  EXPECT_EQ(a.disc, 1);
  EXPECT_EQ(a.discs, 1);
  EXPECT_EQ(a.area_symbols, "JUE     ");
  EXPECT_EQ(a.peripherals, "0799A10");
  EXPECT_EQ(a.peripheral_bits, 0x0799A10u);
  EXPECT_EQ(a.product_number, "MRW-0001");
  EXPECT_EQ(a.product_version, "V1.002");
  EXPECT_EQ(a.release_date, "20261225");
  EXPECT_EQ(a.boot_file, "GAME.BIN");
  EXPECT_EQ(a.software_maker, "MERROW AUTHORS");
  EXPECT_EQ(a.title, "A TITLE OF ITS OWN");
  EXPECT_EQ(release_date_text(a), "2026-12-25");
  EXPECT_EQ(region_letters(a), (std::vector<std::string>{"J", "U", "E"}));
  EXPECT_EQ(device_names(a),
            (std::vector<std::string>{"Puru Puru pack", "memory card", "Start, A, B and directions",
                                      "X button", "Y button", "analog R trigger",
                                      "analog L trigger", "analog horizontal", "analog vertical"}));
}

// The CRC the console's tools write: CRC-16/CCITT-FALSE, whose check value is 29B1, and that of
// two released discs' product numbers and versions, as their boot areas give them.
TEST(BootArea, CrcIsTheToolsCrc) {
  struct Case {
    const char* bytes;
    int n;
    uint16_t crc;
  };
  for (const Case& c : {Case{"123456789", 9, 0x29B1}, Case{"MK-5114950V1.050", 16, 0x6116},
                        Case{"T15105N   V1.020", 16, 0x1331}}) {
    EXPECT_EQ(boot_area_crc(reinterpret_cast<const uint8_t*>(c.bytes), c.n), c.crc) << c.bytes;
  }
}

TEST(BootArea, DatesAreCalendarDates) {
  for (const char* d : {"19981127", "20000229", "20261231"}) EXPECT_TRUE(is_release_date(d)) << d;
  for (const char* d :
       {"", "2000022", "19990229", "21000229", "20011301", "20010100", "2001011A", "2001-1-1"}) {
    EXPECT_FALSE(is_release_date(d)) << d;
  }
}

}  // namespace
