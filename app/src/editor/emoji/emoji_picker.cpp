// The emoji picker: opening and closing, its sections and virtualised grid, placement beside
// its anchor, the search field's keys, and applying the chosen emoji.
#include "editor/emoji/emoji_picker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "anchored.h"
#include "base/localize.h"
#include "base/utf8.h"
#include "deferred.h"
#include "editor/emoji/cover_icon.h"
#include "editor/view/editor.h"
#include "editor/view/overlays.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"
#include "ui/tip.h"
#include "ui/surface.h"

namespace editor::emoji_picker {

using view::Editor;
using view::Menu;
using FieldEvent = input::TextFieldEvent;

namespace {

// Title and icon name of one tab. The title goes through settings::label when it is shown, so it
// is a lookup text as well as a caption.
struct Tab {
  const char* title;
  const char* icon;
};
// The order is tied to sections(""): entry 0 belongs to the frequent section and entry c + 1 to
// table category c. A tab click uses its index directly as a section index, so moving an entry
// here without moving its section would scroll to the wrong place.
constexpr Tab TABS[8] = {{"最近", "emoji-frequent"}, {"表情符号", "emoji-people"}, {"动物", "emoji-nature"},
                         {"食物", "emoji-foods"},    {"活动", "emoji-activity"},  {"地点", "emoji-places"},
                         {"物件", "emoji-objects"},  {"符号", "emoji-symbols"}};

gui::Hsla ink(float alpha) { return colors::emoji_ink().alpha(alpha); }

gui::Hsla surface() {
  return theme::dark() ? colors::surface_dark_card() : colors::surface_card();
}

// Closing also hands the focus back to the editor, because toggle_emoji_picker gave it to the
// search field. Without that, typing would still go to a field that is no longer drawn.
void close(Editor& e, gui::Window& w, view::EditorCx& cx) {
  e.menus().close_menu();
  w.focus(e.focus_handle());
  cx.notify();
}

// Reverses the packing done in toggle_emoji_picker: the kind sits in sub and the callout's block
// id in block. A sub value other than Callout is read as the document icon.
EmojiTarget target_of(const Menu& m) {
  return m.sub == uint8_t(EmojiTarget::Kind::Callout) ? EmojiTarget::callout(m.block) : EmojiTarget::doc_icon();
}

// Does nothing unless the open menu is the emoji picker, so a late call cannot move the highlight
// of another kind of menu.
void set_highlight(Editor& e, uint64_t k) {
  if (e.menus().menu() && e.menus().menu()->is(Menu::Kind::Emoji)) e.menus().highlight_menu_row(k);
}

// The scroll handle's vertical offset is zero or negative while content is moved up. Flipping the
// sign gives a distance from the top, which is what visible(), scroll_for_highlight() and the
// section tops work with.
float scrolled(const Editor& e) { return -e.menus().emoji_scroll().offset().y; }
void scroll_to(Editor& e, float distance) { e.menus().scroll_emoji_to(distance); }

// Text, selection and unfinished composition are reset together, since a range left over from the
// old text would point past the end of the empty one.
void clear_field(Editor& e, gui::App& app) {
  emoji_picker::search_field(e).update(app, [](input::TextField& f, input::TextField::Cx& fcx) {
    f.text.clear();
    f.selection = {};
    f.reversed = false;
    f.composing.reset();
    fcx.notify();
  });
}

// The anchor box of the open picker's target, from the last frame.
std::optional<gui::Bounds> anchor_of(Editor& e, EmojiTarget t) {
  // The document icon has its own box; the rest of the function deals with callouts.
  if (t.kind == EmojiTarget::Kind::DocIcon) return cover::icon_bounds(e);
  std::optional<gui::Bounds> b = overlays::ask(e, overlays::Probe::of_block(t.block));
  if (!b) return std::nullopt;
  // The icon box is as tall as the callout's first line. 26 serves an ordinary first block, an
  // empty callout and heading levels outside 1 to 4. A level 2 heading as first child reads
  // HEIGHTS[1] and gives 30.
  float h = 26;
  if (const model::Block* callout = e.engine().block(t.block); callout && !callout->children.empty()) {
    const model::Block& first = callout->children.front();
    if (const auto* hd = first.kind.get_if<model::BlockKind::Heading>()) {
      static constexpr float HEIGHTS[4] = {36, 30, 28, 24};
      if (hd->level >= 1 && hd->level <= 4) h = HEIGHTS[hd->level - 1];
    }
  }
  // The emoji lies 17 px in from the callout's left and top edges and is 24 px wide. A callout at
  // (100, 200) starting with plain text gives a box at (117, 217) of 24 by 26.
  return gui::Bounds{{b->left() + 17, b->top() + 17}, {24, h}};
}

using Weak = gui::WeakEntity<Editor>;

// Wraps an action for mouse-down. The event is stopped first, so a handler on an enclosing element
// does not act on the same press. The weak handle keeps the element from owning the editor.
template <class F>
gui::MouseHandler<gui::MouseDownEvent> on_press(Weak weak, F f) {
  return [weak, f](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
    w.stop_propagation();
    weak.update(app, [&](Editor& ed, view::EditorCx& c) { f(ed, w, c); });
  };
}

// The click variant does not stop the event. Elements using it pair it with ui::swallow_press() on
// mouse-down instead.
template <class F>
gui::MouseHandler<gui::ClickEvent> on_click(Weak weak, F f) {
  return [weak, f](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
    weak.update(app, [&](Editor& ed, view::EditorCx& c) { f(ed, w, c); });
  };
}

// Builds one grid cell. The click handler keeps a reference to the row rather than a copy, so the
// row must outlive the drawn frame; the rows of emoji::data() do, as that table lives as long as
// the process.
gui::Div cell(const emoji::Emoji& row, size_t section, size_t pos, bool lit, bool searching, Weak weak,
              EmojiTarget target) {
  // The id joins section and position because an emoji can appear under frequent and in its own
  // category at once. Section 3, position 12 becomes 30012; ids stay distinct while a section
  // holds fewer than 10000 items.
  gui::Div c = gui::div()
                   .id({"emoji", int64_t(section * 10000 + pos)})
                   .w(gui::px(CELL))
                   .h(gui::px(CELL))
                   .flex_none()
                   .flex()
                   .items_center()
                   .justify_center()
                   .rounded(4)
                   .text_size(24)
                   .line_height(CELL)
                   .cursor_pointer()
                   .hover([](gui::StyleRefinement& s) { s.bg(ink(0.10f)); })
                   .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                   .on_click(on_click(weak, [target, &row](Editor& ed, gui::Window& w, view::EditorCx& c) {
                     pick_emoji(ed, target, row, true, w, c);
                   }))
                   .child(gui::AnyElement(std::string(row.emoji)));
  if (lit) c = std::move(c).bg(ink(0.10f));
  // Hovering moves the same highlight as the arrow keys, and just while searching. There is a
  // single section then, so pos equals the index into the results that Submit uses.
  if (searching)
    c = std::move(c).on_hover([weak, pos](bool entered, gui::Window&, gui::App& app) {
      // Leaving a cell is ignored, so the last hovered result stays highlighted for the keyboard.
      if (!entered) return;
      weak.update(app, [&](Editor& ed, view::EditorCx& cx) {
        // The menu is checked again because it may have closed or changed since this cell was
        // drawn.
        if (!ed.menus().menu() || !ed.menus().menu()->is(Menu::Kind::Emoji)) return;
        ed.menus().highlight_menu_row(pos);
        cx.notify();
      });
    });
  return ui::tip(std::move(c), row.name);
}

// Lays out the search box and the random button side by side. The box handler switches the search
// to active but leaves the press unstopped, so the text field can still place its caret.
gui::Div search_row(Editor& e, EmojiTarget target, bool icon_target, bool has_query, bool active_border,
                    Weak weak) {
  gui::Div box = gui::div()
                     .id("emoji-search")
                     .relative()
                     .w(gui::px(363))
                     .h(gui::px(36))
                     .flex_none()
                     .flex_row()
                     .items_center()
                     .rounded(9)
                     .pl(39)
                     .pr(43)
                     .bg(surface())
                     .border(1)
                     .border_color(active_border ? colors::emoji_accent() : colors::menu_border())
                     .on_mouse_down(gui::MouseButton::Left,
                                    [weak](const gui::MouseDownEvent&, gui::Window&, gui::App& app) {
                                      // The press goes on to the field.
                                      weak.update(app, [&](Editor& ed, view::EditorCx& c) {
                                        set_emoji_search_active(ed, true, c);
                                        c.notify();
                                      });
                                    })
                     .child(gui::AnyElement(gui::div()
                                                .absolute()
                                                .left(gui::px(11))
                                                .top(gui::px(9.5f))
                                                .child(gui::AnyElement(editor_ui::icon(
                                                    "search", tovik_theme::Theme::icon(), 15)))))
                     .child(gui::AnyElement(gui::div()
                                                .flex_grow(1)
                                                .flex_shrink(1)
                                                .flex_basis(gui::px(0))
                                                .min_w(gui::px(0))
                                                .child(gui::AnyElement(emoji_picker::search_field(e)))));
  // The clear button exists just while there is a query. It acts on mouse-down through on_press,
  // so the box beneath does not also handle the press.
  if (has_query)
    box = std::move(box).child(gui::AnyElement(
        gui::div()
            .id("emoji-search-clear")
            .absolute()
            .top(gui::px(5))
            .right(gui::px(5))
            .w(gui::px(24))
            .h(gui::px(24))
            .flex()
            .items_center()
            .justify_center()
            .rounded(4)
            .cursor_pointer()
            .hover([](gui::StyleRefinement& s) { s.bg(ink(0.08f)); })
            .on_mouse_down(gui::MouseButton::Left, on_press(weak, [](Editor& ed, gui::Window& w, view::EditorCx& c) {
                             // Scroll and highlight are reset along with the text, as
                             // on_emoji_field does for a typed change, because both refer to the
                             // result list that is going away. The focus then returns to the field
                             // so typing can go on.
                             clear_field(ed, c.app());
                             scroll_to(ed, 0);
                             set_highlight(ed, 0);
                             emoji_picker::search_field(ed).update(c.app(), [&](input::TextField& f, input::TextField::Cx&) {
                               w.focus(f.focus_handle);
                             });
                             c.notify();
                           }))
            .child(gui::AnyElement(editor_ui::icon("x", tovik_theme::Theme::icon(), 14)))));

  const float shadow_alpha = theme::dark() ? 0.15f : 0.05f;
  gui::Div random = gui::div()
                        .id("emoji-random")
                        .w(gui::px(36))
                        .h(gui::px(36))
                        .flex_none()
                        .flex()
                        .items_center()
                        .justify_center()
                        .rounded(9)
                        .bg(surface())
                        .border(1)
                        .border_color(colors::emoji_chip_border())
                        .shadow({gui::BoxShadow{colors::shade_drop().alpha(shadow_alpha), {0, 1}, 1.5f, 0}})
                        .cursor_pointer()
                        .hover([](gui::StyleRefinement& s) { s.bg(ink(0.08f)); })
                        .active([](gui::StyleRefinement& s) { s.bg(ink(0.12f)); })
                        .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                        .on_click(on_click(weak, [target](Editor& ed, gui::Window& w, view::EditorCx& c) {
                          // Passing false for record keeps random picks out of the usage counts;
                          // the grid cells pass true.
                          pick_emoji(ed, target, emoji::random_pick(), false, w, c);
                        }))
                        .child(gui::AnyElement(editor_ui::icon("shuffle", tovik_theme::Theme::icon(), 18)));
  random = ui::tip_label(std::move(random), settings::label("随机"), ui::TipPlacement::Above);

  return gui::div()
      .flex_none()
      .flex_row()
      .gap(7)
      .pt(icon_target ? 13 : 23)
      .pl(INSET)
      .child(gui::AnyElement(std::move(box)))
      .child(gui::AnyElement(std::move(random)));
}

// This row is added for the document icon alone, since a callout has no remove action here. Its 54
// px are why search_row uses a smaller top padding (13 instead of 23) in that case.
gui::Div header_row(Weak weak) {
  return gui::div()
      .flex_none()
      .h(gui::px(54))
      .pl(24)
      .flex_row()
      .child(gui::AnyElement(gui::div()
                                 .pt(20)
                                 .pb(12)
                                 .text_size(13)
                                 .line_height(22)
                                 .font_weight(600)
                                 .text_color(colors::emoji_accent())
                                 .child(gui::AnyElement(settings::label("表情符号")))))
      .child(gui::AnyElement(
          gui::div()
              .id("emoji-remove")
              .absolute()
              .top(gui::px(18))
              .right(gui::px(21))
              .px_(6)
              .rounded(4)
              .text_size(13)
              .line_height(22)
              .text_color(colors::emoji_secondary())
              .cursor_pointer()
              .hover([](gui::StyleRefinement& s) {
                s.bg(ink(0.08f));
                s.text_color(colors::emoji_ink());
              })
              .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
              .on_click(on_click(weak, [](Editor& ed, gui::Window& w, view::EditorCx& c) {
                // The picker closes before the icon is cleared, the same order as in pick_emoji.
                close(ed, w, c);
                cover::set_doc_icon(ed, std::nullopt, w, c);
              }))
              .child(gui::AnyElement(settings::label("移除")))));
}

// Draws one button per entry of TABS. While searching no tab is lit, because the single result
// section does not belong to a category.
gui::Div tab_bar(bool browsing, size_t current, Weak weak) {
  gui::Div bar = gui::div()
                     .relative()
                     .flex_1()
                     .px_(INSET)
                     .flex_row()
                     .items_center()
                     .justify_between()
                     .child(gui::AnyElement(gui::div()
                                                .absolute()
                                                .top(gui::px(0))
                                                .left(gui::px(0))
                                                .right(gui::px(0))
                                                .h(gui::px(2))
                                                .bg(gui::linear_gradient(180, gui::stop(colors::emoji_header_shade(), 0),
                                                                         gui::stop(gui::transparent_black(), 100)))));
  // The bound must match the length of TABS.
  for (size_t i = 0; i < 8; ++i) {
    const bool on = browsing && i == current;
    gui::Div tab = gui::div()
                       .id({"emoji-nav", int64_t(i)})
                       .w(gui::px(30))
                       .h(gui::px(30))
                       .flex()
                       .items_center()
                       .justify_center()
                       .rounded(4)
                       .cursor_pointer()
                       .hover([](gui::StyleRefinement& s) { s.bg(ink(0.08f)); })
                       .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                       .on_click(on_click(weak, [i](Editor& ed, gui::Window&, view::EditorCx& c) {
                         // Clearing the query brings back the browsing layout, and the tops read
                         // below hold for that layout alone. Asking for sections("") rather than
                         // reusing the drawn ones matters, since a search may have been on screen
                         // when the tab was clicked.
                         clear_field(ed, c.app());
                         const std::vector<Section> s = sections("");
                         // The index check falls back to the top of the list should there be fewer
                         // sections than tabs.
                         scroll_to(ed, i < s.size() ? s[i].top : 0);
                         c.notify();
                       }))
                       .child(gui::AnyElement(
                           editor_ui::icon(TABS[i].icon, on ? colors::emoji_accent() : tovik_theme::Theme::icon(), 18)));
    bar = std::move(bar).child(
        gui::AnyElement(ui::tip_label(std::move(tab), settings::label(TABS[i].title), ui::TipPlacement::Above)));
  }
  return bar;
}

}  // namespace

// A query gives exactly one untitled section, even without hits; an empty one gives the frequent
// section followed by the seven categories. The query is tested as it stands, so callers trim it
// first: a lone space would otherwise count as a search.
std::vector<Section> sections(std::string_view query) {
  std::vector<Section> out;
  if (!query.empty()) {
    out.push_back(Section{emoji::search(query), "", 0, SEARCH_HEADER});
  } else {
    out.push_back(Section{emoji::frequent(), TABS[0].title, 0, HEADER});
    const emoji::Data& d = emoji::data();
    for (size_t c = 0; c < 7; ++c) {
      Section s{{}, TABS[c + 1].title, 0, HEADER};
      // Category ranges are half-open: a range of (10, 13) adds rows 10, 11 and 12. Pointers into
      // the table are stored, not copies.
      for (size_t r = d.categories[c].first; r < d.categories[c].second; ++r) s.items.push_back(&d.rows[r]);
      out.push_back(std::move(s));
    }
  }
  float top = 0;
  // Sections are stacked without gaps. Each top has to be set before bottom() is asked, since that
  // value becomes the top of the next one.
  for (Section& s : out) {
    s.top = top;
    top = s.bottom();
  }
  return out;
}

// With the sections stacked from 0, the bottom of the last one is the height of the whole list.
float content_height(const std::vector<Section>& s) { return s.empty() ? 0 : s.back().bottom(); }

// Shared by the headers inside the list and the pinned one, so the two look the same when one
// takes over from the other.
gui::Div title_el(std::string_view title, float height) {
  return gui::div()
      .w_full()
      .h(gui::px(height))
      .pl(INSET)
      .flex_row()
      .items_center()
      .text_size(12)
      .line_height(20)
      .font_weight(600)
      .text_color(colors::emoji_secondary())
      .child(gui::AnyElement(settings::label(title)));
}

// Picks what has to be drawn at a scroll position, which keeps the number of elements small
// however long the table is. The distance must already be clamped to the content, as
// emoji_picker() does.
Visible visible(const std::vector<Section>& s, float scroll, bool browsing) {
  Visible v;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].top <= scroll + 0.5f) v.current = i;
  for (size_t i = 0; i < s.size(); ++i) {
    const Section& sec = s[i];
    if (!(sec.top <= scroll + VIEWPORT && scroll <= sec.bottom())) continue;
    // While browsing, the current section's header is left out because the pinned one is drawn in
    // its place.
    if (!(browsing && i == v.current)) v.headers.push_back(i);
    for (size_t r = 0; r < sec.rows(); ++r) {
      const float t = sec.top + sec.header + float(r) * CELL;
      // A row counts as soon as any part of it touches the view, so rows cut off at the top or
      // bottom edge are drawn too.
      if (t <= scroll + VIEWPORT && scroll <= t + CELL) v.rows.emplace_back(i, r);
    }
  }
  return v;
}

