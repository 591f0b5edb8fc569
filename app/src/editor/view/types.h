#pragma once
// Page records of the block renderer that the editor holds between frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core.h"
#include "geometry.h"
#include "model/model.h"
#include "richtext/text_layout.h"
#include "scroll.h"

namespace editor::render {

// One row of the page list: the document header, a block, or the footer.
struct Item {
  enum class Kind : uint8_t { Header, Block, Footer };
  Kind kind = Kind::Header;
  std::vector<uint32_t> path;  // Block: index in the top-level list, then among each block's children
  float gap = 0;               // Block: space above the row

  static Item header() { return {}; }
  static Item footer() { return {Kind::Footer, {}, 0}; }
  static Item block(std::vector<uint32_t> path, float gap) { return {Kind::Block, std::move(path), gap}; }
  bool operator==(const Item&) const = default;
};

// Derived data of the document shared by the renderer's rows, kept while the engine's
// version stays the same (units, equation numbers) or renewed every frame (the rest).
struct Frame {
  std::optional<uint64_t> version;
  std::shared_ptr<const std::vector<core::Unit>> units = std::make_shared<std::vector<core::Unit>>();
  std::shared_ptr<const std::unordered_map<model::BlockId, uint32_t>> eq_numbers =
      std::make_shared<std::unordered_map<model::BlockId, uint32_t>>();
  std::shared_ptr<const std::unordered_set<model::BlockId>> selected =
      std::make_shared<std::unordered_set<model::BlockId>>();
  bool focused = false;
};

// Where the outline panel goes beside the page.
enum class OutlineMode : uint32_t { None = 0, Docked = 1, Collapsed = 2, Floating = 3 };

// The page's horizontal layout of the last frame.
struct PageLayout {
  OutlineMode outline = OutlineMode::None;
  float outline_width = 0;
  float left = 0;
  float right = 0;
  float width = 0;
  bool operator==(const PageLayout&) const = default;
};

// A pending scroll of the page: to the caret, to a find hit, or to a block.
// The page carries it out after painting and clears it.
struct Reveal {
  enum class Kind : uint8_t { Caret = 0, FindHit = 1, Block = 2 };
  Kind kind = Kind::Caret;
  bool flag = false;
  model::BlockId block = 0;  // FindHit and Block; 0 is the title
  size_t offset = 0;         // FindHit: byte offset in the block's text
  uint8_t attempts = 0;      // frames spent jumping to the target's row
};

// One replacement of rows in the page list: rows [from, to) became `count` new rows.
struct Splice {
  size_t from = 0, to = 0, count = 0;
  bool operator==(const Splice&) const = default;
};

// What the selection's word count was taken for.
struct ChipKey {
  uint64_t version = 0;
  core::Pos anchor, head;
  std::optional<core::BlockSel> block_sel;
  bool operator==(const ChipKey&) const = default;
};

// What the rows of one top-level block were made from.
struct TopRows {
  uint32_t rows = 0;        // page rows it gives (none when a folded heading hides it)
  uint32_t units = 0;       // caret stops it gives
  bool numbered = false;    // holds a heading or an inline object (numbers of others depend on it)
};

// The last rebuild of the rows: an edit that tells its top-level reach redoes the rows of
// the blocks it touched when nothing else the rows depend on changed since.
struct RowsBase {
  uint64_t version = 0;  // engine version the rows were made for
  uint64_t seed = 0;     // style part of every row key
  std::vector<TopRows> tops;  // one per top-level block
};

// What the rows of the last frame recorded, for the rows that keep it while they are out of
// view: a row of the overdraw that nothing touched is not drawn again, and its geometry moves
// with it.
struct KeptRows {
  bool allowed = false;  // this frame may keep rows
  bool rebuilt = false;  // this frame's resync made every row again
  std::optional<std::pair<size_t, size_t>> touched;  // top-level blocks [from, to) it made again
  gui::Size viewport;
  float left = -1, width = -1;
  text::LayoutMap layouts;                                  // the last frame's
  std::unordered_map<model::BlockId, gui::Bounds> bounds;   // the last frame's
  std::unordered_map<model::BlockId, float> tops, next_tops;  // row tops: the last frame's, this one's
  // Rows in view this frame offers to put back from their last drawing (gui::cached).
  std::unordered_set<model::BlockId> shown;
};

// The marker columns of numbered runs (render::number_column).
struct NumberColumns {
  static constexpr size_t CAP = 1024;
  std::optional<uint64_t> version;
  std::unordered_map<uint64_t, float> runs;    // this version's runs, by their first item
  std::unordered_map<uint64_t, float> widths;  // by length, start numbers, depth and face
};

// The renderer's own state kept in the editor between frames.
struct PageState {
  std::vector<uint64_t> row_keys;  // one per entry of Editor::items
  // Set when the rows can be redone in part: no salts, no folded top-level heading.
  std::optional<RowsBase> rows_base;
  // Units and equation numbers found by the last resync, for this engine version.
  std::optional<uint64_t> derived_version;
  std::shared_ptr<const std::vector<core::Unit>> units;
  std::shared_ptr<const std::unordered_map<model::BlockId, uint32_t>> eq_numbers;
  // A long document's rows are made a slice at a time: the top-level blocks from this one on
  // have none yet (nor caret stops in `units`; `rows_base` counts none for them). Later turns
  // make the rest while the window answers.
  std::optional<size_t> tail;
  bool tail_queued = false;  // a turn to make the next slice is asked for
  // `units` while the slices append to it in place (nothing reads it across turns).
  std::shared_ptr<std::vector<core::Unit>> tail_units;
  // Blocks drawn in this frame that may carry a handle, parents first.
  std::shared_ptr<std::vector<model::BlockId>> drawn = std::make_shared<std::vector<model::BlockId>>();
  // Visual rows per hard line of every code text laid out in the previous frame.
  std::unordered_map<model::BlockId, std::vector<size_t>> code_rows;
  // Sideways scroll of every unwrapped code text drawn so far.
  std::unordered_map<model::BlockId, gui::ScrollHandle> code_scroll;
  bool hover_clipped = false;
  NumberColumns number_columns;
  // Room for the next rebuild's `rows_base` of a long document, made with it on another thread
  // (one entry per top-level block, each counted as numbered).
  std::vector<TopRows> spare_tops;
  // The engine version the editor's heading numbers were found for.
  std::optional<uint64_t> numbers_version;
  // Outline entries: whether the document has any, for the engine version they were found for.
  std::optional<uint64_t> outline_version;
  size_t outline_entries = 0;
  // Frames in a row that found the page still moving (settling stops after a few).
  uint32_t unsettled = 0;
  bool settling = false;  // this frame was asked for by the settle check
  // Diagnostics of the row list: rebuilds of the rows (each walks the document) and the
  // last splice of the list.
  std::optional<ChipKey> chip_key;
  std::optional<uint64_t> chip_words;
  uint64_t row_walks = 0;
  uint64_t partial_rebuilds = 0;  // rebuilds that redid only the rows of the touched blocks
  uint64_t tail_slices = 0;       // slices of a long document's rows made after its first frame
  std::optional<Splice> last_splice;
  KeptRows kept;
  uint64_t kept_rows = 0;  // rows kept out of view, over all frames
  uint64_t put_back_rows = 0;  // rows in view put back from their last drawing, over all frames
  size_t rows_built = 0;       // block rows built in this frame
};

// Each window's last page viewport with a width above zero (an App global): a document
// opened in a window lays its first frame out at that window's width, before its own list
// has been laid out.
struct PageViewports {
  std::unordered_map<uint64_t, gui::Size> sizes;  // by gui::WindowId
};

}  // namespace editor::render
