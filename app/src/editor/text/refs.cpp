// The references area below the last block: the backlinks tab with the lines that link
// here, the tab of documents linked from here, and the button that hides the area.
#include <string>

#include "base/localize.h"
#include "editor/text/links.h"
#include "editor/view/editor.h"
#include "text/text_element.h"
#include "themes/editor_theme.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"

namespace editor::links {

namespace {

using Weak = gui::WeakEntity<view::Editor>;

// Builds the element tree of the references area from the editor's Links state, with refs_list as
// the way in. It first brings the outgoing links up to date, gives nothing when there is nothing
// to list, then puts together the tab bar, the rows of the current tab and a button for the rest.
// Rows carry only document ids and look up title and icon in the shared docs list while being
// built. Presses go through on_press and either change Links and ask for a redraw, or emit an
// event and leave the opening or hiding to the receiver.
const DocRef* find_doc(const std::vector<DocRef>& docs, std::string_view id) {
  for (const DocRef& d : docs)
    if (d.id == id) return &d;
  // Null is an ordinary result: doc_row shows the deleted label for it and backlink_line keeps the
  // stored text. A found pointer aims into the vector, so it holds only while docs is unchanged.
  return nullptr;
}

// Accepts null for a document that was not found. Without an icon of its own the document gets two
// stacked images: the page shape, and its lines laid over it at the same corner, which is why the
// outer div is relative.
gui::AnyElement doc_icon(const DocRef* d) {
  if (d && d->icon)
    return gui::AnyElement(gui::div().flex_none().size(gui::px(16)).flex().items_center().justify_center().text_size(14).line_height(16).child(*d->icon));
  return gui::AnyElement(gui::div()
                             .flex_none()
                             .relative()
                             .size(gui::px(16))
                             .child(gui::AnyElement(editor_ui::icon("doc-blue", text::Tokens::primary_500(), 16)))
                             .child(gui::AnyElement(gui::div().absolute().top(gui::px(0)).left(gui::px(0)).child(
                                 gui::AnyElement(editor_ui::icon("doc-blue-lines", text::Tokens::bg_body(), 16))))));
}

// Turns a function of editor and context into a mouse listener. The listener keeps its own copy of
// f and only a weak handle, so an element still on screen does not keep the editor alive.
template <class F>
auto on_press(Weak weak, F f) {
  return [weak, f](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
    // Ends the press here, so handlers on the elements around this one do not also act on it.
    w.stop_propagation();
    weak.update(app, [&](view::Editor& e, view::EditorCx& c) { f(e, c); });
  };
}

// None leaves the fold button out, as in the tab of linked documents; the other two pick the
// triangle and the tip.
enum class Fold : uint8_t { None, Folded, Open };

// The index i serves only to make element ids unique, while id names the document to show and
// open. The source is read by the fold button alone, so rows without one may pass it empty.
gui::Div doc_row(const Links& l, size_t i, const std::string& id, Fold fold, Weak weak, const std::string& source) {
  const DocRef* d = find_doc(*l.docs, id);
  // An id missing from docs still gets a row, labelled as deleted, so the rows keep matching the
  // count on the tab.
  const std::string title = d ? settings::display_title(d->title) : settings::label("此文档已被删除");
  gui::Div row = gui::div().flex().flex_row().items_center().h(gui::px(32)).gap(2);
  if (fold != Fold::None) {
    const bool folded = fold == Fold::Folded;
    gui::Div btn = gui::div()
                       .id(gui::ElementId("refs-fold", int64_t(i)))
                       .flex_none()
                       .size(gui::px(20))
                       .flex()
                       .items_center()
                       .justify_center()
                       .rounded(4)
                       .cursor(gui::CursorStyle::PointingHand)
                       .hover([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_hover()); })
                       .child(gui::AnyElement(
                           editor_ui::icon(folded ? "triangle-right" : "triangle-down", editor_theme::Theme::icon(), 12)))
                       .on_mouse_down(gui::MouseButton::Left, on_press(weak, [source](view::Editor& e, view::EditorCx& c) {
                                        // erase returns how many items it removed: 1 means the
                                        // source was folded and is now open, 0 means it was open
                                        // and must be inserted. The set is keyed by document id,
                                        // not row index, so a fold stays with its document when
                                        // rows move.
                                        if (!links::ui(e).folded.erase(source)) links::ui(e).folded.insert(source);
                                        // The triangle and the lines below are chosen while the
                                        // row is built, so the change shows only after a redraw.
                                        c.notify();
                                      }));
    row = std::move(row).child(gui::AnyElement(ui::tip_label(std::move(btn), settings::label(folded ? "展开" : "收起"), ui::TipPlacement::Above)));
  }
  gui::Div doc = gui::div()
                     .id(gui::ElementId("refs-doc", int64_t(i)))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(6)
                     .min_w(gui::px(0))
                     .h(gui::px(28))
                     .px_(6)
                     .rounded(4)
                     .cursor(gui::CursorStyle::PointingHand)
                     .hover([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_hover()); })
                     .active([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_pressed()); })
                     .child(doc_icon(d))
                     .child(gui::AnyElement(gui::div()
                                                .min_w(gui::px(0))
                                                .truncate()
                                                .text_size(14)
                                                .line_height(22)
                                                .text_color(text::Tokens::link())
                                                .child(title)))
                     .on_mouse_down(gui::MouseButton::Left, on_press(weak, [id](view::Editor&, view::EditorCx& c) {
                                      // The id was captured by value, since the listener runs long
                                      // after doc_row has returned.
                                      c.emit(view::EditorEvent{view::EditorEvent::Open{id}});
                                    }));
  return std::move(row).child(gui::AnyElement(std::move(doc)));
}

