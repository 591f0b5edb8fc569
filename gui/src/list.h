#pragma once
// Virtual lists of variable-height rows. Only rows that meet the viewport (plus the overdraw)
// are rendered; each of them is laid out at the list's width and re-measured every frame.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "div.h"

namespace gui {

enum class ListAlignment : uint8_t { Top, Bottom };

struct ListOffset {
  size_t item_ix = 0;
  float offset_in_item = 0;
  bool operator==(const ListOffset&) const = default;
};

struct ScrollMetrics {
  float offset = 0;          // from the top of the content
  float content_height = 0;  // estimated: unmeasured rows count as the mean
  float viewport_height = 0;
};

class ListState {
 public:
  explicit ListState(size_t count, ListAlignment alignment = ListAlignment::Top, float overdraw_px = 0);

  size_t item_count() const { return s_->heights.size(); }
  void reset(size_t count);
  // Rows [from, to) are replaced by new_count rows, which are measured afresh.
  void splice(size_t from, size_t to, size_t new_count);
  void scroll_to(ListOffset top);
  void scroll_by(float px);
  ListOffset logical_scroll_top() const { return s_->top; }
  std::optional<Bounds> viewport_bounds() const { return s_->viewport; }
  ScrollMetrics metrics() const;
  // Clamped to [0, content - viewport].
  void scroll_to_offset(float px);
  std::optional<Bounds> bounds_for_item(size_t ix) const;

  // Measured height of a row, if it has been drawn since it last changed.
  std::optional<float> measured_height(size_t ix) const;
  float estimated_row_height() const;

 private:
  friend class ListElement;
  struct State {
    std::vector<float> heights;  // < 0: never measured
    double measured_sum = 0;
    size_t measured_count = 0;
    ListOffset top;
    ListAlignment alignment = ListAlignment::Top;
    bool follow_end = false;  // bottom alignment: stick to the last row
    bool at_end = false;      // the last row's bottom was in view last frame
    float overdraw = 0;
    std::optional<Bounds> viewport;
    std::map<size_t, Bounds> item_bounds;
    // The measured heights and the unmeasured rows before row `before` (npos: not known):
    // a long list asked for its offset every frame does not add up every row above its top.
    mutable size_t before = size_t(-1);
    mutable double before_sum = 0;
    mutable size_t before_unmeasured = 0;
  };
  std::shared_ptr<State> s_;
  void set_height(size_t ix, float h);
  float height_or_estimate(size_t ix) const;
};

using ListRenderItem = std::function<AnyElement(size_t, Window&, App&)>;
// May a row that lies out of view this frame keep what it drew last instead of being drawn
// again (the owner knows that nothing it shows changed)?
using ListMayKeep = std::function<bool(size_t, Window&, App&)>;
// Where each row of the frame went, in window coordinates, and whether it was kept.
using ListPlaced = std::function<void(size_t, Bounds, bool kept, Window&, App&)>;

class ListElement final : public DivCore, public DivMethods<ListElement> {
 public:
  ListElement(ListState state, ListRenderItem render);
  ListElement(ListElement&&) = default;
  ListElement& operator=(ListElement&& o) noexcept {
    if (this != &o) {
      DivCore::operator=(std::move(o));
      state_ = std::move(o.state_);
      render_ = std::move(o.render_);
      rows_ = std::move(o.rows_);
      may_keep_ = std::move(o.may_keep_);
      placed_cb_ = std::move(o.placed_cb_);
    }
    return *this;
  }
  using DivCore::id;
  using DivMethods<ListElement>::id;
  using DivCore::style_edits;

  // Rows out of view (the overdraw) that `may_keep` allows, whose height is known, are not
  // rendered, measured or painted this frame: they keep their height and `placed` hears where
  // they moved, as it hears of every row placed.
  ListElement&& keep_rows(ListMayKeep may_keep, ListPlaced placed) {
    may_keep_ = std::move(may_keep);
    placed_cb_ = std::move(placed);
    return std::move(*this);
  }

 protected:
  void prepaint_content(Bounds b, Window& w, App& app) override;
  void paint_content(Bounds b, Window& w, App& app) override;

 private:
  struct Row {
    AnyElement element;
    float height = 0;
    LayoutId layout = 0;
  };
  Row& measure(size_t ix, float width, Window& w, App& app);
  // The row's kept height, when it may keep its last drawing.
  std::optional<float> kept_height(size_t ix, Window& w, App& app);
  ListState state_;
  ListRenderItem render_;
  ListMayKeep may_keep_;
  ListPlaced placed_cb_;
  std::map<size_t, Row> rows_;
  std::vector<std::pair<size_t, float>> placed_;  // row, y relative to the viewport top
  std::vector<size_t> kept_;                      // sorted
};

// A list of measured rows; size it like a div (it clips its rows).
ListElement list(ListState state, ListRenderItem render_item);

}  // namespace gui
