// Document mentions: the list opened by "@" in a text block, its query and results, its
// keys, the pick that turns "@query" into a document link, and the list drawn under the line.
#include <unicode/unistr.h>

#include <algorithm>

#include "anchored.h"
#include "base/localize.h"
#include "deferred.h"
#include "editor/text/links.h"
#include "editor/view/editor.h"
#include "editor/view/feature.h"
#include "editor/view/menu.h"
#include "base/utf16.h"
#include "text/text_element.h"
#include "themes/editor_theme.h"
#include "ui/editor_ui.h"
#include "ui/time_text.h"

namespace editor::links {

namespace {

// Case is folded by ICU, so letters outside ASCII are lowered too. The result can differ in byte
// length from the input: "İ" takes 2 bytes and its lowercase form 3 in most locales, so an offset
// found in the lowered text need not fit the original.
std::string lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size()))).toLower().toUTF8String(out);
  return out;
}

// Tests bytes, and ASCII whitespace only. Bytes of a multi-byte UTF-8 character never match, so
// trim cannot cut one in half.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result points into the caller's storage; mention_query copies it into a string before
// returning.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The list's rows are 48 px and the column has 6 px above them.
constexpr float ROW_H = 48, LIST_PAD = 6, LIST_MAX = 366, ROOM_BELOW = 380;

}  // namespace

// The query is the text from the menu's query offset to the caret, read afresh from the block on
// each call. With "@ab", a query offset of 1 and the caret at 3, it is "ab". An empty result does
// not tell a closed list from nothing typed.
std::string mention_query(const view::Editor& e) {
  if (!e.menus().mention()) return {};
  const view::TriggerMenu& m = *e.menus().mention();
  const model::RichText* rt = e.engine().text_of(m.block);
  std::string_view t = rt ? std::string_view(rt->text) : std::string_view();
  const size_t head = e.engine().selection().head.offset;
  // The caret may stand before the query's start, or the text may have become shorter. Without
  // this test `head - m.query` would wrap around, and substr throws when its start lies past the
  // end.
  if (!(m.query <= head && head <= t.size())) return {};
  if (!view::is_boundary(t, m.query) || !view::is_boundary(t, head)) return {};
  return std::string(trim(t.substr(m.query, head - m.query)));
}

// Nothing is cached: the key handler, the drawn list and the match count each call this, and the
// highlight is an index into its result. The filter and order must therefore stay the same for all
// of them.
std::vector<DocRef> mention_results(const view::Editor& e) {
  const std::string q = lower(mention_query(e));
  std::vector<DocRef> out;
  for (const DocRef& d : *links::ui(e).docs) {
    if (d.id == links::ui(e).doc_id) continue;
    // The match may lie anywhere in the title and runs on the display title, the string that
    // mention_box draws, not on the stored one.
    if (!q.empty() && lower(settings::display_title(d.title)).find(q) == std::string::npos) continue;
    out.push_back(d);
  }
  // Without a query the last opened documents come first and `modified` only breaks ties: opened
  // 5, modified 1 goes before opened 4, modified 9. With a query only `modified` counts. The
  // stable sort keeps listing order among equals.
  if (q.empty())
    std::stable_sort(out.begin(), out.end(), [](const DocRef& a, const DocRef& b) {
      return a.opened != b.opened ? a.opened > b.opened : a.modified > b.modified;
    });
  else
    std::stable_sort(out.begin(), out.end(), [](const DocRef& a, const DocRef& b) { return a.modified > b.modified; });
  // Cutting after the sort keeps the 20 that rank highest, not the first 20 of the listing.
  if (out.size() > 20) out.resize(20);
  return out;
}

// Up, Down and Enter count as used while the list is open, even with no results; other keys return
// false and stay with the caller.
bool mention_key(view::Editor& e, view::ListKey key, gui::Window& window, view::EditorCx& cx) {
  if (!e.menus().mention()) return false;
  const std::vector<DocRef> results = mention_results(e);
  const uint64_t n = results.size();
  uint64_t h = e.menus().mention()->highlight;
  switch (key) {
    case view::ListKey::Up:
    case view::ListKey::Down:
      // The highlight wraps at both ends: with 3 results, Up from 0 gives 2 and Down from 2 gives
      // 0. The `>=` also brings Down back to 0 from a highlight beyond the results.
      if (n > 0) h = key == view::ListKey::Up ? (h == 0 ? n - 1 : h - 1) : (h + 1 >= n ? 0 : h + 1);
      else h = 0;
      e.menus().highlight_mention_row(h);
      e.menus().scroll_panel_to_item(size_t(h));
      cx.notify();
      return true;
    case view::ListKey::Enter:
      // The highlight can lie past the end, for one when nothing matches. Enter then closes the
      // list and leaves the typed text.
      if (h < n) {
        pick_mention(e, results[size_t(h)], window, cx);
      } else {
        e.menus().close_mention();
        cx.notify();
      }
      return true;
    default: return false;
  }
}

