// The card grid, the document and folder cards, and the list.
#include <algorithm>
#include <cmath>

#include "base/localize.h"
#include "editor/media/doc_images.h"
#include "home/drag.h"
#include "image.h"
#include "home/folder_draw.h"
#include "home/page.h"
#include "home/page_parts.h"
#include "sidebar/ops.h"
#include "sidebar/view.h"
#include "themes/colors.h"
#include "trash/chrome.h"
#include "ui/buttons.h"
#include "ui/surface.h"
#include "ui/time_text.h"

namespace home {

using gui::px;
using namespace sidebar::chrome;
using namespace page_parts;

namespace {

// False both when no batch selection is running and when it runs without this id, so callers that
// must tell the two apart test `host.batch()` themselves. The search is linear, which the cap on
// the batch keeps short.
bool in_batch(Host& host, const std::string& id) {
  const auto& b = host.batch();
  return b && std::find(b->begin(), b->end(), id) != b->end();
}

gui::AnyElement selection_box(Host& host, const std::string& id) {
  const bool checked = in_batch(host, id);
  // At the limit the box of an unselected card gets the `full` flag, while a card already in the
  // batch does not, even when the batch holds exactly `BATCH_LIMIT` ids.
  const bool full = host.batch() && host.batch()->size() >= sidebar::BATCH_LIMIT;
  return sidebar::checkbox(checked ? 2 : 0, !checked && full, "home-card");
}

// Compares the id alone, whichever way the menu was opened, so a right press and the more button
// both keep the card highlighted. `home_more` applies a stricter test for its own button.
bool menu_open_for(Host& host, const std::string& id) {
  const auto menu = host.row_menu();
  return menu && menu->id == id;
}

// A right press outside batch mode opens the row menu at the pointer.
template <class D>
D right_press_menu(Host& host, const std::string& id, D el) {
  // Batch mode is read when the element is built, not when the press arrives. Entering or leaving
  // batch mode therefore needs a new render before right presses change their effect.
  if (host.batch()) return el;
  return std::move(el).on_mouse_down(
      gui::MouseButton::Right, on<gui::MouseDownEvent>(host, [id](Host& h, const gui::MouseDownEvent& e, gui::Window&) {
        // The request carries the entry's id and the pointer position. Storing it draws nothing by
        // itself; the `notify` after it brings the render that shows the change.
        h.set_row_menu(sidebar::RowMenuRequest{id, e.position, false, false, 0});
        h.notify();
      }));
}

// An empty canvas that records the card's rectangle for the card drag.
gui::AnyElement record_home_card(Host& host, const std::string& id) {
  // The rectangle is known only at layout, after the render function has returned, so the callback
  // holds its own share of the map instead of a reference to the host. Each layout overwrites the
  // entry under this id. Folder cards write to the same map from their own canvas.
  return gui::canvas([cell = host.home().folders.bounds, id](gui::Bounds b, gui::Window&, gui::App&) { (*cell)[id] = b; },
                     [](gui::Bounds, gui::Window&, gui::App&) {})
      .absolute()
      .inset(px(0));
}

gui::AnyElement doc_icon_named(std::string_view name) {
  return gui::div().size(px(24)).flex_none().flex().items_center().justify_center().child(icon(name, icon_colour(), 20));
}

}  // namespace

// The order of the tests decides: folder first, then Markdown, then the entry's own icon, then the
// plain document. A folder or Markdown entry that has its own icon still shows the standard one
// here.
gui::AnyElement entry_icon(const store::Entry& entry) {
  if (entry.meta.folder) return icon("folder", icon_colour(), 22).mr(13);
  if (entry.meta.markdown) return gui::div().mr(12).child(doc_icon_named("doc-md"));
  if (entry.icon)
    return gui::div()
        .size(px(24))
        .flex_none()
        .flex()
        .items_center()
        .justify_center()
        .mr(12)
        .text_size(18)
        .child(*entry.icon);
  return gui::div().mr(12).child(doc_icon_named("doc"));
}

gui::AnyElement home_more(Host& host, const store::Entry& entry, const std::string& key) {
  const auto menu = host.row_menu();
  // Asks for more than a matching id: the menu must also have a positive x and corner 1. A menu
  // opened for the same entry in another way can thus highlight the card without pressing in this
  // button.
  const bool open = menu && menu->id == entry.id && menu->at.x > 0 && menu->corner == 1;
  // `key` names this button rather than the entry. The canvas inside stores the button's rectangle
  // under it, and the click passes the same key to `open_row_menu`, so it must be unique among the
  // buttons on the page; callers build it from a prefix for the view and the entry id. The press
  // is stopped as well as the click, because otherwise it would reach the card below and arm a
  // drag or kick a folder's bounce.
  auto button = gui::div()
                    .id(key)
                    .relative()
                    .size(px(24))
                    .flex_none()
                    .flex()
                    .items_center()
                    .justify_center()
                    .cursor_pointer()
                    .rounded(6)
                    .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.06f)); })
                    .child(icon("ellipsis", icon_colour(), 16))
                    .child(gui::canvas([cell = host.row_bounds(), key](gui::Bounds b, gui::Window&,
                                                                       gui::App&) { (*cell)[key] = b; },
                                       [](gui::Bounds, gui::Window&, gui::App&) {})
                               .absolute()
                               .inset(px(0)))
                    .on_mouse_down(gui::MouseButton::Left,
                                   [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                    .on_click(on<gui::ClickEvent>(host, [key, id = entry.id](Host& h, const gui::ClickEvent&,
                                                                             gui::Window& w) {
                      // Without this the click would go on to the card or row around the button
                      // and open the entry as well as the menu.
                      w.stop_propagation();
                      open_row_menu(h, key, id);
                    }));
  if (open) button = std::move(button).bg(black_a(0.06f));
  return button;
}

// ---- grid ----

gui::AnyElement render_home_grid(Host& host, const EntryRefs& entries, size_t k) {
  const float W = host.window().viewport_size().w;
  // A hidden sidebar counts as zero width, so the grid metrics get the whole window to share out.
  const float S = host.sidebar_shown() ? sidebar::column_width(host.sidebar_width(), W) : 0;
  const bool any_folder =
      std::any_of(entries.begin(), entries.end(), [](const store::Entry* e) { return e->meta.folder.has_value(); });
  // Worked out once per render and captured by value. The row count given to the list and the
  // column count used to slice the entries thus come from the same result and cannot disagree when
  // layout runs later.
  const GridMetrics m = grid_metrics(W, S, entries.size(), any_folder);
  // Rows are built during layout, for the rows in view only.
  auto rows = [bind = host.binder(), entries, m, any_folder](gui::IndexRange range, gui::Window& w, gui::App& app) {
    // Stays empty if the bound host is not a home page host, so the list gets no rows in that
    // case. The builder reaches the host through `bind` because it runs after this function has
    // returned; `entries` is copied, but it holds pointers, so the entries themselves must outlive
    // the layout.
    std::vector<gui::AnyElement> out;
    bind(app, w, [&](sidebar::Host& h) {
      auto* host = dynamic_cast<Host*>(&h);
      if (!host) return;
      for (size_t r = range.start; r < range.end; ++r) {
        // The gap is part of the row's height and is given back as bottom padding, since the list
        // expects rows of one height. With a card height of 200 and a gap of 16, each row takes
        // 216 and its cards keep 200.
        auto row = gui::div()
                       .w_full()
                       .h(px(m.ch + m.gap))
                       .px_(24)
                       .pb(m.gap)
                       .grid()
                       .grid_cols(gui::repeat(static_cast<int>(m.cols), gui::track_px(m.cw)))
                       .gap(m.gap);
        // The upper bound is cut to the number of entries for a last row that is not full. With 4
        // columns and 10 entries, row 2 starts at 8 and ends at min(12, 10), so it holds entries 8
        // and 9.
        for (size_t i = r * m.cols; i < std::min(r * m.cols + m.cols, entries.size()); ++i) {
          const store::Entry& e = *entries[i];
          // Folder cards fill the cell. If the grid holds a folder anywhere, even in another row,
          // documents shrink to 94% and stand on the cell's bottom edge: at a cell height of 200
          // they are 188 high with 12 free above.
          if (e.meta.folder)
            row = std::move(row).child(render_folder_card(*host, e, m.ch));
          else if (any_folder)
            row = std::move(row).child(gui::div().min_w(px(0)).h(px(m.ch)).flex().flex_col().justify_end().child(
                render_home_card(*host, e, m.cw, m.ch * 0.94f)));
          else
            row = std::move(row).child(render_home_card(*host, e, m.cw, m.ch));
        }
        out.push_back(std::move(row));
      }
      // Comes after the loop because the document cards ask for their thumbnails while they are
      // being built, so the jobs start once per batch of rows and not once per card.
      host->start_thumb_jobs();
    });
    return out;
  };
  // The virtual list lays its rows out from its top edge, so its padding sits on a holder.
  auto list = gui::div().flex_1().min_h(px(0)).pt(14).pb(16).flex().flex_col().child(
      gui::uniform_list("home-grid-area", m.rows, std::move(rows))
          .flex_1()
          .min_h(px(0))
          .track_scroll(host.home().grid_scroll[k]));
  // The move handler sits on the area around the list rather than on a card, so a drag armed by a
  // card is still followed once the pointer has left that card.
  return gui::div()
      .relative()
      .flex_1()
      .min_h(px(0))
      .mt(-4)
      .flex()
      .flex_col()
      .on_mouse_move(on<gui::MouseMoveEvent>(host, [](Host& h, const gui::MouseMoveEvent& e, gui::Window&) {
        // The state of the left button goes along with each move, so a release that happened
        // elsewhere can be noticed at the next move.
        const auto t = home_folder::track_press(h.home().folders, e.position, e.pressed_button == gui::MouseButton::Left);
        // A row menu left open would belong to a card that has just been lifted, so it is closed
        // when the drag starts. Of the results, just `Started` and `Removed` ask for a new render
        // from here.
        if (t == home_folder::Track::Started) h.set_row_menu(std::nullopt);
        if (t == home_folder::Track::Started || t == home_folder::Track::Removed) h.notify();
      }))
      .child(std::move(list))
      .child(scrollbar::Scrollbar{host.home().grid_scroll[k].scroll_handle(), host.home().grid_bar}.render());
}

gui::AnyElement render_home_card(Host& host, const store::Entry& entry, float cw, float ch) {
  const std::string id = entry.id;
  const std::string card_id = "home-card-" + id;
  const auto& drag = host.home().folders.drag;
  // An armed press is not enough: until the drag has started, the card is drawn as usual. After
  // that a flat shape of the same height holds its place, so the grid does not reflow. It has no
  // handlers but still records its rectangle.
  if (drag && drag->started && drag->id == id) {
    return gui::div()
        .id(card_id)
        .self_stretch()
        .min_w(px(0))
        .h(px(ch))
        .relative()
        .child(record_home_card(host, id))
        .child(gui::div().relative().size_full().child(
            ui::continuous_surface(black_a(0.045f), 20).absolute().inset(px(0))));
  }
  const bool batch = host.batch().has_value();
  const bool menu_open = menu_open_for(host, id);
  // The padding of 4 on each side goes with the numbers further down: the page inside gets `cw -
  // 8` by `ch - 8`, and its corner radius of 16 plus the padding makes the mask's 20.
  auto card = gui::div()
                  .id(card_id)
                  .self_stretch()
                  .min_w(px(0))
                  .h(px(ch))
                  .relative()
                  .group("home-card")
                  .flex_none()
                  .bg(menu_open ? black_a(0.06f) : colors::fill_soft())
                  .p(4)
                  .overflow_hidden()
                  .cursor_pointer()
                  .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.06f)); })
                  .on_click(on<gui::ClickEvent>(host, [id](Host& h, const gui::ClickEvent&, gui::Window&) {
                    home_click(h, id);
                  }))
                  .child(record_home_card(host, id));
  // In batch mode a press must not arm a drag, since the click that follows goes to `home_click`
  // for the selection.
  if (!batch)
    card = std::move(card).on_mouse_down(
        gui::MouseButton::Left, on<gui::MouseDownEvent>(host, [id](Host& h, const gui::MouseDownEvent& e, gui::Window&) {
          // This notes the press and moves nothing yet. The grid's move handler passes later
          // positions to `track_press`, which reports when the drag begins.
          home_folder::arm_drag(h.home().folders, id, e.position);
        }));
  card = right_press_menu(host, id, std::move(card));
  // The cover needs three things in turn: a thumbnail record, a cover in it and a path for its
  // source. If one is absent, no picture is added and the card goes on with the page alone.
  const auto record = host.thumb(entry);
  if (record && record->cover) {
    if (auto path = host.image_path(record->cover->src))
      // Through the library's picture cache, which decodes a cover too large to hold whole at a
      // size that fits.
      card = std::move(card).child(editor::image::doc_picture(gui::img(gui::ImageSource::file(*path)))
                                       .object_fit(gui::ObjectFit::Cover)
                                       .absolute()
                                       .inset(px(0))
                                       .size_full());
  }
  // The order matters. The page goes over the cover, and the corner mask, in the colour of the
  // surface behind the card, goes over both to round them off. The check box and the more button
  // are added afterwards so the mask cannot cover them. For a card of 240 by 180 the page is given
  // 232 by 172.
  card = std::move(card)
             .child(ui::continuous_page(16).size_full().overflow_hidden().child(
                 kept_thumb_page(host, entry, 18, {cw - 8, ch - 8})))
             .child(ui::continuous_corner_mask(colors::surface_card(), 20).absolute().inset(px(0)));
  if (batch) {
    // At the top-right corner, where the more button sits outside batch mode: the miniature's
    // title starts at the top-left.
    card = std::move(card).child(
        gui::div().id("home-check-" + id).absolute().top(px(12)).right(px(12)).child(selection_box(host, id)));
  } else {
    // The button is present even while invisible, and hovering over the card group reveals it. An
    // open menu pins it at full opacity, because the pointer may have left the card for the menu.
    auto more = gui::div()
                    .absolute()
                    .top(px(8))
                    .right(px(8))
                    .opacity(menu_open ? 1 : 0)
                    .group_hover("home-card", [](gui::StyleRefinement& s) { s.opacity(1); })
                    .child(gui::div().rounded(9999).bg(colors::fill_soft()).child(
                        home_more(host, entry, "home-gmore-" + id)));
    card = std::move(card).child(std::move(more));
  }
  return card;
}

