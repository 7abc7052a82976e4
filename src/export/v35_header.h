// The header of a V3.5 copy: the source's header, every session and track as it is, laid out
// as DiscJuggler 3.5 and later write it. Every descriptor has the capacity block and the
// 78-byte block, and none has the block after the flag; readers that know only that form
// (libmirage among them) then open the copy. Built from the disc's model of the header, which
// places every descriptor and its blocks; the header's bytes give the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "image/disc.h"
#include "image/header_copy.h"

struct V35Header {
  bool read = false;           // every session's descriptors could be placed
  bool already = false;        // the source is a V3.5 image in that form already
  std::vector<uint8_t> bytes;  // from the session count to the trailer, the trailer apart
};

// header holds the whole header, from its first byte to the trailer; disc is its model.
V35Header v35_header(const HeaderCopy& header, const Disc& disc);

// The header of a CDI built from a disc that has none (read from a CUE sheet or an ISO), every
// value from the model: the same form, the writer's bytes left zero, each track's CD-Text
// title in a block of its own. From the session count to the trailer, the trailer apart.
std::vector<uint8_t> v35_header_of(const Disc& disc);

// The trailer of a V3.5 image whose header is header_bytes long.
std::vector<uint8_t> v35_trailer(int64_t header_bytes);
