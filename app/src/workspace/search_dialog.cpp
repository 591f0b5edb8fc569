// The library search dialog: the query field, results ranked over the cached listing, the
// highlight moved by keys and the pointer, and opening a result.
#include <algorithm>

#include "base/localize.h"
#include "home/scrollbar.h"
#include "list.h"
#include "sidebar/chrome.h"
#include "sidebar/search.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "workspace/workspace.h"

namespace app {

using gui::px;
using namespace sidebar::chrome;

namespace {

constexpr float RESULT_TEXT_WIDTH = 474;

}  // namespace

std::string Workspace::search_query(const gui::App& app) const {
  return search::query_of(search_field.read(app).text);
}

std::vector<const store::Entry*> Workspace::search_results(const gui::App& app) {
  std::vector<const store::Entry*> out;
  for (size_t i : search_cache.results(listing, search_query(app))) out.push_back(&listing[i]);
  return out;
}

void Workspace::open_search(gui::Window& window, Cx& cx) {
  // Search looks through the whole listing.
  if (listing_pending) reload_listing();
  search_open = true;
  search_sel = 0;
  close_menus();
  search_field.update(cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) {
    f.text_size = 15;
    f.line_height = 22;
    f.clear(fcx);
    fcx.notify();
  });
  window.focus(search_field.read(cx.app()).focus_handle);
  search_list.scroll_to({0, 0});
  cx.notify();
}

void Workspace::close_search(gui::Window& window, Cx& cx) {
  search_open = false;
  if (editor) window.focus(editor->read(cx.app()).focus);
  cx.notify();
}

void Workspace::pick_search(size_t index, gui::Window& window, Cx& cx) {
  const auto results = search_results(cx.app());
  if (index >= results.size()) return;
  const std::string id = results[index]->id;
  if (search_open) close_search(window, cx);
  try_open(id, window, cx);
  if (editor && view == View::Document) window.focus(editor->read(cx.app()).focus);
}

void Workspace::move_search_sel(int step, Cx& cx) {
  const size_t n = search_results(cx.app()).size();
  if (n == 0) {
    search_sel.reset();
    return;
  }
  size_t next = 0;
  if (search_sel) {
    const long long m = (static_cast<long long>(*search_sel) + step) % static_cast<long long>(n);
    next = static_cast<size_t>(m < 0 ? m + static_cast<long long>(n) : m);
  } else {
    next = step <= 0 ? n - 1 : 0;
  }
  search_sel = next;
  // The heading of the recent list is the list's first child.
  const size_t child = search_query(cx.app()).empty() ? next + 1 : next;
  reveal_search_child(child);
  cx.notify();
}

void Workspace::reveal_search_child(size_t child) {
  const auto viewport = search_list.viewport_bounds();
  const auto bounds = search_list.bounds_for_item(child);
  if (viewport && bounds && bounds->origin.y >= viewport->origin.y &&
      bounds->origin.y + bounds->size.h <= viewport->origin.y + viewport->size.h)
    return;
  if (viewport && bounds && bounds->origin.y > viewport->origin.y) {
    search_list.scroll_by(bounds->origin.y + bounds->size.h - (viewport->origin.y + viewport->size.h));
    return;
  }
  const gui::ListOffset top = search_list.logical_scroll_top();
  if (child <= top.item_ix || !viewport) {
    search_list.scroll_to({child, 0});
    return;
  }
  // Below the rows drawn last frame: its bottom goes to the bottom of the view.
  const float h = search_list.measured_height(child).value_or(search_list.estimated_row_height());
  search_list.scroll_to({child, 0});
  search_list.scroll_by(-(viewport->size.h - h));
}

