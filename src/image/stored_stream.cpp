#include "image/stored_stream.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Small enough that one buffer for each core keeps the run's memory flat, large enough that a
// chunk's hand-over costs nothing beside making it.
constexpr int64_t kChunk = 256 << 10;

struct Slot {
  std::vector<uint8_t> bytes;
  int64_t holds = -1;  // the chunk it holds, ready to be taken; -1 while it is being filled
  bool read = true;
  int error = 0;
  std::condition_variable taken;  // its chunk was handed on: the worker may fill it again
};

struct Pipeline {
  const SectorStore* store = nullptr;
  int64_t pos = 0, n = 0, chunks = 0;
  std::vector<Slot> slots;
  int64_t taken = 0;  // chunks handed on so far
  bool stop = false;
  std::mutex lock;
  std::condition_variable filled;  // a slot holds its chunk
};

size_t chunk_size(const Pipeline& p, int64_t i) {
  return static_cast<size_t>(std::min(kChunk, p.n - i * kChunk));
}

// Worker w fills slot w with chunks w, w + W, w + 2W ...: each once the one before it in that
// slot has been taken.
void fill_slots(Pipeline& p, int64_t w) {
  const int64_t workers = static_cast<int64_t>(p.slots.size());
  Slot& slot = p.slots[static_cast<size_t>(w)];
  for (int64_t i = w; i < p.chunks; i += workers) {
    {
      std::unique_lock<std::mutex> hold(p.lock);
      slot.taken.wait(hold, [&] { return p.stop || p.taken > i - workers; });
      if (p.stop) return;
    }
    errno = 0;
    const bool read =
        read_stored(*p.store, p.pos + i * kChunk, slot.bytes.data(), chunk_size(p, i));
    const int error = errno;
    std::lock_guard<std::mutex> hold(p.lock);
    slot.read = read;
    slot.error = error;
    slot.holds = i;
    p.filled.notify_one();
    if (!read) return;
  }
}

bool stream_one_by_one(const SectorStore& store, int64_t pos, int64_t n,
                       const std::function<bool(const uint8_t*, size_t)>& take, bool* read_failed) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(n, kChunk)));
  for (int64_t done = 0; done < n;) {
    const size_t piece = static_cast<size_t>(std::min(kChunk, n - done));
    errno = 0;
    if (!read_stored(store, pos + done, buffer.data(), piece)) {
      *read_failed = true;
      return false;
    }
    if (!take(buffer.data(), piece)) return false;
    done += static_cast<int64_t>(piece);
  }
  return true;
}

}  // namespace

bool stream_stored(const SectorStore& store, int64_t pos, int64_t n,
                   const std::function<bool(const uint8_t*, size_t)>& take, bool* read_failed) {
  *read_failed = false;
  Pipeline p;
  p.store = &store;
  p.pos = pos;
  p.n = n;
  p.chunks = (n + kChunk - 1) / kChunk;
  const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  const int64_t workers = std::min(cores, p.chunks);
  if (workers <= 1) return stream_one_by_one(store, pos, n, take, read_failed);
  p.slots = std::vector<Slot>(static_cast<size_t>(workers));
  for (Slot& s : p.slots) s.bytes.resize(static_cast<size_t>(kChunk));
  std::vector<std::thread> threads;
  const auto finish = [&] {
    {
      std::lock_guard<std::mutex> hold(p.lock);
      p.stop = true;
    }
    for (Slot& s : p.slots) s.taken.notify_one();
    for (std::thread& t : threads) t.join();
  };
  // A thread left running when this returns would end the program: every way out joins them.
  try {
    for (int64_t w = 0; w < workers; ++w) threads.emplace_back(fill_slots, std::ref(p), w);
  } catch (const std::system_error&) {
    finish();  // no threads to be had: one chunk after the other
    return stream_one_by_one(store, pos, n, take, read_failed);
  } catch (...) {
    finish();
    throw;
  }
  bool ok = true;
  try {
    for (int64_t i = 0; i < p.chunks && ok; ++i) {
      Slot& slot = p.slots[static_cast<size_t>(i % workers)];
      {
        std::unique_lock<std::mutex> hold(p.lock);
        p.filled.wait(hold, [&] { return slot.holds == i; });
      }
      if (!slot.read) {
        *read_failed = true;
        errno = slot.error;
        ok = false;
        break;
      }
      ok = take(slot.bytes.data(), chunk_size(p, i));
      std::lock_guard<std::mutex> hold(p.lock);
      p.taken = i + 1;
      slot.taken.notify_one();
    }
  } catch (...) {
    finish();
    throw;
  }
  const int error = errno;
  finish();
  errno = error;
  return ok;
}