void pick_mention(view::Editor& e, const DocRef& doc, gui::Window& window, view::EditorCx& cx) {
  if (!e.menus().mention()) return;
  // A copy, because the menu is closed on the next line while its block and trigger offset are
  // still needed below.
  const view::TriggerMenu m = *e.menus().mention();
  e.menus().close_mention();
  core::Core& c = e.edit();
  // Only a caret in a text block that takes objects loses "@query" to the link; otherwise
  // the typed text stays.
  const model::BlockKind* kind = c.kind_of(m.block);
  const model::RichText* rt = c.text_of(m.block);
  // The null tests must come first, since later terms dereference `kind` and `rt`. The offsets
  // must satisfy trigger <= caret <= text size, or the selection made below would not cover
  // "@query".
  const bool fits = kind && kind->is_text() && kind->tag() != model::BlockKind::Tag::Code && rt &&
                    c.selection().head.block == std::optional<model::BlockId>(m.block) && m.trigger <= c.selection().head.offset &&
                    c.selection().head.offset <= rt->size() && view::is_boundary(rt->text, m.trigger);
  if (!fits) {
    e.changed(window, cx);
    return;
  }
  // Kept from before the anchor moves, to put the caret back if the link is refused.
  const core::Pos head = c.selection().head;
  c.clear_block_sel();
  // Selects from the trigger to the caret so that the link takes the place of that text: in "see
  // @ab" the trigger is 4 and the caret 7, so 4 to 7 is selected.
  c.set_anchor(core::Pos{m.block, m.trigger});
  // If the insertion is refused, collapsing to the old head drops the selection; otherwise
  // "@query" would stay selected and the next typing could replace it.
  if (!c.insert_doc_link(model::InlineDocLink{doc.id, settings::display_title(doc.title)})) c.collapse(head);
  e.changed(window, cx);
}