// One line of another document that links here, with the link titles of today.
gui::Div backlink_line(const Links& l, size_t i, size_t j, const model::DocLink& link, Weak weak,
                       const std::string& source) {
  // The text and its colour ranges grow together, the ranges being byte offsets into the text. For
  // example "see " followed by a link titled "Plan" gives the ranges 0 to 4 and 4 to 8.
  std::string text;
  std::vector<std::pair<gui::ByteRange, gui::HighlightStyle>> colours;
  for (const model::LinkPiece& p : link.context) {
    std::string piece = p.text;
    gui::Hsla colour = text::Tokens::text();
    if (p.doc_id) {
      colour = text::Tokens::link();
      // A link piece takes the title the document has now; if the document is not found, the text
      // stored with the link stays. Either way it keeps the link colour.
      if (const DocRef* d = find_doc(*l.docs, *p.doc_id)) piece = settings::display_title(d->title);
    }
    // An empty piece would only add a range of zero length.
    if (piece.empty()) continue;
    gui::HighlightStyle style;
    style.color = colour;
    // The range must be recorded before the piece is appended, because its start is the length of
    // the text so far.
    colours.push_back({{text.size(), text.size() + piece.size()}, style});
    text += piece;
  }
  // Copied out because the listener outlives the reference to link.
  const size_t block = link.block;
  // Both indices go into the id, since j starts again from 0 under every source: the first line of
  // the third source is "refs-line-2-0".
  return gui::div()
      .id("refs-line-" + std::to_string(i) + "-" + std::to_string(j))
      .flex()
      .flex_row()
      .gap(8)
      .pt(3)
      .pb(3)
      .pr(6)
      .pl(24)
      .rounded(4)
      .text_size(13)
      .line_height(22)
      .cursor(gui::CursorStyle::PointingHand)
      .hover([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_hover()); })
      .active([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_pressed()); })
      .child(gui::AnyElement(gui::div().flex_none().text_color(text::Tokens::text_placeholder()).child(std::string("•"))))
      .child(gui::AnyElement(gui::div().flex_1().min_w(gui::px(0)).child(
          gui::AnyElement(gui::styled_text(std::move(text)).highlights(std::move(colours))))))
      .on_mouse_down(gui::MouseButton::Left, on_press(weak, [source, block](view::Editor&, view::EditorCx& c) {
                       // Unlike a press on the document's row, this event also carries the block,
                       // so the receiver can go to the place of the link.
                       c.emit(view::EditorEvent{view::EditorEvent::OpenAt{source, block}});
                     }));
}

