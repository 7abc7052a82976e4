#include "repair/scan_image.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "front/platform.h"
#include "front/report.h"
#include "image/descriptor_layout.h"
#include "image/layout.h"
#include "image/track_reads.h"
#include "image/trailer.h"
#include "repair/descriptor_check.h"
#include "repair/repair_short_track.h"

namespace {

constexpr char kNoHeader[] = "Bad format: Could not find header";
constexpr char kNotRead[] = "Could not read the image\n\nIt was left unchanged";
constexpr char kNotOnDisk[] =
    "Could not write the image\n\nThe repairs reported as Success may not have reached the disk";

struct Header {
  uint32_t version = 0;
  int64_t offset = 0;
  int64_t session_start = 0;
};

[[noreturn]] void read_failed(const ImageFile& img) {
  report_io_failure(img.path, errno != 0 ? errno : EIO, kNotRead);
}

// The trailer, the header and their checks, with the lines that go with them.
Header read_header(ImageFile& img) {
  errno = 0;
  if (!find_image_size(img)) read_failed(img);
  if (img.size < kTrailerSize) report_failure(Fatal, kNoHeader);
  uint8_t trailer[kTrailerSize];
  if (!read_exact_at(img.stream, img.size - kTrailerSize, trailer, sizeof trailer)) {
    read_failed(img);
  }
  Header h;
  h.version = get_u32_le(trailer + kTrailerVersion);
  h.offset = header_position(h.version, get_u32_le(trailer + kTrailerHeaderOffset), img.size);
  if (h.offset < 0) report_failure(Fatal, kNoHeader);
  // The position from the start of the file, whichever way the trailer gives it.
  printf("Header offset: %" PRId64 "\n\n", h.offset);
  const int64_t trailer_at = img.size - kTrailerSize;

  if (!load_header(img, h.offset, std::min(trailer_at - h.offset, kMaxHeaderSpan))) {
    read_failed(img);
  }
  uint8_t session_count = 0;
  header_u8(img, h.offset + kSessionCountAt, session_count);
  printf("Analyzing image...\n");
  if (session_count == 0) report_failure(Fatal, kNoHeader);
  if (h.version == V2) {
    printf("This is a v2 image\n");
  } else if (h.version == V3) {
    printf("This is a v3 image\n");
  } else if (h.version == V35) {
    printf("This is a v3.5 image\n");
  } else {
    report_failure(Fatal, "Unsupported image version\n");
  }
  printf("Found %d session(s)\n", session_count);
  h.session_start = h.offset + kSessionStartAt;
  return h;
}

const char* type_name(int mode) {
  return mode == Audio ? "Audio" : mode == Mode1 ? "Mode1" : "Mode2";
}

void print_listing(int track_number, int mode, int32_t length) {
  printf("Track: %2d  Type: %s  Size: %-6ld  \n", track_number, type_name(mode),
         static_cast<long>(length));
}

// The descriptors of session 1, each parsed and checked once, when the walk first needs it.
// Later passes read their fields through the same layouts: a transfer rewrites only lengths,
// starts and totals, so no descriptor moves and none that passed its checks can fail them.
struct Session {
  uint32_t version = 0;
  int64_t first_flag_at = 0;
  std::array<DescriptorLayout, kMaxTracks> layouts;  // held here: no allocation per image
  size_t parsed = 0;
};

const DescriptorLayout& descriptor(ImageFile& img, Session& s, size_t index) {
  while (s.parsed <= index) {
    const int64_t flag_at = s.parsed == 0 ? s.first_flag_at : s.layouts[s.parsed - 1].end_at;
    DescriptorLayout d;
    if (const char* failed = check_descriptor(img, s.version, flag_at, d)) {
      report_failure(Fatal, failed);
    }
    s.layouts[s.parsed++] = d;
  }
  return s.layouts[index];
}

// One walk of session 1. Returns whether an audio track is still short after its turn.
bool walk_session(ImageFile& img, Session& s, int pass, int track_count, RepairState& state) {
  static const DescriptorLayout kNone;
  bool short_left = false;
  for (int index = 0; index < track_count; ++index) {
    const int remaining = track_count - index;
    const int track_number = index + 1;
    const DescriptorLayout& current = descriptor(img, s, static_cast<size_t>(index));
    const int32_t length = read_track_length(img, current);
    const int mode = read_track_mode(img, current);
    if (pass == 0) print_listing(track_number, mode, length);

    if (length < MinTrackSectors && mode == Audio) {
      state.fix_needed = true;
      if (pass > 0) print_listing(track_number, mode, length);
      // The repair may read and rewrite the next descriptor before the walk reaches it, so it
      // must first pass the same checks; a block with fewer descriptors than its count says
      // ends here, before anything is written where the missing one should be.
      const DescriptorLayout& next =
          remaining > 1 ? descriptor(img, s, static_cast<size_t>(index) + 1) : kNone;
      const DescriptorLayout& previous =
          index > 0 ? s.layouts[static_cast<size_t>(index) - 1] : kNone;
      repair_short_track(img, length, current, previous, next, remaining, track_count, state);
      if (read_track_length(img, current) < MinTrackSectors) short_left = true;
    } else if (length < MinTrackSectors) {
      printf("\nTrack %d is too short, but can't be fixed (data tracks are not supported)\n",
             track_number);
    }
  }
  return short_left;
}

// Closes the image. After a change, the change must be on the disk before the verdict says so.
void close_image(ImageFile& img) {
  FILE* stream = img.stream;
  img.stream = nullptr;
  if (!img.changed) {
    fclose(stream);
    return;
  }
  errno = 0;
  const bool synced = sync_to_disk(stream);
  const int error = errno;
  const bool closed = fclose(stream) == 0;
  if (!synced || !closed) report_io_failure(img.path, error != 0 ? error : errno, kNotOnDisk);
}

}  // namespace

int scan_open_image(ImageFile& img) {
  const Header h = read_header(img);
  // Nothing a transfer writes lies in the header's first bytes, so the count read once holds
  // for every pass.
  uint8_t track_count = 0;
  header_u8(img, h.session_start, track_count);
  printf("\nSession %d has %d track(s)\n", 1, track_count);
  if (track_count > kMaxTracks) report_failure(Fatal, "Too many tracks!");
  if (track_count == 0) report_failure(Fatal, "Too few tracks!");

  Session session;
  session.version = h.version;
  session.first_flag_at = h.offset + kFirstFlagAt;
  RepairState state;
  bool short_left = false;
  for (int pass = 0; pass < track_count; ++pass) {
    short_left = walk_session(img, session, pass, track_count, state);
  }

  close_image(img);
  if (!state.fix_needed) {
    report(Success, "\nImage seems right... Nothing to do!\n");
  } else if (state.last_result && !short_left) {
    report(Success, "\nImage is now fixed!");
  } else {
    report_failure(Fatal, "Image could not be fixed");
  }
  return 0;
}

int scan_image(const std::string& path) {
  printf("Processing file: '%s'\n", path.c_str());
  ImageFile img;
  img.path = path;
  img.stream = open_image_stream(path);
  if (img.stream == nullptr) report_failure(OpenFailed, path.c_str());
  return scan_open_image(img);
}
