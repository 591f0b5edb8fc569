// The grid/list switch, the order menu, the card drag's ghost and the file-drop overlay.
#include <algorithm>
#include <cmath>

#include "anchored.h"
#include "base/localize.h"
#include "file_drag.h"
#include "home/drag.h"
#include "home/folder_draw.h"
#include "home/page.h"
#include "home/page_parts.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/buttons.h"

namespace home {

using gui::px;
using namespace sidebar::chrome;
using namespace page_parts;

namespace {

// The drag and file-drop overlays exist on these two pages; on any other page their state is
// discarded.
bool on_home_pages(Host& host) {
  const auto page = host.page();
  return page == sidebar::Page::Home || page == sidebar::Page::Folder;
}

// One half of the switch. `value` is the grid flag this button stands for: true for cards, false
// for the list. Comparing it with the current flag decides the highlight, and a click writes it
// back.
gui::AnyElement switch_button(Host& host, std::string id, std::string_view icon_name, std::string_view tip_label,
                              bool value) {
  const bool selected = host.home().grid == value;
  auto button = gui::div()
                    .id(std::move(id))
                    .w(px(30))
                    .h(px(24))
                    .flex()
                    .items_center()
                    .justify_center()
                    .cursor_pointer()
                    .rounded(7)
                    .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
                    .child(icon(icon_name, icon_colour(), 14))
                    .on_click(on<gui::ClickEvent>(host, [value](Host& h, const gui::ClickEvent&, gui::Window&) {
                      // save_home receives nothing but the host, so the new value must be in place
                      // before the call. The order menu is closed as well.
                      h.home().grid = value;
                      save_home(h);
                      h.home().sort_open = false;
                      h.notify();
                    }));
  if (selected) button = std::move(button).bg(black_a(0.06f));
  return tip(std::move(button), tip_label);
}

// A ghost's sheet: a stable pattern for the document.
gui::AnyElement sheet_canvas(uint64_t seed, int kind) {
  // The sheet is centred in the canvas and unrotated. The caller derives the seed from the
  // document id, so the same document keeps its pattern from frame to frame. Seed and kind are
  // captured by value because painting happens after this function returns.
  return gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                     [seed, kind](gui::Bounds b, gui::Window& w, gui::App&) {
                       home_folder::Paper{seed, {b.size.w / 2, b.size.h / 2}, b.size, 0}.paint(kind, w, b.origin);
                     })
      .size_full();
}

// Asks for another frame while painting.
gui::AnyElement keep_animating() {
  // Absolute and zero-sized, so it does not affect the layout around it. The request is made on
  // each paint, which keeps frames coming for as long as an overlay contains this element and
  // stops once the overlay is no longer rendered.
  return gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                     [](gui::Bounds, gui::Window& w, gui::App&) { w.request_animation_frame(); })
      .absolute()
      .size(px(0));
}

}  // namespace

gui::AnyElement view_switch(Host& host) {
  // Both buttons compare against the same grid flag, so exactly one of them is highlighted.
  return ui::pill()
      .id("home-view-switch")
      .p(1)
      .flex()
      .flex_row()
      .gap(2)
      .rounded(9)
      .child(switch_button(host, "home-grid", "view-grid", "切换为宫格视图", true))
      .child(switch_button(host, "home-list", "view-list", "切换为列表视图", false));
}

