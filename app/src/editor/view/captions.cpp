/*
 * Gives code blocks and images an editable caption and keeps its text field and the document in
 * step. captions_in collects the captions under a block, and ensure_captions creates or refreshes
 * a field for each. What the person does in a field comes back through on_caption_event, which
 * stores the text or returns the focus to the editor. caption_focus_frame removes an image caption
 * that was left empty. The fields, keyed by block id, and the image being edited live in one
 * CaptionUi slot of the editor.
 */
#include "editor/view/captions.h"

#include <algorithm>

#include "base/localize.h"
#include "editor/view/long_table.h"
#include "editor/view/block_drag.h"
#include "editor/view/editor.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "themes/themes.h"
#include "ui/text_field.h"

namespace editor::caption {

using K = model::BlockKind;

// Nothing means the block has no caption at all. An image without one gives an empty text and so
// still gets a field. A code block shows the default name only while its caption is unset; one
// cleared to an empty text stays empty.
std::optional<std::string> caption_text(const model::Block& b) {
  if (const auto* c = b.kind.get_if<K::Code>())
    return c->caption ? *c->caption : settings::label("代码块");
  if (const auto* i = b.kind.get_if<K::Image>()) return i->caption.value_or("");
  return std::nullopt;
}

namespace {

// Adds the block's own caption before those of its descendants. A table's blocks are reached
// through its cells, not its children, hence the separate branch.
void walk(const model::Block& b, std::vector<Entry>& out) {
  if (auto t = caption_text(b)) out.push_back(Entry{b.id, b.kind.tag() == K::Tag::Code, std::move(*t)});
  if (const auto* table = b.kind.get_if<K::Table>()) {
    // The page asks for the captions of a long table's cells as it builds them.
    if (view::long_table_rows(table->rows.size())) return;
    for (const auto& row : table->rows)
      for (const auto& cell : row)
        for (const model::Block& c : cell.blocks) walk(c, out);
    return;
  }
  for (const model::Block& c : b.children) walk(c, out);
}

// The editor theme's caption token comes first. The general theme colour serves when the token is
// unknown, there is no style, or the style leaves it unset.
gui::Hsla caption_colour() {
  const int i = themes::token_index("caption");
  auto style = editor_theme::style();
  if (i >= 0 && style && style->tokens[size_t(i)]) return theme::adapt(*style->tokens[size_t(i)]);
  return theme::Theme::caption();
}

}  // namespace

std::vector<Entry> captions_in(const model::Block& b) {
  std::vector<Entry> out;
  // Children of an open nesting block are rows of their own, so their captions are left to those
  // rows rather than collected twice.
  if (drag::nesting_kind(b) && !b.folded && !b.children.empty()) return out;
  walk(b, out);
  return out;
}

}  // namespace editor::caption