// Moves the view as little as possible to show result k in full: a row above is aligned with the
// top edge, a row below with the bottom edge, a visible one leaves v unchanged. It assumes the
// search layout, where a single section starts at 0 with SEARCH_HEADER above its rows.
float scroll_for_highlight(uint64_t k, float v) {
  const float t = float(k / COLUMNS) * CELL + SEARCH_HEADER;
  if (v > t) return t;
  if (t + CELL > v + VIEWPORT) return t + CELL - VIEWPORT;
  return v;
}

// Chooses below the anchor or to its right by how far each would run past the bottom margin of 20.
// With V = 800, height 400 and an anchor from 500 to 526, below overflows by 155 and the side by
// 120, so the side is used; y = 500 is then clamped to 380.
gui::Point place(gui::Bounds anchor, float height, gui::Size window) {
  const float W = window.w, V = window.h;
  const float below = std::max(0.f, anchor.bottom() + 9 + height - (V - 20));
  const float side = std::max(0.f, anchor.top() + height - (V - 20));
  float x, y;
  // A tie goes to the place below, and both values are 0 whenever that place fits.
  if (side < below) {
    x = anchor.right() + 9;
    y = anchor.top();
  } else {
    x = anchor.left();
    y = anchor.bottom() + 9;
  }
  // The minimum margin is applied last, so in a window too small for the picker the left and top
  // edges stay visible and the far side is cut.
  x = std::max(std::min(x, W - 20 - WIDTH), 20.f);
  y = std::max(std::min(y, V - 20 - height), 20.f);
  return {x, y};
}

