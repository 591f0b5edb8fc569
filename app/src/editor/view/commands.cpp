// Editing commands of the key table: Enter and soft breaks, the deleting keys, Tab and
// Shift-Tab, undo and redo, turning blocks into other kinds, to-do, alignment, moving
// blocks, code languages, reminders, tables and dividers.
#include <cmath>

#include "editor/view/editor.h"
#include "editor/view/slash.h"

namespace editor::view {

namespace {

// Leading spaces and tabs of s.
size_t indent_len(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && (s[n] == ' ' || s[n] == '\t')) ++n;
  return n;
}

// Offset of the start of the line holding c. The search begins at c - 1, so a caret right before a
// newline still belongs to the line that newline ends: in "ab\ncd", 2 gives 0 and 4 gives 3. Zero
// is handled apart because c - 1 would wrap around.
size_t line_start(std::string_view t, size_t c) {
  size_t nl = t.rfind('\n', c == 0 ? std::string_view::npos : c - 1);
  return (c == 0 || nl == std::string_view::npos) ? 0 : nl + 1;
}

}  // namespace

// An open menu gets the key first, then the features, and only then the document; whichever takes
// it ends the handling.
void Editor::enter(gui::Window& w, Cx& cx) {
  typing_ = true;
  if (menu_key(ListKey::Enter, w, cx)) return;
  if (feature_key(FeatureKey::Enter, w, cx)) return;
  if (core_.selection().block_sel) {
    core_.enter_from_block_sel();
  } else if (core_.selection().head.block && core_.is_code(*core_.selection().head.block) && core_.selection().anchor == core_.selection().head) {
    // A new line keeps the indentation before the caret, as an undo step of its own.
    std::string_view t = core_.text_of(core_.selection().head.block)->text;
    size_t c = std::min(core_.selection().head.offset, t.size());
    size_t s = line_start(t, c);
    // Only the part of the line before the caret is searched for indentation, so with the caret at
    // column 2 of a line indented by 4 the new line gets 2 spaces. The result is a string of its
    // own because t views the text that insert_text is about to change.
    std::string insert = "\n" + std::string(t.substr(s, indent_len(t.substr(s, c - s))));
    core_.stop_coalescing();
    core_.insert_text(insert);
    core_.stop_coalescing();
  } else if (!core_.markdown_enter_shortcut()) {
    core_.enter();
  }
  changed(w, cx);
}

void Editor::soft_break(gui::Window& w, Cx& cx) {
  // The title has no block id and so takes no line break.
  if (core_.selection().block_sel || !core_.selection().head.block) return;
  core_.stop_coalescing();
  core_.insert_text("\n");
  core_.stop_coalescing();
  changed(w, cx);
}

// Features come first, then selected cells, then selected blocks, then text. Only the two
// single-character keys clear selected cells; the word and line keys go on to the later cases.
void Editor::delete_keys(Erase which, gui::Window& w, Cx& cx) {
  if (which == Erase::Back) typing_ = true;
  if (feature_key(FeatureKey::Delete, w, cx)) return;
  const bool one_char = which == Erase::Back || which == Erase::Forward;
  if (one_char && core_.selection().cell_sel) {
    core_.table_clear_cells();
  } else if (core_.selection().block_sel) {
    core_.delete_selected_blocks();
  } else {
    switch (which) {
      case Erase::Back: core_.backspace(); break;
      case Erase::Forward: core_.delete_forward(); break;
      case Erase::WordBack: core_.delete_word_back(); break;
      case Erase::ToLineStart: core_.delete_to_start(); break;
      case Erase::WordForward:
        if (!(core_.selection().anchor == core_.selection().head)) {
          core_.delete_selection();
        } else {
          const model::RichText* rt = core_.text_of(core_.selection().head.block);
          size_t c = core_.selection().head.offset;
          if (rt && c < rt->text.size()) {
            // Deletes a word by first stretching the selection to the word boundary, so the
            // removal takes the same path as that of any selected range. At the end of the text
            // there is no word left, and delete_forward decides what happens.
            core_.set_head({core_.selection().head.block, core::next_word(rt->text, c)});
            core_.delete_selection();
          } else {
            core_.delete_forward();
          }
        }
        break;
    }
  }
  if (one_char) toolbar_hidden_ = true;
  changed(w, cx);
}

// Code is tested before cell_step, so Tab in a code block inserts four spaces even where a table
// cell could be stepped from. Indenting is what remains when no cell step was made.
void Editor::tab(gui::Window& w, Cx& cx) {
  if (core_.selection().block_sel) core_.indent();
  else if (core_.selection().head.block && core_.is_code(*core_.selection().head.block)) core_.insert_text("    ");
  else if (!core_.cell_step(true)) core_.indent();
  changed(w, cx);
}

void Editor::shift_tab(gui::Window& w, Cx& cx) {
  if (core_.selection().block_sel) {
    core_.outdent();
  } else if (core_.selection().head.block && core_.is_code(*core_.selection().head.block)) {
    std::optional<BlockId> block = core_.selection().head.block;
    std::string_view t = core_.text_of(block)->text;
    size_t h = std::min(core_.selection().head.offset, t.size());
    size_t s = line_start(t, h);
    // Removes up to four spaces from the start of the head's line. A line that begins with a tab
    // or with text is left alone.
    if (s < t.size() && t[s] == ' ') {
      size_t n = 0;
      while (n < 4 && s + n < t.size() && t[s + n] == ' ') ++n;
      // Must precede the edit through block_mut, so that undo has the state before it.
      core_.checkpoint(core::EditKind::Structural);
      core_.block_mut(*block)->text.replace(s, s + n, model::RichText{});
      // The caret moves back by the n removed spaces but not past the line start. For a line
      // starting at 10 with 4 spaces removed, 17 becomes 13 and 12 stays on the line at 10. The
      // test of h against n keeps the unsigned subtraction from wrapping.
      size_t at = std::max(s, h >= n ? h - n : 0);
      core_.collapse({block, at});
    }
  } else if (!core_.cell_step(false)) {
    core_.outdent();
  }
  changed(w, cx);
}

