#include "repair/plan.h"

#include <algorithm>
#include <queue>

#include "image/layout.h"

namespace {

bool is_audio(const DiscTrack& t) {
  return t.mode == Audio && t.sector_size != 0;
}

// Within a run, track k's new length is a_k + f_k - f_(k-1), where f_k sectors cross from
// track k+1 to track k (negative: the other way). With P_k the sum of the first k lengths and
// R_k = P_k + f_k - k * T, every track keeps T exactly when 0 = R_0 <= R_1 <= ... <= R_m =
// S - m * T, and the sectors moved are the sum of |R_k - (P_k - k * T)|. So the plan is the
// non-decreasing sequence nearest, in that sum, to y_k = P_k - k * T, held within [0, D]:
// an isotonic regression, solved with one heap in n log n. Clamping y to [0, D] first costs the
// same for every sequence within the bounds, and the nearest sequence to values within the
// bounds stays within them.
std::vector<int64_t> nearest_non_decreasing(const std::vector<int64_t>& y) {
  std::priority_queue<int64_t> heap;
  std::vector<int64_t> top(y.size());
  for (size_t k = 0; k < y.size(); ++k) {
    heap.push(y[k]);
    if (heap.top() > y[k]) {
      heap.pop();
      heap.push(y[k]);
    }
    top[k] = heap.top();
  }
  std::vector<int64_t> r(y.size());
  for (size_t k = y.size(); k-- > 0;) r[k] = k + 1 < y.size() ? std::min(top[k], r[k + 1]) : top[k];
  return r;
}

// The moves of one run, tracks first to first + m - 1, that can be fixed.
void plan_run(const std::vector<DiscTrack>& tracks, int first, int m, Plan& plan) {
  int64_t total = 0;
  for (int k = 0; k < m; ++k) total += tracks[static_cast<size_t>(first + k)].length;
  const int64_t spare = total - int64_t{MinTrackSectors} * m;
  std::vector<int64_t> y(static_cast<size_t>(m - 1));
  int64_t prefix = 0;
  for (int k = 1; k < m; ++k) {
    prefix += tracks[static_cast<size_t>(first + k - 1)].length;
    y[static_cast<size_t>(k - 1)] =
        std::clamp(prefix - int64_t{MinTrackSectors} * k, int64_t{0}, spare);
  }
  const std::vector<int64_t> r = nearest_non_decreasing(y);
  prefix = 0;
  for (int k = 1; k < m; ++k) {
    prefix += tracks[static_cast<size_t>(first + k - 1)].length;
    const int64_t f = r[static_cast<size_t>(k - 1)] + int64_t{MinTrackSectors} * k - prefix;
    const int left = first + k - 1, right = first + k;
    if (f > 0) plan.moves.push_back({right, left, f});
    if (f < 0) plan.moves.push_back({left, right, -f});
  }
}

}  // namespace

Plan plan_session(const Disc& disc) {
  Plan plan;
  const std::vector<DiscTrack>& tracks = first_tracks(disc);
  const int n = disc.repairable;
  for (int first = 0; first < n;) {
    const DiscTrack& head = tracks[static_cast<size_t>(first)];
    if (!is_audio(head)) {
      // A short audio track whose sector size Merrow does not know has no neighbour to share it.
      if (head.mode == Audio && head.length < MinTrackSectors) plan.alone.push_back(first);
      ++first;
      continue;
    }
    int end = first + 1;
    while (end < n && is_audio(tracks[static_cast<size_t>(end)]) &&
           tracks[static_cast<size_t>(end)].sector_size == head.sector_size) {
      ++end;
    }
    const int m = end - first;
    bool has_short = false;
    int64_t holds = 0;
    for (int k = first; k < end; ++k) {
      holds += tracks[static_cast<size_t>(k)].length;
      has_short = has_short || tracks[static_cast<size_t>(k)].length < MinTrackSectors;
    }
    const int64_t needs = int64_t{MinTrackSectors} * m;
    if (has_short && m == 1) {
      plan.alone.push_back(first);
    } else if (has_short && holds < needs) {
      plan.lacking.push_back({first, end - 1, holds, needs});
    } else if (has_short) {
      plan_run(tracks, first, m, plan);
    }
    first = end;
  }
  return plan;
}

bool apply_plan(Disc& disc, const Plan& plan) {
  std::vector<DiscTrack> moved = first_tracks(disc);
  for (const PlanMove& mv : plan.moves) {
    DiscTrack& d = moved[static_cast<size_t>(mv.donor)];
    DiscTrack& r = moved[static_cast<size_t>(mv.recipient)];
    const int64_t n = mv.sectors;
    const int64_t d_length = d.length - n, d_total = d.total - n, r_length = r.length + n,
                  r_total = r.total + n;
    // The track behind the boundary starts where the one in front now ends.
    DiscTrack& behind = mv.donor > mv.recipient ? d : r;
    const int64_t behind_start = mv.donor > mv.recipient ? behind.start + n : behind.start - n;
    for (int64_t v : {d_length, d_total, r_length, r_total, behind_start}) {
      if (v < INT32_MIN || v > INT32_MAX) return false;
    }
    d.length = static_cast<int32_t>(d_length);
    d.total = d.total_copy = static_cast<int32_t>(d_total);
    r.length = static_cast<int32_t>(r_length);
    r.total = r.total_copy = static_cast<int32_t>(r_total);
    behind.start = static_cast<int32_t>(behind_start);
  }
  first_tracks(disc) = moved;
  return true;
}
