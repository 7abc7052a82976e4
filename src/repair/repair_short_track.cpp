#include "repair/repair_short_track.h"

#include "image/layout.h"
#include "repair/transfer.h"

namespace {

bool take(Disc& disc, int donor, int recipient, int64_t steal_count, Direction from,
          RepairState& state, RepairLog& log) {
  state.last_result = try_transfer(disc, static_cast<size_t>(donor), static_cast<size_t>(recipient),
                                   steal_count, from);
  if (state.last_result) {
    state.carry = 0;
    log.push_back({RepairStepKind::Transferred, donor + 1, recipient + 1, 0, steal_count});
  }
  return state.last_result;
}

void retry_next_pass(RepairState& state, int64_t shortfall, RepairLog& log) {
  state.carry += shortfall;
  log.push_back({RepairStepKind::Retry});
}

}  // namespace

RepairEnd repair_short_track(Disc& disc, int index, RepairState& state, RepairLog& log) {
  const int track_count = disc.first_session_tracks;
  if (track_count == 1) return RepairEnd::SingleTrack;
  const int remaining = track_count - index;
  const std::vector<DiscTrack>& tracks = first_tracks(disc);

  // 64-bit arithmetic: neither a length far below zero nor many failed attempts can wrap.
  const int64_t shortfall = MinTrackSectors - int64_t{tracks[static_cast<size_t>(index)].length};
  int64_t steal_count = shortfall + state.carry;
  log.push_back({RepairStepKind::Trying, 0, 0, 0, steal_count});

  if (remaining == 1) {
    if (take(disc, index - 1, index, steal_count, Direction::FromPrevious, state, log)) {
      return RepairEnd::GoOn;
    }
    log.push_back({RepairStepKind::LastRefused});
    return RepairEnd::LastRefused;
  }

  if (take(disc, index + 1, index, steal_count, Direction::FromNext, state, log)) {
    return RepairEnd::GoOn;
  }
  if (remaining == track_count) {  // the first track has no previous one to ask
    retry_next_pass(state, shortfall, log);
    return RepairEnd::GoOn;
  }

  if (remaining == 2) {
    // The next track is the last one, and it can only borrow from this track: ask the previous
    // track for its shortfall too, so that this track can pass it on.
    const int32_t next_length = tracks[static_cast<size_t>(index) + 1].length;
    if (next_length < MinTrackSectors) steal_count += MinTrackSectors - int64_t{next_length};
  }
  log.push_back({RepairStepKind::TryingPrevious, 0, 0, 0, steal_count});
  if (!take(disc, index - 1, index, steal_count, Direction::FromPrevious, state, log)) {
    retry_next_pass(state, shortfall, log);
  }
  return RepairEnd::GoOn;
}
