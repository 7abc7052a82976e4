/*
 * Computes three digests for the image file and for each track in raw form, spread over the
 * machine's cores. hash_disc makes one task per stream and hash kind, sorts them by estimated cost
 * and lets worker threads claim them from a shared counter. Each task reads its stream for itself
 * through hash_file or hash_track, so threads share no hash state. Once all threads are joined,
 * digests_of gathers each run of three tasks into one result.
 */
#include "export/track_hashes.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "export/sector_forms.h"
#include "image/edc_ecc.h"
#include "image/layout.h"
#include "image/sector_store.h"
#include "platform/hashes.h"
#include "platform/platform.h"

namespace {

// Small enough that a buffer for each core keeps the run's memory flat.
constexpr int64_t kChunkSectors = 96;
constexpr int64_t kFileChunk = 256 << 10;

// Compares addresses, not contents: t has to be the element inside disc.sessions, as a copy of it
// would never match.
bool first_of_session(const Disc& disc, const DiscTrack& t) {
  for (const DiscSession& s : disc.sessions) {
    if (!s.tracks.empty() && &s.tracks.front() == &t) return true;
  }
  return false;
}

// The first stored sector of the track's Redump file, and how many it holds.
int64_t redump_first_sector(const Disc& disc, const DiscTrack& t) {
  // With pregap 150 and length 1000, a session's first track skips 150 stored sectors and hashes
  // 1000; a later track starts at 0 and hashes 1150. redump_sectors has to make the same choice,
  // or the run would end in the wrong place.
  return first_of_session(disc, t) ? t.pregap : 0;
}

int64_t redump_sectors(const Disc& disc, const DiscTrack& t) {
  return first_of_session(disc, t) ? t.length : int64_t{t.pregap} + t.length;
}

// One hash of one stream: the file (track null) or a track in its Redump form.
struct Task {
  const DiscTrack* track = nullptr;
  HashKind kind = HashKind::Crc32;
  std::string digest;
  int64_t size = 0;
  // Stays false on any early return, which is how a failed read or a track with no raw form
  // reaches digests_of.
  bool done = false;
};

void hash_file(const ImageFile& img, Task& task) {
  HashState h;
  if (!start_hash(h, task.kind)) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(kFileChunk, img.size)));
  for (int64_t at = 0; at < img.size;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(kFileChunk, img.size - at));
    if (!read_at(img.stream, at, buffer.data(), n)) {
      drop_hash(h);
      return;
    }
    add_to_hash(h, buffer.data(), n);
    at += static_cast<int64_t>(n);
  }
  task.digest = finish_hash(h);
  task.size = img.size;
  task.done = !task.digest.empty();
}

void hash_track(const ImageFile& img, const Disc& disc, Task& task) {
  const DiscTrack& t = *task.track;
  SectorForm form = SectorForm::AsStored;
  const int64_t first = redump_first_sector(disc, t), count = redump_sectors(disc, t);
  if (!raw_form(t, form) || count < 0) return;
  HashState h;
  if (!start_hash(h, task.kind)) return;
  std::vector<uint8_t> stored(static_cast<size_t>(kChunkSectors * t.sector_size));
  std::vector<uint8_t> raw(static_cast<size_t>(kChunkSectors * kRawSectorSize));
  // Byte position of the pregap's first sector, the origin that first counts from.
  const int64_t start = t.data_at - int64_t{t.pregap} * t.sector_size;
  for (int64_t k = 0; k < count;) {
    const int64_t n = std::min(kChunkSectors, count - k);
    const int64_t at = start + (first + k) * t.sector_size;
    if (!read_stored(img.store, at, stored.data(), static_cast<size_t>(n * t.sector_size))) {
      drop_hash(h);
      return;
    }
    if (form == SectorForm::AsStored) {
      add_to_hash(h, stored.data(), static_cast<size_t>(n * t.sector_size));
    } else {
      for (int64_t i = 0; i < n; ++i) {
        // The address goes into the rebuilt header and so changes the digest. For a session's
        // first track, first equals the pregap and the run begins at t.lba itself.
        const int64_t lba = t.lba - t.pregap + first + k + i;
        convert_sector(stored.data() + i * t.sector_size, t, form, lba,
                       raw.data() + i * kRawSectorSize);
      }
      add_to_hash(h, raw.data(), static_cast<size_t>(n * kRawSectorSize));
    }
    k += n;
  }
  task.digest = finish_hash(h);
  task.size = count * kRawSectorSize;
  task.done = !task.digest.empty();
}

Digests digests_of(const Task* three) {
  Digests d;
  // All or nothing: if one of the three failed, the result stays at its defaults, without size or
  // partial digests. The indexes below rely on the order of kinds in hash_disc.
  d.done = three[0].done && three[1].done && three[2].done;
  if (!d.done) return d;
  d.size = three[0].size;
  d.crc32 = three[0].digest;
  d.md5 = three[1].digest;
  d.sha1 = three[2].digest;
  return d;
}

}  // namespace

DiscHashes hash_disc(const ImageFile& img, const Disc& disc) {
  const std::vector<const DiscTrack*> tracks = all_tracks(disc);
  // Three tasks for the file, then three for each track: CRC32, MD5, SHA-1.
  std::vector<Task> tasks;
  const HashKind kinds[] = {HashKind::Crc32, HashKind::Md5, HashKind::Sha1};
  for (size_t s = 0; s <= tracks.size(); ++s) {
    for (HashKind k : kinds) {
      Task t;
      t.track = s == 0 ? nullptr : tracks[s - 1];
      t.kind = k;
      tasks.push_back(t);
    }
  }
  // The slowest tasks first (MD5 of the longest streams), so that none is left for the end.
  std::vector<size_t> order(tasks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A rough cost, bytes times a factor for the hash: a track of 1000 sectors weighs 2,352,000 for
  // CRC32, 4,704,000 for SHA-1 and 7,056,000 for MD5. It only sets the order of work, not any
  // result.
  const auto weight = [&](size_t i) {
    const Task& t = tasks[i];
    const int64_t bytes = t.track == nullptr ? img.size : redump_sectors(disc, *t.track) * 2352;
    return bytes * (t.kind == HashKind::Md5 ? 3 : t.kind == HashKind::Sha1 ? 2 : 1);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return weight(a) > weight(b); });
  // Each fetch gives an index to one thread only, so a task has a single writer and needs no lock.
  // tasks and order must not grow or move while the workers run.
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < order.size(); i = next++) {
      Task& t = tasks[order[i]];
      if (t.track == nullptr) {
        hash_file(img, t);
      } else {
        hash_track(img, disc, t);
      }
    }
  };
  // hardware_concurrency may return 0 when the count is unknown. The loop starts at 1 because the
  // calling thread works too: 8 cores and the 6 tasks of a one-track disc give 5 new threads.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  try {
    for (size_t i = 1; i < std::min(cores, tasks.size()); ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads: the ones there are, and this one, do every task all the same.
  }
  work();
  // Must come before the digests are read, as other threads may still be finishing their last task
  // when this one runs out.
  for (std::thread& th : threads) th.join();
  DiscHashes out;
  out.file = digests_of(&tasks[0]);
  // The file's tasks take places 0 to 2, so the first track's start at 3 and the second's at 6;
  // sorting order left tasks itself in place.
  for (size_t s = 0; s < tracks.size(); ++s) out.tracks.push_back(digests_of(&tasks[3 + 3 * s]));
  return out;
}