void Editor::history(bool redo, gui::Window& w, Cx& cx) {
  feature_key(FeatureKey::History, w, cx);
  menus_.slash_.reset();
  marked_.reset();
  if (redo) core_.redo();
  else core_.undo();
  changed(w, cx);
}

void Editor::cut(gui::Window& w, Cx& cx) {
  // Nothing is deleted unless something was copied.
  if (!copy_selection(cx)) return;
  // A caret on a block without text is not a range, so the block is selected first and then
  // deleted as a whole.
  if (std::optional<BlockId> object = selected_object()) {
    core_.select_block(*object);
    core_.delete_selected_blocks();
  } else if (core_.selection().cell_sel) core_.table_clear_cells();
  else if (core_.selection().block_sel) core_.delete_selected_blocks();
  else core_.delete_selection();
  changed(w, cx);
}

// For code and callouts only the tag of kind counts: code gets the language last chosen in
// set_lang, a callout whatever new_callout_kind() returns.
void Editor::turn(const model::BlockKind& kind, bool toggle, gui::Window& w, Cx& cx) {
  std::vector<BlockId> ids = core_.selected_blocks();
  model::BlockKind k = kind;
  if (kind.tag() == model::BlockKind::Tag::Code) {
    model::BlockKind::Code code;
    code.lang = last_lang_;
    k = code;
  } else if (kind.tag() == model::BlockKind::Tag::Callout) {
    k = new_callout_kind();
  }
  if (toggle) core_.toggle_turn_into(ids, k);
  else core_.turn_into(ids, k);
  changed(w, cx);
}

void Editor::toggle_todo(gui::Window& w, Cx& cx) {
  for (BlockId id : core_.selected_blocks()) {
    const model::BlockKind* k = core_.kind_of(id);
    if (k && k->tag() == model::BlockKind::Tag::Checkbox) core_.toggle_todo(id);
  }
  changed(w, cx);
}

void Editor::align(uint8_t alignment, gui::Window& w, Cx& cx) {
  if (settings_.markdown) return;
  // Values above 2 are cut to 2 before the cast, so 7 is applied as 2.
  core_.set_align(core_.selected_blocks(), static_cast<model::Align>(std::min<uint8_t>(alignment, 2)));
  changed(w, cx);
}

// The first selected block speaks for the whole selection; 0 is also the answer when nothing is
// selected.
uint8_t Editor::current_align() const {
  std::vector<BlockId> ids = core_.selected_blocks();
  if (ids.empty()) return 0;
  const model::Block* b = core_.block(ids.front());
  return b ? static_cast<uint8_t>(b->align) : 0;
}

// Moves the neighbour across the selection instead of moving the selected blocks. With siblings A
// B C D and B, C selected, down puts D before B, giving A D B C, and up puts A after C, giving B C
// A D. At the end of the sibling list nothing moves.
void Editor::move_block_by(bool down, gui::Window& w, Cx& cx) {
  std::vector<BlockId> ids = core_.selected_blocks();
  if (ids.empty()) return;
  BlockId anchor = down ? ids.back() : ids.front();
  auto path = core_.path(anchor);
  if (!path) return;
  auto sib = core::siblings_at(core_.document().blocks, *path);
  if (!sib || sib->second >= sib->first->size()) return;
  const std::vector<model::Block>& list = *sib->first;
  size_t j = sib->second;
  if (down && j + 1 < list.size()) core_.move_block(list[j + 1].id, ids.front(), false);
  else if (!down && j > 0) core_.move_block(list[j - 1].id, ids.back(), true);
  changed(w, cx);
}

void Editor::set_lang(BlockId block, std::string name, gui::Window& w, Cx& cx) {
  core_.checkpoint(core::EditKind::Structural);
  if (core_.is_code(block))
    if (model::Block* b = core_.block_mut(block)) b->kind.get_if<model::BlockKind::Code>()->lang = name;
  // Remembered even if the block is not code, for the next block turned into code. The name is
  // moved away here, so the block has to get its copy first.
  last_lang_ = std::move(name);
  menus_.overlay_.reset();
  w.focus(focus_);
  cx.notify();
  changed(w, cx);
}

void Editor::insert_table(size_t rows, size_t cols, gui::Window& w, Cx& cx) {
  // At least one row and one column, which the access to the first cell below relies on.
  rows = std::max<size_t>(rows, 1);
  cols = std::max<size_t>(cols, 1);
  model::Table t;
  t.widths.assign(cols, 100.0f);
  for (size_t r = 0; r < rows; ++r) {
    std::vector<model::TableCell> row;
    for (size_t c = 0; c < cols; ++c) row.push_back(model::TableCell::empty());
    t.rows.push_back(std::move(row));
  }
  // Read before t is moved into the new block; afterwards the table here can no longer be asked
  // for it.
  BlockId first = t.rows[0][0].blocks[0].id;
  BlockId id = core_.insert_block(model::Block(model::BlockKind(std::move(t))));
  core_.ensure_paragraph_after(id);
  core_.collapse({first, 0});
  changed(w, cx);
}

}  // namespace editor::view
