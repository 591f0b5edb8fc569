// The library search dialog: the query field, results ranked over the cached listing, the
// highlight moved by keys and the pointer, and opening a result.
#include <algorithm>

#include "base/localize.h"
#include "themes/colors.h"
#include "ui/scrollbar.h"
#include "list.h"
#include "sidebar/search.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/chrome.h"
#include "workspace/workspace.h"

namespace app {

using gui::px;
using namespace sidebar::chrome;

namespace {

// The dialog is 540 wide. The list's padding of 6 on each side and a row's 12 left and 8 right
// leave 508, so a text width of 474 leaves 34 for the entry icon. Change these together.
constexpr float RESULT_TEXT_WIDTH = 474;

}  // namespace

// The cache answers with indexes into the listing, and these become pointers in the same order.
// The pointers hold only while library_.listing is unchanged, so callers ask again each time
// instead of keeping the vector.
std::vector<const store::Entry*> Workspace::search_results(const gui::App& app) {
  std::vector<const store::Entry*> out;
  for (size_t i : menus_.search_cache.results(library_.listing, menus_.search_query(app)))
    out.push_back(&library_.listing[i]);
  return out;
}

void Workspace::open_search(gui::Window& window, Cx& cx) {
  // Search looks through the whole listing: one read elsewhere brings its results as it comes
  // in (the rows read for the first frame are searched meanwhile).
  menus_.search_open = true;
  // Set without looking at the results. With an empty listing the 0 does no harm: pick_search
  // checks it against the result count and move_search_sel resets it.
  menus_.search_sel = 0;
  menus_.close_menus();
  // The same field entity serves each opening of the dialog, so the text of the last search is
  // cleared here; close_search leaves it in place.
  menus_.search_field.update(cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) {
    f.text_size = 15;
    f.line_height = 22;
    f.clear(fcx);
    fcx.notify();
  });
  window.focus(menus_.search_field.read(cx.app()).focus_handle);
  menus_.search_list.scroll_to({0, 0});
  cx.notify();
}

// Hides the dialog and hands the keyboard on: to the window itself while typed-ahead keys are
// being collected, otherwise to the editor if there is one. With neither, the focus is not moved
// here.
void Workspace::close_search(gui::Window& window, Cx& cx) {
  menus_.search_open = false;
  // While an open waits for library work, what is typed next is kept for it.
  if (library_.typed_ahead && !library_.typed_ahead->passed)
    window.focus(windows_.focus_handle);
  else if (pages_.editor)
    window.focus(pages_.editor->read(cx.app()).focus_handle());
  cx.notify();
}

// Opens the result at an index of the list as it stands now, which is worked out afresh. An index
// past the end, such as one left from a longer list, does nothing.
void Workspace::pick_search(size_t index, gui::Window& window, Cx& cx) {
  const auto results = search_results(cx.app());
  if (index >= results.size()) return;
  // Copied out of the entry, so that closing the dialog and opening the document do not depend on
  // a pointer into the listing.
  const std::string id = results[index]->id;
  // Closed before the open, because close_search moves the focus and would otherwise override
  // where the open puts it.
  if (menus_.search_open) close_search(window, cx);
  // An open that waits for library work keeps the keyboard from the document on screen.
  if (try_open(id, window, cx) && pages_.editor && pages_.view == View::Document)
    window.focus(pages_.editor->read(cx.app()).focus_handle());
}

// Moves the highlight by step and wraps at both ends; with no results there is no highlight at
// all. Serves the Up and Down keys through on_search_event, with steps of -1 and 1.
void Workspace::move_search_sel(int step, Cx& cx) {
  const size_t n = search_results(cx.app()).size();
  if (n == 0) {
    menus_.search_sel.reset();
    return;
  }
  size_t next = 0;
  if (menus_.search_sel) {
    // Done in signed numbers because the sum can be negative, and % keeps the sign of the left
    // side. With 5 results, 0 and step -1 give -1, which becomes 4 below; 4 and step 1 give 0. A
    // highlight beyond a shortened list also comes back into range: 7 and step 1 with 3 results
    // give 2.
    const long long m = (static_cast<long long>(*menus_.search_sel) + step) % static_cast<long long>(n);
    next = static_cast<size_t>(m < 0 ? m + static_cast<long long>(n) : m);
  } else {
    // With nothing highlighted, Up starts at the last result and Down at the first.
    next = step <= 0 ? n - 1 : 0;
  }
  menus_.search_sel = next;
  // The heading of the recent list is the list's first child.
  const size_t child = menus_.search_query(cx.app()).empty() ? next + 1 : next;
  // Takes a child of the list, not a result index: with an empty query, result 0 is child 1.
  menus_.reveal_search_child(child);
  cx.notify();
}

