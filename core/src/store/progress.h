#pragma once
// How far the reading of a library's index files has come, for a window to show while a large
// one is read. The parse of an index reports to the watcher installed here, from whichever
// thread reads it (none by default).

#include <atomic>
#include <cstdint>
#include <memory>

namespace store {

struct ReadProgress {
  std::atomic<std::uint64_t> done{0};   // bytes of the index being read taken in so far
  std::atomic<std::uint64_t> total{0};  // its size
  std::atomic<unsigned> files{0};       // index files begun
};

// Installs the watcher (empty: none); returns the one it replaces.
std::shared_ptr<ReadProgress> watch_reading(std::shared_ptr<ReadProgress> progress);

}  // namespace store