// ---- folder card ----

gui::AnyElement render_folder_card(Host& host, const store::Entry& entry, float height) {
  using namespace home_folder;
  const std::string id = entry.id;
  HomeFolders& folders = host.home().folders;
  // The front document is copied out before `step_card` gets the folder state to change. Do not
  // use `fx_it` after that call: an insertion into the map can invalidate it. A folder without
  // animation state yet has no preferred front sheet.
  auto fx_it = folders.fx.find(id);
  const std::optional<std::string> front = fx_it != folders.fx.end() ? fx_it->second.front : std::nullopt;
  const Papers papers = folder_papers(host.listing(), id, front);
  std::vector<std::string> sheet_ids;
  // Three lists share one index from here on: `papers.sheets`, `sheet_ids` and `f.sheets`, each
  // with the front sheet in slot 0. Reordering one of them alone would draw a document's content
  // on another's sheet.
  for (const store::Entry* e : papers.sheets) sheet_ids.push_back(e->id);
  // This changes the stored motion as well as returning the layout, so it is called once per build
  // and every later part of the card reads the same `f`.
  const CardFrame f = step_card(folders, id, sheet_ids, height, host.app().now());
  const bool batch = host.batch().has_value();
  const bool first_is_folder = !papers.sheets.empty() && papers.sheets[0]->meta.folder.has_value();

  std::vector<Paper> papers_drawn;
  // Runs over the sheets that came back but indexes `sheet_ids`, so `step_card` must not return
  // more sheets than it was given ids. The seed comes from the id and not the slot, so a sheet
  // keeps it when its position changes.
  for (size_t k = 0; k < f.sheets.size(); ++k)
    papers_drawn.push_back(Paper{seed(sheet_ids[k]), f.sheets[k].centre, f.sheets[k].size, f.sheets[k].angle});
  const int front_kind = first_is_folder ? 1 : 2;
  const float lift = f.lift;
  const bool moving = f.moving;
  // The first callback records the rectangle for hit testing by id, the second paints. Everything
  // painted is captured by value because the frame data is gone by then.
  auto back = gui::canvas([cell = folders.bounds, id](gui::Bounds b, gui::Window&, gui::App&) { (*cell)[id] = b; },
                          [papers_drawn, front_kind, lift, w = f.w, h = f.h, moving](gui::Bounds b, gui::Window& win,
                                                                                   gui::App&) {
                            back_plate(Plate{w, h, lift}, win, b.origin);
                            // Counts down so that the front sheet is painted last, over the
                            // others: with three sheets the order is 2, 1, 0. The back plate has
                            // to come before them all.
                            for (size_t k = papers_drawn.size(); k-- > 0;)
                              papers_drawn[k].paint(k == 0 ? front_kind : 0, win, b.origin);
                            // Nothing else here drives the animation: each painted frame asks for
                            // the next while `step_card` reports motion. A folder scrolled out of
                            // view is not painted and so does not ask.
                            if (moving) win.request_animation_frame();
                          })
                  .absolute()
                  .inset(px(0));

  auto card = gui::div()
                  .id("home-folder-" + id)
                  .relative()
                  .self_stretch()
                  .min_w(px(0))
                  .h(px(height))
                  .cursor_pointer()
                  .child(std::move(back))
                  .on_hover([bind = host.binder(), id](bool entered, gui::Window& w, gui::App& app) {
                    bind(app, w, [&](sidebar::Host& h) {
                      auto* hh = dynamic_cast<Host*>(&h);
                      if (!hh) return;
                      auto& hovered = hh->home().folders.hovered;
                      // Leaving clears the value only if it still names this folder. When the
                      // pointer goes from folder A to folder B and B's entry is reported first,
                      // A's exit must not wipe out B.
                      if (entered)
                        hovered = id;
                      else if (hovered == id)
                        hovered.reset();
                      h.notify();
                    });
                  })
                  .on_mouse_down(gui::MouseButton::Left,
                                 on<gui::MouseDownEvent>(host, [id](Host& h, const gui::MouseDownEvent&, gui::Window&) {
                                   auto it = h.home().folders.fx.find(id);
                                   // Adds to the velocity and leaves the value alone, so the
                                   // spring itself produces the nudge, and a second press during
                                   // the motion adds another 2.2. A folder without state is
                                   // skipped and none is created here.
                                   if (it != h.home().folders.fx.end()) it->second.bounce.v += 2.2f;
                                   h.notify();
                                 }));
  // Dimmed because folders take no part in batch selection: in this mode the card has no check
  // box, no caption buttons and no click handler.
  if (batch) card = std::move(card).opacity(0.45f);

  if (!f.sheets.empty()) {
    const Sheet& s0 = f.sheets[0];
    // Sheets are given by their centre, while elements are placed by their top left corner. A
    // centre x of 100 with a width of 80 gives a left edge of 60.
    const float left = s0.centre.x - s0.size.w / 2, top = s0.centre.y - s0.size.h / 2;
    const store::Entry& child = *papers.sheets[0];
    if (!child.meta.folder) {
      card = std::move(card).child(gui::div()
                                       .absolute()
                                       .left(px(left))
                                       .top(px(top))
                                       .w(px(s0.size.w))
                                       .h(px(s0.size.h))
                                       .rounded(10)
                                       .overflow_hidden()
                                       .child(thumb_page(host, child, 12, s0.size.h)));
    } else {
      // A folder in the front slot has no page to show, so its heading is written on the sheet
      // instead. The left inset of 12 is repeated on the right by taking 24 from the width, which
      // leaves long titles to be truncated.
      auto head = gui::div()
                      .absolute()
                      .left(px(left + 12))
                      .top(px(top + 10))
                      .w(px(s0.size.w - 24))
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(4)
                      .overflow_hidden();
      if (child.icon) head = std::move(head).child(gui::div().flex_none().child(*child.icon));
      head = std::move(head)
                 .child(icon("folder", icon_colour(), 12))
                 .child(gui::div()
                            .min_w(px(0))
                            .text_size(11)
                            .line_height(16)
                            .font_weight(600)
                            .text_color(ink())
                            .truncate()
                            .child(settings::display_title(child.title)));
      card = std::move(card).child(std::move(head));
    }
  }
  // Added after the sheet's content so the glass front lies over it; the caption follows at the
  // very end so that it stays on top of the glass.
  const Front front_shape{f.w, f.h, f.lift, f.hover, f.tab_top, f.body_top, f.x0};
  card = std::move(card).child(
      gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                  [front_shape](gui::Bounds b, gui::Window& win, gui::App&) { glass(front_shape, win, b.origin); })
          .absolute()
          .inset(px(0)));

  // The bottom offset takes the lift into account so the text travels with the front: a lift of 4
  // changes the offset from 14 to 10, which moves the caption down by 4.
  auto caption = gui::div()
                     .absolute()
                     .left(px(16))
                     .right(px(14))
                     .bottom(px(14 - f.lift))
                     .flex()
                     .flex_row()
                     .items_end()
                     .gap(8)
                     .child(gui::div()
                                .flex_1()
                                .min_w(px(0))
                                .child(gui::div()
                                           .text_size(15)
                                           .line_height(22)
                                           .font_weight(600)
                                           .text_color(ink())
                                           .truncate()
                                           .child(settings::display_title(entry.title)))
                                .child(gui::div().text_size(12).line_height(18).text_color(colors::text_secondary()).child(
                                    count_text(papers.count))));
  if (!batch) {
    // The buttons fade in with the hover and out again as the folder becomes a drop target: hover
    // 1 and target 0.4 give 0.6. The clamp catches a target above the hover, such as 0.2 minus
    // 0.8, which would otherwise be negative. An open menu overrides both.
    const float opacity = menu_open_for(host, id) ? 1 : std::clamp(f.hover - f.target, 0.0f, 1.0f);
    const bool dark = dark_mode();
    auto round = [&](gui::Div d) {
      return std::move(d)
          .size(px(28))
          .flex_none()
          .rounded(9999)
          .bg(dark ? colors::home_card_dark() : colors::surface_card())
          .shadow({gui::BoxShadow{colors::shade_drop().alpha(dark ? 0.15f : 0.05f), {0, 1}, 1.5f, 0}})
          .opacity(opacity);
    };
    // The icon grows along with the fade, from 0.7 of its size at opacity 0 through 0.88 at 0.6 to
    // full size at 1. Stopping the press keeps the card from bouncing under the button.
    auto plus = round(gui::div()
                          .id("home-fnew-" + id)
                          .flex()
                          .items_center()
                          .justify_center()
                          .cursor_pointer()
                          .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.06f)); })
                          .child(icon("plus", icon_colour(), 15).with_transformation(
                              gui::Transform::scaling(0.7f + 0.3f * opacity, 0.7f + 0.3f * opacity)))
                          .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                                    gui::App&) { w.stop_propagation(); })
                          .on_click(on<gui::ClickEvent>(host, [id](Host& h, const gui::ClickEvent&, gui::Window& w) {
                            // The card's own click handler opens the folder, so the click must end
                            // here when a document is to be created in it.
                            w.stop_propagation();
                            h.new_child(id);
                          })));
    caption = std::move(caption)
                  .child(tip(std::move(plus), settings::localized("新建文档")))
                  .child(round(gui::div()).child(home_more(host, entry, "home-fmore-" + id)));
    card = std::move(card).on_click(
        on<gui::ClickEvent>(host, [id](Host& h, const gui::ClickEvent&, gui::Window&) { h.try_open(id); }));
  }
  card = right_press_menu(host, id, std::move(card));
  return std::move(card).child(std::move(caption));
}

