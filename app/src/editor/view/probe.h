#pragma once
// Probes: named pieces of the geometry the last frame recorded, which the overlays anchor to,
// and the small state the overlays keep on the editor between frames.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app.h"
#include "geometry.h"
#include "model/model.h"
#include "editor/view/editor_fwd.h"

namespace input {
class TextField;
}

namespace editor::overlays {

struct Probe {
  enum class Kind : uint8_t { Text, Block, TableSlot, Image, FileCard, Object };
  Kind kind = Kind::Block;
  model::BlockId block = 0;
  size_t offset = 0;    // Text and Object: byte offset; TableSlot: row or column index
  bool column = false;  // TableSlot: a column strip rather than a row strip

  static Probe text(model::BlockId b, size_t off) { return {Kind::Text, b, off, false}; }
  static Probe of_block(model::BlockId b) { return {Kind::Block, b, 0, false}; }
  static Probe slot(model::BlockId table, bool col, size_t index) { return {Kind::TableSlot, table, index, col}; }
  static Probe image(model::BlockId b) { return {Kind::Image, b, 0, false}; }
  static Probe file_card(model::BlockId b) { return {Kind::FileCard, b, 0, false}; }
  static Probe object(model::BlockId b, size_t off) { return {Kind::Object, b, off, false}; }

  bool operator==(const Probe&) const = default;
};

using ProbeLog = std::vector<std::pair<Probe, std::optional<gui::Bounds>>>;

// True when a logged answer differs from a fresh one: presence, then the four numbers exactly.
inline bool answer_moved(const std::optional<gui::Bounds>& a, const std::optional<gui::Bounds>& b) {
  if (a.has_value() != b.has_value()) return true;
  if (!a) return false;
  return a->origin.x != b->origin.x || a->origin.y != b->origin.y || a->size.w != b->size.w ||
         a->size.h != b->size.h;
}

// What the overlays remember between frames.
struct Ui {
  // The hovered cell of the open size picker as (rows, columns), 1-based; (0, 0) for none.
  std::pair<size_t, size_t> size_hover{0, 0};
  // The toolbar triggers and drop-down holders under the pointer (0 trigger, 1 holder).
  std::vector<uint8_t> hovered_keys;
  // The equation editor already asked for a frame in the current streak of misses.
  bool equation_miss = false;
  // The formula (block, byte offset) whose editor the page was last scrolled for.
  std::optional<std::pair<model::BlockId, uint64_t>> equation_shown;
  // The probes this frame's panels asked, checked again at paint.
  ProbeLog probes;
  // The fields of the code-language menu's search and of the equation editor.
  gui::Entity<input::TextField> lang_field, equation_field;
};

// What this editor's overlays remember.
Ui& ui(view::Editor& e);
const Ui& ui(const view::Editor& e);

// The rectangle a probe names in the last frame's geometry, from the floating layer, which
// logs it so that the paint sees whether it moved.
std::optional<gui::Bounds> ask(view::Editor& e, const Probe& p);

}  // namespace editor::overlays
