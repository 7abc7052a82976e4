#include "export/v35_header.h"

#include "image/descriptor_layout.h"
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
bool convert_descriptor(const HeaderCopy& h, uint32_t version, int64_t flag_at,
                        std::vector<uint8_t>& out, int64_t& end_at, bool& already) {
  using namespace desc;
  DescriptorLayout d;
  if (parse_descriptor(h, version, flag_at, d, true) != LayoutFault::None) return false;
  uint32_t flag = 0, capacity = 0, extra = 0;
  uint8_t name_length = 0;
  header_u32(h, flag_at, flag);
  header_u8(h, d.at + kNameLength, name_length);
  const int64_t capacity_at = d.at + name_length + kCapacityFlag;
  header_u32(h, capacity_at, capacity);
  const bool has_capacity = capacity == kCapacityFlagValue;
  // The fields from the element count to the ISRC lie behind the capacity block; base is P + L
  // + A + B and the extra elements, as the descriptor's parse worked it out.
  const int64_t base = d.mode_at - kMode;
  const bool v2 = version == V2;
  if (!v2) header_u32(h, base + kExtraFlag, extra);
  const bool has_extra = !v2 && extra == kExtraFlagValue;
  if (version != V35 || flag != 0 || !has_capacity || !has_extra) already = false;

  put_u32(out, 0);
  put_bytes(out, h, d.at - 8, capacity_at);  // the mark, the name and the writer's bytes
  put_u32(out, kCapacityFlagValue);
  if (has_capacity) {
    put_bytes(out, h, capacity_at + 4, capacity_at + 4 + kCapacityBlock);
  } else {
    put_u32(out, kEightyMinuteCapacity);
    put_u32(out, 0);
  }
  const int64_t fields_at = capacity_at + 4 + (has_capacity ? kCapacityBlock : 0);
  put_bytes(out, h, fields_at, base + kEndV2);
  if (v2) {
    out.insert(out.end(), 5, 0);
  } else {
    put_bytes(out, h, base + kEndV2, base + kExtraFlag);
  }
  put_u32(out, kExtraFlagValue);
  if (has_extra) {
    put_bytes(out, h, base + kExtraFlag + 4, base + kExtraFlag + 4 + kExtraBlock);
  } else {
    out.insert(out.end(), kExtraBlock, 0);
  }
  end_at = d.end_at;
  return true;
}

}  // namespace

V35Header v35_header(const HeaderCopy& h, uint32_t version) {
  V35Header r;
  r.already = version == V35;
  uint8_t sessions = 0;
  const int64_t end = h.at + static_cast<int64_t>(h.bytes.size());
  if (!header_u8(h, h.at + kSessionCountAt, sessions) || sessions == 0) return r;
  put_bytes(r.bytes, h, h.at, h.at + kSessionStartAt);
  int64_t count_at = h.at + kSessionStartAt;
  for (int s = 0; s < sessions; ++s) {
    uint8_t tracks = 0;
    if (!header_u8(h, count_at, tracks) || !header_holds(h, count_at, 2)) return r;
    put_bytes(r.bytes, h, count_at, count_at + 2);
    int64_t flag_at = count_at + 2;
    for (int i = 0; i < tracks; ++i) {
      int64_t end_at = 0;
      if (!convert_descriptor(h, version, flag_at, r.bytes, end_at, r.already)) return r;
      flag_at = end_at;
    }
    const int64_t tail = session_tail_size(version);
    if (!header_holds(h, flag_at, tail)) return r;
    put_bytes(r.bytes, h, flag_at, flag_at + tail);
    if (version == V2) r.bytes.push_back(0);
    count_at = flag_at + tail;
  }
  // What follows the sessions (the disc's own block) is the same in every version.
  if (count_at > end) return r;
  put_bytes(r.bytes, h, count_at, end);
  r.read = true;
  return r;
}

std::vector<uint8_t> v35_trailer(int64_t header_bytes) {
  std::vector<uint8_t> t;
  put_u32(t, V35);
  put_u32(t, static_cast<uint32_t>(header_bytes + kTrailerSize));
  return t;
}
