#pragma once
// The page's block renderers: one page row drawn with the row context of editor/view/render.h,
// and the frame and geometry of the page.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/view/render.h"

namespace editor::render {

// The row context with the renderers of the page's own blocks; pictures, files and sub-page
// lists come from their features (image_block, file_block, sub_page_list).
struct Rows : R {
  // The block at `index` of `siblings`, in its frame.
  gui::AnyElement block(const Block& b, const std::vector<Block>& siblings, size_t index, const Place& place);
  // A sibling list as a full-width column, each visible block below its gap.
  gui::AnyElement blocks(const std::vector<Block>& list, const Place& place);
  // The indented children of a text or list block; empty when they are hidden or rows of their own.
  gui::AnyElement children_of(const Block& b, const Place& place);

  // Paragraphs and headings.
  gui::AnyElement text_block(const Block& b, const Place& place);
  // Bulleted, numbered and to-do items (list.cpp).
  gui::AnyElement list_item(const Block& b, const std::vector<Block>& siblings, size_t index, const Place& place);
  // Quotes, callouts, dividers and raw elements (containers.cpp).
  gui::AnyElement quote(const Block& b, const Place& place);
  gui::AnyElement callout(const Block& b, const Place& place);
  gui::AnyElement divider();
  gui::AnyElement raw_element(const Block& b);
  // Code blocks with their header bar, fold button and line numbers (code.cpp).
  gui::AnyElement code_block(const Block& b, const std::string& lang, bool wrap);
  // The fold triangle left of a block that can fold; none when it is not shown.
  std::optional<gui::AnyElement> fold_button(const Block& b, const Place& place);
  // Tables with their bars, drags and pinned header (table.cpp); column grids (grid.cpp).
  gui::AnyElement table(const Block& b, const model::Table& t, const Place& place);
  // The table inside a block drag's ghost (ghost_table.cpp).
  gui::AnyElement ghost_table(const Block& b, const model::Table& t);
  gui::AnyElement grid(const Block& b, const Place& place);
  // The text style of a block of that kind (level: a heading's level, a to-do's done flag).
  static text::TextSpec spec_for(model::BlockKind::Tag kind, uint8_t level, const Place& place);
  // The rich-text element of a block's text (block 0 is the title); sets the caret flag of the text style it is given.
  text::RichTextElement text_el(BlockId id, const model::RichText& text, text::TextSpec& spec, model::Align align,
                                std::optional<std::string> placeholder);

 private:
  gui::AnyElement kind_element(const Block& b, const std::vector<Block>& siblings, size_t index, const Place& place);
  // A sibling list and everything below it as one column, walked without recursion.
  gui::AnyElement flat_blocks(const std::vector<Block>& list, const Place& place);
};

// Whether the fold triangle shows beside a block, and its quarter turns (0 down, 1 right)
// after `seconds` of its turn (none: at rest).
bool fold_shown(const view::Editor& e, const Block& b, const Place& place, bool ghost);
float fold_turn(bool folded, std::optional<float> seconds);

// ---- the page frame ----

// Rebuilds the rows and their keys when the frame key changed and splices the changed
// range into the list.
void resync_rows(view::Editor& e, gui::Window& window);
// The top-level reach of the edits since the rows were last made, when every one told it
// and none touched a heading, an inline object or a folded heading (so heading numbers, the
// outline's entries and equation numbers stay); none otherwise.
std::optional<core::TopSplice> plain_reach(const view::Editor& e);
// Makes the rows of the next slice of a long document's blocks still without any (after the
// rows of the others, before the footer). True while some remain.
bool extend_rows(view::Editor& e);
// Renews the frame data the rows read (units and equation numbers only on a new version).
void refresh_frame_data(view::Editor& e, bool focused);

// ---- page geometry ----

// The margins of the page for a viewport width, a page width (none: full width), whether
// the document has outline entries and whether the outline is open.
PageLayout page_layout(float viewport, std::optional<float> page_width, bool has_outline, bool outline_open);
// The page width of a document's width setting under the active style; none for full width.
std::optional<float> page_width_of(store::PageWidth mode);

}  // namespace editor::render
