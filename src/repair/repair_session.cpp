#include "repair/repair_session.h"

#include "image/layout.h"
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

}  // namespace

Verdict repair_session(Session& s, EventSink& events) {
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
