// The plan across runs of audio tracks: the table of cases with their plans, and a property
// test against a reference written here, over thousands of random sessions: a plan is found
// exactly when every run with a short track holds enough, every track then keeps 302, and no
// plan moves fewer sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "image/layout.h"
#include "repair/plan.h"

namespace {

struct T {
  int32_t length;
  int mode = Audio;
  int64_t sector_size = 2352;
};

// A disc of one session of these tracks, as values.
Disc session(const std::vector<T>& tracks) {
  Disc d;
  d.version = V3;
  d.session_count = 1;
  d.first_session_tracks = static_cast<int>(tracks.size());
  d.repairable = d.first_session_tracks;
  d.sessions.resize(1);
  int32_t start = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    DiscTrack t;
    t.number = static_cast<int>(i) + 1;
    t.session = 1;
    t.index_count = 2;
    t.length = tracks[i].length;
    t.mode = tracks[i].mode;
    t.sector_size = tracks[i].sector_size;
    t.start = start;
    t.pregap = 150;
    t.total = t.total_copy = 150 + t.length;
    start += t.total;
    d.sessions[0].tracks.push_back(t);
  }
  return d;
}

struct PlanCase {
  const char* name;
  std::vector<T> tracks;
  std::vector<PlanMove> moves;  // the plan, when it fixes the session
  bool fixes;
};

void PrintTo(const PlanCase& k, std::ostream* os) {
  *os << k.name;
}

class Plans : public testing::TestWithParam<PlanCase> {};

TEST_P(Plans, AreTheExpectedOnes) {
  const PlanCase& k = GetParam();
  const Plan plan = plan_session(session(k.tracks));
  EXPECT_EQ(plan.fixes(), k.fixes);
  ASSERT_EQ(plan.moves.size(), k.moves.size());
  for (size_t i = 0; i < k.moves.size(); ++i) {
    EXPECT_EQ(plan.moves[i].donor, k.moves[i].donor) << "move " << i;
    EXPECT_EQ(plan.moves[i].recipient, k.moves[i].recipient) << "move " << i;
    EXPECT_EQ(plan.moves[i].sectors, k.moves[i].sectors) << "move " << i;
  }
}

constexpr int kData = Mode1;

INSTANTIATE_TEST_SUITE_P(
    Cases, Plans,
    testing::Values(
        // The middle track passes sectors on from the last to the first.
        PlanCase{"through_one_track", {{100}, {310}, {1000}}, {{1, 0, 202}, {2, 1, 194}}, true},
        PlanCase{"through_two_tracks",
                 {{100}, {302}, {302}, {1000}},
                 {{1, 0, 202}, {2, 1, 202}, {3, 2, 202}},
                 true},
        PlanCase{"towards_the_end", {{1000}, {302}, {100}}, {{0, 1, 202}, {1, 2, 202}}, true},
        PlanCase{"both_ways", {{100}, {1000}, {100}}, {{1, 0, 202}, {1, 2, 202}}, true},
        // Either neighbour could give: the track in front does, every time.
        PlanCase{"tie", {{1000}, {100}, {1000}}, {{0, 1, 202}}, true},
        PlanCase{"exactly_enough", {{100}, {504}}, {{1, 0, 202}}, true},
        PlanCase{"one_short", {{100}, {503}}, {}, false},
        PlanCase{"runs_broken_by_a_data_track",
                 {{100}, {1000}, {1000, kData}, {1000}, {100}},
                 {{1, 0, 202}, {3, 4, 202}},
                 true},
        PlanCase{"run_broken_by_sector_size",
                 {{100}, {1000, Audio, 2448}, {1000, Audio, 2448}},
                 {},
                 false},
        PlanCase{"runs_of_two_sizes",
                 {{100}, {1000}, {100, Audio, 2448}, {1000, Audio, 2448}},
                 {{1, 0, 202}, {3, 2, 202}},
                 true},
        PlanCase{"unfixable_run_beside_a_fixable_one",
                 {{400}, {100}, {1000, kData}, {100}, {1000}},
                 {{4, 3, 202}},
                 false},
        PlanCase{"run_without_a_short_track_untouched",
                 {{1000}, {1000}, {1000, kData}, {100}, {1000}},
                 {{4, 3, 202}},
                 true},
        PlanCase{
            "short_track_between_data_tracks", {{1000, kData}, {100}, {1000, kData}}, {}, false},
        PlanCase{"negative_length", {{-40000}, {100000}}, {{1, 0, 40302}}, true}),
    [](const testing::TestParamInfo<PlanCase>& param) { return param.param.name; });

TEST(Plans, NameWhatEachRunLacks) {
  const Plan plan = plan_session(session(
      {{1000}, {1000, kData}, {300}, {300}, {250}, {1000, kData}, {100}, {1000, Audio, 2448}}));
  ASSERT_EQ(plan.lacking.size(), 1u);
  EXPECT_EQ(plan.lacking[0].first, 2);
  EXPECT_EQ(plan.lacking[0].last, 4);
  EXPECT_EQ(plan.lacking[0].holds, 850);
  EXPECT_EQ(plan.lacking[0].needs, 906);
  EXPECT_EQ(plan.alone, std::vector<int>{6});
}

