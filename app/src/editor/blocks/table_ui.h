#pragma once
// The table interface state held by the editor: the drag in progress, the hovered insert
// button, the delete hover of the table toolbar and the geometry the renderer records.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

#include "clock.h"
#include "geometry.h"
#include "model/model.h"
#include "editor/view/editor_fwd.h"

namespace editor::table {

// (table, axis: 0 row / 1 column, index) -> rectangle of that row or column bar,
// recorded by the table renderer each frame.
using SlotKey = std::tuple<model::BlockId, uint8_t, size_t>;
using SlotMap = std::map<SlotKey, gui::Bounds>;
using SharedSlots = std::shared_ptr<SlotMap>;
// Table -> window bounds of its pinned header row (without the row-bar column).
using PinnedMap = std::map<model::BlockId, gui::Bounds>;
using SharedPinned = std::shared_ptr<PinnedMap>;

// The insert button under the pointer: before row or column `index` (after the last one
// when it equals the count).
struct InsertHover {
  model::BlockId table = 0;
  bool column = false;
  size_t index = 0;
  bool operator==(const InsertHover&) const = default;
};

// A press on a bar inside the selected whole rows or columns, possibly moving them.
struct Move {
  std::optional<std::pair<size_t, float>> drop;  // boundary and indicator offset
  model::BlockId table = 0;
  size_t pressed = 0;
  size_t span_lo = 0, span_hi = 0;
  gui::Point press, pointer;
  bool column = false;
  bool moved = false;
};
// A column width drag.
struct Resize {
  model::BlockId table = 0;
  size_t column = 0;
  float start_x = 0, start_width = 0, width = 0;
};
// A press on a bar extended by dragging over further bars.
struct Select {
  model::BlockId table = 0;
  bool column = false;
};

struct TableDrag {
  std::variant<Move, Resize, Select> v;
  model::BlockId table() const {
    return std::visit([](const auto& d) { return d.table; }, v);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&v);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v);
  }
};

struct TableUi {
  std::optional<TableDrag> drag;
  // The last auto-scroll step of a row or column move.
  std::optional<gui::Instant> scrolled_at;
  std::optional<InsertHover> insert_hover;
  SharedPinned pinned_headers = std::make_shared<PinnedMap>();
  SharedSlots slots = std::make_shared<SlotMap>();
  // The pointer is over the delete control of the table toolbar.
  bool delete_hover = false;
  // A row or column move hides the table toolbar while it lasts.
  bool toolbar_suppressed = false;
};

// This editor's table state.
TableUi& ui(view::Editor& e);
const TableUi& ui(const view::Editor& e);

}  // namespace editor::table
