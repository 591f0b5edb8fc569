/*
 * Edits and draws a plain-text field. Keys reach run_action through the binding table and the
 * action handlers that render installs, and typed text arrives from the input method; edits from
 * both end in replace, which filters the text, moves the caret and emits Changed. An unfinished
 * composition is kept apart from the text and only laid over it for drawing, so offsets are
 * converted between the two forms. Drawing records a layout under the field's id in a shared map,
 * and mouse hits, line moves and caret bounds read it, so they need an earlier draw.
 */
#include "ui/text_field.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <memory>

#include "app.h"
#include "base/clipboard.h"
#include "base/localize.h"
#include "base/utf8.h"
#include "keymap.h"
#include "paste/html.h"
#include "richtext/rich_text_element.h"
#include "richtext/text_style.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "window.h"

namespace input {

namespace utf8 = ui::utf8;

// Each new field takes one id with fetch_add; 1,000,001 ids fit before the counter wraps to 0.
std::atomic<uint64_t> NEXT_ID{18'446'744'073'708'551'615ull};

namespace {

// Indexed by the numeric value of Action, so the order here must match the enum's; a new action
// needs its name at the same position.
constexpr std::array<std::string_view, ACTION_COUNT> ACTION_NAMES{
    "field::Backspace", "field::Delete",   "field::Left",     "field::Right",       "field::SelectLeft",
    "field::SelectRight", "field::Home",   "field::End",      "field::SelectAll",   "field::Copy",
    "field::Cut",       "field::Paste",    "field::Submit",   "field::ShiftSubmit", "field::Cancel",
    "field::Up",        "field::Down",     "field::Tab",      "field::ShiftTab",    "field::Swallow",
};

struct Binding {
  std::string_view keys;
  Action action;
};
// Several keys may share an action. The undo keys map to Swallow, which a multi-line field
// consumes and a single-line field passes on.
constexpr std::array<Binding, 25> BINDINGS{{
    {"backspace", Action::Backspace},
    {"delete", Action::Delete},
    {"left", Action::Left},
    {"right", Action::Right},
    {"shift-left", Action::SelectLeft},
    {"shift-right", Action::SelectRight},
    {"cmd-left", Action::Home},
    {"cmd-right", Action::End},
    {"home", Action::Home},
    {"end", Action::End},
    {"cmd-a", Action::SelectAll},
    {"cmd-c", Action::Copy},
    {"cmd-x", Action::Cut},
    {"cmd-v", Action::Paste},
    {"enter", Action::Submit},
    {"shift-enter", Action::ShiftSubmit},
    {"escape", Action::Cancel},
    {"up", Action::Up},
    {"down", Action::Down},
    {"ctrl-p", Action::Up},
    {"ctrl-n", Action::Down},
    {"tab", Action::Tab},
    {"shift-tab", Action::ShiftTab},
    {"cmd-z", Action::Swallow},
    {"cmd-shift-z", Action::Swallow},
}};

// Extended grapheme cluster boundaries over UTF-8, in byte offsets.
icu::BreakIterator* graphemes(std::string_view text) {
  // One iterator and one UText per thread, reused by later calls. The returned pointer is
  // borrowed: the next call on the thread points it at other text, and it reads the caller's bytes
  // without copying them.
  struct Iter {
    std::unique_ptr<icu::BreakIterator> it;
    UText* ut = nullptr;
    Iter() {
      UErrorCode status = U_ZERO_ERROR;
      it.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
      // A null iterator makes graphemes return null, and next and prev then step by code point
      // instead.
      if (U_FAILURE(status)) it.reset();
    }
    ~Iter() {
      if (ut) utext_close(ut);
    }
  };
  thread_local Iter iter;
  if (!iter.it) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  // Passing the previous UText back in lets ICU reuse it; the null of the first call makes it
  // allocate one.
  iter.ut = utext_openUTF8(iter.ut, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return nullptr;
  // Over a UTF-8 UText the iterator counts in native indexes, which are bytes, so its results need
  // no conversion.
  iter.it->setText(iter.ut, status);
  if (U_FAILURE(status)) return nullptr;
  return iter.it.get();
}

// A byte offset moved back onto a character boundary and into the text.
size_t snap(std::string_view text, size_t offset) {
  // Bytes of the form 10xxxxxx continue a character. In "é" (C3 A9) offset 1 lands on A9 and moves
  // back to 0, while the end of the text counts as a boundary.
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

// Both ends are snapped and put in ascending order, so {5, 2} in ASCII text gives {2, 5} and the
// length never underflows.
ByteRange snap(std::string_view text, ByteRange r) {
  size_t a = snap(text, r.start), b = snap(text, r.end);
  return {std::min(a, b), std::max(a, b)};
}

}  // namespace

std::string_view action_name(Action a) { return ACTION_NAMES[static_cast<size_t>(a)]; }
gui::ActionId action_id(Action a) { return gui::action(action_name(a)); }

void bind_keys(gui::App& app) {
  std::vector<gui::KeyBinding> out;
  for (const Binding& b : BINDINGS) {
    auto kb = gui::KeyBinding::parse(b.keys, action_id(b.action), std::string(KEY_CONTEXT));
    // A key string that does not parse is left out, and the other bindings are still registered.
    if (kb) out.push_back(std::move(*kb));
  }
  app.bind_keys(std::move(out));
}

// Steps over a whole cluster: for "e" followed by U+0301 (bytes 65 CC 81), offset 0 gives 3.
// Without an iterator it moves by one decoded character.
size_t next(std::string_view text, size_t offset) {
  if (offset >= text.size()) return text.size();
  icu::BreakIterator* it = graphemes(text);
  if (!it) return std::min(text.size(), offset + utf8::decode(text, offset).len);
  int32_t b = it->following(static_cast<int32_t>(offset));
  return b == icu::BreakIterator::DONE ? text.size() : static_cast<size_t>(b);
}

// The mirror of next. The fallback steps back one byte and snaps to the lead byte: in "aé" offset
// 3 becomes 2, then 1.
size_t prev(std::string_view text, size_t offset) {
  if (offset == 0 || text.empty()) return 0;
  offset = std::min(offset, text.size());
  icu::BreakIterator* it = graphemes(text);
  if (!it) return snap(text, offset - 1);
  int32_t b = it->preceding(static_cast<int32_t>(offset));
  return b == icu::BreakIterator::DONE ? 0 : static_cast<size_t>(b);
}

// The input method counts UTF-16 units. In "a😀" units 1 to 3 are bytes 1 to 5, as the emoji takes
// two units but four bytes.
ByteRange range8(std::string_view text, gui::Range16 r) {
  return {utf8::bytes_for_units16(text, r.start), utf8::bytes_for_units16(text, r.end)};
}

gui::Range16 range16(std::string_view text, ByteRange r) {
  return {utf8::units16(text, r.start), utf8::units16(text, r.end)};
}

// ---- the field ----

size_t TextField::Composition::shown(size_t offset) const {
  // With "abcd" and a composition "xyz" over 1..3, the field shows "axyzd": offset 4 becomes 4 - 2
  // + 3 = 5, and offsets 1 to 3 go to the composition's own caret.
  if (offset < start) return offset;
  if (offset > end) return offset - (end - start) + text.size();
  return start + sel.end;
}

// In the same example shown offset 5 returns to 4 and shown offset 4 to 3, the end of the replaced
// range; 2 and 3 lie inside the composition and fall back to its start, 1.
size_t TextField::Composition::unshown(size_t offset) const {
  if (offset <= start) return offset;
  if (offset >= start + text.size()) return offset - text.size() + (end - start);
  return start;
}

// Needs start <= end <= text.size(), because std::string::replace throws when the start lies past
// the end; render drops a composition that breaks this before it calls here.
std::string TextField::shown_text() const {
  if (!composing) return text;
  std::string out = text;
  out.replace(composing->start, composing->end - composing->start, composing->text);
  return out;
}

void TextField::end_composition(Cx& cx) {
  if (!composing) return;
  composing.reset();
  cx.notify();
}

// The layout map is shared with the element built in render, which is how the field later finds
// its own layout. The colours are stored as functions and asked again at each draw.
TextField::TextField(std::string placeholder_text, gui::App& app)
    : placeholder(std::move(placeholder_text)),
      focus_handle(app.focus_handle()),
      layouts(std::make_shared<editor::text::LayoutMap>()),
      id(NEXT_ID.fetch_add(1)),
      placeholder_color(colors::field_placeholder),
      text_color(theme::ink) {}

// The old selection and composition hold offsets into the replaced text, so both are reset and the
// caret goes to the new end.
void TextField::set_text(std::string t, Cx& cx) {
  text = utf8::sanitize(t);
  selection = {text.size(), text.size()};
  reversed = false;
  composing.reset();
  cx.notify();
}

void TextField::clear(Cx& cx) {
  text.clear();
  selection = {};
  reversed = false;
  composing.reset();
  cx.notify();
}

void TextField::select_all(Cx& cx) {
  composing.reset();
  selection = {0, text.size()};
  reversed = false;
  cx.notify();
}

// Moves the head and keeps the other end fixed. From {5, 8} with the head at 8, going to 2 gives
// {5, 2}, which is swapped to {2, 5} with reversed set, so the anchor is still 5. It does not
// notify; the callers do.
void TextField::select_to(size_t offset) {
  if (reversed) selection.start = offset;
  else selection.end = offset;
  if (selection.end < selection.start) {
    std::swap(selection.start, selection.end);
    reversed = !reversed;
  }
}

void TextField::collapse_to(size_t offset, Cx& cx) {
  selection = {offset, offset};
  reversed = false;
  cx.notify();
}

// The path for user edits: deletion, cut, paste, line breaks and input-method commits. The range
// is a copy, so the selection may be passed in and then overwritten. Filters run before the length
// limit, so dropped characters use up no room.
void TextField::replace(ByteRange range, std::string_view new_text, Cx& cx) {
  range = snap(text, range);
  std::string in = utf8::sanitize(new_text);
  // Line breaks: one LF per CR LF, CR or LF in a multi-line field; a blank each otherwise.
  std::string lines;
  lines.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (multi_line) {
      if (c == '\r') {
        // Skips the LF of a CR LF pair so that the pair yields one line break, not two.
        if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
        lines += '\n';
      } else {
        lines += c;
      }
    } else {
      lines += (c == '\r' || c == '\n') ? ' ' : c;
    }
  }
  // Runs after the line-break step, so the blanks made from breaks are removed too.
  if (digits_only) std::erase_if(lines, [](char c) { return c < '0' || c > '9'; });
  // Characters about to be replaced free their room: with a limit of 10, 9 characters and 2 of
  // them selected, 7 are kept and 3 may come in. Text that set_text left over the limit gives a
  // room of 0 instead of an underflow.
  if (max_chars) {
    size_t inside = utf8::count(std::string_view(text).substr(range.start, range.end - range.start));
    size_t kept = utf8::count(text) - inside;
    size_t room = *max_chars > kept ? *max_chars - kept : 0;
    // The room counts scalar values, so it is turned into a byte length before the cut and no
    // character is split.
    lines.resize(utf8::advance(lines, room));
  }
  text.replace(range.start, range.end - range.start, lines);
  // Measured from the filtered text, not from new_text, because filtering may have shortened it.
  size_t at = range.start + lines.size();
  selection = {at, at};
  reversed = false;
  cx.emit(TextFieldEvent::Changed);
  cx.notify();
}

// With an empty field the owner gets BackspaceEmpty instead of Changed. Otherwise a bare caret is
// first widened to the cluster before it, so one delete path serves both cases.
void TextField::backspace(Cx& cx) {
  if (text.empty()) {
    cx.emit(TextFieldEvent::BackspaceEmpty);
    return;
  }
  if (selection.empty()) {
    select_to(prev(text, head()));
    cx.notify();
  }
  replace(selection, "", cx);
}

void TextField::del(Cx& cx) {
  if (selection.empty()) {
    select_to(next(text, head()));
    cx.notify();
  }
  replace(selection, "", cx);
}

void TextField::copy(Cx& cx) {
  // An empty selection leaves the clipboard as it was.
  if (selection.start >= selection.end) return;
  cx.app().write_to_clipboard(
      gui::ClipboardItem{{gui::ClipboardString{text.substr(selection.start, selection.end - selection.start), {}}}});
}

void TextField::cut(Cx& cx) {
  if (selection.start >= selection.end) return;
  // Copying must come first, since replace removes the selected text and collapses the selection.
  copy(cx);
  replace(selection, "", cx);
}

void TextField::paste(Cx& cx) {
  auto item = cx.app().read_from_clipboard();
  std::optional<std::string> t;
  if (item) t = item->text();
  // Some programs offer HTML alone, with no plain text beside it: its text is pasted.
  if (!t) {
    auto html = ::clipboard::clipboard_html(cx.app());
    if (!html) return;
    t = paste::html_plain_text(*html);
  }
  // Pasted text passes the same line-break, digit and length rules as typed text.
  replace(selection, *t, cx);
}

// A bare caret moves one cluster, and at offset 0 the owner is also told, so it can move focus
// elsewhere. A selection only collapses to its near edge, without a further step.
void TextField::left(Cx& cx) {
  size_t to;
  if (selection.empty()) {
    if (head() == 0) cx.emit(TextFieldEvent::LeftAtStart);
    to = prev(text, head());
  } else {
    to = selection.start;
  }
  collapse_to(to, cx);
}

void TextField::right(Cx& cx) {
  size_t to;
  if (selection.empty()) {
    if (head() == text.size()) cx.emit(TextFieldEvent::RightAtEnd);
    to = next(text, head());
  } else {
    to = selection.end;
  }
  collapse_to(to, cx);
}

// Moves the head alone, so it shrinks the selection when the head is at its right end and grows it
// otherwise.
void TextField::select_left(Cx& cx) {
  select_to(prev(text, head()));
  cx.notify();
}

void TextField::select_right(Cx& cx) {
  select_to(next(text, head()));
  cx.notify();
}

// Goes to the start of the whole text, in a multi-line field as well, not to the start of the row.
void TextField::home(Cx& cx) { collapse_to(0, cx); }
void TextField::end(Cx& cx) { collapse_to(text.size(), cx); }

// Null until the field has a recorded layout. The pointer leads into the shared map, so use it at
// once and do not store it.
const FieldLayout* TextField::layout() const {
  auto it = layouts->find(id);
  return it == layouts->end() ? nullptr : &it->second;
}

namespace {

// The row containing y (relative to the layout's top): the first whose bottom lies below it.
size_t row_at(const FieldLayout& l, float y) {
  // Points above the first row count as row 0 and points below the last as the last row. The list
  // must not be empty, or size() - 1 would wrap; callers check that first.
  if (y < 0) return 0;
  for (size_t i = 0; i < l.rows.size(); ++i)
    if (l.rows[i].y + l.rows[i].height > y) return i;
  return l.rows.size() - 1;
}

}  // namespace

size_t TextField::index_for(gui::Point point) const {
  const FieldLayout* l = layout();
  if (!l || l->rows.empty()) return 0;
  size_t row = row_at(*l, point.y - l->bounds.top());
  size_t at = l->index_in_row(row, point.x);
  // The layout shows the composition in place.
  if (composing) at = composing->unshown(at);
  // The layout dates from the last draw and the text may have changed since, so the result is
  // clamped and put on a character boundary.
  return snap(text, at);
}

// Aims at the middle of the neighbouring line. With a line height of 20 and the head's line at y
// 100, up aims at 90 and down at 130; the column is the head's current x.
void TextField::move_line(int direction, Cx& cx) {
  const FieldLayout* l = layout();
  if (!l) return;
  gui::Point p = l->position_for(head());
  float target = p.y + (float(direction) + 0.5f) * l->line_height;
  size_t to;
  // Above the first line the caret goes to the start of the text. Below the last it goes to the
  // end: with that line at 100, the target 130 exceeds 120.
  if (target < l->position_for(0).y) {
    to = 0;
  } else if (target > l->position_for(text.size()).y + l->line_height) {
    to = text.size();
  } else if (l->rows.empty()) {
    to = 0;
  } else {
    to = snap(text, l->index_in_row(row_at(*l, target - l->bounds.top()), p.x));
  }
  collapse_to(to, cx);
}

void TextField::run_action(Action a, gui::Window& w, Cx& cx) {
  // Drops the composition before acting, so the actions work on the real text and selection alone.
  end_composition(cx);
  switch (a) {
    case Action::Backspace: backspace(cx); break;
    case Action::Delete: del(cx); break;
    case Action::Left: left(cx); break;
    case Action::Right: right(cx); break;
    case Action::SelectLeft: select_left(cx); break;
    case Action::SelectRight: select_right(cx); break;
    case Action::Home: home(cx); break;
    case Action::End: end(cx); break;
    case Action::SelectAll: select_all(cx); break;
    case Action::Copy: copy(cx); break;
    case Action::Cut: cut(cx); break;
    case Action::Paste: paste(cx); break;
    case Action::Submit:
      if (multi_line) replace(selection, "\n", cx);
      else cx.emit(TextFieldEvent::Submit);
      break;
    case Action::ShiftSubmit:
      if (multi_line) replace(selection, "\n", cx);
      else cx.emit(TextFieldEvent::ShiftSubmit);
      break;
    case Action::Cancel: cx.emit(TextFieldEvent::Cancel); break;
    case Action::Up:
      if (multi_line) move_line(-1, cx);
      else cx.emit(TextFieldEvent::Up);
      break;
    case Action::Down:
      if (multi_line) move_line(1, cx);
      else cx.emit(TextFieldEvent::Down);
      break;
    case Action::Tab:
      // With capture_tab the owner decides what Tab does. Without it a single-line field lets the
      // key travel on to outer handlers, and a multi-line field consumes it with no effect.
      if (capture_tab) cx.emit(TextFieldEvent::Tab);
      else if (!multi_line) w.propagate();
      break;
    case Action::ShiftTab:
      if (capture_tab) cx.emit(TextFieldEvent::ShiftTab);
      else if (!multi_line) w.propagate();
      break;
    case Action::Swallow:
      if (!multi_line) w.propagate();
      break;
  }
}

// ---- input-method bridge ----

std::optional<gui::Utf16Selection> TextField::selected_text_range(gui::Window&, Cx&) {
  return gui::Utf16Selection{range16(text, selection), reversed};
}

std::optional<gui::Range16> TextField::marked_text_range(gui::Window&, Cx&) {
  if (!composing) return std::nullopt;
  // Where the composition stands in the text as shown.
  size_t start = utf8::units16(text, composing->start);
  return gui::Range16{start, start + utf8::units16(composing->text, composing->text.size())};
}

std::optional<std::string> TextField::text_for_range(gui::Range16 r, gui::Range16& adjusted, gui::Window&, Cx&) {
  ByteRange b = snap(text, range8(text, r));
  // Snapping can change the range, so the caller is told which units the returned text really
  // covers.
  adjusted = range16(text, b);
  return text.substr(b.start, b.end - b.start);
}

void TextField::replace_text_in_range(std::optional<gui::Range16> r, std::string_view t, gui::Window&, Cx& cx) {
  typing = true;
  // Taken out before the edit, so the field is no longer composing when replace notifies.
  std::optional<Composition> c = std::exchange(composing, std::nullopt);
  if (c && t.empty()) {
    // An empty commit cancels: the text never held the composition.
    cx.notify();
    return;
  }
  // A composition's own range wins over the one passed in, because the commit has to land where
  // the composition stood; without either, the selection is replaced.
  ByteRange range = c ? ByteRange{c->start, c->end} : r ? range8(text, *r) : selection;
  replace(range, t, cx);
}

// Updates only the composition; the text stays unchanged and no Changed is emitted. Later calls
// keep the range chosen by the first, whatever range they pass.
void TextField::replace_and_mark_text_in_range(std::optional<gui::Range16> r, std::string_view t,
                                               std::optional<gui::Range16> selected, gui::Window&, Cx& cx) {
  if (t.empty()) {
    end_composition(cx);
    return;
  }
  typing = true;
  Composition c;
  ByteRange range = composing ? ByteRange{composing->start, composing->end}
                              : snap(text, r ? range8(text, *r) : selection);
  c.start = std::min(range.start, text.size());
  c.end = std::min(range.end, text.size());
  c.text = utf8::sanitize(t);
  // Unless the input method names a selection, the caret sits at the end of the composition.
  c.sel = {c.text.size(), c.text.size()};
  if (selected) {
    // These units count from the start of the composition, not of the field: {2, 2} in "nihao"
    // puts the caret after "ni".
    c.sel = {utf8::bytes_for_units16(c.text, selected->start), utf8::bytes_for_units16(c.text, selected->end)};
    if (c.sel.end < c.sel.start) std::swap(c.sel.start, c.sel.end);
  }
  composing = std::move(c);
  cx.notify();
}

// Committing is the input method's to do: forgetting the composition drops it.
void TextField::unmark_text(gui::Window&, Cx& cx) { end_composition(cx); }

std::optional<gui::Bounds> TextField::bounds_for_range(gui::Range16 r, gui::Bounds, gui::Window&, Cx&) {
  const FieldLayout* l = layout();
  if (!l) return std::nullopt;
  ByteRange b = range8(text, r);
  // The layout was made from the text with the composition in place, so offsets are converted
  // before positions are looked up.
  if (composing) b = {composing->shown(b.start), composing->shown(b.end)};
  gui::Point a = l->position_for(b.start), e = l->position_for(b.end);
  // An empty range is the caret, as wide as it is drawn; a range that ends on a later row
  // would give a negative width.
  float w = b.start == b.end ? editor::text::CARET_WIDTH : std::max(0.f, e.x - a.x);
  // The height runs from the top of the first row to the bottom of the last, which is one line
  // height when both ends share a row.
  return gui::Bounds{a, gui::Size{w, e.y + l->line_height - a.y}};
}

std::optional<size_t> TextField::character_index_for_point(gui::Point p, gui::Window&, Cx&) {
  return utf8::units16(text, index_for(p));
}

// ---- mouse ----

void TextField::on_down(const gui::MouseDownEvent& e, gui::Window& w, Cx& cx) {
  w.focus(focus_handle);
  // Must precede end_composition: the layout still shows the composition, and index_for can only
  // map the point back while it exists.
  size_t o = index_for(e.position);
  end_composition(cx);
  if (e.click_count < 2) {
    selecting = true;
    if (e.modifiers.shift) {
      select_to(o);
    } else {
      selection = {o, o};
      reversed = false;
    }
  } else {
    // A second click selects everything and does not start a drag.
    selection = {0, text.size()};
    reversed = false;
  }
  cx.notify();
}

void TextField::on_move(const gui::MouseMoveEvent& e, gui::Window&, Cx& cx) {
  // The button is checked too, so a move without the left button held never extends the selection.
  if (!selecting || e.pressed_button != gui::MouseButton::Left) return;
  select_to(index_for(e.position));
  cx.notify();
}

// Also called for a release outside the field, so a drag ends wherever the button comes up.
void TextField::on_up(Cx&) { selecting = false; }

// ---- the element ----

gui::Div TextField::render(gui::Window& w, Cx& cx) {
  // An owner that set `text` itself has taken the composition's place away.
  if (composing && (composing->start > composing->end || composing->end > text.size())) composing.reset();
  const bool focused = focus_handle.is_focused(w);
  const gui::Hsla ink = text_color ? text_color() : theme::ink();
  editor::text::TextSpec spec = editor::text::TextSpec::body();
  spec.color = ink;
  spec.size = text_size;
  spec.line_height = line_height;
  spec.wrap = wrap;
  spec.code = code;
  spec.page_font = false;  // the interface font unless `code` asks for the theme's code font
  // The id and the shared map tie this element to the field: layout() looks up the same id in the
  // same map.
  editor::text::RichTextElement body(model::RichText::plain(shown_text()), id, spec, layouts);
  // A composition shows the input method's caret or selection inside it.
  ByteRange sel = selection;
  // The composition's selection counts from its own start: a start of 4 and a caret at 2 give 6 in
  // the shown text.
  if (composing) sel = {composing->start + composing->sel.start, composing->start + composing->sel.end};
  if (focused && sel.start < sel.end) body.selection = std::pair{sel.start, sel.end};
  // The head may be the selection's start, so the caret follows it and not the selection's end.
  body.caret = composing ? sel.end : head();
  body.caret_collapsed = sel.empty();
  body.caret_shown = focused && sel.empty() && !hide_caret;
  if (composing) body.marked = std::pair{composing->start, composing->start + composing->text.size()};
  body.placeholder = std::make_shared<const std::string>(settings::localize(placeholder));
  body.placeholder_color = placeholder_color ? placeholder_color() : colors::field_placeholder();
  body.align = centered ? 1 : 0;

  // Handlers hold a weak reference, so they do not keep the field alive.
  gui::WeakEntity<TextField> me = cx.weak();
  gui::FocusHandle handle = focus_handle;
  const bool hide_pointer = typing;
  // An empty canvas stretched over the field: it draws nothing, but its paint step registers the
  // input handler with the field's bounds and hides the pointer while typing.
  auto bridge = gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                            [me, handle, hide_pointer](gui::Bounds b, gui::Window& win, gui::App&) {
                              // The window keeps one input handler a frame: an unfocused field
                              // painted later must not take it from the focused one.
                              if (handle.is_focused(win)) win.handle_input(handle, gui::entity_input_handler(me), b);
                              if (!hide_pointer) return;
                              win.set_window_cursor_style(gui::CursorStyle::Hidden);
                              // Lets only the first mouse move after a paint clear typing; the
                              // redraw it requests then registers no such listener. The flag is
                              // shared because the handler itself is const.
                              auto fired = std::make_shared<bool>(false);
                              win.on_mouse_event<gui::MouseMoveEvent>(
                                  [me, fired](const gui::MouseMoveEvent&, gui::DispatchPhase phase, gui::Window&,
                                              gui::App& app) {
                                    if (phase != gui::DispatchPhase::Bubble || *fired) return;
                                    *fired = true;
                                    me.update(app, [](TextField& f, Cx& c) {
                                      f.typing = false;
                                      c.notify();
                                    });
                                  });
                            })
                    .absolute()
                    .top(gui::px(0))
                    .left(gui::px(0))
                    .size_full();

