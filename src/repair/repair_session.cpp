#include "repair/repair_session.h"

#include <utility>

#include "image/layout.h"
#include "repair/plan.h"
#include "repair/repair_short_track.h"
#include "repair/repair_state.h"

namespace {

void list_track(RepairLog& log, int index, const DiscTrack& t) {
  log.push_back({RepairStepKind::Listing, index + 1, 0, t.mode, t.length});
}

enum class WalkEnd { Done, SingleTrack, LastRefused, Damaged };

// One walk of session 1. short_left says whether an audio track is still short after its turn.
WalkEnd walk_session(Disc& disc, int pass, RepairState& state, bool& short_left, RepairLog& log) {
  short_left = false;
  const int track_count = disc.first_session_tracks;
  for (int index = 0; index < track_count; ++index) {
    // The walk ends at the first descriptor that failed the repair's checks, as it reaches it.
    if (index >= disc.repairable) return WalkEnd::Damaged;
    const DiscTrack& t = first_tracks(disc)[static_cast<size_t>(index)];
    if (pass == 0) list_track(log, index, t);
    if (t.length < MinTrackSectors && t.mode == Audio) {
      state.fix_needed = true;
      if (pass > 0) list_track(log, index, t);
      // The repair may take sectors from the next descriptor before the walk reaches it, so it
      // must have passed the same checks.
      if (index + 1 < track_count && index + 1 >= disc.repairable) return WalkEnd::Damaged;
      switch (repair_short_track(disc, index, state, log)) {
        case RepairEnd::SingleTrack:
          return WalkEnd::SingleTrack;
        case RepairEnd::LastRefused:
          return WalkEnd::LastRefused;
        case RepairEnd::GoOn:
          break;
      }
      if (first_tracks(disc)[static_cast<size_t>(index)].length < MinTrackSectors) {
        short_left = true;
      }
    } else if (t.length < MinTrackSectors) {
      log.push_back({RepairStepKind::DataTrackShort, index + 1});
    }
  }
  return WalkEnd::Done;
}

// The track-by-track repair: one walk per track.
Verdict repair_track_by_track(Disc& disc, RepairLog& log) {
  RepairState state;
  bool short_left = false;
  for (int pass = 0; pass < disc.first_session_tracks; ++pass) {
    switch (walk_session(disc, pass, state, short_left, log)) {
      case WalkEnd::SingleTrack:
        return Verdict::SingleTrack;
      case WalkEnd::LastRefused:
        return Verdict::NotFixed;
      case WalkEnd::Damaged:
        return Verdict::Damaged;
      case WalkEnd::Done:
        break;
    }
  }
  if (!state.fix_needed) return Verdict::NothingToDo;
  return state.last_result && !short_left ? Verdict::Fixed : Verdict::NotFixed;
}

// The first pass's listing, from the lengths as the image holds them.
void list_as_read(const Disc& disc, RepairLog& log) {
  for (int index = 0; index < disc.repairable; ++index) {
    const DiscTrack& t = first_tracks(disc)[static_cast<size_t>(index)];
    list_track(log, index, t);
    if (t.length < MinTrackSectors && t.mode != Audio) {
      log.push_back({RepairStepKind::DataTrackShort, index + 1});
    }
  }
}

// The plan across each run, on the lengths as the image holds them.
Verdict repair_by_plan(Disc& disc, RepairLog& log) {
  log.push_back({RepairStepKind::PlanStart});
  const Plan plan = plan_session(disc);
  if (!plan.fixes()) {
    // What each run lacks, in the order of the tracks.
    size_t lacking = 0, alone = 0;
    while (lacking < plan.lacking.size() || alone < plan.alone.size()) {
      if (alone == plan.alone.size() ||
          (lacking < plan.lacking.size() && plan.lacking[lacking].first < plan.alone[alone])) {
        const LackingRun& run = plan.lacking[lacking++];
        log.push_back(
            {RepairStepKind::RunLacks, run.first + 1, run.last + 1, 0, run.holds, run.needs});
      } else {
        log.push_back({RepairStepKind::NoNeighbour, plan.alone[alone++] + 1});
      }
    }
    return Verdict::NotFixed;
  }
  const std::vector<DiscTrack> before = first_tracks(disc);
  if (!apply_plan(disc, plan)) {
    log.push_back({RepairStepKind::PlanOutOfRange});
    return Verdict::NotFixed;
  }
  for (const PlanMove& m : plan.moves) {
    log.push_back({RepairStepKind::PlanMove, m.donor + 1, m.recipient + 1, 0, m.sectors});
  }
  for (int index = 0; index < disc.repairable; ++index) {
    const DiscTrack& now = first_tracks(disc)[static_cast<size_t>(index)];
    if (now.length != before[static_cast<size_t>(index)].length) list_track(log, index, now);
  }
  return Verdict::Fixed;
}

}  // namespace

Verdict repair_session(Disc& disc, RepairLog& log) {
  // No short audio track: the walks only list the tracks, and change nothing.
  bool short_audio = false;
  for (int i = 0; i < disc.repairable; ++i) {
    const DiscTrack& t = first_tracks(disc)[static_cast<size_t>(i)];
    short_audio = short_audio || (t.mode == Audio && t.length < MinTrackSectors);
  }
  if (!short_audio) return repair_track_by_track(disc, log);
  // The track-by-track repair first, on a copy; where it fixes the image, or cannot go on, it
  // stands. Otherwise its result goes, and the plan starts again from the lengths as read.
  Disc tried = disc;
  RepairLog steps;
  const Verdict verdict = repair_track_by_track(tried, steps);
  if (verdict != Verdict::NotFixed) {
    disc = std::move(tried);
    log.insert(log.end(), steps.begin(), steps.end());
    place_tracks(disc);
    return verdict;
  }
  list_as_read(disc, log);
  const Verdict planned = repair_by_plan(disc, log);
  place_tracks(disc);
  return planned;
}
