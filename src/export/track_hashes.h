// --hash: CRC32, MD5 and SHA-1 of every track as a Redump dump holds it, and of the image file
// as it is. A Redump dump (redumper, DiscImageCreator) holds raw 2352-byte sectors, so data
// stored in 2048 or 2336 bytes is rebuilt as --raw rebuilds it, and sub-channel data is left
// out; each track's file begins with its own pregap, but for the first track of each session,
// which begins at its LBA (the disc's first at 0, a later session's pregap lying in the lead-in).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/dat_match.h"
#include "image/disc.h"
#include "image/image_file.h"

struct DiscHashes {
  std::vector<Digests> tracks;  // in the order of all_tracks
  Digests file;
};

// Every stream and every hash on a core of its own, as far as the machine has them.
DiscHashes hash_disc(const ImageFile& img, const Disc& disc);