// The fewest sectors that give every track of a run 302, found by a dynamic programme over the
// running sums of the new lengths: Q_k, the first k tracks' new lengths together, must rise by
// at least 302 a track and end at the run's total, and the sectors crossing boundary k are
// |Q_k - (the first k tracks' old lengths)|. -1 when no such Q exists.
int64_t reference_cost(const std::vector<int64_t>& lengths) {
  const int m = static_cast<int>(lengths.size());
  int64_t total = 0;
  for (int64_t a : lengths) total += a;
  if (total < int64_t{MinTrackSectors} * m) return -1;
  // best[q - lo]: the least cost of the boundaries so far with Q at q.
  const int64_t inf = INT64_MAX / 4;
  std::vector<int64_t> best = {0};
  int64_t lo = 0, prefix = 0;
  for (int k = 1; k < m; ++k) {
    prefix += lengths[static_cast<size_t>(k - 1)];
    const int64_t new_lo = int64_t{MinTrackSectors} * k;
    const int64_t new_hi = total - int64_t{MinTrackSectors} * (m - k);
    std::vector<int64_t> next(static_cast<size_t>(new_hi - new_lo + 1), inf);
    int64_t running = inf;  // the least of best over every q' <= q - 302
    size_t from = 0;
    for (int64_t q = new_lo; q <= new_hi; ++q) {
      while (from < best.size() && lo + static_cast<int64_t>(from) <= q - MinTrackSectors) {
        running = std::min(running, best[from++]);
      }
      if (running < inf) next[static_cast<size_t>(q - new_lo)] = running + std::llabs(q - prefix);
    }
    best = std::move(next);
    lo = new_lo;
  }
  int64_t answer = inf;
  for (size_t i = 0; i < best.size(); ++i) {
    if (lo + static_cast<int64_t>(i) <= total - MinTrackSectors) answer = std::min(answer, best[i]);
  }
  return answer;
}

TEST(Plans, AreCheapestAndFixEveryRunThatCanBeFixed) {
  std::mt19937 random(20261222);
  int fixable = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<T> tracks(1 + random() % 8);
    for (T& t : tracks) {
      t.length = static_cast<int32_t>(random() % 4 == 0 ? random() % 302 : random() % 900);
      if (random() % 12 == 0) t.length = -static_cast<int32_t>(random() % 50);
      if (random() % 6 == 0) t.mode = kData;
      if (random() % 5 == 0) t.sector_size = 2448;
    }
    const Disc s = session(tracks);
    const Plan plan = plan_session(s);
    SCOPED_TRACE("trial " + std::to_string(trial));

    // The runs, as the reference sees them, and what each must cost.
    bool every_run_fixable = true;
    int64_t cheapest = 0;
    for (size_t first = 0; first < tracks.size();) {
      if (tracks[first].mode != Audio) {
        ++first;
        continue;
      }
      size_t end = first + 1;
      while (end < tracks.size() && tracks[end].mode == Audio &&
             tracks[end].sector_size == tracks[first].sector_size) {
        ++end;
      }
      std::vector<int64_t> lengths;
      bool has_short = false;
      for (size_t k = first; k < end; ++k) {
        lengths.push_back(tracks[k].length);
        has_short = has_short || tracks[k].length < MinTrackSectors;
      }
      if (has_short) {
        const int64_t cost = lengths.size() == 1 ? -1 : reference_cost(lengths);
        if (cost < 0)
          every_run_fixable = false;
        else
          cheapest += cost;
      }
      first = end;
    }
    ASSERT_EQ(plan.fixes(), every_run_fixable);
    if (!every_run_fixable) continue;
    ++fixable;
    int64_t moved = 0;
    for (const PlanMove& m : plan.moves) {
      EXPECT_GT(m.sectors, 0);
      EXPECT_EQ(std::abs(m.donor - m.recipient), 1);
      moved += m.sectors;
    }
    EXPECT_EQ(moved, cheapest);
    Disc after = s;
    ASSERT_TRUE(apply_plan(after, plan));
    int64_t before_sum = 0, after_sum = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
      const DiscTrack& was = first_tracks(s)[i];
      const DiscTrack& now = first_tracks(after)[i];
      before_sum += was.length;
      after_sum += now.length;
      if ((was.mode == Audio && was.length < MinTrackSectors) || now.length < was.length) {
        EXPECT_GE(now.length, MinTrackSectors);
      }
      EXPECT_EQ(now.total - now.length, was.total - was.length);  // pregaps never move
      EXPECT_EQ(now.total_copy, now.total);
      if (i > 0) {
        const DiscTrack& before = first_tracks(after)[i - 1];
        EXPECT_EQ(now.start, before.start + before.total);
      }
    }
    EXPECT_EQ(after_sum, before_sum);
  }
  EXPECT_GT(fixable, 1000);
}

}  // namespace
