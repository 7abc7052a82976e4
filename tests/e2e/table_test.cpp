// The end-to-end table on test images: each case builds an image whose names and writer data
// are noise, runs the built program on it and compares the whole transcript, the message box
// and every byte of the image afterwards.
#include <gtest/gtest.h>

#include <cstdint>

#include "image_case.h"
#include "transcript_texts.h"

namespace {

void set_byte(std::vector<uint8_t>& bytes, int64_t at, uint8_t v) {
  bytes.at(static_cast<size_t>(at)) = v;
}

const ImageShape kTypical = typical_image();

ImageShape with_names(ImageShape shape, int name_length) {
  for (TrackShape& t : shape.tracks) t.name_length = name_length;
  return shape;
}

ImageShape with_sessions(ImageShape shape, uint8_t sessions) {
  shape.session_count = sessions;
  return shape;
}

ImageShape with_count(ImageShape shape, int count, int64_t after = 40) {
  shape.track_count = count;
  shape.after_tracks = after;
  return shape;
}

const std::vector<Move> kTypicalMoves = {{2, 1, 152}};

std::vector<Case> run_cases() {
  std::vector<Case> c;
  // The run of the overview, in both versions and with the extreme name lengths.
  c.push_back({"typical_v3", kTypical, kTypicalMoves, typical_out(), kFixed});
  c.push_back({"typical_v2", image(kTypical.tracks, V2), kTypicalMoves, typical_out(V2), kFixed});
  c.push_back({"names_0", with_names(kTypical, 0), kTypicalMoves, typical_out(), kFixed});
  c.push_back({"names_255", with_names(kTypical, 255), kTypicalMoves, typical_out(), kFixed});
  c.push_back({"v2_names_255", with_names(image(kTypical.tracks, V2), 255), kTypicalMoves,
               typical_out(V2), kFixed});
  {
    // Control characters in a name could move the cursor or clear the terminal: shown escaped.
    Case k{"control_characters_in_the_name_escaped", kTypical, kTypicalMoves,
           typical_out(V3, 1, "a\\x1B[2J\\x07b.cdi"), kFixed};
    k.args = {
        "a\x1b[2J\x07"
        "b.cdi"};
    k.image_name =
        "a\x1b[2J\x07"
        "b.cdi";
    k.native_only = true;
    c.push_back(k);
  }
  {
    Case k{"path_with_blanks_is_one_argument", kTypical, kTypicalMoves,
           typical_out(V3, 1, "my  track.cdi"), kFixed};
    k.args = {"my  track.cdi"};
    k.image_name = "my  track.cdi";
    c.push_back(k);
  }
  // Names outside any ANSI code page: merrow.exe runs in UTF-8 and opens and prints them.
  const std::pair<const char*, const char*> names[] = {{"japanese_name", "ゲーム 1.cdi"},
                                                       {"cyrillic_name", "Игра 2.cdi"},
                                                       {"emoji_name", "disc 🎵.cdi"}};
  for (const auto& [case_name, file_name] : names) {
    Case k{case_name, kTypical, kTypicalMoves, typical_out(V3, 1, file_name), kFixed};
    k.args = {file_name};
    k.image_name = file_name;
    c.push_back(k);
  }
  c.push_back({"three_sessions_only_first_walked", with_sessions(kTypical, 3), kTypicalMoves,
               typical_out(V3, 3), kFixed});

  return c;
}

std::vector<Case> policy_cases() {
  std::vector<Case> c;
  // Each outcome of the repair policy.
  c.push_back({"single_audio_track",
               image({audio_track(100)}),
               {},
               intro() + head() + session(1) + audio(1, 100),
               kSingleTrack});
  c.push_back(
      {"last_track_previous_gives",
       image({audio_track(900), audio_track(100)}),
       {{0, 1, 202}},
       intro() + head() + session(2) + audio(1, 900) + audio(2, 100) + trying(202) + kSuccess,
       kFixed});
  c.push_back({"last_track_previous_refuses_400_100",
               image({audio_track(400), audio_track(100)}),
               {},
               intro() + head() + session(2) + audio(1, 400) + audio(2, 100) + plan_start() +
                   run_lacks(1, 2, 500),
               kNotFixed});
  c.push_back({"last_track_previous_is_data",
               image({data_track(5000), audio_track(100)}),
               {},
               intro() + head() + session(2) + track(1, "Mode1", 5000) + audio(2, 100) +
                   plan_start() + no_neighbour(2),
               kNotFixed});
  c.push_back({"worked_100_250_900",
               image({audio_track(100), audio_track(250), audio_track(900)}),
               {{2, 1, 254}, {1, 0, 202}},
               intro() + head() + session(3) + audio(1, 100) + trying(202) + kRetry +
                   audio(2, 250) + trying(254) + kSuccess + audio(3, 646) + audio(1, 100) +
                   trying(202) + kSuccess,
               kFixed});
  c.push_back({"worked_900_200_250_fallback",
               image({audio_track(900), audio_track(200), audio_track(250)}),
               {{0, 1, 154}, {1, 2, 52}},
               intro() + head() + session(3) + audio(1, 900) + audio(2, 200) + trying(102) +
                   from_previous(154) + kSuccess + audio(3, 250) + trying(52) + kSuccess,
               kFixed});
  c.push_back({"worked_900_200_250_last_is_data",
               image({audio_track(900), audio_track(200), data_track(250)}),
               {{0, 1, 154}},
               intro() + head() + session(3) + audio(1, 900) + audio(2, 200) + trying(102) +
                   from_previous(154) + kSuccess + track(3, "Mode1", 250) + data_notice(3) +
                   data_notice(3) + data_notice(3),
               kFixed});
  // Track by track the carry only grows; the plan passes sectors through the middle track.
  c.push_back({"worked_100_320_900_fixed_by_the_plan",
               image({audio_track(100), audio_track(320), audio_track(900)}),
               {{1, 0, 202}, {2, 1, 184}},
               intro() + head() + session(3) + audio(1, 100) + audio(2, 320) + audio(3, 900) +
                   plan_start() + plan_move(202, 2, 1) + plan_move(184, 3, 2) + audio(1, 302) +
                   audio(2, 302) + audio(3, 716),
               kFixed});
  // Both neighbours refuse track by track; the plan takes from two tracks away.
  c.push_back({"both_neighbours_refuse_the_plan_fixes",
               image({data_track(1000), audio_track(100), audio_track(350), audio_track(900)}),
               {{2, 1, 202}, {3, 2, 154}},
               intro() + head() + session(4) + track(1, "Mode1", 1000) + audio(2, 100) +
                   audio(3, 350) + audio(4, 900) + plan_start() + plan_move(202, 3, 2) +
                   plan_move(154, 4, 3) + audio(2, 302) + audio(3, 302) + audio(4, 746),
               kFixed});
  c.push_back({"first_of_two_never_falls_back",
               image({audio_track(100), audio_track(400)}),
               {},
               intro() + head() + session(2) + audio(1, 100) + audio(2, 400) + plan_start() +
                   run_lacks(1, 2, 500),
               kNotFixed});
  c.push_back(
      {"donor_keeps_exactly_302",
       image({audio_track(100), audio_track(504)}),
       {{1, 0, 202}},
       intro() + head() + session(2) + audio(1, 100) + trying(202) + kSuccess + audio(2, 302),
       kFixed});
  c.push_back({"donor_would_keep_301",
               image({audio_track(100), audio_track(503)}),
               {},
               intro() + head() + session(2) + audio(1, 100) + audio(2, 503) + plan_start() +
                   run_lacks(1, 2, 603),
               kNotFixed});

  return c;
}

std::vector<Case> check_cases() {
  std::vector<Case> c;
  // The scan's checks and listing.
  c.push_back({"clean_image_nothing_to_do",
               image({audio_track(302), audio_track(1000)}),
               {},
               intro() + head() + session(2) + audio(1, 302) + audio(2, 1000),
               kNothingToDo});
  c.push_back({"track_of_301_is_short",
               image({audio_track(301), audio_track(1000)}),
               {{1, 0, 1}},
               intro() + head() + session(2) + audio(1, 301) + trying(1) + kSuccess + audio(2, 999),
               kFixed});
  c.push_back({"short_data_track_notice_every_pass",
               image({data_track(100, Mode2), audio_track(1000), audio_track(1000)}),
               {},
               intro() + head() + session(3) + track(1, "Mode2", 100) + data_notice(1) +
                   audio(2, 1000) + audio(3, 1000) + data_notice(1) + data_notice(1),
               kNothingToDo});
  {
    ImageShape shape = kTypical;
    shape.header_offset = 0;
    c.push_back({"header_offset_zero", shape, {}, intro(), kNoHeader});
  }
  {
    ImageShape shape = kTypical;
    shape.session_count = 0;
    shape.version = 0x80000007;
    c.push_back({"session_count_zero_before_version",
                 shape,
                 {},
                 intro() + "Header offset: 64\n\nAnalyzing image...\n" + not_a_trailer(0x80000007),
                 kNoHeader});
  }
  {
    ImageShape shape = kTypical;
    shape.version = 0x80000007;
    c.push_back({"unknown_version",
                 shape,
                 {},
                 intro() + "Header offset: 64\n\nAnalyzing image...\n",
                 refused_box("Unsupported image version\n")});
  }
  c.push_back({"session_count_200",
               with_sessions(image({audio_track(1000), audio_track(1000)}), 200),
               {},
               intro() + head(64, V3, 200) + session(2) + audio(1, 1000) + audio(2, 1000),
               kNothingToDo});
  c.push_back({"track_count_0",
               with_count(image({}), 0),
               {},
               intro() + head() + session(0),
               refused_box("Too few tracks!")});
  for (int count : {100, 128, 255}) {
    c.push_back({"track_count_" + std::to_string(count),
                 with_count(kTypical, count),
                 {},
                 intro() + head() + session(count),
                 refused_box("Too many tracks!")});
  }
  {
    ImageShape shape;
    std::string out = intro() + head() + session(99);
    for (int i = 1; i <= 99; ++i) {
      shape.tracks.push_back(audio_track(1000 + i, i % 2 ? 255 : 0));
      out += audio(i, 1000 + i);
    }
    c.push_back({"track_count_99_accepted", shape, {}, out, kNothingToDo});
  }
  // A wrong marker, element count or mode in the second, the middle or the last of five
  // descriptors: the tracks in front of it are listed, then the check's box.
  struct Damage {
    const char* field;
    std::function<void(TrackShape&)> apply;
    std::string box;
  };
  const Damage damages[] = {
      {"marker", [](TrackShape& t) { t.marker = 0xFFFE; }, kNoTrackStart},
      {"elements", [](TrackShape& t) { t.elements = 3; },
       refused_box("Unsupported format: Track elements is other than 2 (pregap/track)")},
      {"mode_3", [](TrackShape& t) { t.mode = 3; },
       refused_box("Unsupported format: Track type not recognized")},
      {"mode_255", [](TrackShape& t) { t.mode = 255; },
       refused_box("Unsupported format: Track type not recognized")},
  };
  for (const Damage& d : damages) {
    for (int bad : {2, 3, 5}) {
      ImageShape shape = image(std::vector<TrackShape>(5, audio_track(1000)));
      d.apply(shape.tracks[static_cast<size_t>(bad - 1)]);
      std::string out = intro() + head() + session(5);
      for (int i = 1; i < bad; ++i) out += audio(i, 1000);
      c.push_back(
          {std::string(d.field) + "_wrong_in_track_" + std::to_string(bad), shape, {}, out, d.box});
    }
  }
  {
    // A format error met after a transfer: the transfer stays, nothing behind it is written.
    ImageShape shape = image({audio_track(100), audio_track(1000), audio_track(1000)});
    shape.tracks[2].mode = 7;
    c.push_back(
        {"mode_wrong_in_last_after_a_transfer",
         shape,
         {{1, 0, 202}},
         intro() + head() + session(3) + audio(1, 100) + trying(202) + kSuccess + audio(2, 798),
         refused_box("Unsupported format: Track type not recognized")});
  }

  return c;
}

std::vector<Case> opening_cases() {
  std::vector<Case> c;
  // The image cannot be opened.
  {
    Case k{"missing_file",
           kTypical,
           {},
           intro("missing.cdi") + "\nmissing.cdi: {err:ENOENT}\n",
           kOpenFailedBox};
    k.args = {"missing.cdi"};
    c.push_back(k);
  }
  {
    // A folder stands for the images under it; this one holds none.
    Case k{"path_is_a_folder_without_images",
           kTypical,
           {},
           "Merrow " MERROW_RELEASE "\n\n",
           error_box("No image found\n\nThe folder holds no .cdi file")};
    k.args = {"folder"};
    c.push_back(k);
  }
  {
    Case k{"empty_argument", kTypical, {}, intro("") + "\n: {err:ENOENT}\n", kOpenFailedBox};
    k.args = {""};
    c.push_back(k);
  }

  return c;
}

std::vector<Case> prompt_cases() {
  std::vector<Case> c;
  // The image chosen at the prompt, or none.
  const std::string prompt =
      "Select CDI image to open...\n  DiscJuggler image (*.cdi)\n  All files (*.*)\nFile name: ";
  {
    Case k{"prompt_cancelled_at_end_of_input",
           kTypical,
           {},
           "Merrow " MERROW_RELEASE "\n\nExit requested by user",
           ""};
    k.args = {};
    k.prompt = prompt;
    k.status = 32;
    c.push_back(k);
  }
  // Answers typed at the prompt, the transcript and what the prompt wrote before the box.
  auto prompt_case = [&](const char* name, const char* input, const std::string& out,
                         const std::string& notes, const std::string& box, bool fixed) {
    Case k{name, kTypical, fixed ? kTypicalMoves : std::vector<Move>{}, out, box};
    k.args = {};
    k.input = input;
    k.prompt = prompt + notes;
    k.native_only = true;
    c.push_back(k);
  };
  const std::string chosen = typical_out(V3, 1, "{dir}/track.cdi");
  prompt_case("prompt_empty_line_cancels", "\n",
              "Merrow " MERROW_RELEASE "\n\nExit requested by user", "", "", false);
  prompt_case("prompt_default_extension", "track\n", chosen, "", kFixed, true);
  // What terminals type when a file is dragged onto them.
  const auto dragged = [&](const char* name, const char* input, const char* file) {
    prompt_case(name, input, typical_out(V3, 1, std::string("{dir}/") + file), "", kFixed, true);
    c.back().image_name = file;
  };
  dragged("prompt_blank_escaped", "my\\ track.cdi \n", "my track.cdi");
  dragged("prompt_file_url", "file://{dir}/my%20track%2Ecdi\n", "my track.cdi");
  dragged("prompt_quote_inside_single_quotes", "'it'\\''s.cdi' \n", "it's.cdi");
  dragged("prompt_double_quoted", "\"my track.cdi\"\n", "my track.cdi");
  // A folder typed at the prompt stands for the images under it, as it does as an argument.
  prompt_case("prompt_takes_a_folder", "folder\n", "Merrow " MERROW_RELEASE "\n\n", "",
              error_box("No image found\n\nThe folder holds no .cdi file"), false);
  prompt_case("prompt_refuses_missing_then_takes_quoted", "nope.cdi\n'track.cdi' \n", chosen,
              "nope.cdi\nFile not found.\nCheck the file name and try again.\nFile name: ", kFixed,
              true);

  return c;
}

std::vector<Case> mend_cases() {
  std::vector<Case> c;
  // Mend: 64-bit positions and an unsigned header offset (a large image is its own test).
  {
    ImageShape shape = kTypical;
    shape.header_offset = 0xFFFFFF00;  // negative as a signed number, far past the end
    c.push_back(
        {"header_offset_negative_as_signed", shape, {}, intro() + kHeaderPastEnd, kNoHeader});
  }
  // Mend: a file too short for its trailer, or a header with no room before the trailer.
  {
    Case k{"empty_file", kTypical, {}, intro() + kEmptyFile, kNoHeader};
    k.damage = [](std::vector<uint8_t>& b) { b.clear(); };
    c.push_back(k);
  }
  {
    Case k{"seven_byte_file", kTypical, {}, intro() + too_small(7), kNoHeader};
    k.damage = [](std::vector<uint8_t>& b) { b.resize(7); };
    c.push_back(k);
  }
  {
    ImageShape shape = kTypical;
    shape.header_offset = 1 << 20;
    c.push_back({"header_offset_past_end", shape, {}, intro() + kHeaderPastEnd, kNoHeader});
  }
  {
    Case k{"header_offset_inside_trailer", kTypical, {}, intro(), kNoHeader};
    k.damage = [](std::vector<uint8_t>& b) {
      set_i32(b, static_cast<int64_t>(b.size()) - 4, static_cast<int32_t>(b.size() - 6));
    };
    c.push_back(k);
  }
  {
    // 15 bytes between the header offset and the trailer: one short of the first descriptor.
    Case k{"header_offset_leaves_15_bytes", kTypical, {}, intro(), kNoHeader};
    k.damage = [](std::vector<uint8_t>& b) {
      set_i32(b, static_cast<int64_t>(b.size()) - 4, static_cast<int32_t>(b.size() - 8 - 15));
    };
    c.push_back(k);
  }
  // Mend: a descriptor that runs into the trailer.
  {
    ImageShape shape = with_count(image({audio_track(1000), audio_track(1000)}), 2, 0);
    Case k{"name_length_runs_into_trailer",
           shape,
           {},
           intro() + head() + session(2) + audio(1, 1000),
           kNoTrackStart};
    k.damage = [shape](std::vector<uint8_t>& b) {
      set_byte(b, build_image(shape).track(1).name_length, 20);  // 12 more than there are
    };
    c.push_back(k);
  }
  {
    ImageShape shape = with_count(image({audio_track(1000), audio_track(1000)}, V2), 2, 0);
    Case k{"v2_descriptors_in_an_image_that_says_v3",
           shape,
           {},
           intro() + head() + session(2) + audio(1, 1000),
           kNoTrackStart};
    k.damage = [](std::vector<uint8_t>& b) {
      set_i32(b, static_cast<int64_t>(b.size()) - 8, static_cast<int32_t>(V3));
    };
    c.push_back(k);
  }
  // Mend: fewer descriptors than the track count says; nothing is written where one is missing.
  c.push_back({"count_above_descriptors_next_missing",
               with_count(image({audio_track(1000), audio_track(100)}), 3),
               {},
               intro() + head() + session(3) + audio(1, 1000) + audio(2, 100),
               kNoTrackStart});
  c.push_back({"count_above_descriptors_next_in_trailer",
               with_count(image({audio_track(1000), audio_track(100)}), 3, 0),
               {},
               intro() + head() + session(3) + audio(1, 1000) + audio(2, 100),
               kNoTrackStart});
  c.push_back({"count_above_descriptors_after_a_transfer",
               with_count(image({audio_track(100), audio_track(900), audio_track(1000)}), 4),
               {{1, 0, 202}},
               intro() + head() + session(4) + audio(1, 100) + trying(202) + kSuccess +
                   audio(2, 698) + audio(3, 1000),
               kNoTrackStart});
  // Mend: no 16-bit arithmetic. A length far below zero is repaired with its true shortfall.
  c.push_back({"negative_length_repaired_without_wrap",
               image({audio_track(-40000), audio_track(100000)}),
               {{1, 0, 40302}},
               intro() + head() + session(2) + audio(1, -40000) + trying(40302) + kSuccess +
                   audio(2, 59698),
               kFixed});
  {
    // A donor whose total is the lowest 32-bit number: taking sectors would wrap it round to
    // the highest, so the donor is refused and the image is left as it is.
    TrackShape donor = audio_track(900);
    donor.total = INT32_MIN;
    c.push_back({"donor_total_would_wrap_refused",
                 image({donor, audio_track(0)}),
                 {},
                 intro() + head() + session(2) + audio(1, 900) + audio(2, 0) + plan_start() +
                     kPlanOutOfRange,
                 kNotFixed});
  }
  c.push_back({"negative_length_refused_not_shortened",
               image({audio_track(500), audio_track(-5)}),
               {},
               intro() + head() + session(2) + audio(1, 500) + audio(2, -5) + plan_start() +
                   run_lacks(1, 2, 495),
               kNotFixed});
  {
    // 49 short tracks together: the run holds nothing to give, and the plan says what it lacks.
    // Track by track the carry passed 32767 in the third pass; wrapped at 16 bits it would turn
    // negative and a "transfer" would shorten a short track.
    ImageShape shape;
    std::string out = intro() + head() + session(50);
    for (int i = 0; i < 49; ++i) shape.tracks.push_back(audio_track(0, i % 3 ? 0 : 255));
    shape.tracks.push_back(data_track(1000));
    for (int t = 1; t <= 49; ++t) out += audio(t, 0);
    out += track(50, "Mode1", 1000) + plan_start() + run_lacks(1, 49, 0);
    c.push_back({"carry_beyond_16_bits", shape, {}, out, kNotFixed});
  }
  return c;
}

class Table : public testing::TestWithParam<Case> {};

TEST_P(Table, TranscriptBoxAndBytes) {
  run_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Run, Table, testing::ValuesIn(run_cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });
INSTANTIATE_TEST_SUITE_P(Policy, Table, testing::ValuesIn(policy_cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });
INSTANTIATE_TEST_SUITE_P(Check, Table, testing::ValuesIn(check_cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });
INSTANTIATE_TEST_SUITE_P(Opening, Table, testing::ValuesIn(opening_cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });
INSTANTIATE_TEST_SUITE_P(Prompt, Table, testing::ValuesIn(prompt_cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });
INSTANTIATE_TEST_SUITE_P(Mend, Table, testing::ValuesIn(mend_cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

}  // namespace