// The open menu is the sole record of whether the picker is open and for what; handlers and
// drawing both ask here instead of keeping a flag.
std::optional<EmojiTarget> open_target(const Editor& e) {
  if (!e.menus().menu() || !e.menus().menu()->is(Menu::Kind::Emoji)) return std::nullopt;
  return target_of(*e.menus().menu());
}

// The field's hidden caret doubles as the state of the search: a hidden caret means inactive.
bool search_active(const Editor& e, const gui::App& app) { return !emoji_picker::search_field(e).read(app).hide_caret; }

void set_emoji_search_active(Editor& e, bool on, view::EditorCx& cx) {
  emoji_picker::search_field(e).update(cx.app(), [&](input::TextField& f, input::TextField::Cx& fcx) {
    // Returns early when the state already fits, which avoids a redraw for each typed character.
    if (f.hide_caret == !on) return;
    f.hide_caret = !on;
    fcx.notify();
  });
}

// Opening for the current target closes the picker, while another target replaces it. An absent
// open target never equals the argument, so a closed picker always opens.
void toggle_emoji_picker(Editor& e, EmojiTarget target, gui::Window& w, view::EditorCx& cx) {
  if (open_target(e) == target) {
    close(e, w, cx);
    return;
  }
  // The field outlives a single opening, so text and selection from the previous use must be
  // dropped before it is shown again.
  emoji_picker::search_field(e).update(cx.app(), [&](input::TextField& f, input::TextField::Cx& fcx) {
    f.text_size = 13;
    f.line_height = 20;
    f.text.clear();
    f.selection = {};
    f.reversed = false;
    f.composing.reset();
    fcx.notify();
  });
  scroll_to(e, 0);
  // The field receives the focus below yet looks inactive at first. A press on the search box or
  // the first change of the text turns it active.
  set_emoji_search_active(e, false, cx);
  Menu m;
  m.kind = Menu::Kind::Emoji;
  m.sub = uint8_t(target.kind);
  // The document icon has no block, so 0 is stored and target_of does not read it.
  m.block = target.kind == EmojiTarget::Kind::Callout ? target.block : 0;
  m.a = 0;
  e.menus().open_menu(m);
  emoji_picker::search_field(e).update(cx.app(), [&](input::TextField& f, input::TextField::Cx&) { w.focus(f.focus_handle); });
  cx.notify();
}