std::optional<gui::AnyElement> mention_box(view::Editor& e, gui::Window& window, view::EditorCx& cx) {
  if (!e.menus().mention()) return std::nullopt;
  auto it = e.geometry().layouts->find(e.menus().mention()->block);
  if (it == e.geometry().layouts->end()) return std::nullopt;
  const text::TextLayout& layout = it->second;
  const gui::Point at = layout.position_for(e.menus().mention()->trigger);
  const float line_bottom = at.y + layout.line_height;
  // The list goes below the line when 380 px are left there, which holds its 366 px maximum. In a
  // window 800 px high, a line ending at 400 gets it below; one ending at 430 has 370 px left and
  // gets it above.
  const bool below = window.viewport_size().h - line_bottom >= ROOM_BELOW;

  const std::vector<DocRef> results = mention_results(e);
  const std::string q = lower(mention_query(e));
  gui::WeakEntity<view::Editor> weak = cx.weak();
  // The maximum height holds the 6 px padding and seven and a half rows (360 / 48); longer lists
  // scroll. The scroll handle is the one mention_key moves when the highlight changes.
  gui::Div list = gui::div()
                      .id("mention-list")
                      .flex()
                      .flex_col()
                      .max_h(gui::px(LIST_MAX))
                      .py(LIST_PAD)
                      .overflow_y_scroll()
                      .track_scroll(e.menus().panel_scroll());
  if (results.empty()) {
    list = std::move(list).child(gui::AnyElement(gui::div()
                                                     .p(16)
                                                     .text_size(13)
                                                     .line_height(20)
                                                     .text_color(text::Tokens::text_caption())
                                                     .child(settings::label(
                                                         "没有匹配结果，换个关键词试试吧"))));
  }
  for (size_t i = 0; i < results.size(); ++i) {
    const DocRef& d = results[i];
    const std::string title = settings::display_title(d.title);
    gui::AnyElement icon;
    if (d.icon) {
      icon = gui::AnyElement(gui::div().text_size(24).line_height(32).child(*d.icon));
    } else {
      // The two icons are stacked: the second is positioned absolutely at the corner of the
      // relative 32 px box and so lies over the first.
      icon = gui::AnyElement(gui::div()
                                 .relative()
                                 .size(gui::px(32))
                                 .child(gui::AnyElement(editor_ui::icon("doc-blue", text::Tokens::primary_500(), 32)))
                                 .child(gui::AnyElement(gui::div().absolute().top(gui::px(0)).left(gui::px(0)).child(
                                     gui::AnyElement(editor_ui::icon("doc-blue-lines", text::Tokens::bg_body(), 32))))));
    }
    // The first place of the query in the title, in the primary colour.
    gui::AnyElement name;
    const std::string low = lower(title);
    const size_t hit = q.empty() ? std::string::npos : low.find(q);
    // `hit` was found in the lowered title but is used on the original, and lowering can shift
    // offsets. In "İ ab" the query "ab" is found at 4 where "İ" grows to 3 bytes, yet it starts at
    // 3 in the title; 4 + 2 exceeds the 5 bytes, so the title is drawn unmarked. The last term
    // catches shifts that stay in range.
    const bool marked = hit != std::string::npos && hit + q.size() <= title.size() && view::is_boundary(title, hit) &&
                        view::is_boundary(title, hit + q.size()) && lower(title.substr(hit, q.size())) == q;
    if (marked) {
      gui::HighlightStyle mark;
      mark.color = text::Tokens::primary_500();
      name = gui::AnyElement(gui::styled_text(title).highlights({{{hit, hit + q.size()}, mark}}));
    } else {
      name = gui::AnyElement(title);
    }
    gui::Div row =
        gui::div()
            .id(gui::ElementId("mention", int64_t(i)))
            .h(gui::px(ROW_H))
            .mx(5)
            .py(4)
            .px_(8)
            .rounded(6)
            .flex()
            .flex_row()
            .items_center()
            .cursor(gui::CursorStyle::PointingHand)
            .child(gui::AnyElement(gui::div()
                                       .flex_none()
                                       .size(gui::px(32))
                                       .mr(8)
                                       .flex()
                                       .items_center()
                                       .justify_center()
                                       .child(std::move(icon))))
            .child(gui::AnyElement(
                gui::div()
                    .flex_1()
                    .min_w(gui::px(0))
                    .flex()
                    .flex_col()
                    .child(gui::AnyElement(gui::div()
                                               .text_size(13)
                                               .line_height(20)
                                               .text_color(text::Tokens::text())
                                               .truncate()
                                               .child(std::move(name))))
                    .child(gui::AnyElement(gui::div()
                                               .text_size(11)
                                               .line_height(16)
                                               .text_color(text::Tokens::text_placeholder())
                                               .truncate()
                                               .child(std::string(settings::localized("最近修改：")) +
                                                      ui::format_ago(d.modified))))))
            .on_mouse_move([weak, i](const gui::MouseMoveEvent&, gui::Window&, gui::App& app) {
              weak.update(app, [&](view::Editor& ed, view::EditorCx& c) {
                // The menu may have closed since the row was built. Comparing first avoids a
                // redraw for each mouse move within one row.
                if (ed.menus().mention() && ed.menus().mention()->highlight != i) {
                  ed.menus().highlight_mention_row(i);
                  c.notify();
                }
              });
            })
            .on_mouse_down(gui::MouseButton::Left, [weak, d](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
              w.stop_propagation();
              // The row's own copy of the document is picked, so the click gives what was drawn
              // even if the results have changed since.
              weak.update(app, [&](view::Editor& ed, view::EditorCx& c) { pick_mention(ed, d, w, c); });
            });
    if (e.menus().mention()->highlight == i) row = std::move(row).bg(text::Tokens::fill_hover());
    list = std::move(list).child(gui::AnyElement(std::move(row)));
  }
  // Presses on the padding or on the empty message stop at the box instead of reaching the page
  // beneath.
  gui::Div box = editor_ui::popover()
                     .id("mention-box")
                     .occlude()
                     .w(gui::px(280))
                     .cursor(gui::CursorStyle::Arrow)
                     .on_mouse_down(gui::MouseButton::Left,
                                    [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                     .child(gui::AnyElement(std::move(list)));
  gui::Anchored a = gui::anchored()
                        .position(below ? gui::Point{at.x, line_bottom} : gui::Point{at.x, at.y})
                        .anchor(below ? gui::Corner::TopLeft : gui::Corner::BottomLeft)
                        .fit(gui::AnchoredFit::SnapToWindow)
                        .snap_margin(8)
                        .child(gui::AnyElement(std::move(box)));
  return gui::AnyElement(gui::deferred(gui::AnyElement(std::move(a))).priority(1));
}

namespace {

// Holds no state; it forwards the editor's hooks to the functions above.
class MentionFeature final : public view::Feature {
 public:
  // The count is taken after the cut, so 20 means 20 or more. The optional is filled even when
  // nothing matches, giving 0.
  std::optional<size_t> mention_matches(const view::Editor& e) const override { return mention_results(e).size(); }
  bool mention_key(view::Editor& e, view::ListKey key, gui::Window& window, view::EditorCx& cx) override {
    // The `links::` is needed: the bare name would find this method and call it without end.
    return links::mention_key(e, key, window, cx);
  }
};

}  // namespace

// One instance, built on the first call, serves every editor, so anything kept per editor belongs
// in that editor's slot and not here.
view::Feature& feature() {
  static MentionFeature f;
  return f;
}

}  // namespace editor::links
