#pragma once
// Our own layout engine: block, flexbox, a grid subset and absolute positioning, on a
// per-frame arena of nodes. Results are CSS results, kept as floats (no rounding).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "geometry.h"
#include "style.h"

namespace gui {

using LayoutId = uint32_t;

struct AvailableSpace {
  enum class Kind : uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0;
  static constexpr AvailableSpace definite(float v) { return {Kind::Definite, v}; }
  static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0}; }
  static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
  constexpr bool is_definite() const { return kind == Kind::Definite; }
  constexpr bool operator==(const AvailableSpace&) const = default;
};

// Measures a leaf's content box: known sizes (when the layout has fixed them) and the space available.
using MeasureFn = std::function<Size(SizeOf<std::optional<float>> known, SizeOf<AvailableSpace> available)>;

class LayoutEngine {
 public:
  void clear();
  void set_rem_size(float r) { rem_size_ = r; }
  float rem_size() const { return rem_size_; }

  LayoutId request_layout(const LayoutStyle& style, std::span<const LayoutId> children);
  LayoutId request_measured_layout(const LayoutStyle& style, MeasureFn measure);
  void compute_layout(LayoutId root, SizeOf<AvailableSpace> available);

  // Border box relative to the root's origin.
  Bounds layout_bounds(LayoutId id) const;
  // Extent of the children (padding box origin at 0,0), for scroll containers.
  Size content_size(LayoutId id) const;
  size_t node_count() const { return nodes_.size(); }
  size_t measure_calls() const { return measure_calls_; }

 private:
  struct CacheEntry {
    SizeOf<std::optional<float>> known;
    SizeOf<AvailableSpace> avail;
    SizeOf<std::optional<float>> cb;
    Size size;
    uint8_t flags = 0;
  };
  struct Node {
    LayoutStyle style;
    uint32_t first_child = 0, child_count = 0;
    int32_t measure = -1;  // index into measures_
    Point location;        // relative to the parent's border box
    Size size;
    Size content;
    Point absolute;
    CacheEntry cache[4];
    uint8_t cache_len = 0, cache_next = 0;
  };
  struct Resolved;
  friend struct LayoutAlgo;

  std::vector<Node> nodes_;
  std::vector<LayoutId> children_;
  std::vector<MeasureFn> measures_;
  float rem_size_ = 16;
  size_t measure_calls_ = 0;
};

}  // namespace gui
