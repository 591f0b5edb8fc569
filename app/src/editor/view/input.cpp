// The bridge to the input method: typed and composed text enter the document here.
// The input method counts UTF-16 units; the engine counts bytes of UTF-8 text.
#include <algorithm>

#include "base/utf8_steps.h"
#include "editor/view/editor.h"
#include "base/utf16.h"

namespace editor::view {

namespace {

// White space before "/" that lets it open the slash menu.
bool slash_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Carriage returns become line feeds; a CR LF pair becomes one line feed.
std::string normalize_breaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The selection inside the head's stop: ordered and clamped when the anchor shares the
// stop, else the collapsed head.
std::pair<size_t, size_t> selection_in_head(const core::Core& c, std::string_view t) {
  size_t h = std::min(c.selection().head.offset, t.size());
  if (c.selection().anchor.block != c.selection().head.block) return {h, h};
  size_t a = std::min(c.selection().anchor.offset, t.size());
  return {std::min(a, h), std::max(a, h)};
}

}  // namespace

model::RichText Editor::shown_text(std::optional<BlockId> stop, const model::RichText& text) const {
  if (!marked_ || marked_->block != stop) return text;
  auto [s, e] = text.clamp(std::min(marked_->start, text.size()), std::min(marked_->end, text.size()));
  // The marks the commit will get (see Core::insert_text).
  model::Marks marks;
  if (stop && !core_.is_code(*stop)) {
    marks = core_.pending_marks() ? *core_.pending_marks() : text.marks_at(s);
    marks.set_object(std::nullopt);
  }
  model::RichText piece;
  piece.push(marked_->text, marks);
  model::RichText out = text;
  out.replace(s, e, piece);
  return out;
}

std::optional<gui::Utf16Selection> Editor::selected_text_range(gui::Window&, Cx&) {
  const model::RichText* rt = core_.text_of(core_.selection().head.block);
  if (core_.selection().block_sel || !rt) return std::nullopt;
  std::string_view t = rt->text;
  size_t h = std::min(core_.selection().head.offset, t.size());
  gui::Utf16Selection sel;
  if (core_.selection().anchor.block == core_.selection().head.block) {
    size_t a = std::min(core_.selection().anchor.offset, t.size());
    // Counted from the block's start once (a caret in a long paragraph is far from it), the
    // selection's end from its start where that starts a character.
    const size_t lo = std::min(a, h), hi = std::max(a, h);
    const size_t u = utf16_of_byte(t, lo);
    sel.range = {u, hi == lo                ? u
                    : is_boundary(t, lo) ? u + utf16_of_byte(t.substr(lo), hi - lo)
                                         : utf16_of_byte(t, hi)};
    sel.reversed = h < a;
  } else {
    size_t u = utf16_of_byte(t, h);
    sel.range = {u, u};
  }
  return sel;
}

std::optional<gui::Range16> Editor::marked_text_range(gui::Window&, Cx&) {
  const model::RichText* rt = core_.text_of(core_.selection().head.block);
  if (!marked_ || !rt || marked_->block != core_.selection().head.block) return std::nullopt;
  // Where the composition stands in the text as shown.
  std::string_view t = rt->text;
  size_t start = utf16_of_byte(t, marked_->start);
  return gui::Range16{start, start + utf16_of_byte(marked_->text, marked_->text.size())};
}

std::optional<std::string> Editor::text_for_range(gui::Range16 range, gui::Range16& adjusted, gui::Window&, Cx&) {
  const model::RichText* rt = core_.text_of(core_.selection().head.block);
  if (core_.selection().block_sel || !rt) return std::nullopt;
  std::string_view t = rt->text;
  // The range's end and its offsets counted on from its start: the text is walked from its
  // beginning twice, not four times.
  size_t start = byte_of_utf16(t, range.start);
  const size_t u_start = utf16_of_byte(t, start);
  size_t end = range.end >= u_start ? start + byte_of_utf16(t.substr(start), range.end - u_start)
                                    : byte_of_utf16(t, range.end);
  if (end < start) {
    std::swap(start, end);
    adjusted = {utf16_of_byte(t, start), u_start};
  } else {
    adjusted = {u_start, u_start + utf16_of_byte(t.substr(start), end - start)};
  }
  return std::string(t.substr(start, end - start));
}

void Editor::replace_text_in_range(std::optional<gui::Range16> range, std::string_view text, gui::Window& window,
                                   Cx& cx) {
  typing_ = true;
  if (core_.selection().block_sel) return;
  std::optional<Marked> m = std::exchange(marked_, std::nullopt);
  if (m) {
    // An empty commit cancels: the document never held the composition.
    if (text.empty()) {
      cx.notify();
      return;
    }
    core_.set_anchor({m->block, m->start});
    core_.set_head({m->block, m->end});
    // The committed word is an undo step of its own, whatever was typed just before it.
    core_.stop_coalescing();
  } else if (range) {
    if (const model::RichText* rt = core_.text_of(core_.selection().head.block)) {
      std::string_view t = rt->text;
      size_t s = byte_of_utf16(t, range->start), e = byte_of_utf16(t, range->end);
      if (e < s) std::swap(s, e);
      if (std::pair(s, e) != selection_in_head(core_, t)) {
        core_.set_anchor({core_.selection().head.block, s});
        core_.set_head({core_.selection().head.block, e});
      }
    }
  }
  core_.clear_cell_sel();
  if (text.empty()) {
    core_.delete_selection();
    changed(window, cx);
    return;
  }
  std::string s = normalize_breaks(text);
  if (s == "\n") {
    if (m) changed(window, cx);  // the composition is no longer shown
    return;
  }
  core_.insert_text(s);

  if (s == "-") {
    core_.markdown_divider();
  } else if (s == " ") {
    if (!core_.markdown_block_shortcut() && !core_.markdown_divider()) core_.autolink();
  }
  core_.markdown_inline_shortcut();

  // Menu triggers.
  const model::BlockKind* kind = core_.selection().head.block ? core_.kind_of(*core_.selection().head.block) : nullptr;
  bool text_kind = kind && kind->is_text() && kind->tag() != model::BlockKind::Tag::Code;
  size_t c = core_.selection().head.offset, n = s.size();
  const model::RichText* rt = core_.text_of(core_.selection().head.block);
  if (s == "/" || s == "、") {
    if (text_kind && rt && c >= n && c <= rt->text.size()) {
      size_t start = c - n;
      bool after_space = start == 0;
      if (!after_space) {
        size_t p = text::utf8::prev(rt->text, start), next = 0;
        after_space = slash_space(text::utf8::decode(rt->text, p, &next));
      }
      if (after_space) {
        menus_.slash_ = TriggerMenu{*core_.selection().head.block, start, c, 0};
        menus_.menu_scroll_.scroll_to_top();
      }
    }
  } else if (text_kind && rt) {
    size_t last = text::utf8::prev(s, s.size()), next = 0;
    char32_t ch = text::utf8::decode(s, last, &next);
    size_t len = s.size() - last;
    if ((ch == U'@' || ch == 0xFF20) && c >= len && c <= rt->text.size()) {
      menus_.mention_ = TriggerMenu{*core_.selection().head.block, c - len, c, 0};
      menus_.panel_scroll_.scroll_to_top();
    }
  }
  toolbar_hidden_ = true;
  goal_x_.reset();
  changed(window, cx);
}

void Editor::replace_and_mark_text_in_range(std::optional<gui::Range16> range, std::string_view text,
                                            std::optional<gui::Range16> selected_in_new, gui::Window& window,
                                            Cx& cx) {
  if (core_.selection().block_sel) return;
  if (text.empty()) {
    // A cancelled composition leaves the document as it was.
    if (std::exchange(marked_, std::nullopt)) cx.notify();
    return;
  }
  typing_ = true;
  if (marked_ && marked_->block != core_.selection().head.block) marked_.reset();
  if (!marked_) {
    if (!(core_.text_of(core_.selection().head.block) && core_.selection().anchor.block == core_.selection().head.block)) {
      if (!(core_.selection().anchor == core_.selection().head)) core_.delete_selection();
      if (!core_.text_of(core_.selection().head.block)) core_.insert_text("");
    }
  }
  const model::RichText* rt = core_.text_of(core_.selection().head.block);
  if (!rt) return;
  std::string_view t = rt->text;
  Marked m;
  m.block = core_.selection().head.block;
  if (marked_) {
    m.start = std::min(marked_->start, t.size());
    m.end = std::min(marked_->end, t.size());
  } else if (range) {
    m.start = byte_of_utf16(t, range->start);
    m.end = byte_of_utf16(t, range->end);
  } else {
    std::tie(m.start, m.end) = selection_in_head(core_, t);
  }
  if (m.end < m.start) std::swap(m.start, m.end);
  m.text = std::string(text);
  m.sel_start = m.sel_end = m.text.size();
  if (selected_in_new) {
    m.sel_start = byte_of_utf16(m.text, selected_in_new->start);
    m.sel_end = byte_of_utf16(m.text, selected_in_new->end);
    if (m.sel_end < m.sel_start) std::swap(m.sel_start, m.sel_end);
  }
  m.anchor = core_.selection().anchor;
  m.head = core_.selection().head;
  m.version = core_.version();
  marked_ = std::move(m);
  toolbar_hidden_ = true;
  changed(window, cx);
}

// Committing is the input method's to do: forgetting the composition drops it.
void Editor::unmark_text(gui::Window&, Cx& cx) {
  if (std::exchange(marked_, std::nullopt)) cx.notify();
}

std::optional<gui::Bounds> Editor::bounds_for_range(gui::Range16 range, gui::Bounds, gui::Window&, Cx&) {
  const model::RichText* rt = core_.text_of(core_.selection().head.block);
  const text::TextLayout* lay = layout_of(*layouts_, core_.selection().head.block);
  if (!rt || !lay) return std::nullopt;
  // The layout is of the text as shown, with the composition in place.
  std::string_view t = rt->text;
  size_t a = shown_offset(core_.selection().head.block, byte_of_utf16(t, range.start));
  size_t b = shown_offset(core_.selection().head.block, byte_of_utf16(t, range.end));
  gui::Point p1 = lay->position_for(a);
  gui::Point p2 = lay->position_for(b);
  // An empty range is the caret, as wide as it is drawn.
  float w = a == b ? text::CARET_WIDTH : std::max(p1.x, p2.x) - p1.x;
  return gui::Bounds{p1, gui::Size{w, p2.y + lay->line_height - p1.y}};
}

std::optional<size_t> Editor::character_index_for_point(gui::Point point, gui::Window&, Cx&) {
  const model::RichText* rt = core_.text_of(core_.selection().head.block);
  const text::TextLayout* lay = layout_of(*layouts_, core_.selection().head.block);
  if (!rt || !lay) return std::nullopt;
  if (lay->rows.empty()) return 0;
  float top = lay->bounds.top();
  size_t row = lay->rows.size() - 1;
  if (point.y < top) {
    row = 0;
  } else {
    for (size_t i = 0; i < lay->rows.size(); ++i)
      if (top + lay->rows[i].y + lay->rows[i].height > point.y) {
        row = i;
        break;
      }
  }
  size_t at = lay->index_in_row(row, point.x);
  if (marked_ && marked_->block == core_.selection().head.block) at = marked_->unshown(at);
  return utf16_of_byte(rt->text, std::min(at, rt->text.size()));
}

}  // namespace editor::view