// The number in value is what a press stores as the chosen tab, whereas current says whether the
// tab is shown now; a tab can be current without ever having been pressed. The count is that of
// the full list, not of the rows on display.
gui::Div tab(const char* id, std::string_view label, size_t count, bool current, uint8_t value, Weak weak) {
  gui::Div t = gui::div()
                   .id(id)
                   .relative()
                   .flex()
                   .flex_row()
                   .items_center()
                   .h(gui::px(40))
                   .text_size(13)
                   .line_height(20)
                   .cursor(gui::CursorStyle::PointingHand)
                   .child(settings::label(label) + " (" + std::to_string(count) + ")")
                   .on_mouse_down(gui::MouseButton::Left, on_press(weak, [value](view::Editor& e, view::EditorCx& c) {
                                    links::ui(e).tab = value;
                                    c.notify();
                                  }));
  // The 2 px underline hangs 1 px below the tab's edge, so it overlaps the thin rule along the
  // bottom of the bar instead of sitting above it.
  if (current)
    return std::move(t)
        .text_color(text::Tokens::primary())
        .font_weight(600)
        .child(gui::AnyElement(gui::div()
                                   .absolute()
                                   .left(gui::px(0))
                                   .right(gui::px(0))
                                   .bottom(gui::px(-1))
                                   .h(gui::px(2))
                                   .rounded(1)
                                   .bg(text::Tokens::primary())));
  // Only a tab that is not current reacts to the pointer.
  return std::move(t).text_color(text::Tokens::text_caption()).hover([](gui::StyleRefinement& s) {
    s.text_color(text::Tokens::text());
  });
}

}  // namespace

// Runs on each build of the area, so the document is scanned again only when the engine's version
// differs from the one the list was made for.
void update_outgoing(Links& l, const core::Core& core) {
  if (l.refs_version == core.version()) return;
  l.outgoing = doc_refs(core.document());
  l.refs_version = core.version();
}

// A stored 0 or 1 is the user's choice and wins even if that list is empty. Any other value means
// no choice yet: 2 backlinks give tab 1, no backlinks with 3 outgoing links give tab 0, and two
// empty lists give 1. The result is therefore 0 or 1, which refs_list relies on to index show_all.
uint8_t current_tab(const Links& l) {
  if (l.tab == 0 || l.tab == 1) return l.tab;
  return (!l.backlinks.empty() || l.outgoing.empty()) ? 1 : 0;
}

