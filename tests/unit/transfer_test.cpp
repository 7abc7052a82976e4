// The sector transfer on a session's values: which donors are refused and the new values; and
// the span that writes them back: the eight fields, in one span, and nothing else changed.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine_run.h"
#include "fixture.h"
#include "image/encode.h"
#include "repair/transfer.h"

namespace {

TrackShape track(int32_t length, int32_t start, int32_t total, int name_length = 8,
                 uint8_t mode = Audio) {
  TrackShape t;
  t.length = length;
  t.start = start;
  t.total = total;
  t.name_length = name_length;
  t.mode = mode;
  return t;
}

struct Fields {
  int32_t length, start, total, copy;
};

Fields fields_of(const std::vector<uint8_t>& bytes, const BuiltImage& built, size_t i) {
  const TrackPositions& at = built.track(i);
  return {get_i32(bytes, at.length), get_i32(bytes, at.start), get_i32(bytes, at.total),
          get_i32(bytes, at.copy)};
}

// One try_transfer from track donor to track recipient, and the image's bytes once the new
// values are written back.
struct Outcome {
  bool result;
  std::vector<uint8_t> before, after;
  BuiltImage built;
  HeaderSpan span;
};

Outcome transfer_on(const BuiltImage& built, uint32_t version, size_t donor, size_t recipient,
                    int64_t n, Direction from) {
  Outcome o;
  o.built = built;
  o.before = built.bytes;
  const Disc read = disc_of(built, version);
  Disc d = read;
  o.result = try_transfer(d, donor, recipient, n, from);
  o.span = encode_changes(header_of(built), read, d);
  o.after = o.before;
  std::copy(o.span.new_bytes.begin(), o.span.new_bytes.end(),
            o.after.begin() + (o.span.at - built.base));
  if (!o.span.empty()) {
    EXPECT_TRUE(std::equal(o.span.old_bytes.begin(), o.span.old_bytes.end(),
                           o.before.begin() + (o.span.at - built.base)));
  }
  return o;
}

Outcome transfer(const ImageShape& shape, size_t donor, size_t recipient, int64_t n,
                 Direction from) {
  return transfer_on(build_image(shape), shape.version, donor, recipient, n, from);
}

// With the blocks of newer writers and CD-Text on both tracks the fields move; the values must
// not.
TEST(Transfer, FromTheNextTrack) {
  for (int name_length : {0, 255}) {
    for (bool blocks : {false, true}) {
      SCOPED_TRACE("name " + std::to_string(name_length) + (blocks ? ", every block" : ""));
      ImageShape shape = {
          V3, 1, -1, {track(150, 500, 300, name_length), track(900, 650, 950, name_length)}};
      if (blocks) shape = with_every_block(shape);
      const Outcome o = transfer(shape, 1, 0, 152, Direction::FromNext);
      ASSERT_TRUE(o.result);
      const Fields donor = fields_of(o.after, o.built, 1);
      const Fields recipient = fields_of(o.after, o.built, 0);
      EXPECT_EQ(donor.length, 748);
      EXPECT_EQ(donor.start, 802);
      EXPECT_EQ(donor.total, 798);
      EXPECT_EQ(donor.copy, 798);
      EXPECT_EQ(recipient.length, 302);
      EXPECT_EQ(recipient.start, 500);
      EXPECT_EQ(recipient.total, 452);
      EXPECT_EQ(recipient.copy, 452);
      // Every other byte, names, blocks and writer data included, is as it was.
      EXPECT_TRUE(o.after == with_tracks(o.built, {{0, 302, 500, 452}, {1, 748, 802, 798}}));
      // One span, from the recipient's length to the donor's copy of its total.
      EXPECT_EQ(o.span.at, o.built.track(0).length);
      EXPECT_EQ(static_cast<int64_t>(o.span.new_bytes.size()),
                o.built.track(1).copy + 4 - o.built.track(0).length);
    }
  }
}

TEST(Transfer, FromThePreviousTrack) {
  for (bool blocks : {false, true}) {
    ImageShape shape = {V2, 1, -1, {track(700, 150, 850), track(200, 850, 350)}};
    if (blocks) shape = with_every_block(shape);
    const Outcome o = transfer(shape, 0, 1, 154, Direction::FromPrevious);
    ASSERT_TRUE(o.result);
    EXPECT_TRUE(o.after == with_tracks(o.built, {{0, 546, 150, 696}, {1, 354, 696, 504}}));
  }
}

// A copy of the total that disagreed before the transfer equals the new total afterwards.
TEST(Transfer, CopyOfTotalIsWrittenNotRead) {
  const ImageShape shape = {V3, 1, -1, {track(150, 500, 300), track(900, 650, 950)}};
  BuiltImage built = build_image(shape);
  set_i32(built.bytes, built.track(1).copy, 12345);
  const Outcome o = transfer_on(built, V3, 1, 0, 152, Direction::FromNext);
  ASSERT_TRUE(o.result);
  EXPECT_EQ(fields_of(o.after, built, 1).copy, 798);
}

struct Refusal {
  const char* name;
  int32_t donor_length;
  uint8_t donor_mode;
  int64_t n;
  bool accepted;
  int donor_read_mode = 2;
  int recipient_read_mode = 2;
};

void PrintTo(const Refusal& k, std::ostream* os) {
  *os << k.name;
}

class DonorTest : public testing::TestWithParam<Refusal> {};

TEST_P(DonorTest, AcceptedOnlyWhenAnAudioDonorOfTheSameSectorSizeKeeps302) {
  const Refusal& k = GetParam();
  ImageShape shape = {
      V3, 1, -1, {track(100, 0, 250), track(k.donor_length, 250, 5000, 8, k.donor_mode)}};
  shape.tracks[0].read_mode = k.recipient_read_mode;
  shape.tracks[1].read_mode = k.donor_read_mode;
  const Outcome o = transfer(shape, 1, 0, k.n, Direction::FromNext);
  EXPECT_EQ(o.result, k.accepted);
  if (k.accepted) {
    EXPECT_EQ(fields_of(o.after, o.built, 1).length, k.donor_length - k.n);
  } else {
    EXPECT_TRUE(o.span.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Donors, DonorTest,
    testing::Values(Refusal{"keeps_exactly_302", 302 + 40, Audio, 40, true},
                    Refusal{"would_keep_301", 301 + 40, Audio, 40, false},
                    Refusal{"mode1_however_long", 100000, Mode1, 40, false},
                    Refusal{"mode2_however_long", 100000, Mode2, 40, false},
                    Refusal{"count_zero", 100000, Audio, 0, false},
                    Refusal{"count_negative", 100000, Audio, -500, false},
                    Refusal{"count_beyond_16_bits", 100000, Audio, 40000, true},
                    // Sectors stored with sub-channel data are larger: moving them across the
                    // boundary would move every later track's data.
                    Refusal{"donor_with_subchannel", 100000, Audio, 40, false, 4, 2},
                    Refusal{"recipient_with_subchannel", 100000, Audio, 40, false, 2, 4},
                    Refusal{"donor_with_pq_subchannel", 100000, Audio, 40, false, 3, 2},
                    Refusal{"both_with_subchannel", 100000, Audio, 40, true, 4, 4},
                    Refusal{"donor_read_mode_5", 100000, Audio, 40, false, 5, 5},
                    Refusal{"recipient_read_mode_5", 100000, Audio, 40, false, 2, 5},
                    Refusal{"read_mode_far_out", 100000, Audio, 40, false, 0x7FFFFFFF, 2}),
    [](const testing::TestParamInfo<Refusal>& param) { return param.param.name; });

// A field that would wrap round the 32-bit range refuses the transfer: its new value would have
// the opposite sign. At the very edge of the range it is still accepted.
TEST(Transfer, RefusedWhenARewrittenFieldWouldWrap) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  struct Wrap {
    const char* name;
    TrackShape first, second;
    bool from_next;  // the second track gives to the first; otherwise the first to the second
    bool accepted;
  };
  const Wrap wraps[] = {
      {"donor total below the range", track(100, 0, 250), track(900, 250, kMin), true, false},
      {"donor total at its edge", track(100, 0, 250), track(900, 250, kMin + 40), true, true},
      {"donor start above the range", track(100, 0, 250), track(900, kMax, 1050), true, false},
      {"recipient total above the range", track(100, 0, kMax), track(900, 250, 1050), true, false},
      {"recipient start below the range", track(900, 0, 1050), track(100, kMin, 250), false, false},
      {"recipient start at its edge", track(900, 0, 1050), track(100, kMin + 40, 250), false, true},
  };
  for (const Wrap& w : wraps) {
    SCOPED_TRACE(w.name);
    const ImageShape shape = {V3, 1, -1, {w.first, w.second}};
    const Outcome o = w.from_next ? transfer(shape, 1, 0, 40, Direction::FromNext)
                                  : transfer(shape, 0, 1, 40, Direction::FromPrevious);
    EXPECT_EQ(o.result, w.accepted);
    EXPECT_EQ(o.span.empty(), !w.accepted);
  }
}

}  // namespace
