/*
 * Searches the document's texts for a query, keeps the hits while the find bar is open, and steps
 * through, replaces or selects them. The bar counts as open while its optional state holds a
 * value. Typing in the query field leads through on_find_event to refresh_find, which searches
 * again and chooses the current hit, and then to reveal_current, which asks the page to scroll
 * there. Hits are byte ranges of the text as it was searched, so an edit must be followed by a
 * refresh. make_fields has to run before open_find, which uses the fields.
 */
#include "editor/text/find.h"

#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <unordered_map>

#include "editor/view/editor.h"
#include "editor/view/feature.h"
#include "richtext/rich_text_element.h"
#include "ui/text_field.h"

namespace editor::find {

namespace {

// The first character of the lower-case mapping; the character itself without one.
UChar32 fold(UChar32 c) {
  // ASCII is folded without the library: 'A' is 65 and becomes 97, 'a'.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  UChar src[2];
  int32_t n = 0;
  UBool bad = false;
  // A code point above 0xFFFF takes two UTF-16 units, hence the room for two in src.
  U16_APPEND(src, n, 2, c, bad);
  if (bad) return c;
  UChar dst[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t len = u_strToLower(dst, 8, src, n, "", &err);
  if (U_FAILURE(err) || len <= 0) return c;
  // A mapping to several characters is cut to its first. Folding therefore keeps the number of
  // code points, and index k of a decoded text still belongs to offset k.
  UChar32 first;
  int32_t i = 0;
  U16_NEXT(dst, i, len, first);
  return first;
}

// Code points with their byte offsets; malformed bytes count as one U+FFFD each.
void decode(std::string_view s, std::vector<UChar32>& cps, std::vector<size_t>& offs, bool folded) {
  // Clearing keeps the capacity, which lets find_in reuse its buffers from one text to the next.
  cps.clear();
  offs.clear();
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  while (i < n) {
    // Stored before U8_NEXT moves i, so it is the first byte of the code point. A one-byte
    // character followed by two two-byte ones gives the offsets 0, 1 and 3.
    offs.push_back(static_cast<size_t>(i));
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    if (c < 0) c = 0xFFFD;
    cps.push_back(folded ? fold(c) : c);
  }
}

// Hits store the title as 0; replace_range and close_find turn the 0 back into an empty optional.
// This relies on no block having the id 0.
model::BlockId id_of(const std::optional<model::BlockId>& b) { return b ? *b : 0; }

std::string field_text(const gui::Entity<input::TextField>& f, gui::App& app) { return f.read(app).text; }

// Does nothing without a current hit. A current index must be within hits, as it is read here
// without a range check; refresh_find keeps this true by setting both together.
void reveal_current(view::Editor& ed, gui::Window& window) {
  if (!find::ui(ed) || !find::ui(ed)->current) return;
  const Hit& h = find::ui(ed)->hits[*find::ui(ed)->current];
  ed.request_reveal(render::Reveal{render::Reveal::Kind::FindHit, false, h.block, h.start});
  window.refresh();
}

}  // namespace

// Compares code point by code point and returns byte ranges, in rising order. The query is folded
// once in advance, the text only as it is compared.
std::vector<std::pair<size_t, size_t>> find_in(const model::RichText& text, std::string_view query) {
  std::vector<std::pair<size_t, size_t>> out;
  if (query.empty() || text.text.empty()) return out;
  // The object character stands for an object, never for typed text.
  if (query.find("\xEF\xBF\xBC") != std::string_view::npos) return out;
  thread_local std::vector<UChar32> q, t;
  thread_local std::vector<size_t> qo, to;
  decode(query, q, qo, true);
  decode(text.text, t, to, false);
  const size_t m = q.size();
  // Both counts are in code points, so a query longer than the text ends here.
  if (m > t.size()) return out;
  // Byte ranges of inline objects.
  std::vector<std::pair<size_t, size_t>> objects;
  for (const model::Span& s : text.spans())
    if (s.marks.object()) objects.emplace_back(s.start, s.end);
  // A match at the very end of the text has no following code point, so its end is the byte
  // length.
  auto end_of = [&](size_t k) { return k < to.size() ? to[k] : text.text.size(); };
  size_t i = 0;
  while (i + m <= t.size()) {
    size_t k = 0;
    while (k < m && fold(t[i + k]) == q[k]) ++k;
    if (k < m) {
      ++i;
      continue;
    }
    const size_t a = to[i], b = end_of(i + m);
    bool on_object = false;
    // Half-open ranges overlap only if each starts before the other ends; a match that merely
    // adjoins an object is kept.
    for (const auto& [s, e] : objects)
      if (s < b && a < e) {
        on_object = true;
        break;
      }
    if (on_object) {
      // Moves on by one code point and not by the whole match, since a match starting a little
      // later may be clear of the object.
      ++i;
      continue;
    }
    out.emplace_back(a, b);
    // Skipping the whole match keeps the results apart: "aa" in "aaaa" gives 0 to 2 and 2 to 4,
    // but not 1 to 3.
    i += m;
  }
  return out;
}

std::vector<Hit> search(const core::Core& core, std::string_view query) {
  std::vector<Hit> hits;
  if (query.empty()) return hits;
  // Going unit by unit, with find_in running left to right, yields hits sorted by unit and then by
  // start. The scan in refresh_find and the backward pass in replace_all depend on that order.
  for (const core::Unit& u : core.units()) {
    if (!u.is_text) continue;
    const model::RichText* text = core.text_of(u.block);
    if (!text) continue;
    for (const auto& [a, b] : find_in(*text, query)) hits.push_back(Hit{id_of(u.block), a, b});
  }
  return hits;
}

// Searches again and makes current the first hit at or after a reference position: the start of
// the selection with from_caret, otherwise the start of the hit that was current. It does not
// scroll; callers that want that call reveal_current afterwards.
void refresh_find(view::Editor& ed, bool from_caret, gui::App& app) {
  if (!find::ui(ed)) return;
  std::vector<Hit> hits = search(ed.engine(), field_text(find::fields(ed).find, app));
  std::optional<std::pair<model::BlockId, size_t>> ref;
  if (from_caret) {
    // The start of the selection and not its head, so that a selected word which became the query
    // is itself the current hit.
    const core::Pos start = ed.engine().ordered().first;
    ref = {id_of(start.block), start.offset};
  } else if (find::ui(ed)->current && *find::ui(ed)->current < find::ui(ed)->hits.size()) {
    // The old hit has to be read before the new list replaces it at the end.
    const Hit& h = find::ui(ed)->hits[*find::ui(ed)->current];
    ref = {h.block, h.start};
  }
  std::optional<size_t> current;
  // The first hit stands when there is no reference, when its block is not among the units, or
  // when no hit follows it, which wraps the search to the top.
  if (!hits.empty()) current = 0;
  if (ref && !hits.empty()) {
    // Unit order of every text, to compare blocks in document order.
    std::unordered_map<model::BlockId, size_t> order;
    size_t n = 0;
    for (const core::Unit& u : ed.engine().units()) order.emplace(id_of(u.block), n++);
    auto it = order.find(ref->first);
    if (it != order.end()) {
      for (size_t i = 0; i < hits.size(); ++i) {
        // Each hit came from a unit of this same engine, so at() finds its block.
        const size_t o = order.at(hits[i].block);
        // With the reference at offset 7 and hits in that block at 3, 7 and 12, the hit at 7 is
        // chosen; any hit in a later unit would also do.
        if (o > it->second || (o == it->second && hits[i].start >= ref->second)) {
          current = i;
          break;
        }
      }
    }
  }
  find::ui(ed)->hits = std::move(hits);
  find::ui(ed)->current = current;
}

void open_find(view::Editor& ed, bool replace, gui::Window& window, view::EditorCx& cx) {
  gui::App& app = cx.app();
  const core::Core& c = ed.engine();
  // Only a non-empty selection within one text sets the query. Otherwise the field keeps the text
  // of its last use.
  if (!c.selection().block_sel && c.selection().anchor.block == c.selection().head.block && c.selection().anchor.offset != c.selection().head.offset) {
    const auto [a, b] = c.ordered();
    const model::RichText* text = c.text_of(a.block);
    std::optional<std::string> word;
    if (text && b.offset <= text->size() && a.offset <= b.offset) {
      const auto [s, e] = text->clamp(a.offset, b.offset);
      // If clamp moves either end, the selection does not fit the text and the query becomes empty
      // instead of a part of it.
      if (s == a.offset && e == b.offset) word = text->text.substr(s, e - s);
    }
    if (!word) word = std::string();
    if (word->find('\n') == std::string::npos)
      find::fields(ed).find.update(app, [&](input::TextField& f, input::TextField::Cx& fcx) { f.set_text(*word, fcx); });
  }
  // Must come before refresh_find, which does nothing without the state. Opening again also drops
  // the old hits and the old current one.
  find::ui(ed) = Find{std::nullopt, {}, replace};
  ed.menus().close_slash();
  ed.menus().close_menu();
  for (auto* field : {&find::fields(ed).find, &find::fields(ed).replace})
    field->update(app, [](input::TextField& f, input::TextField::Cx&) {
      f.text_size = 13;
      f.line_height = 20;
    });
  refresh_find(ed, true, app);
  window.focus(find::fields(ed).find.read(app).focus_handle);
  // With everything selected, typing replaces the old query.
  find::fields(ed).find.update(app, [](input::TextField& f, input::TextField::Cx& fcx) { f.select_all(fcx); });
  reveal_current(ed, window);
  cx.notify();
}

void step(view::Editor& ed, bool forward, gui::Window& window, view::EditorCx& cx) {
  if (!find::ui(ed) || find::ui(ed)->hits.empty()) return;
  const size_t n = find::ui(ed)->hits.size();
  // Without a current hit, either direction starts at the first. Adding n before subtracting keeps
  // the unsigned value from wrapping: of 5 hits, back from 0 is (5 + 0 - 1) % 5 = 4, and forward
  // from 4 is 0.
  if (!find::ui(ed)->current) find::ui(ed)->current = 0;
  else find::ui(ed)->current = forward ? (*find::ui(ed)->current + 1) % n : (n + *find::ui(ed)->current - 1) % n;
  reveal_current(ed, window);
  cx.notify();
}

namespace {

// Replaces one range; the new text takes the marks of the first run inside the
// range (never its object), plain in the title.
void replace_range(view::Editor& ed, const Hit& h, std::string_view with) {
  const std::optional<model::BlockId> target = h.block ? std::optional<model::BlockId>(h.block) : std::nullopt;
  model::RichText* text = ed.edit().text_mut(target);
  // A range that does not fit the text is skipped without any change.
  if (!text || h.start > h.end || h.end > text->size()) return;
  model::Marks marks;
  if (h.block != 0) {
    for (const model::Span& s : text->spans())
      if (s.end > h.start && s.start < h.end) {
        marks = s.marks;
        marks.set_object(std::nullopt);
        break;
      }
  }
  model::RichText piece;
  // An empty replacement leaves the piece empty, so the range is simply deleted.
  if (!with.empty()) piece.push(with, marks);
  text->replace(h.start, h.end, piece);
  ed.edit().mark_changed();
}

// The common end of both replacements. The selection is fixed first, as its offsets may lie in
// text that has just changed, and the search runs on the edited text before the view moves to the
// current hit.
void after_replace(view::Editor& ed, gui::Window& window, view::EditorCx& cx) {
  ed.edit().fix_selection();
  if (ed.engine().changed()) ed.report_change(cx);
  refresh_find(ed, false, cx.app());
  reveal_current(ed, window);
  cx.notify();
}

}  // namespace

void replace_one(view::Editor& ed, gui::Window& window, view::EditorCx& cx) {
  if (ed.reading() || !find::ui(ed) || !find::ui(ed)->current) return;
  const std::string with = field_text(find::fields(ed).replace, cx.app());
  // Taken before the edit, so that undo has the earlier text to return to.
  ed.edit().checkpoint(core::EditKind::Structural);
  const size_t i = *find::ui(ed)->current;
  // A copy, because the list is changed below while h is still in use.
  const Hit h = find::ui(ed)->hits[i];
  replace_range(ed, h, with);
  // The next hit becomes the reference for the coming refresh, so a match inside the inserted text
  // is passed over. After the last hit the index stays.
  if (i + 1 < find::ui(ed)->hits.size()) find::ui(ed)->current = i + 1;
  // Signed, as the replacement may be shorter. Putting 5 bytes in place of 3 gives 2, and a later
  // hit at 10 to 13 moves to 12 to 15. Without this shift a shortened text would have its next
  // match before the reference, and the refresh would skip it.
  const ptrdiff_t delta = static_cast<ptrdiff_t>(with.size()) - static_cast<ptrdiff_t>(h.end - h.start);
  for (Hit& o : find::ui(ed)->hits)
    if (o.block == h.block && o.start >= h.end) {
      o.start = static_cast<size_t>(static_cast<ptrdiff_t>(o.start) + delta);
      o.end = static_cast<size_t>(static_cast<ptrdiff_t>(o.end) + delta);
    }
  after_replace(ed, window, cx);
}

void replace_all(view::Editor& ed, gui::Window& window, view::EditorCx& cx) {
  if (ed.reading() || !find::ui(ed) || find::ui(ed)->hits.empty()) return;
  const std::string with = field_text(find::fields(ed).replace, cx.app());
  ed.edit().checkpoint(core::EditKind::Structural);
  // Runs from last to first, so a change in length does not move the ranges still to be replaced.
  for (size_t i = find::ui(ed)->hits.size(); i-- > 0;) replace_range(ed, find::ui(ed)->hits[i], with);
  after_replace(ed, window, cx);
}

void close_find(view::Editor& ed, gui::Window& window, view::EditorCx& cx) {
  if (!find::ui(ed)) return;
  if (find::ui(ed)->current && *find::ui(ed)->current < find::ui(ed)->hits.size()) {
    // A reference into the state, so it must be used before the reset below.
    const Hit& h = find::ui(ed)->hits[*find::ui(ed)->current];
    const std::optional<model::BlockId> b = h.block ? std::optional<model::BlockId>(h.block) : std::nullopt;
    // The block selection is dropped before a text range is set, so the hit ends up as the
    // selection, with the caret at its end.
    ed.edit().clear_block_sel();
    ed.edit().set_anchor(core::Pos{b, h.start});
    ed.edit().set_head(core::Pos{b, h.end});
    ed.interaction_writer().caret_visible = true;
  }
  find::ui(ed).reset();
  window.focus(ed.focus_handle());
  cx.notify();
}

// Called by Rows::text_el for a text it draws; it goes through the whole hit list each time. With
// no current hit the comparison with i is false, so none is flagged.
std::vector<text::FindHit> find_hits(const view::Editor& ed, model::BlockId block) {
  std::vector<text::FindHit> out;
  if (!find::ui(ed)) return out;
  for (size_t i = 0; i < find::ui(ed)->hits.size(); ++i) {
    const Hit& h = find::ui(ed)->hits[i];
    if (h.block == block) out.push_back(text::FindHit{{h.start, h.end}, find::ui(ed)->current == i});
  }
  return out;
}

void on_find_event(view::Editor& ed, input::TextFieldEvent event, gui::Window& window, view::EditorCx& cx) {
  if (!find::ui(ed)) return;
  switch (event) {
    case input::TextFieldEvent::Changed:
      // Starts from the selection, not from the last hit. Stepping leaves the selection alone, so
      // a query typed letter by letter is searched from the same place each time.
      refresh_find(ed, true, cx.app());
      reveal_current(ed, window);
      cx.notify();
      break;
    case input::TextFieldEvent::Submit: step(ed, true, window, cx); break;
    case input::TextFieldEvent::ShiftSubmit: step(ed, false, window, cx); break;
    case input::TextFieldEvent::Cancel: close_find(ed, window, cx); break;
    default: break;
  }
}

void make_fields(view::Editor& ed, gui::Window& window, view::EditorCx& cx) {
  gui::App& app = cx.app();
  find::fields(ed).find = app.new_entity<input::TextField>([&](input::TextField::Cx&) { return input::TextField("", app); });
  find::fields(ed).replace =
      app.new_entity<input::TextField>([&](input::TextField::Cx&) { return input::TextField("", app); });
  // The handlers keep the window's id and look the window up when an event comes; if it is gone
  // they do nothing.
  const gui::WindowId wid = window.id();
  ed.keep(cx.subscribe(
      find::fields(ed).find, [wid](view::Editor& e, gui::Entity<input::TextField>, const input::TextFieldEvent& ev,
                           view::EditorCx& c) {
        if (gui::Window* w = c.app().window(wid)) on_find_event(e, ev, *w, c);
      }));
  ed.keep(cx.subscribe(
      find::fields(ed).replace, [wid](view::Editor& e, gui::Entity<input::TextField>, const input::TextFieldEvent& ev,
                              view::EditorCx& c) {
        // Of this field's events only Cancel has an effect; Enter here replaces nothing.
        if (ev != input::TextFieldEvent::Cancel) return;
        if (gui::Window* w = c.app().window(wid)) close_find(e, *w, c);
      }));
}

std::optional<Find>& ui(view::Editor& e) { return e.slot<std::optional<Find>>(); }
const std::optional<Find>& ui(const view::Editor& e) { return e.slot<std::optional<Find>>(); }
Fields& fields(view::Editor& e) { return e.slot<Fields>(); }
const Fields& fields(const view::Editor& e) { return e.slot<Fields>(); }

namespace {

// Holds no data of its own: the state is in the editor passed to each hook, so one instance can
// serve several editors.
class FindFeature final : public view::Feature {
 public:
  void start(view::Editor& e, gui::Window& window, view::EditorCx& cx) override { make_fields(e, window, cx); }
  // The hits follow the document.
  void changed(view::Editor& e, view::EditorCx& cx) override {
    // Keeps the current hit near its former place and does not scroll, so editing with the bar
    // open leaves the page where it is.
    if (find::ui(e)) refresh_find(e, false, cx.app());
  }
  void received(view::Editor& e, view::EditorCx& cx) override {
    if (find::ui(e)) refresh_find(e, false, cx.app());
  }
  // Escape closes the find bar once no menu is open.
  bool escape(view::Editor& e, bool menu_open, gui::Window& window, view::EditorCx& cx) override {
    // Returning false leaves Escape unused here, either for the open menu or because there is no
    // bar to close.
    if (menu_open || !find::ui(e)) return false;
    close_find(e, window, cx);
    return true;
  }
};

}  // namespace

view::Feature& feature() {
  static FindFeature f;
  return f;
}

}  // namespace editor::find
