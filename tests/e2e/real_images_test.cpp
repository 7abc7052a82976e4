// The end-to-end table on images built the way real writers build them: marks and zeros, the
// blocks of newer writers, CD-Text, read modes, the chain of starts and the sector data at its
// declared size in a sparse file. Every variant must be repaired exactly like the plain image,
// a donor that stores its sectors in another size is refused, and what cannot be read is
// refused untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "image_case.h"
#include "program_under_test.h"
#include "transcript_texts.h"

namespace {

// ---- the runs every variant must give ----------------------------------------------------------

// A run on a real image: its tracks, the transfers it leaves and the transcript after the
// header offset line, which depends on the sector data.
struct Scenario {
  std::string name;
  ImageShape shape;
  std::vector<Move> moves;
  std::string listing;  // from the session line on
  std::string box;
};

std::string run_out(const ImageShape& shape, const std::string& listing) {
  const int sessions = 1 + static_cast<int>(shape.later_sessions.size());
  return intro() + head(real_offset(shape), shape.version, sessions) + listing;
}

Case real_case(const std::string& name, const ImageShape& shape, const std::vector<Move>& moves,
               const std::string& listing, const std::string& box) {
  Case k{name, shape, moves, run_out(shape, listing), box};
  k.real = true;
  return k;
}

std::vector<Scenario> scenarios() {
  const std::string typical =
      session(3) + track(1, "Mode1", 850) + audio(2, 150) + trying(152) + kSuccess + audio(3, 748);
  return {
      {"typical",
       image({data_track(850), audio_track(150), audio_track(900)}),
       {{2, 1, 152}},
       typical,
       kFixed},
      {"typical_v2",
       image({data_track(850), audio_track(150), audio_track(900)}, V2),
       {{2, 1, 152}},
       typical,
       kFixed},
      {"worked_100_250_900",
       image({audio_track(100), audio_track(250), audio_track(900)}),
       {{2, 1, 254}, {1, 0, 202}},
       session(3) + audio(1, 100) + trying(202) + kRetry + audio(2, 250) + trying(254) + kSuccess +
           audio(3, 646) + audio(1, 100) + trying(202) + kSuccess,
       kFixed},
      {"fallback_900_200_250",
       image({audio_track(900), audio_track(200), audio_track(250)}),
       {{0, 1, 154}, {1, 2, 52}},
       session(3) + audio(1, 900) + audio(2, 200) + trying(102) + from_previous(154) + kSuccess +
           audio(3, 250) + trying(52) + kSuccess,
       kFixed},
      {"plan_100_310_1000",
       image({audio_track(100), audio_track(310), audio_track(1000)}),
       {{1, 0, 202}, {2, 1, 194}},
       session(3) + audio(1, 100) + audio(2, 310) + audio(3, 1000) + plan_start() +
           plan_move(202, 2, 1) + plan_move(194, 3, 2) + audio(1, 302) + audio(2, 302) +
           audio(3, 806),
       kFixed},
      {"refused_400_100",
       image({audio_track(400), audio_track(100)}),
       {},
       session(2) + audio(1, 400) + audio(2, 100) + plan_start() + run_lacks(1, 2, 500),
       kNotFixed},
  };
}

void add_variant_cases(std::vector<Case>& c) {
  for (const Scenario& s : scenarios()) {
    c.push_back(real_case(s.name + "_plain", s.shape, s.moves, s.listing, s.box));
    for (const BlockVariant& v : block_variants()) {
      if (v.v3_only && s.shape.version == V2) continue;
      const size_t n = s.shape.tracks.size();
      for (size_t on = 0; on <= n; ++on) {  // one track, or (on == n) every track
        ImageShape shape = s.shape;
        for (size_t i = 0; i < n; ++i)
          if (on == n || on == i) v.apply(shape.tracks[i]);
        const std::string where = on == n ? "every_track" : "track_" + std::to_string(on + 1);
        c.push_back(
            real_case(s.name + "_" + v.name + "_on_" + where, shape, s.moves, s.listing, s.box));
      }
    }
  }
  // Any mix of the blocks on any track.
  std::mt19937 random(20261222);
  const std::vector<Scenario> all = scenarios();
  for (size_t mix = 0; mix < 15; ++mix) {
    {
      const Scenario& s = all[mix % all.size()];
      ImageShape shape = s.shape;
      for (TrackShape& t : shape.tracks) {
        t.flag_block = random() % 2;
        t.capacity_block = random() % 2;
        t.extra_block = shape.version == V3 && random() % 2;
        t.cd_text = std::vector<std::string>(random() % 4, std::string(random() % 40, 'm'));
        t.name_length = static_cast<int>(random() % 256);
      }
      c.push_back(
          real_case(s.name + "_mix_" + std::to_string(mix), shape, s.moves, s.listing, s.box));
    }
  }
}

// ---- sector sizes ------------------------------------------------------------------------------

TrackShape stored(TrackShape t, int read_mode) {
  t.read_mode = read_mode;
  return t;
}

void add_sector_size_cases(std::vector<Case>& c) {
  // The next track stores its sectors in another size: refused, and the previous one gives.
  const std::string next_refused = session(3) + audio(1, 1000) + audio(2, 150) + trying(152) +
                                   from_previous(152) + kSuccess + audio(3, 900);
  c.push_back(real_case("next_donor_with_subchannel_refused_previous_gives",
                        image({audio_track(1000), audio_track(150), stored(audio_track(900), 4)}),
                        {{0, 1, 152}}, next_refused, kFixed));
  c.push_back(real_case(
      "short_track_with_subchannel_next_without_refused",
      image({stored(audio_track(1000), 4), stored(audio_track(150), 4), audio_track(900)}),
      {{0, 1, 152}}, next_refused, kFixed));
  // The previous track, the only donor of the last one, stores another size.
  const std::string last_refused =
      session(2) + audio(1, 900) + audio(2, 100) + plan_start() + no_neighbour(2);
  c.push_back(real_case("previous_donor_with_subchannel_refused",
                        image({stored(audio_track(900), 4), audio_track(100)}), {}, last_refused,
                        kNotFixed));
  c.push_back(real_case("last_track_with_subchannel_previous_without_refused",
                        image({audio_track(900), stored(audio_track(100), 4)}), {}, last_refused,
                        kNotFixed));
  // PQ sub-channel only (2368 bytes) is another size too; a read mode past 4 is refused.
  const std::string first_refused =
      session(2) + audio(1, 100) + audio(2, 1000) + plan_start() + no_neighbour(1);
  c.push_back(real_case("donor_with_pq_subchannel_refused",
                        image({audio_track(100), stored(audio_track(1000), 3)}), {}, first_refused,
                        kNotFixed));
  c.push_back(real_case("donor_read_mode_5_refused",
                        image({audio_track(100), stored(audio_track(1000), 5)}), {}, first_refused,
                        kNotFixed));
  c.push_back(real_case("short_track_read_mode_5_refused",
                        image({stored(audio_track(100), 5), audio_track(1000)}), {}, first_refused,
                        kNotFixed));
  // Both with sub-channel data: the same size, repaired as usual.
  c.push_back(real_case(
      "both_with_subchannel",
      image({data_track(850), stored(audio_track(150), 4), stored(audio_track(900), 4)}),
      {{2, 1, 152}},
      session(3) + track(1, "Mode1", 850) + audio(2, 150) + trying(152) + kSuccess + audio(3, 748),
      kFixed));
}

// ---- what is refused untouched ---------------------------------------------------------------

// The typical tracks with a change to track i.
ImageShape typical_with(size_t i, void (*change)(TrackShape&), uint32_t version = V3) {
  ImageShape shape = image({data_track(850), audio_track(150), audio_track(900)}, version);
  change(shape.tracks[i]);
  return shape;
}

std::vector<uint8_t>::iterator at_file_position(std::vector<uint8_t>& bytes,
                                                const BuiltImage& built, int64_t at) {
  return bytes.begin() + (at - built.base);
}

void add_refusals(std::vector<Case>& c) {
  const std::string first_listed = session(3) + track(1, "Mode1", 850);
  const std::string two_listed = first_listed + audio(2, 150);
  c.push_back(real_case("elements_3_on_track_2",
                        typical_with(1, [](TrackShape& t) { t.elements = 3; }), {}, first_listed,
                        kBadElements));
  c.push_back(real_case("elements_1_on_track_2",
                        typical_with(1, [](TrackShape& t) { t.elements = 1; }), {}, first_listed,
                        kBadElements));
  // The donor is checked before the short track's repair reads it.
  c.push_back(real_case("second_mark_wrong_on_the_donor",
                        typical_with(2, [](TrackShape& t) { t.second_mark = false; }), {},
                        two_listed, kNoTrackStart));
  c.push_back(real_case(
      "nine_cd_text_blocks_on_track_2",
      typical_with(1, [](TrackShape& t) { t.cd_text = std::vector<std::string>(9, "Nine"); }), {},
      first_listed, kNoTrackStart));
  {
    // A CD-Text field on the last track that runs past the trailer.
    ImageShape shape = typical_with(2, [](TrackShape& t) { t.cd_text = {"Coda"}; });
    shape.after_tracks = 0;
    Case k = real_case("cd_text_runs_into_the_trailer", shape, {}, two_listed, kNoTrackStart);
    const BuiltImage built = build_real_image(shape);
    k.damage = [built](std::vector<uint8_t>& b) {
      *at_file_position(b, built, built.track(2).cd_text + 9 * 1) = 255;  // field 10's length
    };
    c.push_back(k);
  }
  {
    // The last track's 78-byte block, cut short by the trailer.
    ImageShape shape = typical_with(2, [](TrackShape& t) { t.extra_block = true; });
    shape.after_tracks = 0;
    Case k = real_case("extra_block_runs_into_the_trailer", shape, {}, two_listed, kNoTrackStart);
    k.damage = [](std::vector<uint8_t>& b) { b.erase(b.end() - 8 - 13 - 40, b.end() - 8); };
    c.push_back(k);
  }
  {
    // A track count above the descriptors, and a flag whose block would run past the trailer.
    ImageShape shape = image({audio_track(1000), audio_track(150)});
    shape.track_count = 3;
    shape.after_tracks = 0;
    Case k = real_case("flag_block_runs_into_the_trailer", shape, {},
                       session(3) + audio(1, 1000) + audio(2, 150), kNoTrackStart);
    const BuiltImage built = build_real_image(shape);
    k.damage = [built](std::vector<uint8_t>& b) {
      *at_file_position(b, built, built.track(1).end) = 1;
    };
    c.push_back(k);
  }
}

// ---- version 3.5 -------------------------------------------------------------------------------

// The same case with the image written as version 3.5: the same header at the same place, found
// from the end of the file. The transcript differs only in its version line, and the box and
// the bytes not at all.
Case as_v35(Case k) {
  k.name += "_v35";
  k.shape.version = V35;
  k.out = replace_all(k.out, "This is a v3 image\n", "This is a v3.5 image\n");
  if (k.damage) {
    // Damage that cuts bytes out of the header must leave the header where it was: the
    // trailer's length from the end follows the cut.
    const BuiltImage built = build_real_image(k.shape);
    k.damage = [damage = k.damage, built](std::vector<uint8_t>& b) {
      damage(b);
      const int64_t size = built.base + static_cast<int64_t>(b.size());
      set_i32(b, static_cast<int64_t>(b.size()) - 4, static_cast<int32_t>(size - built.header_at));
    };
  }
  return k;
}

void add_v35_twins(std::vector<Case>& c) {
  const size_t v3_cases = c.size();
  for (size_t i = 0; i < v3_cases; ++i)
    if (c[i].shape.version == V3) c.push_back(as_v35(c[i]));
}

// Where the trailer of a version 3.5 image puts its header, at the edges.
void add_v35_trailer_cases(std::vector<Case>& c) {
  const ImageShape usual = v35_image(image({data_track(850), audio_track(150), audio_track(900)}));
  const int64_t size = build_real_image(usual).base + build_real_image(usual).bytes.size();
  const int64_t header_at = real_offset(usual);
  // A length that leaves no room for the header's first 16 bytes, or reaches before the file.
  for (int64_t length : {int64_t{0}, int64_t{7}, int64_t{23}, size + 1, int64_t{0xFFFFFFFF}}) {
    ImageShape shape = usual;
    shape.header_offset = length;
    Case k{"v35_header_length_" + std::to_string(length), shape, {}, intro(), kNoHeader};
    k.real = true;
    c.push_back(k);
  }
  // 24 is the least length taken: 16 bytes of header before the trailer, here the zeros behind
  // the last session, which read as no session.
  {
    ImageShape shape = usual;
    shape.header_offset = 24;
    Case k{"v35_header_length_24",
           shape,
           {},
           intro() + "Header offset: " + std::to_string(size - 24) + "\n\nAnalyzing image...\n",
           kNoHeader};
    k.real = true;
    c.push_back(k);
  }
  // A length of the whole file, read as the header starting at the file's first byte: a header
  // with no sector data in front of it.
  {
    ImageShape shape = usual;
    shape.data_size = 0;
    Case k = real_case("v35_header_at_the_first_byte", shape, {{2, 1, 152}},
                       session(3) + track(1, "Mode1", 850) + audio(2, 150) + trying(152) +
                           kSuccess + audio(3, 748),
                       kFixed);
    k.out = replace_all(k.out, "Header offset: " + std::to_string(header_at) + "\n",
                        "Header offset: 0\n");
    c.push_back(k);
  }
  // A file just big enough for a header's first 16 bytes and the trailer: the header is found,
  // and the descriptor it announces is not there.
  {
    Case k{"v35_file_just_big_enough", usual, {}, "", kNoTrackStart};
    k.damage = [](std::vector<uint8_t>& b) {
      b = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0x06, 0, 0, 0x80, 24, 0, 0, 0};
    };
    k.out = intro() + head(0, V35, 1) + session(1);
    c.push_back(k);
  }
}

