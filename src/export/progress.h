// How far a long read or write has come, told as it goes, so that the front can show it.
#pragma once

#include <cstdint>

class ProgressSink {
 public:
  // done bytes of total; the last call has done equal to total.
  virtual void on_progress(int64_t done, int64_t total) = 0;

 protected:
  ~ProgressSink() = default;
};
