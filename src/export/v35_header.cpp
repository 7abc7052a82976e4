#include "export/v35_header.h"

#include "image/layout.h"

namespace {

// What DiscJuggler's capacity block holds when the source has none: an 80-minute disc's
// sectors, then two bytes and the medium type, left zero.
constexpr uint32_t kEightyMinuteCapacity = 360000;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  put_i32_le(out.data() + out.size() - 4, static_cast<int32_t>(v));
}

void put_bytes(std::vector<uint8_t>& out, const HeaderCopy& h, int64_t from, int64_t to) {
  out.insert(out.end(), h.bytes.begin() + (from - h.at), h.bytes.begin() + (to - h.at));
}

// One descriptor, from its flag to the end of its own bytes, in the V3.5 form. already stays
// true only while every descriptor is in that form.
void convert_descriptor(const HeaderCopy& h, uint32_t version, const DescriptorLayout& d,
                        std::vector<uint8_t>& out, bool& already) {
  using namespace desc;
  // The fields from the element count to the ISRC lie behind the capacity block; base is P + L
  // + A + B and the extra elements, as the descriptor's parse worked it out.
  const int64_t base = d.mode_at - kMode;
  const bool v2 = version == V2;
  if (version != V35 || d.flag_block || !d.capacity_block || !d.extra_block) already = false;

  put_u32(out, 0);
  put_bytes(out, h, d.at - 8, d.capacity_at);  // the mark, the name and the writer's bytes
  put_u32(out, kCapacityFlagValue);
  if (d.capacity_block) {
    put_bytes(out, h, d.capacity_at + 4, d.capacity_at + 4 + kCapacityBlock);
  } else {
    put_u32(out, kEightyMinuteCapacity);
    put_u32(out, 0);
  }
  const int64_t fields_at = d.capacity_at + 4 + (d.capacity_block ? kCapacityBlock : 0);
  put_bytes(out, h, fields_at, base + kEndV2);
  if (v2) {
    out.insert(out.end(), 5, 0);
  } else {
    put_bytes(out, h, base + kEndV2, base + kExtraFlag);
  }
  put_u32(out, kExtraFlagValue);
  if (d.extra_block) {
    put_bytes(out, h, base + kExtraFlag + 4, base + kExtraFlag + 4 + kExtraBlock);
  } else {
    out.insert(out.end(), kExtraBlock, 0);
  }
}

}  // namespace

V35Header v35_header(const HeaderCopy& h, const Disc& disc) {
  V35Header r;
  r.already = disc.version == V35;
  const int64_t end = h.at + static_cast<int64_t>(h.bytes.size());
  if (!disc.whole || disc.session_count == 0 || disc.header_at != h.at ||
      !header_holds(h, h.at, disc.sessions_end - h.at) || disc.sessions_end > end) {
    return r;
  }
  put_bytes(r.bytes, h, h.at, h.at + kSessionStartAt);
  const int64_t tail = session_tail_size(disc.version);
  for (const DiscSession& s : disc.sessions) {
    put_bytes(r.bytes, h, s.count_at, s.count_at + 2);
    for (const DiscTrack& t : s.tracks)
      convert_descriptor(h, disc.version, t.layout, r.bytes, r.already);
    put_bytes(r.bytes, h, s.tail_at, s.tail_at + tail);
    if (disc.version == V2) r.bytes.push_back(0);
  }
  // What follows the sessions (the disc's own block) is the same in every version.
  put_bytes(r.bytes, h, disc.sessions_end, end);
  r.read = true;
  return r;
}

namespace {

void put_zeros(std::vector<uint8_t>& out, int64_t n) {
  out.insert(out.end(), static_cast<size_t>(n), 0);
}

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_descriptor(std::vector<uint8_t>& out, const DiscTrack& t, int session, int index,
                    int disc_tracks) {
  using namespace desc;
  put_u32(out, 0);  // no block after the flag
  out.insert(out.end(), kStartMark, kStartMark + 8);
  put_u16(out, kMarkerValue);
  out.insert(out.end(), kStartMark, kStartMark + kMarkLength);
  put_zeros(out, 3);
  out.push_back(static_cast<uint8_t>(disc_tracks));
  out.push_back(0);  // no name
  put_zeros(out, 19);
  put_u32(out, kCapacityFlagValue);
  put_u32(out, kEightyMinuteCapacity);
  put_u32(out, 0);
  put_u16(out, 2);  // a pregap and a track
  put_u32(out, static_cast<uint32_t>(t.pregap));
  put_u32(out, static_cast<uint32_t>(t.length));
  put_u32(out, t.title.empty() ? 0 : 1);
  if (!t.title.empty()) {
    // One block of eighteen fields; the eleventh is the track's title.
    const std::string title = t.title.substr(0, 255);
    for (int field = 0; field < kCdTextFields; ++field) {
      if (field == 10) {
        out.push_back(static_cast<uint8_t>(title.size()));
        out.insert(out.end(), title.begin(), title.end());
      } else {
        out.push_back(0);
      }
    }
  }
  put_zeros(out, 2);
  put_u32(out, static_cast<uint32_t>(t.mode));
  put_zeros(out, 4);
  put_u32(out, static_cast<uint32_t>(session));
  put_u32(out, static_cast<uint32_t>(index));
  put_u32(out, static_cast<uint32_t>(t.start));
  put_u32(out, static_cast<uint32_t>(t.total));
  put_zeros(out, 16);
  put_u32(out, t.read_mode);
  put_u32(out, t.mode == Audio ? 0 : 4);  // CTL: audio, or data
  put_zeros(out, 1);
  put_u32(out, static_cast<uint32_t>(t.total));
  put_zeros(out, 4);
  put_zeros(out, 12);  // ISRC
  put_u32(out, 0);     // ISRC valid
  put_zeros(out, 5);
  put_u32(out, kExtraFlagValue);
  put_zeros(out, kExtraBlock);
}

}  // namespace

std::vector<uint8_t> v35_header_of(const Disc& disc) {
  std::vector<uint8_t> out;
  int disc_tracks = 0;
  for (const DiscSession& s : disc.sessions) disc_tracks += static_cast<int>(s.tracks.size());
  put_u16(out, static_cast<uint16_t>(disc.sessions.size()));
  for (size_t s = 0; s < disc.sessions.size(); ++s) {
    const std::vector<DiscTrack>& tracks = disc.sessions[s].tracks;
    put_u16(out, static_cast<uint16_t>(tracks.size()));
    for (size_t i = 0; i < tracks.size(); ++i) {
      put_descriptor(out, tracks[i], static_cast<int>(s), static_cast<int>(i), disc_tracks);
    }
    put_zeros(out, session_tail_size(V35));
  }
  return out;
}

std::vector<uint8_t> v35_trailer(int64_t header_bytes) {
  std::vector<uint8_t> t;
  put_u32(t, V35);
  put_u32(t, static_cast<uint32_t>(header_bytes + kTrailerSize));
  return t;
}