// ---- more than one session ---------------------------------------------------------------------

void add_session_cases(std::vector<Case>& c) {
  ImageShape shape = image({data_track(850), audio_track(150), audio_track(900)});
  shape.later_sessions = {{audio_track(150), audio_track(900)}, {data_track(2000)}};
  for (auto& s : shape.later_sessions)
    for (TrackShape& t : s) t.cd_text = {"Later"};
  c.push_back(real_case(
      "three_sessions_only_the_first_repaired", shape, {{2, 1, 152}},
      session(3) + track(1, "Mode1", 850) + audio(2, 150) + trying(152) + kSuccess + audio(3, 748),
      kFixed));
}

std::vector<Case> cases() {
  std::vector<Case> c;
  add_variant_cases(c);
  add_sector_size_cases(c);
  add_refusals(c);
  add_session_cases(c);
  add_v35_twins(c);
  add_v35_trailer_cases(c);
  return c;
}

class RealImages : public testing::TestWithParam<Case> {};

TEST_P(RealImages, TranscriptBoxAndBytes) {
  run_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, RealImages, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

// ---- the check ---------------------------------------------------------------------------------

// What --check says of an image: the very transcript of the real run, then the transfers the
// run would write; "can be fixed" exactly where the run fixes the image, the run's own box
// otherwise; and the file untouched.
Case as_check(Case k) {
  k.args.insert(k.args.begin(), "--check");
  k.disc_report = true;
  if (k.box == kFixed) {
    k.out += "\nA run without --check would move:\n";
    for (const Move& m : k.moves) {
      k.out += "  " + std::to_string(m.n) + " sectors from track " + std::to_string(m.donor + 1) +
               " to track " + std::to_string(m.recipient + 1) + "\n";
    }
    k.box = kCanBeFixed;
  }
  k.moves.clear();
  return k;
}

class Check : public testing::TestWithParam<Case> {};

TEST_P(Check, SaysWhatTheRunDoesAndWritesNothing) {
  run_case(as_check(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(RealImages, Check, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

// A check opens the image read-only: an image its user may only read, on a read-only medium or
// without the write permission, is checked all the same.
std::vector<Case> read_only_cases() {
  std::vector<Case> c;
  for (const Scenario& s : scenarios()) {
    Case k = as_check(real_case(s.name, s.shape, s.moves, s.listing, s.box));
    k.unprivileged = true;
    k.image_mode = 0444;
    c.push_back(k);
  }
  return c;
}

INSTANTIATE_TEST_SUITE_P(ReadOnly, Check, testing::ValuesIn(read_only_cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

}  // namespace