// Builds the order menu while it is open on the home page. The menu hangs from the recorded bounds
// of the "home-sort" button, so nothing is drawn until those bounds are known.
std::optional<gui::AnyElement> render_home_menus(Host& host) {
  Home& home = host.home();
  if (host.page() != sidebar::Page::Home || !home.sort_open) return std::nullopt;
  const auto R = home.anchor("home-sort");
  if (!R) return std::nullopt;
  auto menu = ui::popover()
                  .id("sort-menu")
                  .occlude()
                  .w(px(200))
                  .py(6)
                  .flex()
                  .flex_col()
                  .on_mouse_down_out(on<gui::MouseDownEvent>(host, [](Host& h, const gui::MouseDownEvent&, gui::Window&) {
                    // A press outside the menu closes it without changing the order.
                    h.home().sort_open = false;
                    h.notify();
                  }));
  // Manual order dims all the rows, though dimming alone does not block clicks: order rows still
  // call choose_order, while the folders-first row checks for manual order itself.
  const bool manual = home.sort == SORT_MANUAL;
  // The loop index is the order code itself, used for the row id, the label and the choice, so a
  // new order appears here once SORT_COUNT and the label table include it.
  for (uint8_t i = 0; i < SORT_COUNT; ++i) {
    auto row = ui::menu_row("home-order-" + std::to_string(i), "home-order")
                   .child(gui::div().flex_1().whitespace_nowrap().child(sort_label(i)))
                   .on_click(on<gui::ClickEvent>(host, [i](Host& h, const gui::ClickEvent&, gui::Window&) {
                     choose_order(h, i);
                   }));
    if (i == home.sort) row = std::move(row).child(icon("check", icon_colour(), 14));
    if (manual) row = std::move(row).opacity(0.4f);
    menu = std::move(menu).child(std::move(row));
  }
  auto first = ui::menu_row("home-folders-first", "home-order")
                   .child(gui::div().flex_1().whitespace_nowrap().child(
                       std::string(settings::localized("文件夹优先"))))
                   .on_click(on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) {
                     // The comparator ignores this option in manual order, so the click does
                     // nothing and the menu stays open.
                     if (h.home().sort == SORT_MANUAL) return;
                     h.home().folders_first = !h.home().folders_first;
                     save_home(h);
                     h.home().sort_open = false;
                     h.notify();
                   }));
  // The option keeps its value during manual order, but its check mark is hidden because it has no
  // effect there.
  if (home.folders_first && !manual) first = std::move(first).child(icon("check", icon_colour(), 14));
  if (manual) first = std::move(first).opacity(0.4f);
  menu = std::move(menu).child(std::move(first));
  // The menu's top right corner sits 4 px below the button's bottom right corner. A button at
  // (900, 40) sized 28 by 24 gives (928, 68), so the 200 px menu spans x from 728 to 928. Near an
  // edge it is moved to stay 8 px inside the window.
  return gui::anchored().occlude()
      .position({R->origin.x + R->size.w, R->origin.y + R->size.h + 4})
      .anchor(gui::Corner::TopRight)
      .fit(gui::AnchoredFit::SnapToWindow)
      .snap_margin(8)
      .child(std::move(menu));
}

