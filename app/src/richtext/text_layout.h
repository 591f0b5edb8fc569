#pragma once
// Measuring, wrapping and the layout record of rich text: where every row and character is
// on screen, for the caret, clicks, input-method rectangles, overlays and painting.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry.h"
#include "model/model.h"
#include "richtext/inline_objects.h"
#include "text/text_system.h"
#include "window.h"

namespace editor::text {

// One hard line: its byte offset in the element's text and its shaped (and wrapped) line.
struct Line {
  size_t start = 0;
  gui::WrappedLine line;
  bool aligned = false;  // its rows carry the element's alignment (set when placed)
};

struct Prepared {
  std::vector<Line> lines;
  std::vector<std::pair<float, float>> rows;  // (height, shift) per visual row
  std::vector<std::shared_ptr<const EqGeom>> objects;
  bool wrapped = false;
  float width = 0;
  float line_height = 0;
  float height = 0;
};

struct Row {
  size_t start = 0, end = 0;
  size_t line = 0;
  float y = 0;
  float height = 0;
  float shift = 0;  // space above the row's text for objects that reach higher
  float x0 = 0;     // x of the row's first glyph in its hard line
  float dx = 0;     // alignment offset
};

struct Placed {
  size_t key = 0;
  gui::Bounds rect;
};

// The drawn caret's width; it is also the width of the caret's rectangle told to input methods.
inline constexpr float CARET_WIDTH = 2;

struct TextLayout {
  std::vector<Line> lines;
  std::vector<Row> rows;
  std::vector<Placed> eqs;    // formulas
  std::vector<Placed> chips;  // document links, files, buttons, reminders
  gui::Bounds bounds;
  float line_height = 0;
  bool code = false;

  // Top of the caret at a byte offset (its height is line_height).
  gui::Point position_for(size_t index) const;
  // The byte offset nearest to x within a row.
  size_t index_in_row(size_t row, float x) const;
  // One rectangle per visual row covered by [start, end).
  std::vector<gui::Bounds> rects_for(size_t start, size_t end) const;
  // Visual rows per hard line.
  std::vector<size_t> rows_per_line() const;
  // The row that holds the caret at index, as position_for chooses it; none without rows.
  std::optional<size_t> row_for(size_t index) const;
};

using LayoutMap = std::unordered_map<model::BlockId, TextLayout>;
using SharedLayouts = std::shared_ptr<LayoutMap>;

// The layout of a block, or of the title when there is no block; none before the first frame.
inline const TextLayout* layout_of(const LayoutMap& layouts, std::optional<model::BlockId> block) {
  auto it = layouts.find(block.value_or(model::TITLE_ID));
  return it == layouts.end() ? nullptr : &it->second;
}

// One placed inline object of a frame.
struct PlacedEq {
  std::shared_ptr<const EqGeom> geom;
  gui::Hitbox hitbox;
  gui::Point origin;  // reference point
  gui::Bounds rect;
};

// The candidate whose layout is nearest to the point, and the byte offset there.
std::optional<std::pair<model::BlockId, size_t>> hit_test(const LayoutMap& layouts,
                                                          std::span<const model::BlockId> candidates, gui::Point point);

// ---- line breaking for text with letter spacing or objects ----

// Characters that may not start or end a row.
bool no_break_before(char32_t c);
bool no_break_after(char32_t c);

struct GlyphPos {
  size_t run_ix = 0, glyph_ix = 0;
  size_t index = 0;  // byte of its character in the line
  float x = 0;
};
struct LineObject {
  size_t offset = 0;  // in the line
  bool block = false;
};
// Greedy breaking over a line whose glyph positions already hold spacing and object widths.
std::vector<gui::WrapBoundary> wrap_spaced(std::string_view text, std::span<const GlyphPos> glyphs,
                                           std::span<const LineObject> objects, float width, float line_width);
// Shifts glyphs for letter spacing and gives each object's character the object's advance.
void adjust_line(gui::ShapedLine& line, float spacing, std::span<const std::shared_ptr<const EqGeom>> objects,
                 size_t line_start);

// Height and shift of a row from the objects in it (a row without objects: line height, 0).
std::pair<float, float> row_metrics(float line_height, float ascent, float descent, float size,
                                    std::span<const EqGeom* const> objects);

// What the measuring step works on.
struct MeasureInput {
  ShapingInput shaping;
  TextSpec spec;
  uint32_t first_equation = 0;
  std::shared_ptr<const ObjectServices> services;  // none: the thread's
};
// Measures at a wrap width (none: one row per hard line) for a known width or an unbounded one.
Prepared measure(const MeasureInput& in, gui::TextSystem& ts, std::optional<float> wrap_width,
                 std::optional<float> known_width);
// Width the measurement reports when nothing fixes it.
float measured_width(const Prepared& p);

// Rows and placed objects in the element's bounds; hitboxes go to `window` when given.
// Rows of an empty text (a shown placeholder) all sit at offset 0.
TextLayout place(Prepared&& p, gui::Bounds bounds, uint8_t align, const TextSpec& spec, gui::Window* window,
                 std::vector<PlacedEq>* placed, bool text_empty);

}  // namespace editor::text
