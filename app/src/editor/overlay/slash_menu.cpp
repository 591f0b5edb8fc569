// The slash menu in its three forms (typed, insert, add below) with the table and column size
// pickers and the button-type menu beside the highlighted row.
#include "base/localize.h"
#include "editor/overlay/builders.h"
#include "editor/overlay/layer.h"
#include "editor/overlay/slash_run.h"
#include "editor/view/overlays.h"
#include "editor/view/probe.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"
#include "ui/surface.h"

namespace editor::overlays {

using view::Menu;
using menus::SLASH_ITEMS;
using menus::SlashKind;

namespace {

// Caps both the list element and the height used for placing the menu and sizing its thumb, so the
// two can't drift apart.
constexpr float MAX_H = 349;

// Typed comes from the slash state, the other two from the open menu. The mode decides where the
// highlight is stored, where the menu is anchored and which rows open a size picker.
enum class Mode : uint8_t { Typed, Insert, AddBelow };

// The state behind the mode must exist, as it is read without a check; a handler that may run
// later has to test for it first.
uint64_t highlight_of(const Editor& e, Mode m) { return m == Mode::Typed ? e.menus().slash()->highlight : e.menus().menu()->a; }

// Mouse over row or cell p: it becomes the highlight; the size picker's hover starts over.
gui::MouseHandler<gui::MouseMoveEvent> hover_row(gui::WeakEntity<Editor> weak, Mode mode, uint64_t p) {
  return [weak, mode, p](const gui::MouseMoveEvent&, gui::Window&, gui::App& app) {
    with(weak, app, [&](Editor& e, Editor::Cx& cx) {
      // The mouse may move after the menu has closed but before the next frame, and highlight_of
      // would then read an empty state.
      if (mode == Mode::Typed ? !e.menus().slash() : !e.menus().menu()) return;
      // Stops here while the mouse stays on the same row. Otherwise every small movement would
      // clear the picker's hover and ask for a repaint.
      if (highlight_of(e, mode) == p) return;
      if (mode == Mode::Typed) e.menus().highlight_slash_row(p);
      else e.menus().highlight_menu_row(p);
      overlays::ui(e).size_hover = {0, 0};
      cx.notify();
    });
  };
}

// Makes the press handler for anything that runs a slash command at once. Plain rows pass no size
// and button 0; the button-type menu passes its row number as the button.
gui::MouseHandler<gui::MouseDownEvent> choose(gui::WeakEntity<Editor> weak, SlashKind kind,
                                              std::optional<std::pair<size_t, size_t>> size, uint8_t button) {
  return [weak, kind, size, button](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
    w.stop_propagation();
    with(weak, app, [&](Editor& e, Editor::Cx& cx) { menus::run_slash_with(e, kind, size, button, w, cx); });
  };
}

// The size picker of a table (9 × 9) or of a column grid (1 × 5).
gui::Div size_picker(const Editor& e, bool table, SlashKind kind, gui::WeakEntity<Editor> weak) {
  const size_t rows = table ? 9 : 1, cells = table ? 9 : 5;
  const float cell_h = table ? 24 : 80;
  const auto hover = overlays::ui(e).size_hover;
  // A table needs any hovered cell, a column grid at least two columns: {1, 1} doesn't count, {1,
  // 3} does. The press handler below repeats this test, so the two have to change together.
  const bool above = table ? hover != std::pair<size_t, size_t>{0, 0} : (hover.first >= 2 || hover.second >= 2);
  // The pair holds the row first, but the label shows columns first: hovering row 3, column 5
  // gives {3, 5} and reads "5 x 3".
  std::string label = table ? std::to_string(hover.second) + " x " + std::to_string(hover.first) : std::to_string(hover.second);
  const bool dark = theme::dark();
  // With no usable size the label turns transparent instead of being left out, so the header keeps
  // its layout as the mouse enters and leaves the grid.
  gui::Div header = gui::div()
                        .h(gui::px(20))
                        .my(12)
                        .px_(12)
                        .flex_row()
                        .justify_between()
                        .text_size(12)
                        .line_height(20)
                        .text_color(colors::menu_secondary())
                        .child(gui::AnyElement(gui::div().id("size-picker-title").flex_none().whitespace_nowrap().child(
                            gui::AnyElement(settings::label(table ? "插入支持富文本的表格" : "选择栏数")))))
                        .child(gui::AnyElement(gui::div()
                                                   .w(gui::px(36))
                                                   .ml(8)
                                                   .text_color(above ? colors::menu_text() : gui::transparent_black())
                                                   .child(gui::AnyElement(label))));
  gui::Div grid = gui::div()
                      .id("size-grid")
                      .mx(12)
                      .mb(12)
                      .border(1)
                      .border_color(colors::menu_border())
                      .rounded(2)
                      .overflow_hidden()
                      .cursor_pointer()
                      .flex_col()
                      .on_hover([weak](bool over, gui::Window&, gui::App& app) {
                        // Only leaving the grid matters here: it clears the choice, so nothing
                        // stays lit. Entering is handled by the cells' own move handlers.
                        if (over) return;
                        with(weak, app, [](Editor& ed, Editor::Cx& cx) {
                          if (overlays::ui(ed).size_hover == std::pair<size_t, size_t>{0, 0}) return;
                          overlays::ui(ed).size_hover = {0, 0};
                          cx.notify();
                        });
                      })
                      .on_mouse_down(gui::MouseButton::Left, [weak, kind, table](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                        w.stop_propagation();
                        with(weak, app, [&](Editor& ed, Editor::Cx& cx) {
                          // Reads the hover at the moment of the press, not the value from when
                          // the picker was built, and tests it again because the grid also takes
                          // presses between cells and on the disabled one. The pair goes on as
                          // rows, then columns.
                          const auto h = overlays::ui(ed).size_hover;
                          const bool ok = table ? h != std::pair<size_t, size_t>{0, 0} : (h.first >= 2 || h.second >= 2);
                          if (ok) menus::run_slash_with(ed, kind, h, 0, w, cx);
                        });
                      });
  for (size_t r = 0; r < rows; ++r) {
    // Rows are 6 apart, with 12 above the first and below the last. The single row of the column
    // grid gets both outer margins.
    gui::Div line = gui::div().flex_row().h(gui::px(cell_h)).mt(r == 0 ? 12 : 6);
    if (r + 1 == rows) line = std::move(line).mb(12);
    for (size_t c = 0; c < cells; ++c) {
      // One column is no choice, so the first cell of the column grid has its own colour and a
      // forbidding cursor. It still records {1, 1}, which the size test turns down.
      const bool first_col = !table && r == 0 && c == 0;
      // The hover counts from 1 and r and c from 0, so "less than" lights the block from the top
      // left up to and including the hovered cell: {2, 3} lights rows 0 and 1 in columns 0 to 2,
      // six cells.
      const bool on = above && r < hover.first && c < hover.second;
      const gui::Hsla fill = first_col ? colors::size_picker_corner() : on ? colors::size_picker_chosen() : colors::size_picker_cell();
      const gui::Hsla border = first_col ? colors::size_picker_corner() : on ? colors::size_picker_chosen() : colors::size_picker_cell_border();
      gui::Div cell = gui::div()
                          .id({"size-cell", int64_t(r * cells + c)})
                          .flex_1()
                          .h_full()
                          .mr(c + 1 == cells ? 12 : 6)
                          .border(2)
                          .bg(fill)
                          .border_color(border)
                          .on_mouse_move([weak, r, c](const gui::MouseMoveEvent&, gui::Window&, gui::App& app) {
                            with(weak, app, [&](Editor& ed, Editor::Cx& cx) {
                              // Counting from 1 leaves {0, 0} free to mean that no cell is
                              // hovered.
                              const std::pair<size_t, size_t> to{r + 1, c + 1};
                              // Moving within one cell changes nothing and asks for no repaint.
                              if (overlays::ui(ed).size_hover == to) return;
                              overlays::ui(ed).size_hover = to;
                              cx.notify();
                            });
                          });
      if (c == 0) cell = std::move(cell).ml(12);
      if (first_col) cell = std::move(cell).cursor(gui::CursorStyle::NotAllowed);
      line = std::move(line).child(gui::AnyElement(std::move(cell)));
    }
    grid = std::move(grid).child(gui::AnyElement(std::move(line)));
  }
  // The minimum width is 314 for a table, since 9 * 30 + 46 = 316 is capped, and 5 * 30 + 46 = 196
  // for columns.
  return gui::div()
      .id("size-picker")
      // At least this wide, wider when the title needs it (the English ones are longer).
      .min_w(gui::px(std::min(float(cells) * 30 + 46, 314.f)))
      .bg(dark ? colors::surface_dark() : colors::surface_white())
      .border(1)
      .border_color(colors::menu_border())
      .rounded(6)
      .shadow({gui::BoxShadow{colors::menu_drop_shadow().alpha(dark ? 0x4D / 255.f : 0x1A / 255.f), {0, 6}, 24, 0}})
      .font_family(".SystemUIFont")
      .flex_col()
      .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
      .child(gui::AnyElement(std::move(header)))
      .child(gui::AnyElement(std::move(grid)));
}

gui::Div button_type_menu(gui::WeakEntity<Editor> weak) {
  gui::Div m = ui::popover()
                   .id("btn-type-menu")
                   .w(gui::px(200))
                   .py(6)
                   .flex_col()
                   .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                   .child(gui::AnyElement(gui::div()
                                              .h(gui::px(32))
                                              .px_(13)
                                              .flex_row()
                                              .items_center()
                                              .text_size(12)
                                              .text_color(editor_theme::Theme::text_caption())
                                              .child(gui::AnyElement(settings::label("选择按钮类型")))));
  // The position in this table is the button type passed to run_slash_with, so the order carries
  // meaning.
  const struct {
    const char* icon;
    const char* label;
  } rows[] = {{"button-link", "打开超链接"}, {"copy", "创建副本"}};
  for (uint8_t t = 0; t < 2; ++t)
    m = std::move(m).child(gui::AnyElement(gui::div()
                                               .id({"btn-type", t})
                                               .h(gui::px(32))
                                               .mx(5)
                                               .px_(8)
                                               .gap(8)
                                               .flex_row()
                                               .items_center()
                                               .rounded(6)
                                               .cursor_pointer()
                                               .hover([](gui::StyleRefinement& s) { s.bg(tovik_theme::Theme::fill_hover()); })
                                               .text_size(13)
                                               .line_height(20)
                                               .child(gui::AnyElement(editor_ui::icon(rows[t].icon, editor_theme::Theme::icon(), 16)))
                                               .child(gui::AnyElement(settings::label(rows[t].label)))
                                               .on_mouse_down(gui::MouseButton::Left, choose(weak, SlashKind::Button, std::nullopt, t))));
  return m;
}

}  // namespace

// Works in three steps: find the mode and the anchor, build the list while adding up its height,
// then place the menu and, if the highlighted row has one, its side picker. It appends nothing
// when no form of the menu is open or when its anchor can't be resolved.
void slash_menu_into(Editor& e, float window_h, std::vector<gui::AnyElement>& out, gui::Window&, Editor::Cx& cx) {
  Mode mode;
  BlockId block = 0;
  // A typed slash wins over an open menu, so only one form is drawn per frame.
  if (e.menus().slash()) {
    mode = Mode::Typed;
    block = e.menus().slash()->block;
  } else if (e.menus().menu() && e.menus().menu()->is(Menu::Kind::Insert)) {
    mode = Mode::Insert;
    block = e.menus().menu()->block;
  } else if (e.menus().menu() && e.menus().menu()->is(Menu::Kind::Block) && e.menus().menu()->sub == Menu::ADD_BELOW) {
    mode = Mode::AddBelow;
    block = e.menus().menu()->block;
  } else {
    return;
  }

  float x = 0, top = 0, flip_y = 0;
  if (mode == Mode::Typed) {
    // The menu hangs under the line holding the slash, and flip_y is the top of that line, for
    // opening upward. A line at 500 with height 24 gives top 524 and flip_y 500, so the text stays
    // uncovered either way.
    auto p = point_of(e, block, e.menus().slash()->trigger);
    if (!p) return;
    x = p->first.x;
    top = p->first.y + p->second;
    flip_y = p->first.y;
  } else if (mode == Mode::Insert) {
    auto r = handle_rect(e, block, true);
    if (!r) return;
    x = r->right() + 4;
    // The menu starts beside the handle rather than under it, so both directions open from the
    // same height.
    top = flip_y = r->top();
  } else {
    auto r = handle_rect(e, block, false);
    if (!r) return;
    x = r->left() + 247;
    // flip_y stays 0 in this mode because the menu is shifted to fit the window, never flipped.
    top = r->bottom() + add_below_offset(e, block) - 8;
  }

  // Holds positions in SLASH_ITEMS. Below, p is the place among the results, which is what the
  // highlight counts, and index is the place in the full table, which identifies the item.
  const std::vector<size_t> results = menus::slash_results(e);
  // Once a query has been typed, the basic items become ordinary labelled rows instead of an icon
  // grid.
  const bool grid_mode = mode != Mode::Typed || menus::slash_query(e).empty();
  const uint64_t highlight = highlight_of(e, mode);
  auto weak = cx.weak();

  gui::Div list = gui::div()
                      .id("slash-list")
                      .w(gui::px(230))
                      .max_h(gui::px(MAX_H))
                      .overflow_y_scroll()
                      .track_scroll(e.menus().menu_scroll())
                      .py(6)
                      .flex_col();
  // Adds up the content height by hand, in step with what is appended to the list; the 12 is its
  // padding of 6 above and below. Placement, scrolling and the picker's position all rest on this
  // sum, so a changed row height or margin must be changed here too.
  float y = 12;
  std::optional<uint8_t> group;
  std::vector<gui::Div> cells;
  bool in_grid = false;
  std::optional<float> picker_row_top;
  std::optional<size_t> picker_item;
  // Lays the collected cells out as one block and appends it to the list. It does nothing when no
  // grid is open, so it can be called at each group change.
  auto close_grid = [&] {
    if (!in_grid) return;
    in_grid = false;
    gui::Div g = gui::div().flex_col().px_(9).gap(12).mb(8).flex_shrink_0();
    for (auto& r : grid_rows(std::move(cells))) {
      const size_t n = r.size();
      gui::Div line = gui::div().flex_row().justify_between();
      for (auto& c : r) line = std::move(line).child(gui::AnyElement(std::move(c)));
      // Fills a short row with blanks up to six places; without them the spacing between items
      // would spread the cells, and they would not line up with the rows above.
      for (size_t k = n; k < 6; ++k) line = std::move(line).child(gui::AnyElement(gui::div().size(gui::px(24))));
      g = std::move(g).child(gui::AnyElement(std::move(line)));
    }
    // The vector was moved from, so it is cleared to a known empty state before reuse.
    cells.clear();
    list = std::move(list).child(gui::AnyElement(std::move(g)));
  };
  for (size_t p = 0; p < results.size(); ++p) {
    const size_t index = results[p];
    const menus::SlashItem& item = SLASH_ITEMS[index];
    // The group starts unset, so the first result always opens one. Results must come with their
    // groups together, or a title would appear twice.
    if (item.group != group) {
      // Comes before the title is added, so that the finished grid lands above it.
      close_grid();
      group = item.group;
      list = std::move(list).child(gui::AnyElement(group_title(menus::SLASH_GROUPS[item.group].label)));
      y += 32;
      if (grid_mode && index < menus::BASIC_COUNT) {
        in_grid = true;
        size_t basic = 0;
        // Counts all basic results at once, because the grid's full height is added here and its
        // cells add nothing later. Two rows make 2 * 24 + 12 + 8 = 68.
        for (size_t r : results) basic += r < menus::BASIC_COUNT;
        const size_t n = grid_row_count(basic);
        y += 24.f * float(n) + 12.f * float(n ? n - 1 : 0) + 8;
      }
    }
    const bool lit = p == highlight;
    if (in_grid) {
      gui::Div cell = gui::div()
                          .id({"slash", int64_t(p)})
                          .size(gui::px(24))
                          .rounded(4)
                          .flex()
                          .items_center()
                          .justify_center()
                          .cursor_pointer()
                          .child(gui::AnyElement(editor_ui::icon(item.icon, icon_colour(), 18)))
                          .on_mouse_move(hover_row(weak, mode, p))
                          .on_mouse_down(gui::MouseButton::Left, choose(weak, item.kind, std::nullopt, 0));
      if (lit) cell = std::move(cell).bg(hover_fill());
      std::optional<menus::Tip> tip = menus::basic_tip(item.kind);
      std::optional<std::string_view> keys, md;
      if (tip && !tip->keys.empty()) keys = tip->keys;
      if (tip && tip->md_hint) md = *tip->md_hint;
      cell = ui::tip_label(std::move(cell), ui::doc_tip(item.label, keys, md), ui::TipPlacement::Beside);
      cells.push_back(std::move(cell));
      continue;
    }
    // These are positions in SLASH_ITEMS: 21 opens the button-type menu, 17 the table picker and
    // 18 the column picker. In a typed menu 17 and 18 run at once, without a size. Reordering the
    // table means changing these numbers here and at the end of this function.
    const bool picker = index == 21 || ((index == 17 || index == 18) && mode != Mode::Typed);
    if (picker && lit) {
      // y already includes the bottom padding, so 6 comes off to give the row's top within the
      // list. The first row under a single title has y = 12 + 32 = 44 and its top at 38.
      picker_row_top = y - 6;
      picker_item = index;
    }
    y += 32;
    gui::Div r = gui::div()
                     .id({"slash", int64_t(p)})
                     .h(gui::px(32))
                     .mx(5)
                     .px_(8)
                     .rounded(6)
                     .flex_row()
                     .items_center()
                     .cursor_pointer()
                     .flex_shrink_0()
                     .child(gui::AnyElement(editor_ui::icon(item.icon, (*item.colour)(), 16)))
                     .child(gui::AnyElement(gui::div().ml(8).flex_1().text_size(13).line_height(20).child(
                         gui::AnyElement(settings::label(item.label)))))
                     .on_mouse_move(hover_row(weak, mode, p));
    if (lit) r = std::move(r).bg(hover_fill());
    // A picker row swallows the press because the choice is made in the panel beside it; other
    // rows run their command right away.
    if (picker) {
      r = std::move(r)
              .child(gui::AnyElement(editor_ui::icon("chevron-right", icon_colour(), 14)))
              .on_mouse_down(gui::MouseButton::Left, ui::swallow_press());
    } else {
      r = std::move(r).on_mouse_down(gui::MouseButton::Left, choose(weak, item.kind, std::nullopt, 0));
    }
    list = std::move(list).child(gui::AnyElement(std::move(r)));
  }
  // The grid may be the last group, with no later title to close it.
  close_grid();
  // With no results y becomes 12 + 32 = 44, so the message is placed like a one-row list.
  if (results.empty()) {
    list = std::move(list).child(gui::AnyElement(gui::div()
                                                     .h(gui::px(32))
                                                     .px_(13)
                                                     .flex_row()
                                                     .items_center()
                                                     .text_size(13)
                                                     .text_color(colors::menu_secondary())
                                                     .child(gui::AnyElement(settings::label("未能找到相关结果")))));
    y += 32;
  }

  const float h = std::min(y, MAX_H);
  gui::Div menu = ui::popover()
                      .id("slash-menu")
                      .relative()
                      .w(gui::px(247))
                      .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                      .on_scroll_wheel([weak, scrolls = y > MAX_H](const gui::ScrollWheelEvent&, gui::Window& w,
                                                                    gui::App& app) {
                        // A menu that scrolls keeps the wheel also at its ends: the page below
                        // would carry the menu away with it.
                        if (scrolls) w.stop_propagation();
                        // Scrolling moves both the thumb and the side picker, and they are
                        // computed only when the menu is built, so the wheel has to ask for a new
                        // frame.
                        with(weak, app, [](Editor&, Editor::Cx& c2) { c2.notify(); });
                      })
                      .child(gui::AnyElement(std::move(list)));
  if (y > MAX_H) {
    // The thumb takes the visible share of its track: with h = 349 and y = 698 it is 349 * 345 /
    // 698 = 172.5 long. It never gets shorter than 20.
    const float L = std::max(h * (h - 4) / y, 20.f);
    const float o = e.menus().menu_scroll().offset().y;
    // The scroll offset is negative, hence the sign. The result runs from 0 at the top to 1 at the
    // end, and the division is by more than zero because y exceeds h in this branch. At 1 the
    // thumb ends 2 short of the list's bottom.
    const float q = std::clamp(-o / (y - h), 0.f, 1.f);
    menu = std::move(menu).child(gui::AnyElement(gui::div()
                                                     .id("slash-thumb")
                                                     .absolute()
                                                     .right(gui::px(3))
                                                     .top(gui::px(2 + q * (h - 4 - L)))
                                                     .w(gui::px(8))
                                                     .h(gui::px(L))
                                                     .rounded_full()
                                                     .bg(colors::scrollbar_thumb())));
  }

  // Kept whichever way the menu opens, since the side picker is placed from it.
  float menu_top;
  if (mode == Mode::AddBelow) {
    // Moves the menu up just enough to leave a margin of 8 at the foot: in a window 800 high with
    // h = 349, the top is at most 441. In a very low window the upper margin of 8 wins.
    menu_top = std::max(std::min(top, window_h - 8 - h - 2), 8.f);
    out.push_back(menu_at(gui::Corner::TopLeft, local(e, {x, menu_top}), gui::AnyElement(std::move(menu))));
  } else if (window_h - top < 240) {
    // The bottom corner is pinned at flip_y, so the top is worked out from the height: flip_y 600
    // with h = 349 gives 249.
    menu_top = flip_y - (h + 2);
    out.push_back(menu_at(gui::Corner::BottomLeft, local(e, {x, flip_y}), gui::AnyElement(std::move(menu))));
  } else {
    menu_top = top;
    out.push_back(menu_at(gui::Corner::TopLeft, local(e, {x, top}), gui::AnyElement(std::move(menu))));
  }

  // Both are set only when the highlighted row has a picker; otherwise the menu stands alone.
  if (!picker_item || !picker_row_top) return;
  const bool button = *picker_item == 21;
  // The heights follow from the layouts above. The type menu is 6 + 3 * 32 + 6 = 108. The table
  // picker is 44 for the header, 290 for the bordered grid, 12 below it and 2 for the border, 348
  // in all; the column grid is 106 high, which gives 164.
  const float H = button ? 108 : (*picker_item == 17 ? 348 : 164);
  // Centres the picker on its row, 16 being half a row, and follows the list's scrolling. With
  // menu_top 100, row top 38, no scroll and H = 108, py is 100 + 1 + 38 + 16 - 54 = 101.
  float py = menu_top + 1 + *picker_row_top + e.menus().menu_scroll().offset().y + 16 - H / 2;
  // Keeps 8 free at the foot of the window and then at its top, the top winning when both can't
  // hold.
  py = std::max(std::min(py, window_h - 8 - H), 8.f);
  const SlashKind kind = SLASH_ITEMS[*picker_item].kind;
  gui::Div picker = button ? button_type_menu(weak) : size_picker(e, *picker_item == 17, kind, weak);
  // The menu is 247 wide, so the picker overlaps its right edge by 16 and the mouse crosses no gap
  // on the way. It is pushed last so that it paints above the menu.
  out.push_back(menu_at(gui::Corner::TopLeft, local(e, {x + 231, py}), gui::AnyElement(std::move(picker))));
}

}  // namespace editor::overlays