  gui::Div el = gui::div()
                    .id(gui::ElementId("text-field", static_cast<int64_t>(id)))
                    .track_focus(focus_handle)
                    .key_context(std::string(KEY_CONTEXT))
                    .cursor(gui::CursorStyle::IBeam)
                    .relative()
                    .flex_1()
                    .min_w(gui::px(0))
                    .overflow_hidden()
                    .text_color(ink);
  // Relies on the values of Action running from 0 to ACTION_COUNT - 1 without gaps; an action
  // beyond the count would get no handler.
  for (size_t i = 0; i < ACTION_COUNT; ++i) {
    Action a = static_cast<Action>(i);
    el = std::move(el).on_action(action_id(a), [me, a](const gui::ActionId&, gui::Window& win, gui::App& app) {
      me.update(app, [&](TextField& f, Cx& c) { f.run_action(a, win, c); });
    });
  }
  return std::move(el)
      .on_mouse_down(gui::MouseButton::Left, cx.listener([](TextField& f, const gui::MouseDownEvent& e, gui::Window& win,
                                                             Cx& c) { f.on_down(e, win, c); }))
      .on_mouse_move(cx.listener([](TextField& f, const gui::MouseMoveEvent& e, gui::Window& win, Cx& c) {
        f.on_move(e, win, c);
      }))
      .on_mouse_up(gui::MouseButton::Left,
                   cx.listener([](TextField& f, const gui::MouseUpEvent&, gui::Window&, Cx& c) { f.on_up(c); }))
      .on_mouse_up_out(gui::MouseButton::Left,
                       cx.listener([](TextField& f, const gui::MouseUpEvent&, gui::Window&, Cx& c) { f.on_up(c); }))
      .child(gui::AnyElement(std::move(body)))
      .child(gui::AnyElement(std::move(bridge)));
}

}  // namespace input
