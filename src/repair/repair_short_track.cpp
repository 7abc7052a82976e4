#include "repair/repair_short_track.h"

#include "image/layout.h"
#include "repair/transfer.h"

namespace {

bool take(Session& s, int donor, int recipient, int64_t steal_count, Direction from,
          RepairState& state, EventSink& events) {
  state.last_result = try_transfer(s, static_cast<size_t>(donor), static_cast<size_t>(recipient),
                                   steal_count, from);
  if (state.last_result) {
    state.carry = 0;
    events.on_event({EventKind::Transferred, steal_count, donor + 1, recipient + 1});
  }
  return state.last_result;
}

void retry_next_pass(RepairState& state, int64_t shortfall, EventSink& events) {
  state.carry += shortfall;
  events.on_event({EventKind::Retry});
}

}  // namespace

RepairEnd repair_short_track(Session& s, int index, RepairState& state, EventSink& events) {
  if (s.track_count == 1) return RepairEnd::SingleTrack;
  const int remaining = s.track_count - index;

  // 64-bit arithmetic: neither a length far below zero nor many failed attempts can wrap.
  const int64_t shortfall = MinTrackSectors - int64_t{s.tracks[static_cast<size_t>(index)].length};
  int64_t steal_count = shortfall + state.carry;
  events.on_event({EventKind::Trying, steal_count});

  if (remaining == 1) {
    if (take(s, index - 1, index, steal_count, Direction::FromPrevious, state, events)) {
      return RepairEnd::GoOn;
    }
    events.on_event({EventKind::LastRefused});
    return RepairEnd::LastRefused;
  }

  if (take(s, index + 1, index, steal_count, Direction::FromNext, state, events)) {
    return RepairEnd::GoOn;
  }
  if (remaining == s.track_count) {  // the first track has no previous one to ask
    retry_next_pass(state, shortfall, events);
    return RepairEnd::GoOn;
  }

  if (remaining == 2) {
    // The next track is the last one, and it can only borrow from this track: ask the previous
    // track for its shortfall too, so that this track can pass it on.
    const int32_t next_length = s.tracks[static_cast<size_t>(index) + 1].length;
    if (next_length < MinTrackSectors) steal_count += MinTrackSectors - int64_t{next_length};
  }
  events.on_event({EventKind::TryingPrevious, steal_count});
  if (!take(s, index - 1, index, steal_count, Direction::FromPrevious, state, events)) {
    retry_next_pass(state, shortfall, events);
  }
  return RepairEnd::GoOn;
}