// Draws the dragged card's ghost and takes over the mouse while a drag is under way. Each frame
// advances the ghost through step_ghost, then builds a full-size layer whose handlers update,
// finish or cancel the drag.
std::optional<gui::AnyElement> render_home_drag_overlay(Host& host) {
  auto& folders = host.home().folders;
  // Leaving the home and folder pages cancels the drag, so it cannot resume when the user comes
  // back.
  if (!on_home_pages(host)) {
    folders.drag.reset();
    return std::nullopt;
  }
  // A drag that is recorded but not yet started shows nothing and leaves the mouse to the page.
  if (!folders.drag || !folders.drag->started) return std::nullopt;
  bool moving = false;
  const auto ghost = home_folder::step_ghost(folders, host.app().now(), moving);
  // With no ghost left to draw, one more render is requested so that the page is shown without the
  // overlay.
  if (!ghost) {
    host.notify();
    return std::nullopt;
  }
  // Copied because the id is needed for the listing check and the ghost's seed below. It is read
  // after the step has returned a ghost.
  const std::string id = folders.drag->id;
  auto overlay =
      gui::div()
          .id("home-drag-overlay")
          .absolute()
          .inset(px(0))
          .cursor(gui::CursorStyle::ClosedHand)
          .on_mouse_move(on<gui::MouseMoveEvent>(host, [](Host& h, const gui::MouseMoveEvent& e, gui::Window&) {
            // A move without the left button means the release was not seen here, for example
            // because it happened outside the window. The drag is then dropped instead of sticking
            // to the pointer.
            if (e.pressed_button == gui::MouseButton::Left) {
              home_folder::move_drag(h.home().folders, shown_entries(h), e.position);
            } else {
              h.home().folders.drag.reset();
            }
            h.notify();
          }))
          .on_mouse_up(gui::MouseButton::Left,
                       on<gui::MouseUpEvent>(host, [](Host& h, const gui::MouseUpEvent& e, gui::Window& w) {
                         const gui::Size size = w.viewport_size();
                         const gui::Point p = e.position;
                         // The right and bottom edges count as outside: in a 1200 by 800 window a
                         // release at (1200, 300) cancels the drag.
                         if (p.x >= 0 && p.y >= 0 && p.x < size.w && p.y < size.h) {
                           // The release point is applied first, so that end_home_drag works from
                           // the final position and not from that of the last move event.
                           home_folder::move_drag(h.home().folders, shown_entries(h), p);
                           end_home_drag(h);
                         } else {
                           h.home().folders.drag.reset();
                           h.notify();
                         }
                       }))
          .child(keep_animating());
  // The document may leave the listing during the drag. Its ghost is then omitted, but the layer
  // stays so that the release is still handled.
  const bool listed =
      std::any_of(host.listing().begin(), host.listing().end(), [&](const store::Entry& e) { return e.id == id; });
  if (listed)
    overlay = std::move(overlay).child(gui::div()
                                           .id("home-drag-ghost")
                                           .absolute()
                                           .left(px(ghost->origin.x))
                                           .top(px(ghost->origin.y))
                                           .w(px(ghost->size.w))
                                           .h(px(ghost->size.h))
                                           .shadow(theme::shadow_panel())
                                           .rounded(10)
                                           .child(sheet_canvas(home_folder::seed(id), 0)));
  return overlay;
}