// Handles the search field's events. It recomputes the results from the field's text with the same
// trimming as emoji_picker(), so index h means the same emoji here as in the drawn grid.
void on_emoji_field(Editor& e, FieldEvent ev, gui::Window& w, view::EditorCx& cx) {
  std::optional<EmojiTarget> target = open_target(e);
  if (!target) return;
  const std::string query(ui::utf8::trim_white(emoji_picker::search_field(e).read(cx.app()).text));
  // An empty query yields no results rather than the browsing sections, so Submit and the arrow
  // keys do nothing while browsing.
  const std::vector<const emoji::Emoji*> results = query.empty() ? std::vector<const emoji::Emoji*>{}
                                                                 : emoji::search(query);
  const uint64_t n = results.size();
  const uint64_t h = e.menus().menu()->a;
  switch (ev) {
    case FieldEvent::Changed:
      // The new text has a new result order, so the old index would point at an unrelated emoji.
      // Highlight and scroll go back to the start.
      set_emoji_search_active(e, true, cx);
      scroll_to(e, 0);
      set_highlight(e, 0);
      cx.notify();
      return;
    case FieldEvent::Submit:
      // The highlight is checked against the current count before it is used as an index.
      if (n > 0 && h < n) pick_emoji(e, *target, *results[h], true, w, cx);
      return;
    case FieldEvent::Cancel: close(e, w, cx); return;
    case FieldEvent::Up:
    case FieldEvent::Down:
    case FieldEvent::LeftAtStart:
    case FieldEvent::RightAtEnd: {
      if (n == 0) return;
      int64_t step = 0;
      switch (ev) {
        case FieldEvent::Up: step = -int64_t(COLUMNS); break;
        case FieldEvent::Down: step = int64_t(COLUMNS); break;
        case FieldEvent::LeftAtStart: step = -1; break;
        default: step = 1; break;
      }
      // Signed arithmetic lets a step go below zero before it is clamped to 0..n - 1. With n = 20,
      // a step of +1 from 19 gives 20 and is held at 19; a step of -1 from 0 gives -1 and is held
      // at 0.
      const int64_t value = int64_t(std::min<uint64_t>(h, n)) + step;
      const uint64_t k = value < 0 ? 0 : std::min<uint64_t>(uint64_t(value), n - 1);
      // Without a move the list stays where the wheel left it, even when the highlight is out of
      // view.
      if (k != h) scroll_to(e, scroll_for_highlight(k, scrolled(e)));
      set_highlight(e, k);
      cx.notify();
      return;
    }
    default: return;
  }
}