void Workspace::on_search_event(input::TextFieldEvent event, gui::Window& window, Cx& cx) {
  switch (event) {
    case input::TextFieldEvent::Changed:
      // A new query reorders the results, so the old index could stand for another entry; the
      // highlight returns to the first. With no results it is empty, which makes Submit do
      // nothing.
      menus_.search_sel = search_results(cx.app()).empty() ? std::nullopt : std::optional<size_t>(0);
      menus_.search_list.scroll_to({0, 0});
      break;
    case input::TextFieldEvent::Submit:
      if (menus_.search_sel) pick_search(*menus_.search_sel, window, cx);
      break;
    case input::TextFieldEvent::Cancel:
      if (menus_.search_open) close_search(window, cx);
      break;
    case input::TextFieldEvent::Up:
      move_search_sel(-1, cx);
      break;
    case input::TextFieldEvent::Down:
      move_search_sel(1, cx);
      break;
    default:
      break;
  }
  cx.notify();
}

// Builds the dialog over its mask, or nothing while the search is closed. The raw text only
// decides whether the clear button shows; the query made from it decides the heading, the empty
// message and the marked snippets.
std::optional<gui::AnyElement> Workspace::render_search(gui::Window& window, Cx& cx) {
  if (!menus_.search_open) return std::nullopt;
  gui::App& app = cx.app();
  const std::string raw = menus_.search_field.read(app).text;
  const std::string query = search::query_of(raw);
  const std::vector<const store::Entry*> results = search_results(app);
  // At most one of heading and nothing is true, since one needs an empty query and the other a
  // filled one. An empty query over an empty listing has neither and draws no rows.
  const bool heading = query.empty() && !results.empty();
  const bool nothing = !query.empty() && results.empty();
  // Counts list children, not results: 5 recent entries with their heading make 6, a query without
  // a match makes 1 for the message.
  const size_t count = results.size() + (heading || nothing ? 1 : 0);
  // The list is reset only when its count changes, so an ordinary redraw leaves its scroll state
  // alone. The top is read before the reset and put back if that child still exists; with a top at
  // child 8 and a new count of 5 the list goes to its start.
  if (menus_.search_list.item_count() != count) {
    const gui::ListOffset top = menus_.search_list.logical_scroll_top();
    menus_.search_list.reset(count);
    menus_.search_list.scroll_to(top.item_ix < count ? top : gui::ListOffset{});
  }

  auto weak = cx.weak();
  const std::optional<size_t> sel = menus_.search_sel;
  // Called by the list for each child it draws. It holds copies of the flags and the highlight,
  // but the results are pointers into the listing, so the closure must not be used once the
  // listing has changed.
  auto render_row = [weak, results, heading, nothing, query, sel](size_t ix, gui::Window& w, gui::App& a) -> gui::AnyElement {
    if (heading && ix == 0) {
      return gui::AnyElement(gui::div()
                                 .h(px(36))
                                 .pt(2)
                                 .px_(12)
                                 .flex_row()
                                 .items_center()
                                 .text_size(12)
                                 .line_height(18)
                                 .text_color(colors::text_secondary())
                                 .child(std::string(settings::localized("最近浏览"))));
    }
    if (nothing) {
      return gui::AnyElement(gui::div()
                                 .m(8)
                                 .px_(10)
                                 .text_size(12)
                                 .line_height(18)
                                 .text_color(colors::text_secondary())
                                 .child(settings::label("没有找到匹配的结果，尝试其他关键词进行搜索")));
    }
    // Back from child to result index: under the heading, child 3 is result 2. The highlight,
    // hover and click below all use the result index.
    const size_t i = heading ? ix - 1 : ix;
    const store::Entry& e = *results[i];
    std::optional<search::Snippet> snip;
    // An entry whose text is absent gets no snippet, and neither does the recent list, which has
    // no query to look for.
    if (!query.empty() && e.text) snip = search::snippet(*e.text, query);
    gui::Div row = gui::div()
                       .id(gui::ElementId("search-hit", i))
                       .flex_none()
                       .pt(8)
                       .pr(8)
                       .pb(8)
                       .pl(12)
                       .flex_row()
                       .items_center()
                       .rounded(6)
                       .cursor_pointer()
                       .child(search::entry_icon(e))
                       .child(search::result_info(e, query, snip, w, a, RESULT_TEXT_WIDTH))
                       .on_hover([weak, i](const bool& over, gui::Window& win, gui::App& ap) {
                         // Only entering a row moves the highlight. Leaving keeps it, so Enter
                         // still has a result to open after the pointer has gone.
                         if (!over) return;
                         weak.update(ap, [&](Workspace& ws, Workspace::Cx& c) {
                           // Skips the redraw when the row is already highlighted.
                           if (ws.menus_.search_sel == i) return;
                           ws.menus_.search_sel = i;
                           c.notify();
                         });
                         (void)win;
                       })
                       .on_click([weak, i](const gui::ClickEvent&, gui::Window& win, gui::App& ap) {
                         // Passes the index rather than the entry; pick_search looks it up again
                         // at the time of the click.
                         weak.update(ap, [&](Workspace& ws, Workspace::Cx& c) { ws.pick_search(i, win, c); });
                       });
    if (sel == i) row = std::move(row).bg(black_a(0.045f));
    return gui::AnyElement(std::move(row));
  };

  // The icon is drawn at 17.5 in a box of 16, so it is shifted by (17.5 - 16) / 2 = 0.75 up and
  // left to stay centred without widening the row.
  gui::Div input_row =
      gui::div()
          .h(px(46))
          .flex_none()
          .pl(12)
          .pr(8)
          .flex_row()
          .items_center()
          .child(gui::div().size(px(16)).flex_none().ml(4).mr(10).relative().child(
              icon("search", icon_colour(), 17.5f).absolute().top(px(-0.75f)).left(px(-0.75f))))
          .child(gui::div().flex_1().min_w(px(0)).pl(2).flex_row().child(gui::AnyElement(menus_.search_field)));
  // Tests the raw text, so input that comes down to an empty query can still be cleared.
  if (!raw.empty()) {
    input_row = std::move(input_row).child(
        search::input_button("search-clear", "search-clear", theme::adapt(gui::rgb(theme::INK).alpha(0.3f)), 18)
            .ml(8)
            .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
              ws.menus_.search_field.update(c.app(), [](input::TextField& f, input::TextField::Cx& fcx) {
                f.text.clear();
                // The selection and the composing state describe the old text and have to go with
                // it.
                f.selection = {};
                f.composing.reset();
                fcx.notify();
              });
              w.focus(ws.menus_.search_field.read(c.app()).focus_handle);
              // The handler edits the field's members directly, so it resets the highlight and the
              // scroll position itself, much as the Changed event does.
              ws.menus_.search_sel = 0;
              ws.menus_.search_list.scroll_to({0, 0});
              c.notify();
            })));
  }
  // The dialog leaves 120 of the viewport height free, within 200 to 630: a height of 700 gives
  // 580, 1000 gives 630 and 300 gives 200.
  const float vh = window.viewport_size().h;
  // The zero minimum height lets the list shrink and scroll inside the dialog instead of pushing
  // the footer out. The scrollbar is given the same list state, so both follow one position.
  gui::Div body = gui::div()
                      .flex_1()
                      .min_h(px(0))
                      .relative()
                      .flex_col()
                      .child(gui::list(menus_.search_list, std::move(render_row))
                                 .id("search-results")
                                 .flex_1()
                                 .min_h(px(0))
                                 .pt(4)
                                 .px_(6))
                      .child(ui::scrollbar::Scrollbar{menus_.search_list, pages_.home.search_bar}.render());
  const gui::Hsla surface = dark_mode() ? ui::dark_surface() : colors::surface_card();
  // A left press inside the dialog is stopped here. Without that it would reach the mask around
  // it, which closes the search on a press.
  gui::Div dialog = gui::div()
                        .id("search-dialog")
                        .occlude()
                        .w(px(540))
                        .h(px(std::clamp(vh - 120, 200.f, 630.f)))
                        .flex_col()
                        .rounded(16)
                        .bg(surface)
                        .shadow(theme::shadow_dialog())
                        .on_mouse_down(gui::MouseButton::Left,
                                       [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                        .child(std::move(input_row))
                        .child(gui::div().h(px(1)).flex_none().bg(black_a(0.06f)))
                        .child(std::move(body))
                        .child(gui::div()
                                   .id("search-footer")
                                   .h(px(36))
                                   .flex_none()
                                   .pl(14)
                                   .pr(8)
                                   .flex_row()
                                   .items_center()
                                   .rounded_b(16)
                                   .border_t(1)
                                   .border_color(black_a(0.06f))
                                   .bg(colors::fill_soft())
                                   .text_size(12)
                                   .line_height(18)
                                   .text_color(colors::text_secondary())
                                   .whitespace_nowrap()
                                   .overflow_hidden()
                                   .child(std::string(settings::localized("支持 ↑↓ 键选择、Enter 键打开"))));
  return gui::AnyElement(gui::div()
                             .id("search-mask")
                             .absolute()
                             .inset(px(0))
                             .flex_col()
                             .items_center()
                             .justify_center()
                             .bg(ui::scrim())
                             .on_mouse_down(gui::MouseButton::Left,
                                            cx.listener([](Workspace& ws, const gui::MouseDownEvent&, gui::Window& w, Cx& c) {
                                              ws.close_search(w, c);
                                            }))
                             .child(std::move(dialog)));
}

}  // namespace app