void Workspace::on_search_event(input::TextFieldEvent event, gui::Window& window, Cx& cx) {
  switch (event) {
    case input::TextFieldEvent::Changed:
      search_sel = search_results(cx.app()).empty() ? std::nullopt : std::optional<size_t>(0);
      search_list.scroll_to({0, 0});
      break;
    case input::TextFieldEvent::Submit:
      if (search_sel) pick_search(*search_sel, window, cx);
      break;
    case input::TextFieldEvent::Cancel:
      if (search_open) close_search(window, cx);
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

std::optional<gui::AnyElement> Workspace::render_search(gui::Window& window, Cx& cx) {
  if (!search_open) return std::nullopt;
  gui::App& app = cx.app();
  const std::string raw = search_field.read(app).text;
  const std::string query = search::query_of(raw);
  const std::vector<const store::Entry*> results = search_results(app);
  const bool heading = query.empty() && !results.empty();
  const bool nothing = !query.empty() && results.empty();
  const size_t count = results.size() + (heading || nothing ? 1 : 0);
  if (search_list.item_count() != count) {
    const gui::ListOffset top = search_list.logical_scroll_top();
    search_list.reset(count);
    search_list.scroll_to(top.item_ix < count ? top : gui::ListOffset{});
  }

  auto weak = cx.weak();
  const std::optional<size_t> sel = search_sel;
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
                                 .text_color(tovik_theme::c(0x737477))
                                 .child(std::string(settings::pick("最近浏览", "Recently viewed"))));
    }
    if (nothing) {
      return gui::AnyElement(gui::div()
                                 .m(8)
                                 .px_(10)
                                 .text_size(12)
                                 .line_height(18)
                                 .text_color(tovik_theme::c(0x737477))
                                 .child(std::string(settings::localize("没有找到匹配的结果，尝试其他关键词进行搜索"))));
    }
    const size_t i = heading ? ix - 1 : ix;
    const store::Entry& e = *results[i];
    std::optional<search::Snippet> snip;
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
                         if (!over) return;
                         weak.update(ap, [&](Workspace& ws, Workspace::Cx& c) {
                           if (ws.search_sel == i) return;
                           ws.search_sel = i;
                           c.notify();
                         });
                         (void)win;
                       })
                       .on_click([weak, i](const gui::ClickEvent&, gui::Window& win, gui::App& ap) {
                         weak.update(ap, [&](Workspace& ws, Workspace::Cx& c) { ws.pick_search(i, win, c); });
                       });
    if (sel == i) row = std::move(row).bg(black_a(0.045f));
    return gui::AnyElement(std::move(row));
  };

  gui::Div input_row = gui::div()
                           .h(px(46))
                           .flex_none()
                           .pl(12)
                           .pr(8)
                           .flex_row()
                           .items_center()
                           .child(gui::div().size(px(16)).flex_none().ml(4).mr(10).relative().child(
                               icon("search", icon_colour(), 17.5f).absolute().top(px(-0.75f)).left(px(-0.75f))))
                           .child(gui::div().flex_1().min_w(px(0)).pl(2).flex_row().child(gui::AnyElement(search_field)));
  if (!raw.empty()) {
    input_row = std::move(input_row).child(
        search::input_button("search-clear", "search-clear", theme::adapt(gui::rgb(0x1F2225).alpha(0.3f)), 18)
            .ml(8)
            .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
              ws.search_field.update(c.app(), [](input::TextField& f, input::TextField::Cx& fcx) {
                f.text.clear();
                f.selection = {};
                f.marked.reset();
                fcx.notify();
              });
              w.focus(ws.search_field.read(c.app()).focus_handle);
              ws.search_sel = 0;
              ws.search_list.scroll_to({0, 0});
              c.notify();
            })));
  }
  const float vh = window.viewport_size().h;
  gui::Div body = gui::div()
                      .flex_1()
                      .min_h(px(0))
                      .relative()
                      .flex_col()
                      .child(gui::list(search_list, std::move(render_row))
                                 .id("search-results")
                                 .flex_1()
                                 .min_h(px(0))
                                 .pt(4)
                                 .px_(6))
                      .child(home::scrollbar::Scrollbar{search_list, home.search_bar}.render());
  const gui::Hsla surface = dark_mode() ? ui::dark_surface() : tovik_theme::c(0xFFFFFF);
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
                                   .bg(tovik_theme::c(0xF7F7F7))
                                   .text_size(12)
                                   .line_height(18)
                                   .text_color(tovik_theme::c(0x737477))
                                   .whitespace_nowrap()
                                   .overflow_hidden()
                                   .child(std::string(settings::pick("支持 ↑↓ 键选择、Enter 键打开",
                                                                     "Use ↑↓ to select, Enter to open"))));
  return gui::AnyElement(gui::div()
                             .id("search-mask")
                             .absolute()
                             .inset(px(0))
                             .flex_col()
                             .items_center()
                             .justify_center()
                             .bg(black_a(0.25f))
                             .on_mouse_down(gui::MouseButton::Left,
                                            cx.listener([](Workspace& ws, const gui::MouseDownEvent&, gui::Window& w, Cx& c) {
                                              ws.close_search(w, c);
                                            }))
                             .child(std::move(dialog)));
}

}  // namespace app
