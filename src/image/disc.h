// The whole disc as plain values, read from one walk of the header: every session and every
// track, with where its sectors lie in the file, the address a drive gives its first sector,
// and the positions of its descriptor's fields. The report, the checks, the repair and every
// writer read this one model; a repair gives a new one, with the values it will write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/descriptor_layout.h"
#include "image/header_copy.h"

struct DiscTrack {
  int number = 0;   // on the disc, from 1
  int session = 0;  // from 1
  int mode = 0;     // 0 audio, 1 Mode1, 2 Mode2 (the low byte of the mode field)
  uint32_t read_mode = 0;
  int64_t sector_size = 0;  // bytes per sector in the file; 0 for a read mode Merrow does not know
  int32_t pregap = 0;       // the first element
  int32_t length = 0;       // the elements after the first, added up: the track length field
  int32_t total = 0;
  int32_t total_copy = 0;  // the descriptor's second copy of the total
  int32_t start = 0;       // the frame address of the first sector of the pregap
  int index_count = 0;
  uint32_t cd_text_blocks = 0;
  std::string title;  // the first CD-Text block's track title, if there is one
  // Readers place a track's data by a running sum over the tracks before it.
  int64_t stored_at = 0;    // the file position of its first stored sector: the pregap's
  int64_t data_at = 0;      // of its first sector proper
  int64_t lba = 0;          // of its first sector proper: start + pregap - 150
  DescriptorLayout layout;  // where its descriptor's fields lie in the file
};

struct DiscSession {
  std::vector<DiscTrack> tracks;
  int64_t count_at = 0;  // its u16 track count
  int64_t tail_at = 0;   // the bytes behind its last descriptor
};

// Why a descriptor of session 1 fails the checks a repair makes.
enum class SessionFault {
  None,
  NoTrackStart,  // no marks where the flag says, or not lying wholly before the trailer
  BadElements,   // other than a pregap and a track element
  BadMode,       // a mode that is neither audio, Mode 1 nor Mode 2
};

struct Disc {
  uint32_t version = 0;
  int64_t header_at = 0;  // also where the sector data must end
  int session_count = 0;
  std::vector<DiscSession> sessions;
  int64_t sessions_end = 0;  // where the bytes behind the last session begin
  // Every descriptor of every session could be read. Otherwise reading stopped at the
  // descriptor of broken_session (from 1) that failed its check, and what is behind it is not
  // known.
  bool whole = true;
  int broken_session = 0;
  // Session 1 as a repair takes it: the track count its header gives (0 to 255), and how many
  // of its descriptors, from the first, pass the repair's checks (every one of them is then in
  // the model); the descriptor behind them failed the check fault names.
  int first_session_tracks = 0;
  int repairable = 0;
  SessionFault fault = SessionFault::None;
};

// A drive's address of the first sector of a track's first index is its frame address less the
// two seconds of the lead-in.
constexpr int64_t kLeadInFrames = 150;

// Reads every session's descriptors from the header copy, in one walk.
Disc parse_disc(const HeaderCopy& header, uint32_t version);

// Places every track's sectors again, after a repair has changed the values: where each track
// is stored and its LBA.
void place_tracks(Disc& disc);

// Session 1's tracks, which a repair works on.
inline std::vector<DiscTrack>& first_tracks(Disc& disc) {
  return disc.sessions.front().tracks;
}
inline const std::vector<DiscTrack>& first_tracks(const Disc& disc) {
  return disc.sessions.front().tracks;
}

// The LBA just past the disc's last sector.
int64_t disc_end_lba(const Disc& disc);

// Where the stored sectors reach: the furthest end of any track's, each track placed as readers
// place it, by a running sum of the totals before it; a track of a negative total stores none.
// The sector data must end where the header begins: further on, the image was cut short.
int64_t stored_data_end(const Disc& disc);

// Whether the track's pregap and length are sectors it stores: neither negative, and together
// no more than its total. Only such a track's sectors can be read where readers place them.
bool sectors_fit(const DiscTrack& t);

// All tracks, in disc order.
std::vector<const DiscTrack*> all_tracks(const Disc& disc);
