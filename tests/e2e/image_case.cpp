#include "image_case.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "cdi_reader.h"
#include "program_under_test.h"
#include "transcript_texts.h"

TrackShape audio_track(int32_t length, int name_length) {
  TrackShape t;
  t.length = length;
  t.name_length = name_length;
  return t;
}

TrackShape data_track(int32_t length, uint8_t mode) {
  TrackShape t = audio_track(length);
  t.mode = mode;
  return t;
}

ImageShape image(std::vector<TrackShape> tracks, uint32_t version) {
  ImageShape shape;
  shape.version = version;
  shape.tracks = std::move(tracks);
  return shape;
}

ImageShape typical_image() {
  return image({data_track(850), audio_track(150), audio_track(900)});
}

std::string typical_out(uint32_t version, int sessions, const std::string& path) {
  return intro(path) + head(64, version, sessions) + session(3) + track(1, "Mode1", 850) +
         audio(2, 150) + trying(152) + kSuccess + audio(3, 748);
}

std::vector<TrackAfter> after_moves(const BuiltImage& built, const std::vector<Move>& moves) {
  std::vector<TrackAfter> tracks;
  auto entry = [&](size_t i) -> TrackAfter& {
    for (TrackAfter& t : tracks)
      if (t.track == i) return t;
    const TrackPositions& at = built.track(i);
    tracks.push_back({i, image_i32(built, built.bytes, at.length),
                      image_i32(built, built.bytes, at.start),
                      image_i32(built, built.bytes, at.total)});
    return tracks.back();
  };
  for (const Move& m : moves) {
    TrackAfter& donor = entry(m.donor);
    donor.length -= m.n;
    donor.total -= m.n;
    if (m.donor > m.recipient) donor.start += m.n;
    TrackAfter& recipient = entry(m.recipient);
    recipient.length += m.n;
    recipient.total += m.n;
    if (m.donor < m.recipient) recipient.start -= m.n;
  }
  return tracks;
}

void expect_status(const RunResult& run, int outcome_status) {
  const bool box_seen = run.err.find("Success\n") != std::string::npos ||
                        run.err.find("Errors left\n") != std::string::npos ||
                        run.err.find("Error\n") != std::string::npos;
  if (!windows_build() && box_seen) {
    EXPECT_EQ(run.exit_status, outcome_status | findings_bit(run.err));
    return;
  }
  // No box to read: with standard error closed, or a window.
  EXPECT_EQ(run.exit_status & ~4, outcome_status & ~4);
  if ((outcome_status & 4) != 0) {
    EXPECT_NE(run.exit_status & 4, 0);
  }
}

void PrintTo(const Case& k, std::ostream* os) {
  *os << k.name;
}

BuiltImage build_case_image(const Case& k) {
  return k.real ? build_real_image(k.shape) : build_image(k.shape);
}

int64_t real_offset(const ImageShape& shape) {
  return build_real_image(shape).header_at;
}

namespace {

// The tests' reader on the image before and after: a run may change only the four fields of
// session 1's descriptors, and must leave no inconsistency that was not there before.
void check_with_reader(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                       int64_t base) {
  for (const std::string& fault : run_faults(before, after, base)) ADD_FAILURE() << fault;
}

}  // namespace

void run_case(const Case& k) {
  if (k.native_only && windows_build()) GTEST_SKIP() << "not for the Windows build";
  if (k.windows_only && !windows_build()) GTEST_SKIP() << "for the Windows build only";
  const std::string dir = make_case_dir(k.name);
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);

  BuiltImage built = build_case_image(k);
  const BuiltImage as_built = built;
  if (k.damage) k.damage(built.bytes);
  const std::string image = dir + "/" + k.image_name;
  write_sparse(image, built);
  if (k.unprivileged) {
    if (unprivileged_launcher().empty()) GTEST_SKIP() << "needs root and setpriv to run as nobody";
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  }
  if (k.image_mode != 0) {
    ASSERT_EQ(chmod(image.c_str(), static_cast<mode_t>(k.image_mode)), 0);
  }
  struct stat was;
  ASSERT_EQ(stat(image.c_str(), &was), 0);

  const std::string input = replace_all(k.input, "{dir}", dir);
  const RunResult run =
      k.unprivileged ? run_merrow_unprivileged(k.args, dir, input) : run_merrow(k.args, dir, input);
  ASSERT_FALSE(run.timed_out);
  expect_status(run, k.status >= 0 ? k.status : status_of(k.box));

  std::string expected = replace_all(k.out, "{dir}", dir);
  expected = replace_all(expected, "{err:ENOENT}", error_text(ENOENT));
  expected = replace_all(expected, "{err:EISDIR}", error_text(EISDIR));
  std::string out = transcript(run);
  if (k.disc_report) {
    // Every image whose session 1 was read has it; a refused session 1 too, as far as the
    // disc can be read.
    const bool verdict = k.box == kNothingToDo || k.box == kCanBeFixed || k.box == kNotFixed ||
                         k.box == kSingleTrack;
    const bool refused = k.box == kNoTrackStart || k.box == kBadElements || k.box == kBadMode;
    if (!refused) {
      EXPECT_EQ(out.rfind("\nDisc: V") != std::string::npos, verdict) << out;
    }
    out = without_disc_report(out);
  }
  EXPECT_EQ(seed_transcript(out), expected);
  if (!windows_build()) {
    EXPECT_EQ(seed_box(run.err), k.prompt + k.box);
  }

  // A repair reaches the file only when it fixes the image; the moves of any other run were
  // made in memory, and the file keeps its bytes.
  std::vector<uint8_t> expected_bytes = built.bytes;
  if (!k.moves.empty() && k.box == kFixed) {
    expected_bytes = with_tracks(built, after_moves(as_built, k.moves));
  }
  const std::vector<uint8_t> now = read_file_from(image, built.base);
  EXPECT_TRUE(now == expected_bytes) << "the image's bytes differ from the expected ones";
  if (expected_bytes == built.bytes) {
    // Not written, and not even opened for writing: its time stamp has not moved.
    struct stat is;
    ASSERT_EQ(stat(image.c_str(), &is), 0);
    EXPECT_EQ(is.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(is.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
  }
  check_with_reader(built.bytes, now, built.base);
  // A fixed image has nothing left to do: run again on it, the run writes nothing.
  if (k.box == kFixed && k.image_mode == 0 && !k.unprivileged) {
    std::vector<std::string> again = k.args;
    if (again.empty() || again.back() != k.image_name) again = {"--", k.image_name};
    const RunResult second = run_merrow(again, dir);
    ASSERT_FALSE(second.timed_out);
    EXPECT_EQ(second.exit_status & 1, 0) << "fixed again: " << transcript(second);
    if (!windows_build()) {
      EXPECT_EQ(seed_box(second.err), kNothingToDo) << transcript(second);
    }
    EXPECT_TRUE(read_file_from(image, built.base) == now) << "the fixed image was written again";
  }
  if (!testing::Test::HasFailure()) std::filesystem::remove_all(dir);
}