// Applies a chosen emoji in a fixed order: count the use, close the picker, change the document,
// report a failed save. The target is a copy, so it survives the closing of the menu it was
// derived from.
void pick_emoji(Editor& e, EmojiTarget target, const emoji::Emoji& row, bool record, gui::Window& w,
                view::EditorCx& cx) {
  store::Status recorded;
  if (record) recorded = emoji::add_frequent(row.id);
  // The pick itself stands; only the record of it could not be kept.
  auto report = [&](const store::Status& s) {
    if (!s) e.toast_kind(ui::ToastKind::Error, settings::label("表情记录保存失败：") + settings::diagnostic(s.message()), cx);
  };
  close(e, w, cx);
  if (target.kind == EmojiTarget::Kind::DocIcon) {
    cover::set_doc_icon(e, std::string(row.emoji), w, cx);
    report(recorded);
    return;
  }
  // The checkpoint comes before block_mut so that it captures the callout with its old emoji.
  e.edit().checkpoint(core::EditKind::Structural);
  // The block is looked up afresh, as the id alone does not prove that it still exists or is still
  // a callout.
  const model::BlockKind* kind = e.engine().kind_of(target.block);
  if (kind && kind->tag() == model::BlockKind::Tag::Callout) {
    auto* c = e.edit().block_mut(target.block)->kind.get_if<model::BlockKind::Callout>();
    // The old emoji is kept to tell whether the pick changed anything. Picking the same one passes
    // nullopt, which leaves the remembered emoji alone, while background and border are stored
    // either way.
    const std::string before = c->emoji;
    c->emoji = std::string(row.emoji);
    e.edit().mark_changed();
    store::Status saved =
        emoji::save_callout(c->bg, c->border, c->emoji == before ? std::nullopt : std::optional<std::string>(c->emoji));
    // A failure from counting the use is kept and the second status dropped, so the first error is
    // the one shown.
    if (recorded) recorded = std::move(saved);  // one file: one report
  }
  e.changed(w, cx);
  report(recorded);
}

