/*
 * Runs the ordered-number menu: a press on a marker opens it, and a row either renumbers the item
 * at once or turns the menu into a number entry whose text is parsed on submit. The open Menu
 * record carries the state between these steps: the block, its nesting depth in b and the mode in
 * sub. The depth picks the number style, so prefilling the field and reading it back must use the
 * same depth. After an edit the menu is closed and focus returned before changed() runs.
 */
#include "editor/view/numbering.h"

#include <string>

#include "base/utf8.h"
#include "engine/numbering.h"
#include "editor/view/editor.h"
#include "themes/theme.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"

namespace editor::numbering {

using view::Editor;
using view::Menu;

namespace {

constexpr uint64_t MAX = std::numeric_limits<uint32_t>::max();

// Zero marks a character that is no numeral; parse_number relies on that to reject it. Only lower
// case is known here.
int roman_value(char c) {
  switch (c) {
    case 'i': return 1;
    case 'v': return 5;
    case 'x': return 10;
    case 'l': return 50;
    case 'c': return 100;
    case 'd': return 500;
    case 'm': return 1000;
    default: return 0;
  }
}

// The canonical numeral of n equals `text`; the numeral is never built past the text's length.
bool canonical_roman(uint64_t n, std::string_view text) {
  // Largest value first, with the subtractive pairs in their places, so the greedy loop yields the
  // one standard spelling: 14 becomes x, then iv.
  static const std::pair<uint64_t, const char*> pairs[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (auto [v, s] : pairs) {
    while (n >= v) {
      out += s;
      if (out.size() > text.size()) return false;
      n -= v;
    }
  }
  return out == text;
}

}  // namespace

std::optional<uint32_t> parse_number(std::string_view raw, uint64_t depth) {
  std::string t(ui::utf8::trim_white(raw));
  if (t.empty()) return std::nullopt;
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  uint64_t v = 0;
  // The styles repeat every three levels: decimal, letters, Roman.
  switch (depth % 3) {
    case 0:
      for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        // The value is at most 2^32 - 1 before each step, so the 64-bit product cannot wrap before
        // the limit is checked.
        v = v * 10 + uint64_t(c - '0');
        if (v > MAX) return std::nullopt;
      }
      break;
    case 1:
      for (char c : t) {
        if (c < 'a' || c > 'z') return std::nullopt;
        // Base 26 without a zero digit: a is 1, z is 26, aa is 27 and ab is 1 * 26 + 2 = 28.
        v = v * 26 + uint64_t(c - 'a' + 1);
        if (v > MAX) return std::nullopt;
      }
      break;
    default: {
      for (char c : t)
        if (!roman_value(c)) return std::nullopt;
      int64_t total = 0;
      for (size_t i = t.size(); i-- > 0;) {
        int cur = roman_value(t[i]);
        int after = i + 1 < t.size() ? roman_value(t[i + 1]) : 0;
        // Going from right to left, a numeral smaller than its right neighbour is subtracted: iv
        // gives 5 - 1 = 4. The sum alone would also take iiii as 4; the canonical check turns that
        // down.
        total += cur < after ? -cur : cur;
        if (total > int64_t(MAX)) return std::nullopt;
      }
      if (total < 0) return std::nullopt;
      v = uint64_t(total);
      // Large numbers are written in digits, so letters cannot spell them.
      if (v > core::MAX_ROMAN_MARKER || !canonical_roman(v, t)) return std::nullopt;
      break;
    }
  }
  if (v == 0) return std::nullopt;
  return uint32_t(v);
}

void open_menu(Editor& e, model::BlockId block, uint64_t depth, gui::Point press, gui::Window& window,
               view::EditorCx& cx) {
  if (e.reading()) return;
  e.interaction_writer().toolbar_hidden = true;
  Menu m;
  m.kind = Menu::Kind::Numbering;
  m.sub = 0;
  m.block = block;
  m.b = depth;
  // Stored relative to the editor's origin, 16 below the press. The origin must be set by then.
  m.at = gui::Point{press.x - e.geometry().origin->x, press.y + 16 - e.geometry().origin->y};
  e.menus().open_menu(m);
  window.focus(e.focus_handle());
  cx.notify();
}

bool row_enabled(const Editor& e, size_t row) {
  if (!e.menus().menu() || !e.menus().menu()->is(Menu::Kind::Numbering)) return false;
  auto facts = e.engine().ordered_number_options(e.menus().menu()->block);
  if (!facts) return false;
  switch (row) {
    // Continuing is offered only where it would change the number the item already has.
    case 0: return facts->has_previous && facts->continue_number != facts->number;
    case 1: return facts->number != 1;
    case 2: return true;
    default: return false;
  }
}

void choose(Editor& e, size_t row, gui::Window& window, view::EditorCx& cx) {
  if (!row_enabled(e, row)) return;
  // A copy, because the steps below replace or close the menu held by the editor.
  const Menu m = *e.menus().menu();
  auto facts = e.engine().ordered_number_options(m.block);
  if (row == 2) {
    // The field starts with the current marker. Its trailing dots are cut, since parse_number
    // accepts a dot in none of the styles.
    std::string marker = core::ordered_marker(facts->number, size_t(m.b));
    while (!marker.empty() && marker.back() == '.') marker.pop_back();
    numbering::number_field(e).update(cx.app(), [&](input::TextField& f, input::TextField::Cx& fcx) {
      f.set_text(marker, fcx);
      f.select_all(fcx);
    });
    Menu entry = m;
    // submit_ordered_number acts only in mode 1; the block and depth carry over from the choice.
    entry.sub = 1;
    e.menus().open_menu(entry);
    window.focus(numbering::number_field(e).read(cx.app()).focus_handle);
    cx.notify();
    return;
  }
  if (row == 0) e.edit().set_ordered_number(m.block, facts->continue_number, true);
  else e.edit().set_ordered_number(m.block, 1, false);
  e.menus().close_menu();
  window.focus(e.focus_handle());
  cx.notify();
  e.changed(window, cx);
}

void submit_ordered_number(Editor& e, gui::Window& window, view::EditorCx& cx) {
  if (!e.menus().menu() || !e.menus().menu()->is(Menu::Kind::Numbering) || e.menus().menu()->sub != 1) return;
  auto value = parse_number(numbering::number_field(e).read(cx.app()).text, e.menus().menu()->b);
  // Text that does not parse leaves the menu open and the item unchanged.
  if (!value) return;
  e.edit().set_ordered_number(e.menus().menu()->block, *value, false);
  e.menus().close_menu();
  window.focus(e.focus_handle());
  cx.notify();
  e.changed(window, cx);
}

namespace {

// The type selects the editor's slot. It is local to this file, so other code reaches the field
// through number_field.
struct NumberField {
  gui::Entity<input::TextField> field;
};

}  // namespace

gui::Entity<input::TextField>& number_field(view::Editor& editor) { return editor.slot<NumberField>().field; }
const gui::Entity<input::TextField>& number_field(const view::Editor& editor) {
  return editor.slot<NumberField>().field;
}

}  // namespace editor::numbering
