// Inline marks, text and background colours with the memory of the last ones, block
// backgrounds, and the styles of callout blocks.
#include <algorithm>

#include "editor/view/editor.h"
#include "editor/view/slash.h"

namespace editor::view {

namespace {

// Whole blocks the formatting commands act on: the text blocks of selected cells, or
// the selected blocks; none for a caret or a text selection.
std::vector<BlockId> target_blocks(const core::Core& c) {
  // Cells win over blocks when both selections are set. An empty result tells callers to work on
  // the caret or text selection instead.
  if (c.selection().cell_sel) return c.cell_text_blocks();
  if (c.selection().block_sel) return c.block_sel_ids();
  return {};
}

// Leave falls through both branches, so the slot keeps its earlier colour.
void apply_request(std::optional<model::ColorName>& slot, const ColorRequest& r) {
  if (r.op == ColorRequest::Op::Set) slot = r.name;
  else if (r.op == ColorRequest::Op::Clear) slot.reset();
}

}  // namespace

// Over whole blocks the toggle is decided once for all of them: if one text block lacks the mark
// anywhere, every block gets it; otherwise it is removed everywhere. With two bold blocks and one
// plain, the first press makes all three bold and the second clears them.
void Editor::toggle_mark(uint8_t index, gui::Window& w, Cx& cx) {
  auto read = [index](const model::Marks& m) { return mark_of(m, index); };
  std::vector<BlockId> targets = target_blocks(core_);
  if (!targets.empty()) {
    bool set = false;
    for (BlockId id : targets) {
      const model::RichText* rt = core_.text_of(id);
      if (rt && !rt->all_marks(0, rt->size(), read)) {
        set = true;
        break;
      }
    }
    // Taken once ahead of the loop, so the blocks do not each get a checkpoint of their own.
    core_.checkpoint(core::EditKind::Structural);
    for (BlockId id : targets) {
      // A block selection can hold blocks without text; they are passed over here just as in the
      // scan above.
      if (!core_.text_of(id)) continue;
      model::Block* b = core_.block_mut(id);
      b->text.update_marks(0, b->text.size(), [&](model::Marks& m) { set_mark(m, index, set); });
    }
  } else {
    core_.toggle_mark(read, [index](model::Marks& m, bool on) { set_mark(m, index, on); });
  }
  changed(w, cx);
}

// True only when at least one stretch of text was examined and every one examined carries the mark
// throughout. The considered flag keeps a selection without text from counting as marked.
bool Editor::mark_active(uint8_t index) const {
  auto read = [index](const model::Marks& m) { return mark_of(m, index); };
  std::vector<core::Unit> stops = core_.units();
  bool considered = false;
  if (core_.selection().cell_sel || core_.selection().block_sel) {
    std::vector<BlockId> targets = target_blocks(core_);
    for (const core::Unit& u : stops) {
      if (!u.is_text || !u.block || std::find(targets.begin(), targets.end(), *u.block) == targets.end()) continue;
      const model::RichText* rt = core_.text_of(u.block);
      if (!rt->all_marks(0, rt->size(), read)) return false;
      considered = true;
    }
    return considered;
  }
  for (const core::Unit& u : stops) {
    if (!u.is_text) continue;
    auto r = core_.range_in(u.block, stops);
    // Units the selection does not reach, or where it covers no characters, have no say in the
    // result.
    if (!r || r->first >= r->second) continue;
    if (!core_.text_of(u.block)->all_marks(r->first, r->second, read)) return false;
    considered = true;
  }
  return considered;
}

void Editor::apply_color(const ColorRequest& text, const ColorRequest& background, gui::Window& w, Cx& cx) {
  // With the markdown setting on nothing happens at all: the remembered colours stay as they were
  // too.
  if (settings_.markdown) return;
  // Remembered before the edit, and whatever is selected, for apply_last_color to replay. Leave
  // keeps the older memory of that half.
  if (text.op != ColorRequest::Op::Leave) apply_request(last_colors_.first, text);
  if (background.op != ColorRequest::Op::Leave) apply_request(last_colors_.second, background);
  // Text and background are handled independently, so a request can set one and leave the other
  // alone. The same edit serves whole blocks and the text selection.
  auto edit = [&](model::Marks& m) {
    if (text.op == ColorRequest::Op::Set) m.set_color(text.name);
    else if (text.op == ColorRequest::Op::Clear) m.set_color(std::nullopt);
    if (background.op == ColorRequest::Op::Set) m.set_bg(background.name);
    else if (background.op == ColorRequest::Op::Clear) m.set_bg(std::nullopt);
  };
  std::vector<BlockId> targets = target_blocks(core_);
  if (!targets.empty()) {
    core_.checkpoint(core::EditKind::Structural);
    for (BlockId id : targets) {
      if (!core_.text_of(id)) continue;
      model::Block* b = core_.block_mut(id);
      b->text.update_marks(0, b->text.size(), edit);
    }
  } else {
    core_.apply_marks(edit);
  }
  changed(w, cx);
}

// A half with no remembered colour is sent as Clear, not Leave. With red text and no background
// remembered, the selection turns red and also loses any background it had.
void Editor::apply_last_color(gui::Window& w, Cx& cx) {
  auto request = [](const std::optional<model::ColorName>& c) {
    return c ? ColorRequest::set(*c) : ColorRequest::clear();
  };
  apply_color(request(last_colors_.first), request(last_colors_.second), w, cx);
}

void Editor::set_block_bg(BlockId block, std::optional<model::ColorName> color, gui::Window& w, Cx& cx) {
  std::vector<BlockId> ids = core_.block_sel_ids();
  // A block inside the block selection stands for the whole selection; one outside it is coloured
  // alone, and the selected blocks stay untouched.
  if (std::find(ids.begin(), ids.end(), block) == ids.end()) ids = {block};
  core_.set_block_bg(ids, color);
  changed(w, cx);
}

// The first feature that offers a style decides; later ones are not asked. If none does, a default
// CalloutStyle supplies the emoji.
model::BlockKind Editor::new_callout_kind() const {
  CalloutStyle s;
  for (const Feature* f : features_)
    if (auto style = f->callout_style()) {
      s = std::move(*style);
      break;
    }
  model::BlockKind k = menus::callout(s.emoji);
  // Fill and border are replaced as a pair. If the style has neither, those set by menus::callout
  // stay; if it has just one, the other is overwritten with its empty value.
  if (s.bg || s.border) {
    auto* c = k.get_if<model::BlockKind::Callout>();
    c->bg = s.bg;
    c->border = s.border;
  }
  return k;
}

void Editor::set_callout(BlockId block, const CalloutChange& change, gui::Window& w, Cx& cx) {
  core_.checkpoint(core::EditKind::Structural);
  const model::BlockKind* k = core_.kind_of(block);
  if (!k || k->tag() != model::BlockKind::Tag::Callout) {
    changed(w, cx);
    return;
  }
  auto* c = core_.block_mut(block)->kind.get_if<model::BlockKind::Callout>();
  switch (change.kind) {
    case CalloutChange::Kind::TextColor: c->text_color = change.value; break;
    case CalloutChange::Kind::Border: c->border = change.value; break;
    case CalloutChange::Kind::Background: c->bg = change.value; break;
    // One hue gives both parts: blue makes the fill light-blue and the border blue. The text
    // colour is left as it is.
    case CalloutChange::Kind::Theme:
      c->bg = "light-" + change.value.value_or("");
      c->border = change.value;
      break;
    case CalloutChange::Kind::Reset:
      c->bg = "light-orange";
      c->border = "orange";
      c->text_color.reset();
      break;
  }
  // None of the panel's changes alter the emoji, so the remembered one stays.
  std::optional<std::string> failed;
  // Every feature is given the resulting fill and border, even after one has reported a failure;
  // only the first message is kept for the toast. The block's own change stands either way.
  for (Feature* f : features_)
    if (auto said = f->keep_callout_style(c->bg, c->border); said && !failed) failed = std::move(said);
  changed(w, cx);
  if (failed) toast_kind(ui::ToastKind::Error, std::move(*failed), cx);
}

}  // namespace editor::view
