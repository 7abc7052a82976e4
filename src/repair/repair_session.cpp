#include "repair/repair_session.h"

#include "image/layout.h"
#include "repair/plan.h"
#include "repair/repair_short_track.h"
#include "repair/repair_state.h"

namespace {

void list_track(EventSink& events, int index, const Track& t) {
  events.on_event({EventKind::Listing, t.length, index + 1, 0, t.mode});
}

enum class WalkEnd { Done, SingleTrack, LastRefused, Damaged };

// One walk of session 1. short_left says whether an audio track is still short after its turn.
WalkEnd walk_session(Session& s, int pass, RepairState& state, bool& short_left,
                     EventSink& events) {
  short_left = false;
  for (int index = 0; index < s.track_count; ++index) {
    // The parse stopped at the first descriptor that failed its check: the walk ends there, as
    // it reaches it.
    if (index >= s.parsed) return WalkEnd::Damaged;
    const Track& t = s.tracks[static_cast<size_t>(index)];
    if (pass == 0) list_track(events, index, t);
    if (t.length < MinTrackSectors && t.mode == Audio) {
      state.fix_needed = true;
      if (pass > 0) list_track(events, index, t);
      // The repair may take sectors from the next descriptor before the walk reaches it, so it
      // must have passed the same checks.
      if (index + 1 < s.track_count && index + 1 >= s.parsed) return WalkEnd::Damaged;
      switch (repair_short_track(s, index, state, events)) {
        case RepairEnd::SingleTrack:
          return WalkEnd::SingleTrack;
        case RepairEnd::LastRefused:
          return WalkEnd::LastRefused;
        case RepairEnd::GoOn:
          break;
      }
      if (s.tracks[static_cast<size_t>(index)].length < MinTrackSectors) short_left = true;
    } else if (t.length < MinTrackSectors) {
      events.on_event({EventKind::DataTrackShort, 0, index + 1});
    }
  }
  return WalkEnd::Done;
}

// Where the events of a trial run go: nowhere.
class NoEvents final : public EventSink {
 public:
  void on_event(const Event&) override {}
};

// The track-by-track repair: one walk per track.
Verdict repair_track_by_track(Session& s, EventSink& events) {
  RepairState state;
  bool short_left = false;
  for (int pass = 0; pass < s.track_count; ++pass) {
    switch (walk_session(s, pass, state, short_left, events)) {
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
void list_as_read(const Session& s, EventSink& events) {
  for (int index = 0; index < s.parsed; ++index) {
    const Track& t = s.tracks[static_cast<size_t>(index)];
    list_track(events, index, t);
    if (t.length < MinTrackSectors && t.mode != Audio) {
      events.on_event({EventKind::DataTrackShort, 0, index + 1});
    }
  }
}

// The plan across each run, on the lengths as the image holds them.
Verdict repair_by_plan(Session& s, EventSink& events) {
  events.on_event({EventKind::PlanStart});
  const Plan plan = plan_session(s);
  if (!plan.fixes()) {
    // What each run lacks, in the order of the tracks.
    size_t lacking = 0, alone = 0;
    while (lacking < plan.lacking.size() || alone < plan.alone.size()) {
      if (alone == plan.alone.size() ||
          (lacking < plan.lacking.size() && plan.lacking[lacking].first < plan.alone[alone])) {
        const LackingRun& run = plan.lacking[lacking++];
        Event e{EventKind::RunLacks, run.holds, run.first + 1, run.last + 1};
        e.second = run.needs;
        events.on_event(e);
      } else {
        events.on_event({EventKind::NoNeighbour, 0, plan.alone[alone++] + 1});
      }
    }
    return Verdict::NotFixed;
  }
  const Session before = s;
  if (!apply_plan(s, plan)) {
    events.on_event({EventKind::PlanOutOfRange});
    return Verdict::NotFixed;
  }
  for (const PlanMove& m : plan.moves) {
    events.on_event({EventKind::PlanMove, m.sectors, m.donor + 1, m.recipient + 1});
  }
  for (int index = 0; index < s.parsed; ++index) {
    if (s.tracks[static_cast<size_t>(index)].length !=
        before.tracks[static_cast<size_t>(index)].length) {
      list_track(events, index, s.tracks[static_cast<size_t>(index)]);
    }
  }
  return Verdict::Fixed;
}

}  // namespace

Verdict repair_session(Session& s, EventSink& events) {
  // The track-by-track repair first, in a trial that prints nothing; where it fixes the image, or
  // cannot go on, it stands, and runs again to tell. Trying twice keeps no record of the trial's
  // events: a long transcript costs no memory.
  NoEvents quiet;
  Session tried = s;
  if (repair_track_by_track(tried, quiet) != Verdict::NotFixed) {
    return repair_track_by_track(s, events);
  }
  // Otherwise its result goes, and the plan starts again from the lengths as read.
  list_as_read(s, events);
  return repair_by_plan(s, events);
}