namespace editor::view {

using FieldEvent = input::TextFieldEvent;

void Editor::ensure_captions(const std::vector<caption::Entry>& entries, gui::Window& window, Cx& cx) {
  for (const caption::Entry& e : entries) {
    auto it = caption::ui(*this).fields.find(e.block);
    if (it != caption::ui(*this).fields.end()) {
      const input::TextField& f = it->second.field.read(cx.app());
      // A focused field is never overwritten, so a refresh cannot disturb text being typed. Others
      // are set only when they differ, as after an undo.
      if (f.text == e.text || f.focus_handle.is_focused(window)) continue;
      it->second.field.update(cx.app(), [&](input::TextField& tf, input::TextField::Cx& fcx) { tf.set_text(e.text, fcx); });
      continue;
    }
    const bool code = e.code;
    auto field = cx.app().new_entity<input::TextField>([&](input::TextField::Cx& fcx) {
      input::TextField f(code ? "请输入代码块名称" : "输入图片描述", fcx.app());
      // Stores the function, not a colour, so the field can ask again after a theme change.
      f.text_color = caption::caption_colour;
      f.text_size = 13;
      if (code) {
        f.line_height = 30;
      } else {
        f.line_height = 20;
        f.wrap = true;
        f.centered = true;
      }
      f.text = e.text;
      f.selection = {f.text.size(), f.text.size()};
      return f;
    });
    const BlockId block = e.block;
    // The handler keeps the block's id, not a pointer, since blocks may move or go while the field
    // lives. The subscription is stored beside its field so that it lasts as long.
    gui::Subscription sub = cx.subscribe<input::TextField>(
        field, [block](Editor& ed, gui::Entity<input::TextField>, const FieldEvent& ev, Cx& c) {
          if (gui::Window* w = c.app().window(ed.window_id_)) ed.on_caption_event(block, ev, *w, c);
        });
    caption::ui(*this).fields.emplace(e.block, caption::Field{std::move(field), std::move(sub)});
  }
}

void Editor::on_caption_event(BlockId block, FieldEvent ev, gui::Window& window, Cx& cx) {
  // The block may be gone by now. Both flags are then false, and the lambdas and branches below
  // must cope with a null b.
  const model::Block* b = core_.block(block);
  const bool is_code = b && b->kind.tag() == model::BlockKind::Tag::Code;
  const bool is_image = b && b->kind.tag() == model::BlockKind::Tag::Image;
  auto caret_at_start = [&] {
    core_.clear_block_sel();
    core_.clear_cell_sel();
    core_.collapse(core::Pos{block, 0});
  };
  auto select = [&] {
    if (b) core_.select_block(block);
  };
  switch (ev) {
    case FieldEvent::Changed: {
      auto it = caption::ui(*this).fields.find(block);
      if (it == caption::ui(*this).fields.end()) return;
      const std::string text = it->second.field.read(cx.app()).text;
      // Taken before the text is written, so undo has the earlier caption to return to.
      core_.checkpoint(core::EditKind::Typing);
      if (model::Block* m = core_.block_mut(block)) {
        if (auto* c = m->kind.get_if<model::BlockKind::Code>()) c->caption = text;
        else if (auto* i = m->kind.get_if<model::BlockKind::Image>()) i->caption = text;
      }
      // Typing reports the edit and returns here; it skips the changed() call at the end, which
      // serves the events that move the caret or selection.
      report_change(cx);
      cx.notify();
      return;
    }
    case FieldEvent::Submit:
      window.focus(focus_);
      // Enter in an image caption opens a new paragraph below it, while in a code caption it moves
      // the caret to the start of the code.
      if (is_image) {
        const BlockId p = core_.insert_paragraph_after(block);
        core_.clear_block_sel();
        core_.clear_cell_sel();
        core_.collapse(core::Pos{p, 0});
      } else if (is_code) {
        caret_at_start();
      }
      break;
    case FieldEvent::Cancel:
      window.focus(focus_);
      if (is_image) select();
      else if (is_code) caret_at_start();
      break;
    case FieldEvent::Up:
    case FieldEvent::BackspaceEmpty:
      window.focus(focus_);
      select();
      break;
    case FieldEvent::Down:
      // An image has no text to step down into, so the focus stays in its caption.
      if (!is_code) return;
      window.focus(focus_);
      caret_at_start();
      break;
    default: return;
  }
  changed(window, cx);
}

void Editor::caption_focus_frame(gui::Window& window, Cx& cx) {
  std::optional<BlockId> focused_image;
  for (const auto& [id, f] : caption::ui(*this).fields) {
    const model::Block* b = core_.block(id);
    if (b && b->kind.tag() == model::BlockKind::Tag::Image && f.field.read(cx.app()).focus_handle.is_focused(window))
      focused_image = id;
  }
  // Runs when the image edited on the last frame has lost the focus to anything else, another
  // image's caption included. An empty caption then becomes unset; clearing it earlier would
  // interfere while the person is still typing.
  if (caption::ui(*this).edit && caption::ui(*this).edit != focused_image) {
    if (model::Block* b = core_.block_mut(*caption::ui(*this).edit))
      if (auto* i = b->kind.get_if<model::BlockKind::Image>(); i && i->caption && i->caption->empty()) {
        i->caption.reset();
        cx.notify();
      }
  }
  // Stored after the comparison, as the next frame needs it to notice the focus leaving.
  caption::ui(*this).edit = focused_image;
}

}  // namespace editor::view

namespace editor::caption {

CaptionUi& ui(view::Editor& e) { return e.slot<CaptionUi>(); }
const CaptionUi& ui(const view::Editor& e) { return e.slot<CaptionUi>(); }

}  // namespace editor::caption
