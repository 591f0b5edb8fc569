// The link hover card with its more menu, its one-second timing, and the link panel's element.
#include <chrono>

#include "animation.h"
#include "base/localize.h"
#include "editor/blocks/link_rules.h"
#include "editor/blocks/link_ui.h"
#include "editor/view/editor.h"
#include "editor/view/feature.h"
#include "editor/view/overlays.h"
#include "richtext/text_style.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"
#include "ui/tip.h"
#include "ui/surface.h"

namespace editor::link {

using view::Editor;
using view::Menu;
using Tokens = text::Tokens;

namespace {

using Weak = gui::WeakEntity<Editor>;
// CARD_DELAY runs before the card appears, moves to another link or goes away. MORE_DELAY is the
// time the pointer has to cross between the button and its menu before the menu closes.
constexpr std::chrono::milliseconds CARD_DELAY{1000}, MORE_DELAY{200};
constexpr float CARD_W = 315, CARD_H = 42;

// The edges count as inside, so a point on the border shared by two boxes lies in both and the
// caller's first match wins.
bool inside(gui::Bounds b, gui::Point p) {
  return p.x >= b.left() && p.x <= b.right() && p.y >= b.top() && p.y <= b.bottom();
}

// Wraps an editor action as a click handler. It captures a weak handle, so an element that keeps
// the handler does not keep the editor alive.
template <class F>
gui::MouseHandler<gui::ClickEvent> clicked(Weak weak, F f) {
  return [weak, f](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
    weak.update(app, [&](Editor& ed, view::EditorCx& c) { f(ed, w, c); });
  };
}

// The address of the card's link as the text holds it now.
std::optional<std::string> card_address(const Editor& e, const LinkRange& r) {
  const model::RichText* t = e.engine().text_of(r.block);
  // The range was recorded earlier and the text may be shorter by now. Without this test a stale
  // start could be looked up past the end; with it the card is simply not drawn.
  if (!t || r.start >= t->text.size()) return std::nullopt;
  std::optional<LinkHit> hit = link_at(*t, r.start);
  if (!hit) return std::nullopt;
  return hit->address;
}

// The smallest box around the rectangles of a range, which has several when a link wraps.
// Rectangles spanning 10,0 to 50,20 and 0,20 to 30,40 give 0,0 to 50,40. The result is empty when
// the block has no layout or the range has no rectangles.
std::optional<gui::Bounds> range_box(const Editor& e, const LinkRange& r) {
  auto it = e.geometry().layouts->find(r.block);
  if (it == e.geometry().layouts->end()) return std::nullopt;
  std::vector<gui::Bounds> rects = it->second.rects_for(r.start, r.end);
  if (rects.empty()) return std::nullopt;
  gui::Bounds box = rects.front();
  for (const gui::Bounds& b : rects) {
    const float l = std::min(box.left(), b.left()), t = std::min(box.top(), b.top());
    const float rr = std::max(box.right(), b.right()), bb = std::max(box.bottom(), b.bottom());
    // Bounds is built from an origin and a size, so the right and bottom edges are turned back
    // into width and height.
    box = gui::Bounds{{l, t}, {rr - l, bb - t}};
  }
  return box;
}

gui::Div card_button(const char* id, const char* icon, bool lit) {
  gui::Div b = gui::div()
                   .id(id)
                   .ml(8)
                   .w(gui::px(24))
                   .h(gui::px(24))
                   .flex_none()
                   .flex()
                   .items_center()
                   .justify_center()
                   .rounded(4)
                   .cursor_pointer()
                   .hover([](gui::StyleRefinement& s) { s.bg(Tokens::fill_hover_strong()); })
                   .child(gui::AnyElement(editor_ui::icon(icon, editor_theme::Theme::icon(), 18)));
  // Keeps the hover background on while the button's menu is open, even when the pointer has moved
  // off the button into the menu.
  if (lit) b = std::move(b).bg(Tokens::fill_hover_strong());
  return b;
}

}  // namespace

// Closes at once, without the delay of sync_card, and drops a scheduled switch so that it cannot
// bring a card up afterwards. The hover flags are cleared here because they describe elements that
// are about to disappear. The hovered link is left alone; press clears it separately.
void close_card(Editor& e, view::EditorCx& cx) {
  LinkUi& l = link::ui(e);
  l.pending.reset();
  if (l.shown) {
    l.shown.reset();
    l.over = {};
    l.more_open = false;
    l.more_close.reset();
    cx.notify();
  }
}

// Finds the link under a point in two steps: the block whose bounds hold the point, then the
// rectangles of its linked runs. Blocks without text or without a layout are skipped.
std::optional<LinkRange> link_under(const Editor& e, gui::Point p) {
  for (const auto& [id, bounds] : *e.geometry().block_bounds) {
    if (!inside(bounds, p)) continue;
    const model::RichText* t = e.engine().text_of(id);
    auto lay = e.geometry().layouts->find(id);
    if (!t || lay == e.geometry().layouts->end()) continue;
    size_t pos = 0;
    for (const model::Run& run : t->runs) {
      // Run lengths are added up to get offsets, and the end is held to the text size so that
      // rects_for is not asked about a range past the text.
      const size_t end = std::min(pos + run.len, t->text.size());
      if (run.marks.link())
        for (const gui::Bounds& r : lay->second.rects_for(pos, end))
          if (inside(r, p))
            if (std::optional<LinkHit> hit = link_at(*t, pos)) return LinkRange{id, hit->start, hit->end};
      pos = end;
    }
  }
  return std::nullopt;
}

// Works out which link the card should belong to and schedules the switch if that differs from
// what is shown. An empty target means the card should go away, so showing, moving and hiding
// share one delayed path. It is called after each hover change and may be called repeatedly with
// the same state.
void sync_card(Editor& e, view::EditorCx& cx) {
  LinkUi& l = link::ui(e);
  std::optional<LinkRange> target;
  const bool panel_open = e.menus().menu() && e.menus().menu()->is(Menu::Kind::Link);
  // An open link panel or a running selection outranks the pointer. After that, a pointer on the
  // card or on its More menu holds the current card, although the link itself is no longer
  // hovered. The More button needs no test because it sits within the card.
  if (panel_open || e.interaction().selecting) target.reset();
  else if (l.over[0] || l.over[2]) target = l.shown;
  else target = l.hovered;
  if (target == l.shown) {
    // The pointer came back before the delay ran out, so the scheduled change is dropped and the
    // card stays as it is.
    l.pending.reset();
    return;
  }
  if (!target && !l.shown) {
    l.pending.reset();
    return;
  }
  // The same switch is already waiting, so its timer is left running. Pointer moves within one
  // link at 0, 400 and 900 ms still open the card at 1000 ms, where restarting the timer would put
  // it off with each move.
  if (l.pending && l.pending->first == target) return;
  gui::Task task = cx.spawn_after(CARD_DELAY, [target](Editor& ed, view::EditorCx& c) {
    LinkUi& lu = link::ui(ed);
    // Acts only if this switch is still the one waiting; it may have been dropped or replaced by
    // one for another target.
    if (!lu.pending || lu.pending->first != target) return;
    // This callback belongs to the task held in pending. It is detached first, so that clearing
    // the entry does not destroy the handle of a task that is still running.
    std::move(lu.pending->second).detach();
    lu.pending.reset();
    // The number becomes part of the fade's element id, so a newly shown card fades in afresh
    // while redraws of the same card keep their animation. Hiding leaves it unchanged.
    if (target) ++lu.generation;
    lu.shown = target;
    // These flags were reported by the previous card. Left set, they would make sync_card hold the
    // new card as if the pointer were on it.
    lu.over = {};
    lu.more_open = false;
    lu.more_close.reset();
    c.notify();
  });
  // Replaces a waiting switch to a different target, so at most one is scheduled at a time.
  l.pending.emplace(target, std::move(task));
}

// Takes the pointer position, or nothing when there is none to test, and records the link below
// it.
void link_hover(Editor& e, std::optional<gui::Point> p, view::EditorCx& cx) {
  std::optional<LinkRange> at = p ? link_under(e, *p) : std::nullopt;
  if (at != link::ui(e).hovered) {
    link::ui(e).hovered = at;
    cx.notify();
  }
  // Runs even when the hovered link is unchanged, because the panel or the selection state that
  // sync_card also reads may have changed since.
  sync_card(e, cx);
}

// Receives the hover changes of the card's three areas: index 0 is the card, 1 the More button and
// 2 the More menu. The last two open the menu and delay its closing; a change in any of the three
// then goes through sync_card.
void card_over(Editor& e, size_t index, bool over, view::EditorCx& cx) {
  LinkUi& l = link::ui(e);
  if (index > 2) return;
  l.over[index] = over;
  if (index > 0) {
    if (over) {
      // Entering the button or the menu cancels a close that is under way. Leaving the button and
      // reaching the menu 120 ms later therefore keeps it open.
      l.more_close.reset();
      if (!l.more_open) {
        l.more_open = true;
        cx.notify();
      }
    } else if (!l.over[1] && !l.over[2]) {
      l.more_close = cx.spawn_after(MORE_DELAY, [](Editor& ed, view::EditorCx& c) {
        LinkUi& lu = link::ui(ed);
        // The flags are read again when the timer fires, since what matters is where the pointer
        // is then and not where it was on leaving.
        if (lu.over[1] || lu.over[2] || !lu.more_open) return;
        lu.more_open = false;
        c.notify();
      });
    }
  }
  sync_card(e, cx);
}

// Builds the card from the current state and gives nothing when no card is due, a menu is open,
// the link has gone from the text or its block has no layout. These cases leave the state as it
// is; they just skip drawing.
std::optional<gui::AnyElement> link_card(Editor& e, gui::Window&, view::EditorCx& cx) {
  const LinkUi& l = link::ui(e);
  if (!l.shown || e.menus().menu()) return std::nullopt;
  // Copied by value because the click handlers below keep the range and run after this function
  // has returned.
  const LinkRange r = *l.shown;
  std::optional<std::string> address = card_address(e, r);
  if (!address) return std::nullopt;
  std::optional<gui::Bounds> box = range_box(e, r);
  if (!box) return std::nullopt;
  Weak weak = cx.weak();
  auto over = [weak](size_t index) {
    return [weak, index](bool on, gui::Window&, gui::App& app) {
      weak.update(app, [&](Editor& ed, view::EditorCx& c) { card_over(ed, index, on, c); });
    };
  };
  gui::Div card =
      editor_ui::popover()
          .id("link-card")
          .occlude()
          .relative()
          .w(gui::px(CARD_W))
          .h(gui::px(CARD_H))
          .p(8)
          .flex_row()
          .items_center()
          .on_hover(over(0))
          .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
          .child(gui::AnyElement(gui::div()
                                     .w(gui::px(184))
                                     .h(gui::px(24))
                                     .flex_none()
                                     .px_(6)
                                     .flex_row()
                                     .items_center()
                                     .text_size(13)
                                     .text_color(Tokens::text_caption())
                                     .whitespace_nowrap()
                                     .overflow_hidden()
                                     .child(gui::AnyElement(gui::div().truncate().child(gui::AnyElement(*address))))))
          .child(gui::AnyElement(ui::tip_label(card_button("lc-edit", "pen-line", false)
                                                   .on_click(clicked(weak, [r](Editor& ed, gui::Window& w, view::EditorCx& c) {
                                                     // The false asks for the panel with both fields,
                                                     // text and address. open_link_panel closes the card
                                                     // itself.
                                                     open_link_panel(ed, r.block, r.start, r.end, false, w, c);
                                                   })),
                                               settings::label("编辑链接"), ui::TipPlacement::Above)))
          .child(gui::AnyElement(ui::tip_label(card_button("lc-remove", "unlink", false)
                                                   .on_click(clicked(weak, [r](Editor& ed, gui::Window& w, view::EditorCx& c) {
                                                     remove_link(ed, r.block, r.start, r.end, w, c);
                                                   })),
                                               settings::label("移除链接"), ui::TipPlacement::Above)))
          .child(gui::AnyElement(gui::div().ml(8).w(gui::px(1)).h(gui::px(18)).flex_none().bg(Tokens::line_divider())))
          .child(gui::AnyElement(card_button("lc-more", "layout-grid", l.more_open)
                                     .on_hover(over(1))
                                     .on_click(clicked(weak, [](Editor& ed, gui::Window&, view::EditorCx& c) {
                                       // Hovering has usually opened the menu before the click
                                       // arrives, so a click does not toggle it; that would close
                                       // the menu just opened.
                                       if (link::ui(ed).more_open) return;
                                       link::ui(ed).more_open = true;
                                       c.notify();
                                     }))));
  // The menu is a child of the card placed at 272, 34. The 24 high button, centred in the 42 high
  // card, ends at 33, so the menu starts right below it and overlaps the card's lower edge,
  // leaving no gap for the pointer to fall through.
  if (l.more_open) {
    // The click handler needs its own copy, as the address found above ends with this call.
    const std::string copied = *address;
    card = std::move(card).child(gui::AnyElement(
        ui::popover()
            .id("link-card-more")
            .occlude()
            .absolute()
            .left(gui::px(272))
            .top(gui::px(34))
            .w(gui::px(200))
            .py(6)
            .flex_col()
            .on_hover(over(2))
            .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
            .child(gui::AnyElement(menu_item("lc-copy", "globe", "复制原始网页链接")
                                       .on_click(clicked(weak, [copied](Editor& ed, gui::Window&, view::EditorCx& c) {
                                         c.app().write_to_clipboard(gui::ClipboardItem{{gui::ClipboardString{copied, std::nullopt}}});
                                         link::ui(ed).more_open = false;
                                         ed.toast_kind(ui::ToastKind::Success, settings::label("链接已复制到剪贴板"), c);
                                       }))))));
  }
  gui::AnyElement faded(gui::animate(std::move(card), gui::ElementId("link-card-fade", int64_t(l.generation)),
                                     gui::Animation{std::chrono::milliseconds(150)},
                                     [](gui::Div d, float t) { return std::move(d).opacity(t); }));
  // Centres the card on the link's box: for a link starting at 400 and 100 wide, x is 400 + 50 -
  // 157.5 = 292.5.
  const float x = box->left() + box->size.w / 2 - CARD_W / 2;
  const float list_top = e.geometry().list.viewport_bounds() ? e.geometry().list.viewport_bounds()->top() : 0.f;
  // 49 is the card height of 42 plus the gap of 7. With the list's top at 100, a link at 149 just
  // has room for the card above it, from 100 to 142; a link at 148 gets the card below.
  if (box->top() - 49 >= list_top)
    return overlays::at(gui::Corner::BottomLeft, overlays::local(e, {x, box->top() - 7}), std::move(faded));
  return overlays::at(gui::Corner::TopLeft, overlays::local(e, {x, box->bottom() + 7}), std::move(faded));
}

// Looks the label up for translation itself, so callers pass the untranslated text.
gui::Div menu_item(gui::ElementId id, std::string_view glyph, std::string_view label) {
  return ui::menu_row(std::move(id), "")
      .child(gui::AnyElement(editor_ui::menu_glyph(glyph, 16)))
      .child(gui::AnyElement(settings::label(label)));
}

// Draws the panel for the range that open_link_panel stored in the menu: m.a and m.b are its
// offsets and m.sub tells whether the text field is left out. Nothing is drawn for another kind of
// menu or for a block without a layout.
std::optional<gui::AnyElement> link_panel(Editor& e, gui::Window& w, view::EditorCx& cx) {
  if (!e.menus().menu() || !e.menus().menu()->is(Menu::Kind::Link)) return std::nullopt;
  const Menu m = *e.menus().menu();
  auto it = e.geometry().layouts->find(m.block);
  if (it == e.geometry().layouts->end()) return std::nullopt;
  const text::TextLayout& lay = it->second;
  const gui::Point start = lay.position_for(m.a);
  std::vector<gui::Bounds> rects = lay.rects_for(m.a, m.b);
  // The panel hangs below the last line of the range. An empty range, as with a bare caret, has no
  // rectangles, so the line height is added to the caret position instead.
  const float top = rects.empty() ? start.y + lay.line_height : rects.back().bottom();
  overlays::ask(e, overlays::Probe::text(m.block, m.a));
  gui::App& app = cx.app();
  Weak weak = cx.weak();
  auto field_box = [&](const gui::Entity<input::TextField>& f) {
    const bool focused = f.read(app).focus_handle.is_focused(w);
    return gui::div()
        .w(gui::px(280))
        .h(gui::px(30))
        .px_(10)
        .flex_row()
        .items_center()
        .rounded(9)
        .bg(theme::dark() ? colors::surface_dark() : Tokens::bg_body())
        .border(1)
        .border_color(focused ? Tokens::primary() : Tokens::line_border())
        .child(gui::AnyElement(gui::div().flex_1().min_w(gui::px(0)).child(gui::AnyElement(f))));
  };
  // Checked on every draw so that the button follows the typing. The trimming lets an address
  // pasted with blanks around it count as valid.
  const bool ok = is_link_input([&] {
    std::string_view s = link::ui(e).url_field.read(app).text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
    return std::string(s);
  }());
  gui::Div confirm = gui::div()
                         .id("link-ok")
                         .h(gui::px(30))
                         .min_w(gui::px(72))
                         .px_(14)
                         .ml(16)
                         .rounded(9)
                         .text_size(13)
                         .font_weight(600)
                         .flex_row()
                         .items_center()
                         .justify_center()
                         .child(gui::AnyElement(settings::label("确认")));
  // The click handler is attached in this branch alone, so a disabled button does nothing.
  // submit_link makes its own check as well.
  if (ok)
    confirm = std::move(confirm)
                  .bg(Tokens::primary())
                  .text_color(colors::text_on_fill())
                  .cursor_pointer()
                  .hover([](gui::StyleRefinement& s) { s.bg(colors::control_accent_hover()); })
                  .active([](gui::StyleRefinement& s) { s.bg(colors::control_accent_pressed()); })
                  .on_click(clicked(weak, [](Editor& ed, gui::Window& win, view::EditorCx& c) { submit_link(ed, win, c); }));
  else
    confirm = std::move(confirm)
                  .bg(colors::control_accent_disabled())
                  .text_color(colors::text_on_fill())
                  .cursor(gui::CursorStyle::NotAllowed);
  gui::Div panel = editor_ui::panel()
                       .id("link-panel")
                       .occlude()
                       .p(16)
                       .flex_row()
                       .items_end()
                       .on_mouse_down(gui::MouseButton::Left, ui::swallow_press());
  if (m.sub == 1) {
    panel = std::move(panel).child(gui::AnyElement(field_box(link::ui(e).url_field)));
  } else {
    auto label = [](const char* t) {
      return gui::div().h(gui::px(30)).mr(8).text_size(13).flex_row().items_center().child(
          gui::AnyElement(settings::label(t)));
    };
    // Labels and fields are separate columns. Both use rows 30 high with a gap of 10, which keeps
    // each label level with its field; changing one column's height means changing the other's.
    panel = std::move(panel)
                .child(gui::AnyElement(gui::div()
                                           .flex_col()
                                           .gap(10)
                                           .child(gui::AnyElement(label("文本")))
                                           .child(gui::AnyElement(label("链接")))))
                .child(gui::AnyElement(gui::div()
                                           .flex_col()
                                           .gap(10)
                                           .child(gui::AnyElement(field_box(link::ui(e).text_field)))
                                           .child(gui::AnyElement(field_box(link::ui(e).url_field)))));
  }
  panel = std::move(panel).child(gui::AnyElement(std::move(confirm)));
  // Without room under the text it goes above the text rather than over it.
  const float text_top = rects.empty() ? start.y : rects.front().top();
  return overlays::at_flipping(gui::Corner::TopLeft, overlays::local(e, {start.x, top}),
                               overlays::local(e, {start.x, text_top}).y, gui::AnyElement(std::move(panel)));
}

namespace {

// Connects the editor's events to the functions of this namespace. It has no fields: what differs
// between editors lives in their LinkUi.
class LinkFeature final : public view::Feature {
 public:
  // A change to the document can shift or remove the text behind the stored offsets, so the card
  // is closed rather than left pointing at a stale range.
  void changed(Editor& e, view::EditorCx& cx) override { close_card(e, cx); }
  bool press(Editor& e, const gui::MouseDownEvent&, gui::Window&, view::EditorCx& cx) override {
    close_card(e, cx);
    // Forgets the link under the pointer too, so that sync_card does not schedule the card again
    // until a later hover finds a link. The press itself is not claimed.
    link::ui(e).hovered.reset();
    return false;
  }
  void hover(Editor& e, gui::Point p, view::EditorCx& cx) override { link_hover(e, p, cx); }
  std::optional<std::string> link_at(const model::RichText& text, size_t offset) const override {
    // The namespace has to be named, because inside the class link_at means this method and hides
    // the free function.
    if (auto hit = link::link_at(text, offset)) return std::move(hit->address);
    return std::nullopt;
  }
  bool open_address(Editor& e, std::string_view address, view::EditorCx& cx) override {
    // Returns true for a refused address as well, since the user has then been told by a toast.
    link::open_address(e, address, cx);
    return true;
  }
  bool key(Editor& e, view::FeatureKey key, gui::Window& window, view::EditorCx& cx) override {
    if (key != view::FeatureKey::Link) return false;
    link_from_selection(e, window, cx);
    return true;
  }
};

}  // namespace

view::Feature& feature() {
  // One instance serves all editors, which works because the class keeps no state of its own.
  static LinkFeature f;
  return f;
}

}  // namespace editor::link