std::optional<gui::AnyElement> refs_list(view::Editor& e, view::EditorCx& cx) {
  Links& l = links::ui(e);
  // Must come before the test for emptiness and before current_tab, as both read the outgoing
  // list.
  update_outgoing(l, e.engine());
  if (l.hidden || (l.outgoing.empty() && l.backlinks.empty())) return std::nullopt;
  Weak weak = cx.weak();
  const uint8_t cur = current_tab(l);

  // The numbers 1 for backlinks and 0 for outgoing links have to agree with current_tab, the tests
  // on cur below and the slots of show_all.
  gui::Div back_tab = tab("refs-tab-back", "反向引用", l.backlinks.size(), cur == 1, 1, weak);
  gui::Div help = ui::tip_label(gui::div()
                                    .id("refs-help")
                                    .flex()
                                    .items_center()
                                    .ml(4)
                                    .child(gui::AnyElement(editor_ui::icon("circle-help", editor_theme::Theme::icon(), 14))),
                                settings::label("本文被以下文档所引用"), ui::TipPlacement::Above);
  back_tab = std::move(back_tab).child(gui::AnyElement(std::move(help)));
  gui::Div hide = gui::div()
                      .id("refs-hide")
                      .size(gui::px(24))
                      .flex()
                      .items_center()
                      .justify_center()
                      .rounded(4)
                      .cursor(gui::CursorStyle::PointingHand)
                      .hover([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_hover()); })
                      .child(gui::AnyElement(editor_ui::icon("x", editor_theme::Theme::icon(), 16)))
                      .on_mouse_down(gui::MouseButton::Left, on_press(weak, [](view::Editor&, view::EditorCx& c) {
                                       // Only asks for the area to be hidden; the hidden flag is
                                       // not touched here.
                                       c.emit(view::EditorEvent{view::EditorEvent::HideRefs{}});
                                     }));
  // The rule under the tabs is a line of its own: a one-sided border leaves hairlines on
  // the other sides over the area's fill.
  gui::Div rule = gui::div()
                      .absolute()
                      .left(gui::px(0))
                      .right(gui::px(0))
                      .bottom(gui::px(0))
                      .h(gui::px(1))
                      .bg(text::Tokens::line_divider());
  // The rule is the first child, so the tabs, and with them the underline of the current one, are
  // painted over it.
  gui::Div bar = gui::div()
                     .relative()
                     .flex()
                     .flex_row()
                     .items_center()
                     .justify_between()
                     .child(gui::AnyElement(std::move(rule)))
                     .child(gui::AnyElement(gui::div()
                                                .flex()
                                                .flex_row()
                                                .gap(24)
                                                .child(gui::AnyElement(std::move(back_tab)))
                                                .child(gui::AnyElement(tab("refs-tab-refs", "本文引用", l.outgoing.size(),
                                                                           cur == 0, 0, weak)))))
                     .child(gui::AnyElement(ui::tip_label(std::move(hide), settings::label("隐藏引用列表"), ui::TipPlacement::Above)));

  gui::Div list = gui::div().flex().flex_col().pt(8);
  const size_t n = cur == 1 ? l.backlinks.size() : l.outgoing.size();
  // Up to 12 entries are listed in full; from 13 on only 10 are, until the user asks for more.
  // With 12 entries all 12 show, with 13 the button stands for the last 3, so it never hides just
  // one or two.
  const bool all = l.show_all[cur] || n < 13;
  const size_t shown = all ? n : 10;
  // Reached only when the other tab has entries, because with both lists empty the function has
  // already returned.
  if (n == 0) {
    list = std::move(list).child(gui::AnyElement(
        gui::div().text_size(13).line_height(32).text_color(text::Tokens::text_caption()).child(
            settings::label(cur == 1 ? "本文暂未被其它文档引用" : "本文暂未引用其它文档"))));
  } else if (cur == 0) {
    // The offset of 1000 gives these rows other element ids than the backlink rows, which count
    // from 0.
    for (size_t i = 0; i < shown; ++i)
      list = std::move(list).child(gui::AnyElement(doc_row(l, 1000 + i, l.outgoing[i], Fold::None, weak, {})));
  } else {
    for (size_t i = 0; i < shown; ++i) {
      const Backlink& b = l.backlinks[i];
      // The set holds folded sources only, so a source that was never touched starts open.
      const bool folded = l.folded.count(b.source) != 0;
      list = std::move(list).child(gui::AnyElement(doc_row(l, i, b.source, folded ? Fold::Folded : Fold::Open, weak, b.source)));
      // The document's own row is already added, so folding hides just its lines and leaves the
      // button to open it again.
      if (folded) continue;
      for (size_t j = 0; j < b.links.size(); ++j)
        list = std::move(list).child(gui::AnyElement(backlink_line(l, i, j, b.links[j], weak, b.source)));
    }
  }
  if (!all) {
    list = std::move(list).child(gui::AnyElement(
        gui::div()
            .id("refs-more")
            .h(gui::px(32))
            .flex()
            .items_center()
            .text_size(13)
            .text_color(text::Tokens::link())
            .cursor(gui::CursorStyle::PointingHand)
            .child(settings::label("查看更多"))
            .on_mouse_down(gui::MouseButton::Left, on_press(weak, [cur](view::Editor& ed, view::EditorCx& c) {
                             // cur was captured by value, so the press expands the list the button
                             // was drawn under. Each tab has its own flag, and the other one stays
                             // short.
                             links::ui(ed).show_all[cur] = true;
                             c.notify();
                           }))));
  }
  return gui::AnyElement(gui::div()
                             .id("refs")
                             .mt(48)
                             .px_(16)
                             .pb(16)
                             .rounded(8)
                             .bg(text::Tokens::bg_overlay())
                             .cursor(gui::CursorStyle::Arrow)
                             .on_mouse_down(gui::MouseButton::Left,
                                            [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) {
                                              // Catches presses on the blank parts of the area,
                                              // which no row or button handles, and keeps them
                                              // from the elements around it.
                                              w.stop_propagation();
                                            })
                             .child(gui::AnyElement(std::move(bar)))
                             .child(gui::AnyElement(std::move(list))));
}

}  // namespace editor::links