// ---- list ----

gui::AnyElement render_home_list(Host& host, const EntryRefs& entries, size_t k) {
  Home& home = host.home();
  const auto columns = list_columns(home.tab);
  const auto active = active_column(home.sort);
  // The header and the rows are laid out separately and line up only because their numbers agree.
  // The title takes three shares with a minimum of 200 in both, and the header's 20 of padding
  // plus 4 inside the label equals the 24 used in the rows. Change them together.
  auto head = gui::div()
                  .id("home-list-head")
                  .h(px(33))
                  .mt(10)
                  .mx(24)
                  .flex_none()
                  .flex()
                  .flex_row()
                  .items_center()
                  .border_b(1)
                  .border_color(black_a(0.045f))
                  .child(gui::div().flex_grow(3).flex_shrink(1).flex_basis(px(0)).min_w(px(200)).pl(20).child(
                      gui::div()
                          .id("home-col-title")
                          .px_(4)
                          .text_size(13)
                          .line_height(24)
                          .text_color(colors::text_faint())
                          .child(settings::label("标题"))));
  for (uint8_t kind : columns) {
    // `active` can be empty, in which case no column is marked. Only the marked column reacts to
    // clicks, and its click toggles the sort menu's open state without changing the sort itself.
    const bool on_col = active && *active == kind;
    auto cell = gui::div()
                    .id("home-col-" + std::string(column_name(kind)))
                    .relative()
                    .px_(4)
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(4)
                    .rounded(6)
                    .text_size(13)
                    .line_height(24)
                    .whitespace_nowrap()
                    .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
                    .child(settings::label(column_name(kind)));
    if (on_col) {
      cell = std::move(cell)
                 .text_color(ink())
                 .font_weight(600)
                 .child(icon("sort-down", icon_colour(), 12))
                 .cursor_pointer()
                 .on_click(on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) {
                   h.home().sort_open = !h.home().sort_open;
                   h.notify();
                 }));
      if (home.sort_open) cell = std::move(cell).bg(black_a(0.06f));
    } else {
      cell = std::move(cell).text_color(colors::text_faint());
    }
    // One share, at least 120 and at most 240 wide, exactly as for the cells in the rows below.
    head = std::move(head).child(
        gui::div().flex_1().min_w(px(120)).max_w(px(240)).pl(20).flex().flex_row().child(std::move(cell)));
  }
  // Stands in for the 60 wide cell at the end of each row that holds the more button.
  head = std::move(head).child(gui::div().w(px(60)).flex_none());

  auto holder = gui::div().relative().flex_1().min_h(px(0)).flex().flex_col();
  if (entries.empty()) {
    holder = std::move(holder).child(gui::div().id("home-rows").flex_1().min_h(px(0)).flex().flex_col().pt(72).child(
        trash::empty_state("illus/empty-list.svg", "当前列表暂无内容")));
  } else {
    // Rows are built during layout, for the rows in view only.
    auto rows = [bind = host.binder(), entries, columns](gui::IndexRange range, gui::Window& w, gui::App& app) {
      // As in the grid, the rows are built later through `bind`, from copies of the pointers and
      // columns, and the result stays empty if the host is not a home page host.
      std::vector<gui::AnyElement> out;
      bind(app, w, [&](sidebar::Host& h) {
        auto* host = dynamic_cast<Host*>(&h);
        if (!host) return;
        const bool batch = host->batch().has_value();
        for (size_t i = range.start; i < range.end && i < entries.size(); ++i) {
          const store::Entry& e = *entries[i];
          const std::string id = e.id;
          auto row = gui::div()
                         .id("home-row-" + id)
                         .h(px(56))
                         .flex()
                         .flex_row()
                         .items_center()
                         .cursor_pointer()
                         .hover([](gui::StyleRefinement& s) { ui::row_hover(s); })
                         .on_click(on<gui::ClickEvent>(*host, [id](Host& hh, const gui::ClickEvent&, gui::Window&) {
                           home_click(hh, id);
                         }));
          // The first row has no line of its own because the header's bottom border already lies
          // above it.
          if (i > 0) row = std::move(row).border_t(1).border_color(black_a(0.045f));
          // The separator is made transparent rather than removed, so the row keeps its border
          // width and its content does not shift when the menu opens. This has to come after the
          // line above, whose colour it replaces.
          if (menu_open_for(*host, id))
            row = std::move(row).bg(black_a(0.045f)).border_color(gui::transparent_black()).rounded(6);
          row = right_press_menu(*host, id, std::move(row));
          auto title = gui::div()
                           .flex_grow(3)
                           .flex_shrink(1)
                           .flex_basis(px(0))
                           .min_w(px(200))
                           .pl(24)
                           .pr(16)
                           .flex()
                           .flex_row()
                           .items_center();
          if (batch) title = std::move(title).child(gui::div().mr(12).child(selection_box(*host, id)));
          // The zero minimum width lets a long title shrink and be truncated instead of pushing
          // the date columns aside. The pin is added next to the title element, outside the
          // truncated text.
          title = std::move(title)
                      .child(entry_icon(e))
                      .child(gui::div()
                                 .min_w(px(0))
                                 .text_size(15)
                                 .line_height(22)
                                 .overflow_hidden()
                                 .truncate()
                                 .child(settings::display_title(e.title)));
          if (e.meta.pinned) title = std::move(title).child(icon("pin-filled", colors::home_pin(), 14).ml(6));
          row = std::move(row).child(std::move(title));
          // Goes through the same `columns` list as the header, so each value stands under its own
          // label.
          for (uint8_t kind : columns)
            row = std::move(row).child(gui::div()
                                           .flex_1()
                                           .min_w(px(120))
                                           .max_w(px(240))
                                           .pl(24)
                                           .text_size(13)
                                           .text_color(colors::text_secondary())
                                           .whitespace_nowrap()
                                           .overflow_hidden()
                                           .child(ui::format_visit(column_value(e, kind))));
          // The cell is kept in batch mode even though the button is left out, otherwise the other
          // columns would widen and no longer match the header.
          auto trail = gui::div().w(px(60)).flex_none().flex().flex_row().justify_end().pr(12);
          if (!batch) trail = std::move(trail).child(home_more(*host, e, "home-more-" + id));
          out.push_back(std::move(row).child(std::move(trail)));
        }
      });
      return out;
    };
    holder = std::move(holder).child(gui::div().flex_1().min_h(px(0)).px_(24).pb(24).flex().flex_col().child(
        gui::uniform_list("home-rows", entries.size(), std::move(rows))
            .flex_1()
            .min_h(px(0))
            .track_scroll(home.list_scroll[k])));
    // Added only beside a list with rows, and tied to the same scroll state `k` as that list; the
    // empty page has nothing to scroll.
    holder = std::move(holder).child(scrollbar::Scrollbar{home.list_scroll[k].scroll_handle(), home.list_bar}.render());
  }
  return gui::div().flex_1().min_h(px(0)).flex().flex_col().child(std::move(head)).child(
      std::move(holder));
}

}  // namespace home
