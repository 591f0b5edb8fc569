#pragma once
// The library's listing as a window keeps it: its rows, read freely, and a version that every
// change through `edit` or an assignment moves on. Whatever is drawn or built from the rows
// (the sidebar's column, its tree) is kept while the version stays, so a frame that changes
// nothing in the library costs nothing that grows with it. Versions come from one counter of
// the process: two listings with the same version hold the same rows.
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "store/store.h"

namespace tree {

class Listing {
 public:
  Listing() = default;
  Listing(std::vector<store::Entry> rows) : rows_(std::move(rows)), version_(next()) {}  // NOLINT: a listing is its rows
  Listing(const Listing&) = default;
  Listing& operator=(const Listing&) = default;
  // What is left behind is another listing.
  Listing(Listing&& o) noexcept : rows_(std::move(o.rows_)), version_(std::exchange(o.version_, next())) {}
  Listing& operator=(Listing&& o) noexcept {
    rows_ = std::move(o.rows_);
    version_ = std::exchange(o.version_, next());
    return *this;
  }
  Listing& operator=(std::vector<store::Entry> rows) {
    rows_ = std::move(rows);
    version_ = next();
    return *this;
  }

  const std::vector<store::Entry>& rows() const { return rows_; }
  operator const std::vector<store::Entry>&() const { return rows_; }  // NOLINT
  // The rows to change: the version moves on whether or not the caller changes them.
  std::vector<store::Entry>& edit() {
    version_ = next();
    return rows_;
  }
  // Lets `change` edit the rows; the version moves on only when it says it changed them.
  template <class F>
  bool change(F&& change) {
    const bool changed = change(rows_);
    if (changed) version_ = next();
    return changed;
  }
  uint64_t version() const { return version_; }

  using const_iterator = std::vector<store::Entry>::const_iterator;
  const_iterator begin() const { return rows_.begin(); }
  const_iterator end() const { return rows_.end(); }
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const store::Entry* data() const { return rows_.data(); }
  const store::Entry& operator[](size_t i) const { return rows_[i]; }
  const store::Entry& front() const { return rows_.front(); }
  const store::Entry& back() const { return rows_.back(); }

 private:
  static uint64_t next() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
  }

  std::vector<store::Entry> rows_;
  uint64_t version_ = next();
};

}  // namespace tree
