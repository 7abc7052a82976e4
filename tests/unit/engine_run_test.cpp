// The policy on a session's values, and whole runs of the engine in this process: the carry's
// arithmetic, the check that writes nothing, the sync before a verdict of a changed image, and
// a repair that is written only when it fixes the whole image.
#include <gtest/gtest.h>

#include "engine_run.h"
#include "fixture.h"
#include "front/problem_table.h"
#include "repair/repair_short_track.h"

namespace {

// A carry close to the 16-bit limit: the count asked and printed is the true sum, and the
// transfer moves exactly that many sectors.
TEST(Policy, CarryBeyond16BitsIsAskedWhole) {
  Disc d = disc_of(build_image(audio_tracks({0, 40000})));
  RepairState state;
  state.carry = 32700;
  RepairLog log;
  EXPECT_EQ(repair_short_track(d, 0, state, log), RepairEnd::GoOn);
  EXPECT_EQ(log_text(log), "Trying to fix (stealing 33002 sectors)...Success!\n");
  EXPECT_TRUE(state.last_result);
  EXPECT_EQ(state.carry, 0);
  EXPECT_EQ(first_tracks(d)[0].length, 33002);
  EXPECT_EQ(first_tracks(d)[1].length, 40000 - 33002);
}

// A failed attempt adds the track's own shortfall to the carry, never what it asked for.
TEST(Policy, FailureCarriesTheShortfallOnly) {
  const Disc read = disc_of(build_image(audio_tracks({1000, 250, 200})));
  Disc d = read;
  RepairState state;
  state.carry = 1000;  // asks 1052, then 1052 + 102 of the previous track: both refused
  RepairLog log;
  EXPECT_EQ(repair_short_track(d, 1, state, log), RepairEnd::GoOn);
  EXPECT_EQ(log_text(log),
            "Trying to fix (stealing 1052 sectors)...Failed\nTrying from previous track (1154 "
            "sectors)...Failed, will try again in next pass\n");
  EXPECT_FALSE(state.last_result);
  EXPECT_EQ(state.carry, 1052);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first_tracks(d)[i].length, first_tracks(read)[i].length);
  }
}

TEST(Verdict, ChangedImageIsSyncedBeforeTheVerdict) {
  const EngineRun run = run_engine(build_image(audio_tracks({100, 1000})).bytes);
  EXPECT_EQ(run.outcome.kind, OutcomeKind::Fixed);
  EXPECT_TRUE(outcome_is_success(run.outcome));
  EXPECT_EQ(outcome_text(run.outcome), "\nImage is now fixed!");
  EXPECT_EQ(exit_status(run.outcome.kind), 1);
  EXPECT_EQ(test_platform().syncs, 2);  // the journal, then the image
}

TEST(Verdict, UnchangedImageIsNotSynced) {
  for (const auto& lengths : {std::vector<int32_t>{1000, 1000}, std::vector<int32_t>{400, 100}}) {
    const std::vector<uint8_t> bytes = build_image(audio_tracks(lengths)).bytes;
    const EngineRun run = run_engine(bytes);
    EXPECT_EQ(test_platform().syncs, 0);
    EXPECT_TRUE(run.image == bytes);
  }
}

TEST(Verdict, FailedSyncIsAnErrorNotASuccess) {
  const std::vector<uint8_t> bytes = build_image(audio_tracks({100, 1000})).bytes;
  // The journal's sync: no journal, so nothing is written.
  TestPlatform platform;
  platform.fail_sync = 1;
  EngineRun run = run_engine(bytes, {}, platform);
  EXPECT_EQ(run.outcome.kind, OutcomeKind::NotWritten);
  EXPECT_EQ(outcome_text(run.outcome),
            "Could not write the repair's journal beside the image\n\nInput/output "
            "error\n\nNothing was written");
  EXPECT_TRUE(run.image == bytes);
  EXPECT_NE(run.out.find("\n" + run.path + ".merrow-journal: Input/output error\n"),
            std::string::npos)
      << run.out;
  // The image's sync: an error, not a success, and the journal is kept for the next run.
  platform.fail_sync = 2;
  run = run_engine(bytes, {}, platform);
  EXPECT_EQ(run.outcome.kind, OutcomeKind::NotWritten);
  EXPECT_FALSE(outcome_is_success(run.outcome));
  EXPECT_EQ(outcome_text(run.outcome),
            "Could not write the image\n\nThe repair may not have reached the disk; its journal "
            "lets the next run finish it");
  EXPECT_NE(run.out.find("\n" + run.path + ": Input/output error\n"), std::string::npos) << run.out;
  EXPECT_EQ(unlink((run.path + ".merrow-journal").c_str()), 0);
}

// A check runs the very repair a real run makes, in memory: the same transcript, and the
// image untouched.
TEST(Check, SaysWhatARealRunDoesAndWritesNothing) {
  for (const auto& lengths : {std::vector<int32_t>{100, 250, 900}, std::vector<int32_t>{400, 100},
                              std::vector<int32_t>{1000, 1000}}) {
    const std::vector<uint8_t> bytes = build_image(audio_tracks(lengths)).bytes;
    Request check_request;
    check_request.check = true;
    const EngineRun check = run_engine(bytes, check_request);
    const EngineRun real = run_engine(bytes);
    EXPECT_TRUE(check.image == bytes);
    EXPECT_EQ(test_platform().syncs, real.outcome.kind == OutcomeKind::Fixed ? 2 : 0);
    const std::string check_out = check.out.substr(check.out.find('\n'));
    EXPECT_EQ(check_out, real.out.substr(real.out.find('\n')));
    EXPECT_EQ(check.outcome.kind == OutcomeKind::CanBeFixed,
              real.outcome.kind == OutcomeKind::Fixed);
    if (check.outcome.kind == OutcomeKind::CanBeFixed) {
      EXPECT_EQ(outcome_text(check.outcome),
                "\nImage can be fixed\n\nA run without --check will fix it");
      EXPECT_EQ(exit_status(check.outcome.kind), 4);
    }
  }
}

// Transfers made before the run meets damage stay in memory, and so does a plan that fixes
// one run while another cannot be fixed: the image is byte for byte as it was.
TEST(AllOrNothing, NoTransferIsWrittenUnlessTheImageIsFixed) {
  ImageShape damaged = audio_tracks({100, 1000, 1000, 1000});
  damaged.tracks[3].marker = 0x1234;  // found only when the walk reaches track 4
  ImageShape refused = audio_tracks({100, 250, 900, 1000, 100});
  refused.tracks[3].mode = Mode1;  // the last track's only donor is a data track
  for (const ImageShape& shape : {damaged, refused}) {
    const std::vector<uint8_t> bytes = build_image(shape).bytes;
    const EngineRun run = run_engine(bytes);
    const bool is_damaged = shape.tracks[3].mode == Audio;
    EXPECT_NE(run.out.find(is_damaged ? "Success!" : "Cannot fix: track 5 has no audio track"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(outcome_is_success(run.outcome));
    EXPECT_NE(outcome_text(run.outcome).find("\n\nNothing was written"), std::string::npos);
    EXPECT_TRUE(run.image == bytes);
    EXPECT_EQ(test_platform().syncs, 0);
  }
}

}  // namespace
