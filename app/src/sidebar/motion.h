#pragma once
// Motion of the sidebar tree: damped springs and fades stepped once per frame, the five fades
// of a row, the drawers that open and close the rows below a folder, rows fading out where they
// stood, and the per-window record that owns all of it together with the drag of a row and the
// queue of tree moves waiting to be written.
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gui.h"
#include "library/tree.h"
#include "store/store.h"

namespace sidebar_drag {

inline constexpr float PITCH = 31;   // a 30 px row and a 1 px gap
inline constexpr float INDENT = 18;  // one level of depth

// A damped spring over N channels sharing one stiffness (420) and damping (31).
template <size_t N>
struct SpringN {
  std::array<float, N> x{};
  std::array<float, N> v{};
  std::array<float, N> target{};

  static SpringN at(const std::array<float, N>& p) { return {p, {}, p}; }

  // Four sub-steps per channel, then a channel close to rest snaps; true while any moves.
  bool step(float dt) {
    if (x == target && v == std::array<float, N>{}) return false;  // at rest: most rows, most frames
    const float h = dt * 0.25f;
    bool moving = false;
    for (size_t c = 0; c < N; ++c) {
      for (int i = 0; i < 4; ++i) {
        v[c] += ((target[c] - x[c]) * 420.f - v[c] * 31.f) * h;
        x[c] += v[c] * h;
      }
      if (std::fabs(v[c]) < 0.1f && std::fabs(x[c] - target[c]) < 0.05f) {
        x[c] = target[c];
        v[c] = 0;
      } else {
        moving = true;
      }
    }
    return moving;
  }
};

using Spring = SpringN<3>;  // indentation, top, width of a row
using Spring4 = SpringN<4>; // left, top, width, height of a box

// One damped scalar with its own constants.
struct Fade {
  float x = 0;
  float v = 0;
  float target = 0;
  float stiffness = 0;
  float damping = 0;

  bool step(float dt);
};

// The five fades of a tree row.
struct RowFx {
  enum : size_t { Opacity = 0, Hover = 1, Flash = 2, Bounce = 3, Lift = 4 };
  std::array<Fade, 5> f{
      Fade{1, 0, 1, 260, 30}, Fade{0, 0, 0, 1100, 66}, Fade{0, 0, 0, 22, 9.4f},
      Fade{1, 0, 1, 600, 15}, Fade{0, 0, 0, 170, 26},
  };
  Fade& operator[](size_t i) { return f[i]; }
  const Fade& operator[](size_t i) const { return f[i]; }
  bool step(float dt);
};

// One visible row of the flattened tree.
struct Row {
  store::Entry entry;
  uint64_t depth = 0;
};

// The open or close animation of the block of rows below one folder.
struct Drawer {
  std::optional<size_t> anchor{};  // only the block folded into a folder that starts being dragged
  std::vector<Row> rows{};          // a closing drawer's rows, which the list no longer holds
  size_t open_rows = 0;             // an open drawer's rows, counted: they are the list's own
  std::optional<std::string> folder{};  // none: the whole library list
  std::optional<float> duration{};
  float height = 0;
  float start = 0;
  float elapsed = 0;
  bool open = true;
  bool done = false;

  size_t size() const { return open ? open_rows : rows.size(); }
  // `room`: height visible below the drawer's top; `full`: the height of all its rows.
  void step(float dt, float room, float full);
};

// A row that left the tree and fades out where it was drawn.
struct Leaving {
  Row row;
  Spring spring;
  Fade fade;

  // True while it is still to be drawn.
  bool step(float dt);
};

// The press or drag of a tree row.
struct Drag {
  std::string id;
  std::optional<std::string> parent;  // projected new parent; none = top level
  std::optional<std::string> hover;   // folder the pointer dwells on
  gui::Instant hover_since{};
  std::set<std::string> subtree;      // the pressed row and its descendants
  gui::Point press;
  gui::Point pointer;
  gui::Point grab;                    // pointer minus the row's corner at the press
  size_t slot = 0;
  size_t depth = 0;
  size_t base_depth = 0;
  size_t from = 0;
  size_t from_depth = 0;
  Spring ghost;
  Fade lift{0, 0, 0, 520, 24};
  bool started = false;
};

// One tree move applied in memory and waiting to be written.
struct PendingMove {
  std::string id;
  std::optional<std::string> parent;  // none = top level
  std::optional<std::string> before;  // none = last
  uint64_t record = 0;                // serial of its library undo record

