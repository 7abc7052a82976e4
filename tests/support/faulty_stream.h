// An image stream over a real file whose writes fail where a test says: the stand-in for a
// full disk, a pulled USB stick or a torn write. Built on glibc's fopencookie.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct FaultPlan {
  int fail_write = 0;         // the write call that fails, counted from 1; 0: none fails
  bool torn = false;          // the failing call puts the first half of its bytes in the file
  bool keep_failing = false;  // every write call after the failing one fails, writing nothing
  int fail_read = 0;          // the read call that fails, counted from 1; 0: none fails
  int error = 28;             // errno of the failure (ENOSPC)
  std::vector<size_t> sizes;  // the size of every write call that reached the file
  int calls = 0;
  int reads = 0;
};

// Opens path for update. Unbuffered, each fwrite is one write call (as the program's own
// stream); buffered, the writes happen when the stream is flushed.
FILE* open_faulty(const std::string& path, FaultPlan& plan, bool buffered);