// Draws the panel shown while files from outside are dragged over the page. step_file_drop turns
// the stored state into this frame's values, and everything below maps those values to sizes,
// opacities and colours. The layers are the veil, the panel, and inside it the folder with its
// sheets.
std::optional<gui::AnyElement> render_file_drop_overlay(Host& host) {
  using namespace home_folder;
  auto& folders = host.home().folders;
  // As with the card drag, leaving these pages discards the state, so no half-finished animation
  // returns later.
  if (!on_home_pages(host)) {
    folders.file_drop.reset();
    return std::nullopt;
  }
  if (!folders.file_drop) return std::nullopt;
  // The stored drop state can outlast the drag itself, so the step is told separately whether
  // external files are still being dragged in this window.
  const bool dragging = host.window().active_drag_value(typeid(gui::ExternalPaths)) != nullptr;
  const auto f = step_file_drop(folders, dragging, host.app().now());
  // No frame means there is nothing more to show; the extra render removes the overlay.
  if (!f) {
    host.notify();
    return std::nullopt;
  }
  // Taken after the step and used while building this frame. The paint callbacks below capture
  // copies instead, since they run after this function has returned.
  const FileDrop& d = *folders.file_drop;
  // Stays empty on the home page, so that drop_texts can tell it from a folder page.
  std::optional<std::string> page_folder;
  if (host.page() == sidebar::Page::Folder) page_folder = host.page_subject();
  // Resolves an id to its display title through the listing. An id that is not listed yields no
  // title, and drop_texts has to cope with that.
  const auto texts = drop_texts(d, page_folder, [&](const std::string& id) -> std::optional<std::string> {
    for (const store::Entry& e : host.listing())
      if (e.id == id) return settings::display_title(e.title);
    return std::nullopt;
  });

  const bool dark = dark_mode();
  const gui::Hsla surface = dark ? colors::home_card_dark() : colors::surface_white();
  const gui::Hsla accent_c = accent();
  auto with_alpha = [](gui::Hsla c, float a) { return gui::Hsla{c.h, c.s, c.l, a}; };
  // C blends the resting look (0) into the look with the files over the panel (1).
  const float C = f->over;
  // Panel scale: 0.9 when vis is 0, 1 when fully visible, and 1.015 with C at 1, which makes the
  // 440 px width 446.6.
  const float s = 0.9f + 0.1f * f->vis + 0.015f * C;
  // The pulse shows at rest and fades out as C rises. At C = 0 the opacity is 0.30 for pulse 0 and
  // 0.38 for pulse 1; at C = 1 it is 0.77 whatever the pulse. Files that cannot be imported get a
  // plain grey border instead.
  const float border_a = f->importable ? (0.5f + 0.5f * f->pulse) * 0.16f * (1 - C) + 0.22f + 0.55f * C : 0.0f;
  const gui::Hsla border = f->importable ? with_alpha(accent_c, border_a) : black_a(0.1f);
  // The panel waits for the veil: up to a veil of 0.12 its second factor is held to 0.08, and at
  // 0.56 to 0.54. With the veil at 1 the result is vis squared, so vis 0.5 gives 0.25.
  const float panel_opacity =
      f->vis * std::min(0.08f + 0.92f * std::clamp((f->veil - 0.12f) / 0.88f, 0.0f, 1.0f), f->vis);

  // Hover, C and bounce add up to one offset applied to both of the front's middle values. With
  // hover and C at 1 and no bounce it is 150 * 0.075 = 11.25, giving 84.75 and 92.25, and the last
  // value is -10.
  const float a = 150 * (0.03f * f->hover + 0.045f * C + 0.05f * f->bounce);
  const Front front{196, 150, f->lift, f->hover, 73.5f + a, 81 + a, -(3 * f->hover + 7 * C)};
  std::vector<Paper> sheets;
  // Seeds depend on the index alone, so each sheet keeps its pattern while it moves. The sizes and
  // positions are copied for the paint callback.
  for (size_t k = 0; k < f->sheets.size(); ++k)
    sheets.push_back(Paper{k + 7, f->sheets[k].centre, f->sheets[k].size, f->sheets[k].angle});
  const float lift = f->lift;
  // Fixed at 196 by 150, the same size the plates are given, so sheet coordinates can be used
  // directly as offsets inside it. The back plate is painted first and the sheets from last to
  // first, which leaves sheet 0 on top. The wobble shifts the whole folder sideways through its
  // margin.
  auto folder = gui::div()
                    .relative()
                    .w(px(196))
                    .h(px(150))
                    .flex_none()
                    .ml(18 * f->wobble)
                    .opacity(f->importable ? 1 : 0.65f)
                    .child(gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                                       [sheets, lift](gui::Bounds b, gui::Window& w, gui::App&) {
                                         back_plate(Plate{196, 150, lift}, w, b.origin);
                                         for (size_t k = sheets.size(); k-- > 0;) sheets[k].paint(k == 0 ? 1 : 0, w, b.origin);
                                       })
                               .absolute()
                               .inset(px(0)));
  // The label lies on the topmost sheet. Sheets are stored by centre, so half the size is
  // subtracted to reach the corner: centre x 98 and width 100 give left 58 and, with 10 px kept
  // free on both sides, a label 80 wide.
  if (!f->sheets.empty()) {
    const Sheet& s0 = f->sheets[0];
    auto label = gui::div()
                     .absolute()
                     .left(px(s0.centre.x - s0.size.w / 2 + 10))
                     .top(px(s0.centre.y - s0.size.h / 2 + 9))
                     .w(px(s0.size.w - 20))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(5)
                     .overflow_hidden();
    // Markdown takes precedence in a mixed drop: one Markdown and three XML files show "MD". With
    // neither kind present, a folder icon takes the badge's place.
    if (d.markdown + d.xml > 0)
      label = std::move(label).child(gui::div()
                                         .flex_none()
                                         .px_(4)
                                         .h(px(14))
                                         .rounded(4)
                                         .bg(accent_c)
                                         .text_size(8.5f)
                                         .line_height(12)
                                         .font_weight(700)
                                         .text_color(colors::text_on_fill())
                                         .child(std::string(d.markdown > 0 ? "MD" : "XML")));
    else
      label = std::move(label).child(icon("folder", icon_colour(), 12));
    // The zero minimum width lets the name shrink below its natural width in the row, which the
    // truncation needs; the badge does not shrink.
    label = std::move(label).child(
        gui::div().min_w(px(0)).text_size(10).line_height(14).font_weight(600).text_color(ink()).truncate().child(
            d.representative()));
    folder = std::move(folder).child(std::move(label));
  }
  // Added last so that the glass front covers the back plate, the sheets and the label.
  folder = std::move(folder).child(
      gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                  [front](gui::Bounds b, gui::Window& w, gui::App&) { glass(front, w, b.origin); })
          .absolute()
          .inset(px(0)));

  // The tint grows stronger towards the bottom and as C rises; a drop that cannot be imported gets
  // a flat grey. This layer's radius of 26 is the panel's 28 less its 2 px border, so the corners
  // run parallel.
  auto inner = f->importable ? gui::div().bg(gui::LinearGradient{180,
                                                                {{with_alpha(accent_c, 0.025f + 0.05f * C), 0},
                                                                 {with_alpha(accent_c, 0.06f + 0.07f * C), 1}}})
                             : gui::div().bg(black_a(0.03f));
  // The scale changes the panel's width and height but not the folder or the text. A canvas
  // filling the panel draws nothing: its layout callback stores the panel's current bounds through
  // d.zone, so they follow the scaling on each frame.
  auto panel = gui::div()
                   .id("home-drop-panel")
                   .relative()
                   .w(px(440 * s))
                   .h(px(330 * s))
                   .rounded(28)
                   .border(2)
                   .border_color(border)
                   .bg(surface)
                   .shadow({gui::BoxShadow{with_alpha(accent_c, 0.1f * C), {0, 10}, 40, 0}})
                   .opacity(panel_opacity)
                   .flex()
                   .flex_col()
                   .items_center()
                   .justify_center()
                   .gap(6)
                   .child(std::move(inner).absolute().inset(px(0)).rounded(26))
                   .child(gui::canvas([zone = d.zone](gui::Bounds b, gui::Window&, gui::App&) { *zone = b; },
                                      [](gui::Bounds, gui::Window&, gui::App&) {})
                              .absolute()
                              .inset(px(0)))
                   .child(std::move(folder))
                   .child(gui::div()
                              .id("home-drop-title")
                              .mt(14)
                              .text_size(16)
                              .line_height(24)
                              .font_weight(600)
                              .text_color(f->importable ? ink() : colors::text_secondary())
                              .child(texts.title))
                   .child(gui::div()
                              .id("home-drop-summary")
                              .text_size(13)
                              .line_height(20)
                              .text_color(colors::text_secondary())
                              .child(texts.subtitle));
  // The veil uses the card surface colour at no more than 0.86 opacity, so the page stays faintly
  // visible behind it. The clamp keeps the opacity valid if the animated value overshoots.
  // keep_animating is needed because the values advance only when a frame is rendered.
  return gui::div()
      .id("home-drop-veil")
      .absolute()
      .inset(px(0))
      .bg(with_alpha(surface, 0.86f * std::clamp(f->veil, 0.0f, 1.0f)))
      .flex()
      .items_center()
      .justify_center()
      .child(std::move(panel))
      .child(keep_animating());
}

}  // namespace home