// Builds the picker for one frame from the menu, the field's text and the scroll handle. No
// element comes back when the picker is closed or its anchor has no box; in the latter case the
// menu stays open and a later frame can draw it.
std::optional<gui::AnyElement> emoji_picker(Editor& e, gui::Window& w, view::EditorCx& cx) {
  std::optional<EmojiTarget> target = open_target(e);
  if (!target) return std::nullopt;
  std::optional<gui::Bounds> anchor = anchor_of(e, *target);
  if (!anchor) return std::nullopt;
  const bool icon_target = target->kind == EmojiTarget::Kind::DocIcon;
  const float H = icon_target ? HEIGHT_ICON : HEIGHT_CALLOUT;
  const gui::App& app = cx.app();
  const std::string query(ui::utf8::trim_white(emoji_picker::search_field(e).read(app).text));
  const bool browsing = query.empty();
  const uint64_t highlight = e.menus().menu()->a;
  const std::vector<Section> secs = sections(query);
  const float C = content_height(secs);
  // A stored scroll can exceed a list that has just become shorter. The inner max keeps the upper
  // bound from going negative, which std::clamp requires; a list shorter than the view gives 0.
  const float scroll = std::clamp(scrolled(e), 0.f, std::max(C - VIEWPORT, 0.f));
  const Visible vis = visible(secs, scroll, browsing);
  Weak weak = cx.weak();

  // The container has the full height of the list though few rows are placed in it, so the scroll
  // range is right. Everything inside is positioned absolutely from its section's top.
  gui::Div content = gui::div().relative().w_full().h(gui::px(C));
  for (size_t i : vis.headers)
    content = std::move(content).child(gui::AnyElement(gui::div()
                                                           .absolute()
                                                           .top(gui::px(secs[i].top))
                                                           .left(gui::px(0))
                                                           .w_full()
                                                           .child(gui::AnyElement(
                                                               title_el(secs[i].title, secs[i].header)))));
  for (auto [s, r] : vis.rows) {
    const Section& sec = secs[s];
    gui::Div row = gui::div()
                       .absolute()
                       .top(gui::px(sec.top + sec.header + float(r) * CELL))
                       .left(gui::px(INSET))
                       .flex_row()
                       .gap(1);
    // The first condition ends the last row early when the section does not fill it. The highlight
    // is compared during a search alone, as p would otherwise match one cell in each section.
    for (size_t p = r * COLUMNS; p < sec.items.size() && p < (r + 1) * COLUMNS; ++p)
      row = std::move(row).child(
          gui::AnyElement(cell(*sec.items[p], s, p, !browsing && p == highlight, !browsing, weak, *target)));
    content = std::move(content).child(gui::AnyElement(std::move(row)));
  }

  gui::Div area = gui::div()
                      .id("emoji-scroll-area")
                      .group("emoji-scroll")
                      .relative()
                      .mt(6)
                      .h(gui::px(VIEWPORT))
                      .flex_none()
                      .overflow_hidden()
                      .child(gui::AnyElement(gui::div()
                                                 .id("emoji-scroll")
                                                 .size_full()
                                                 .overflow_y_scroll()
                                                 .track_scroll(e.menus().emoji_scroll())
                                                 .child(gui::AnyElement(std::move(content)))));
  // The pinned header lies over the scrolling area, outside the scrolled content, and is therefore
  // placed relative to the view.
  if (browsing && !secs.empty()) {
    const float next = vis.current + 1 < secs.size() ? secs[vis.current + 1].top
                                                     : std::numeric_limits<float>::infinity();
    // The next section's header pushes the pinned one out. When that section starts HEADER - 10 px
    // below the view's top, the result is -10; further away it stays at 0. The infinity used for
    // the last section keeps it at 0 too.
    const float top = std::min(next - scroll - HEADER, 0.f);
    area = std::move(area).child(gui::AnyElement(gui::div()
                                                     .id("emoji-pinned")
                                                     .absolute()
                                                     .left(gui::px(0))
                                                     .top(gui::px(top))
                                                     .w_full()
                                                     .bg(colors::emoji_pinned_bg())
                                                     .child(gui::AnyElement(title_el(secs[vis.current].title, HEADER)))));
  }
  // The condition also keeps the division below from having a zero divisor.
  if (C > VIEWPORT) {
    // The thumb's share of the view equals the view's share of the content, but at least 96 px.
    // Content twice as tall gives half of VIEWPORT, unless that is under 96. At the greatest
    // scroll, tt becomes VIEWPORT - th, so the thumb ends flush with the bottom.
    const float th = std::max(VIEWPORT * VIEWPORT / C, 96.f);
    const float tt = (VIEWPORT - th) * scroll / (C - VIEWPORT);
    area = std::move(area).child(gui::AnyElement(gui::div()
                                                     .id("emoji-thumb")
                                                     .absolute()
                                                     .right(gui::px(0))
                                                     .top(gui::px(tt))
                                                     .w(gui::px(7))
                                                     .h(gui::px(th))
                                                     .rounded(3.5f)
                                                     .group_hover("emoji-scroll", [](gui::StyleRefinement& s) {
                                                       s.bg(ink(0.30f));
                                                     })));
  }

  const bool focused = emoji_picker::search_field(e).read(app).focus_handle.is_focused(w);
  gui::Div picker = gui::div()
                        .id("emoji-picker")
                        .occlude()
                        .relative()
                        .w(gui::px(WIDTH))
                        .h(gui::px(H))
                        .flex_col()
                        .bg(surface())
                        .border(1)
                        .border_color(colors::menu_border())
                        .rounded(6)
                        .shadow(tovik_theme::shadow_s4_down())
                        .font_family(".SystemUIFont")
                        .text_color(colors::emoji_ink())
                        .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                        .on_scroll_wheel([weak](const gui::ScrollWheelEvent&, gui::Window&, gui::App& a) {
                          // Scrolling moves the content by itself, but which rows exist is decided
                          // in this function. Without the redraw, empty space would scroll into
                          // view.
                          weak.update(a, [](Editor&, view::EditorCx& c) { c.notify(); });
                        });
  if (icon_target) picker = std::move(picker).child(gui::AnyElement(header_row(weak)));
  picker = std::move(picker)
               .child(gui::AnyElement(search_row(e, *target, icon_target, !browsing, search_active(e, app) && focused,
                                                 weak)))
               .child(gui::AnyElement(std::move(area)))
               .child(gui::AnyElement(tab_bar(browsing, vis.current, weak)));

  // place() works in window coordinates, so the result is converted for the overlay before it is
  // used with the Local position mode. The snap margin of 20 repeats the margin that place()
  // keeps.
  const gui::Point p = place(*anchor, H, w.viewport_size());
  const gui::Point local = overlays::local(e, p);
  gui::Anchored a = gui::anchored()
                        .position(local)
                        .position_mode(gui::AnchoredPositionMode::Local)
                        .anchor(gui::Corner::TopLeft)
                        .fit(gui::AnchoredFit::SnapToWindow)
                        .snap_margin(20)
                        .child(gui::AnyElement(std::move(picker)));
  // Deferring draws the picker after the ordinary content, so later siblings do not cover it. The
  // wrapper is pinned to the corner so that it takes no part in the surrounding layout.
  return gui::AnyElement(gui::div().absolute().top(gui::px(0)).left(gui::px(0)).child(
      gui::AnyElement(gui::deferred(gui::AnyElement(std::move(a))).priority(1))));
}

namespace {

// The type acts as the key of the editor's slot, which ties one search field to each editor and
// keeps its text between frames.
struct SearchField {
  gui::Entity<input::TextField> field;
};

}  // namespace

gui::Entity<input::TextField>& search_field(view::Editor& e) { return e.slot<SearchField>().field; }
// The const overload serves readers such as search_active, which have just a const editor.
const gui::Entity<input::TextField>& search_field(const view::Editor& e) { return e.slot<SearchField>().field; }

}  // namespace editor::emoji_picker