  bool operator==(const PendingMove&) const = default;
};

// A box with a fade (the receiving-folder box) or a row place with a fade (the landing slot).
struct TargetBox {
  Spring4 spring;
  Fade fade;
};
struct SlotMark {
  Spring spring;
  Fade fade;
};

// The place of each visible row by its id: one flat table of open addressing, filled again
// with the rows after each listing change without a node to allocate per row.
class RowIndex {
 public:
  using value_type = std::pair<std::string_view, size_t>;
  using const_iterator = const value_type*;

  void assign(const std::vector<tree::Row>& rows);
  const_iterator find(std::string_view id) const;
  const_iterator end() const { return nullptr; }
  size_t size() const { return size_; }

 private:
  std::vector<value_type> slots_;  // a slot whose id has no data is free
  size_t size_ = 0;
};

// The sidebar tree's animation and drag state of one window.
struct SidebarDrag {
  std::deque<PendingMove> pending;
  std::vector<Row> rows;  // the rows drawn in the previous frame
  uint64_t rows_generation = 0;  // the tree cache's rows `rows` was copied from
  std::vector<Drawer> drawers;
  std::optional<Drag> drag;
  std::optional<std::string> hovered;
  std::optional<std::string> pill_id;
  std::optional<std::string> regrow;
  std::optional<std::string> rename_id;
  Fade rename_fade{1, 0, 1, 900, 60};
  std::optional<gui::Instant> last_frame;
  std::shared_ptr<std::optional<gui::Point>> origin = std::make_shared<std::optional<gui::Point>>();
  std::unordered_map<std::string, Spring> springs;
  std::unordered_map<std::string, RowFx> fx;
  std::unordered_map<std::string, Leaving> leaving;
  // Rows that may not be at rest (or are hovered): the frame steps these, not every row.
  // Whoever pushes a row's spring or fades from outside the frame wakes it.
  std::unordered_set<std::string> awake;
  // What the targets of rows at rest were last laid out for.
  struct Layout {
    uint64_t generation = 0;
    float width = -1;
    size_t shift = 0;  // rows from here on sit one pitch lower
    size_t block_begin = 0, block_end = 0;
    float inset = 0;
  };
  std::optional<Layout> laid_out;
  std::set<std::string> seen_expanded;
  std::set<std::string> parents;
  // Bumped by whoever reorders the rows the sidebar shows (queued moves among them); the tree,
  // the parent set and the visible rows below are kept between frames and built again only
  // when it or the listing's version moves.
  uint64_t listing_revision = 0;
  struct TreeCache {
    uint64_t revision = 0;
    uint64_t version = 0;
    std::unique_ptr<tree::Tree> tree;
    // The visible rows of `tree` with `expanded` open and `hidden` left out.
    std::set<std::string> expanded;
    std::set<std::string> hidden;
    bool rows_valid = false;
    uint64_t generation = 0;  // counts rebuilds of `rows`
    std::vector<tree::Row> rows;
    RowIndex index;
  };
  std::shared_ptr<TreeCache> tree_cache = std::make_shared<TreeCache>();
  std::optional<Spring> pill;
  bool pill_moving = false;
  std::optional<SlotMark> slot_mark;
  std::optional<TargetBox> target_box;
  bool saving = false;
  bool rendered = false;
  bool was_reset = false;
  bool chevron_press = false;
  bool alt_press = false;

  // Forgets the row animation so the tree is rebuilt from rest on the next frame.
  void reset();
  void wake(const std::string& id) { awake.insert(id); }
};

// Shadows with each colour's alpha multiplied by `factor` clamped to [0, 1].
std::vector<gui::BoxShadow> faded(std::vector<gui::BoxShadow> shadows, float factor);

}  // namespace sidebar_drag
