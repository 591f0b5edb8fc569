// The document header's pieces: the cover with its toolbar and hint, the hover entries and the
// icon; the cover menu and the cover panel with its gallery; the layer of a cover drag.
#include <algorithm>

#include "base/localize.h"
#include "editor/emoji/emoji_picker.h"
#include "editor/emoji/cover_icon.h"
#include "editor/media/cover_ui.h"
#include "editor/media/doc_images.h"
#include "editor/media/image_ui.h"
#include "editor/view/editor.h"
#include "editor/view/overlays.h"
#include "richtext/text_style.h"
#include "store/paths.h"
#include "store/store.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"

namespace editor::cover {

using gui::px;
using view::Editor;
using view::EditorCx;
using view::Menu;
using Mode = Reposition::Mode;

namespace {

bool dark() { return theme::dark(); }

// An invisible child that fills its parent and writes the parent's laid-out bounds into the shared
// cell. Popovers are placed from that cell, so the parent must be positioned (relative) for the
// absolute child to take its size.
gui::AnyElement record(AnchorCell cell) {
  return gui::AnyElement(gui::canvas([cell = std::move(cell)](gui::Bounds b, gui::Window&, gui::App&) { *cell = b; },
                                     [](gui::Bounds, gui::Window&, gui::App&) {})
                             .absolute()
                             .top(px(0))
                             .left(px(0))
                             .size_full());
}

// Makes an element a button that runs f on the editor. The press is stopped here so that an
// element underneath, such as the cover with its own press handler, doesn't act on it as well. The
// handler keeps its own copy of f and only a weak handle to the editor, so f must not capture
// references to locals of the building function.
template <class F>
gui::Div clicks(gui::Div el, gui::WeakEntity<Editor> weak, F f) {
  return std::move(el)
      .on_mouse_down(gui::MouseButton::Left,
                     [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
      .on_click([weak, f](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Editor& e, EditorCx& c) { f(e, w, c); });
      });
}

// The base is shared by both looks, so a primary and a plain button have the same metrics apart
// from the heavier text. It is positioned (relative) because the edit button takes a record child
// that must fill it.
gui::Div toolbar_button(gui::ElementId id, std::string_view label, bool primary) {
  gui::Div b = gui::div()
                   .id(std::move(id))
                   .relative()
                   .ml(8)
                   .min_w(px(60))
                   .py(4)
                   .px_(10)
                   .flex()
                   .justify_center()
                   .items_center()
                   .border(1)
                   .rounded(9)
                   .shadow({gui::BoxShadow{colors::shade_drop().alpha(dark() ? 0.15f : 0.05f), {0, 1}, 1.5f, 0}})
                   .text_size(13)
                   .line_height(18)
                   .whitespace_nowrap()
                   .cursor_pointer()
                   .child(gui::AnyElement(gui::text(settings::label(label))));
  // Only weight and colours differ: the accent fill marks the confirming action, the plain look
  // serves the others.
  if (primary)
    return std::move(b)
        .font_weight(600)
        .bg(editor_theme::Theme::primary())
        .border_color(editor_theme::Theme::primary())
        .text_color(colors::text_on_fill())
        .hover([](gui::StyleRefinement& s) { s.bg(colors::control_accent_hover()); })
        .active([](gui::StyleRefinement& s) { s.bg(colors::control_accent_pressed()); });
  return std::move(b)
      .bg(colors::cover_button_bg())
      .border_color(text::Tokens::button_border())
      .text_color(editor_theme::Theme::text())
      .hover([](gui::StyleRefinement& s) { s.bg(colors::cover_button_hover()); })
      .active([](gui::StyleRefinement& s) { s.bg(colors::control_hover()); });
}

// An entry is transparent until the pointer is over the surrounding group "doc-header", which an
// ancestor has to declare. It is still laid out while unseen, so the row doesn't shift when the
// entries appear, and a record child measures it correctly.
gui::Div meta_entry(gui::ElementId id, std::string_view icon, std::string_view label) {
  return gui::div()
      .id(std::move(id))
      .relative()
      .h(px(28))
      .pr(6)
      .mr(4)
      .rounded(4)
      .flex()
      .flex_row()
      .items_center()
      .cursor_pointer()
      .text_size(13)
      .line_height(28)
      .whitespace_nowrap()
      .text_color(editor_theme::Theme::text_caption())
      .opacity(0)
      .group_hover("doc-header", [](gui::StyleRefinement& s) { s.opacity(1); })
      .hover([](gui::StyleRefinement& s) { ui::row_hover(s); })
      .active([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_pressed()); })
      .child(gui::AnyElement(gui::div().mx(4).flex().items_center().child(
          gui::AnyElement(editor_ui::icon(icon, editor_theme::Theme::icon(), 16)))))
      .child(gui::AnyElement(gui::text(settings::label(label))));
}

// The menu and the panel count as one here, because both hang from the same button: while either
// is open the cover's toolbar stays visible and a click on the edit button closes it.
bool cover_menu_open(const Editor& e) {
  return e.menus().menu() && (e.menus().menu()->is(Menu::Kind::CoverMenu) || e.menus().menu()->is(Menu::Kind::CoverPanel));
}

// The tab travels in the menu's sub field, 0 for the gallery and 1 for the upload, and
// cover_popover hands it on to cover_panel. Switching tabs comes through here as well, by opening
// the panel anew with the other number.
void open_panel(Editor& e, uint8_t tab, EditorCx& cx) {
  Menu m;
  m.kind = Menu::Kind::CoverPanel;
  m.sub = tab;
  e.menus().open_menu(m);
  cx.notify();
}

// The small menu of the edit button. Its rows are built by one helper, which turns the label into
// the interface language and attaches the action through clicks.
gui::AnyElement cover_menu(Editor& e, EditorCx& cx) {
  gui::WeakEntity<Editor> weak = cx.weak();
  // The lambda captures the surrounding locals by reference and is used only during this call;
  // what outlives it, the weak handle and f, is copied by clicks.
  auto row = [&](const char* id, const char* glyph, std::string_view label, auto f) {
    gui::Div r = ui::menu_row(id, id)
                     .pr(16)
                     .whitespace_nowrap()
                     .child(gui::AnyElement(editor_ui::menu_glyph(glyph, 16)))
                     .child(gui::AnyElement(gui::text(settings::label(label))));
    return gui::AnyElement(clicks(std::move(r), weak, f));
  };
  gui::Div menu = ui::popover().id("cover-menu").py(6).flex().flex_col();
  // No close is needed before this action, since open_panel puts the panel in the place of the
  // menu.
  menu = std::move(menu).child(row("cover-pick", "image", "选择图片", [](Editor& ed, gui::Window&, EditorCx& c) {
    open_panel(ed, 0, c);
  }));
  // Moving needs the measured picture. cover_el fills in the geometry once the image's size is
  // known and clears it otherwise, so the row is missing for a cover whose picture can't be shown.
  if (cover::ui(e).geometry)
    menu = std::move(menu).child(row("cover-move", "move", "调整图片位置", [](Editor& ed, gui::Window&, EditorCx& c) {
      start_reposition(ed, c);
    }));
  // The menu is closed before the cover is taken away, as the button it hangs from is built only
  // while there is a cover.
  menu = std::move(menu).child(row("cover-remove", "trash-2", "移除封面", [](Editor& ed, gui::Window& w, EditorCx& c) {
    ed.menus().close_menu();
    set_cover(ed, std::nullopt, w, c);
  }));
  // A press on the padding between the rows ends here as well and doesn't reach what lies under
  // the menu.
  return gui::AnyElement(std::move(menu).on_mouse_down(
      gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); }));
}

// Sets no text colour for the resting state, so the label takes the caption colour from the
// right-hand group of the panel's bar; hovering darkens or lightens it to the normal text colour
// together with the fill.
gui::Div small_button(gui::ElementId id) {
  return gui::div()
      .id(std::move(id))
      .h(px(26))
      .px_(6)
      .rounded(4)
      .flex()
      .flex_row()
      .items_center()
      .cursor_pointer()
      .hover([](gui::StyleRefinement& s) {
        s.bg(editor_theme::Theme::fill_hover_strong());
        s.text_color(editor_theme::Theme::text());
      })
      .active([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_pressed()); });
}

// Builds the panel at the height worked out by cover_popover: a bar of 44 px with the tabs and
// actions, and below it the body of the chosen tab, which takes the remaining room. Nothing about
// the tab is stored here; each click opens the menu again with new values.
gui::AnyElement cover_panel(Editor& e, uint8_t tab, float height, EditorCx& cx) {
  gui::WeakEntity<Editor> weak = cx.weak();
  auto tab_el = [&](const char* id, std::string_view label, uint8_t which) {
    const bool active = tab == which;
    gui::Div t = gui::div()
                     .id(id)
                     .relative()
                     .h_full()
                     .mr(24)
                     .flex()
                     .items_center()
                     .cursor_pointer()
                     .child(gui::AnyElement(gui::text(settings::label(label))));
    // The active tab gets a 2 px line along its bottom edge, set half a pixel lower so that it
    // meets the bar's border. The tab is positioned (relative), which ties the line to the tab's
    // own width.
    if (active)
      t = std::move(t)
              .font_weight(600)
              .text_color(editor_theme::Theme::primary())
              .child(gui::AnyElement(gui::div()
                                         .absolute()
                                         .left(px(0))
                                         .right(px(0))
                                         .bottom(px(-0.5f))
                                         .h(px(2))
                                         .rounded(1)
                                         .bg(editor_theme::Theme::primary())));
    else
      t = std::move(t)
              .text_color(editor_theme::Theme::text_caption())
              .hover([](gui::StyleRefinement& s) { s.text_color(editor_theme::Theme::text()); });
    // The handler takes its tab number by value, because the lambda's parameter is gone by the
    // time of the click.
    return gui::AnyElement(clicks(std::move(t), weak, [which](Editor& ed, gui::Window&, EditorCx& c) { open_panel(ed, which, c); }));
  };
  gui::Div right = gui::div().h_full().flex().flex_row().items_center().text_color(editor_theme::Theme::text_caption());
  // Drawing at random belongs to the gallery, so the button and the divider after it are left out
  // on the upload tab, while the remove button stays on both.
  if (tab == 0) {
    gui::Div random = small_button("cover-random")
                          .child(gui::AnyElement(gui::div().mr(4).flex().items_center().child(
                              gui::AnyElement(editor_ui::icon("shuffle", editor_theme::Theme::icon(), 16)))))
                          .child(gui::AnyElement(gui::text(settings::label("随机"))));
    right = std::move(right)
                .child(gui::AnyElement(clicks(std::move(random), weak, [](Editor& ed, gui::Window& w, EditorCx& c) {
                  random_cover(ed, w, c);
                })))
                .child(gui::AnyElement(gui::div().w(px(1)).h(px(16)).mx(10).bg(editor_theme::Theme::line_divider())));
  }
  gui::Div remove = small_button("cover-panel-remove").child(gui::AnyElement(gui::text(settings::label("移除"))));
  // Same order as in the menu: close first, then drop the cover that the panel is anchored to.
  right = std::move(right).child(gui::AnyElement(clicks(std::move(remove), weak, [](Editor& ed, gui::Window& w, EditorCx& c) {
    ed.menus().close_menu();
    set_cover(ed, std::nullopt, w, c);
  })));
  // Fixed at 44 px and kept from shrinking, so that a low panel takes its missing height from the
  // body. The full-height tabs inside let their underline sit on the bar's border.
  gui::Div bar = gui::div()
                     .flex_none()
                     .h(px(44))
                     .px_(16)
                     .flex()
                     .flex_row()
                     .items_center()
                     .justify_between()
                     .border_b(1)
                     .border_color(editor_theme::Theme::line_divider())
                     .text_size(13)
                     .text_color(editor_theme::Theme::text())
                     .child(gui::AnyElement(gui::div()
                                                .h_full()
                                                .flex()
                                                .flex_row()
                                                .child(tab_el("cover-tab-gallery", "官方图库", 0))
                                                .child(tab_el("cover-tab-upload", "本地上传", 1))))
                     .child(gui::AnyElement(std::move(right)));

  gui::Div body;
  if (tab == 1) {
    gui::Div upload = gui::div()
                          .id("cover-upload")
                          .min_w(px(270))
                          .px_(16)
                          .rounded(9)
                          .text_size(13)
                          .line_height(30)
                          .font_weight(600)
                          .text_color(colors::text_on_fill())
                          .flex()
                          .justify_center()
                          .bg(editor_theme::Theme::primary())
                          .shadow(theme::shadow_button())
                          .cursor_pointer()
                          .hover([](gui::StyleRefinement& s) { s.bg(colors::control_accent_hover()); })
                          .active([](gui::StyleRefinement& s) { s.bg(colors::control_accent_pressed()); })
                          .child(gui::AnyElement(gui::text(settings::label("上传图片"))));
    // The panel is closed before the upload starts, and the notify afterwards asks for a redraw
    // without it.
    upload = clicks(std::move(upload), weak, [](Editor& ed, gui::Window& w, EditorCx& c) {
      ed.menus().close_menu();
      upload_cover(ed, w, c);
      c.notify();
    });
    body = gui::div()
               .flex_1()
               .flex()
               .flex_col()
               .items_center()
               .justify_center()
               .child(gui::AnyElement(std::move(upload)))
               .child(gui::AnyElement(gui::div()
                                          .mt(12)
                                          .px_(32)
                                          .text_size(12)
                                          .line_height(20)
                                          .text_color(editor_theme::Theme::text_caption())
                                          .child(gui::AnyElement(gui::text(settings::label("推荐使用尺寸为 2,000 × 400 的图片，显示效果最佳"))))));
  } else {
    // One heading and one wrapping row of thumbnails for each entry of GROUPS, all in a single
    // column that scrolls as a whole.
    gui::Div content = gui::div().pb(2).flex().flex_col();
    for (size_t g = 0; g < std::size(GROUPS); ++g) {
      content = std::move(content).child(gui::AnyElement(gui::div()
                                                             .h(px(22))
                                                             .mt(2)
                                                             .mb(8)
                                                             .pl(16)
                                                             .text_size(12)
                                                             .line_height(22)
                                                             .font_weight(600)
                                                             .text_color(editor_theme::Theme::text_caption())
                                                             .child(gui::AnyElement(gui::text(settings::label(GROUPS[g].label))))));
      // A thumbnail takes 118 + 2 * 6 = 130 px. The panel's 540 px less 10 px on the left leave
      // 530, so at most four fit on a line (520 px) before it wraps. The 10 px plus the
      // thumbnail's 6 px margin also line the pictures up with the heading's 16 px.
      gui::Div row = gui::div().pl(10).flex().flex_row().flex_wrap();
      for (int n = 1; n <= GROUPS[g].count; ++n) {
        // Numbering starts at 1, so a group with the word w has pictures w-1, w-2 and so on. The
        // same name finds the thumbnail asset and is given to apply_preset, so the two must agree.
        const std::string name = std::string(GROUPS[g].word) + "-" + std::to_string(n);
        // Gives each thumbnail its own element id across the groups: the 7th of the third group (g
        // = 2) is 207. That holds for up to 100 pictures in a group; a 101st in the first group
        // would share 101 with the first of the second.
        const int64_t number = int64_t(g) * 100 + n;
        // The border and the hover tint sit on a separate layer above the picture, because a
        // background on the thumbnail itself would be painted behind the image and stay unseen.
        gui::Div thumb = gui::div()
                             .id(gui::ElementId("cover-thumb", number))
                             .relative()
                             .w(px(118))
                             .h(px(64))
                             .flex_none()
                             .mx(6)
                             .mb(10)
                             .cursor_pointer()
                             .child(gui::AnyElement(gui::img(gui::ImageSource::asset("covers/thumb/" + name + ".jpg"))
                                                        .size_full()
                                                        .rounded(6)
                                                        .object_fit(gui::ObjectFit::Cover)))
                             .child(gui::AnyElement(gui::div()
                                                        .id(gui::ElementId("cover-thumb-mask", number))
                                                        .absolute()
                                                        .top(px(0))
                                                        .left(px(0))
                                                        .right(px(0))
                                                        .bottom(px(0))
                                                        .rounded(6)
                                                        .border(1)
                                                        .border_color(text::Tokens::swatch_border())
                                                        .hover([](gui::StyleRefinement& s) { s.bg(colors::shade_black().alpha(0.15f)); })
                                                        .active([](gui::StyleRefinement& s) { s.bg(colors::shade_black().alpha(0.2f)); })));
        // The name is captured by value, since the string of this loop pass is gone before anyone
        // can click.
        row = std::move(row).child(gui::AnyElement(clicks(std::move(thumb), weak, [name](Editor& ed, gui::Window& w, EditorCx& c) {
          apply_preset(ed, name, w, c);
        })));
      }
      content = std::move(content).child(gui::AnyElement(std::move(row)));
    }
    // The zero minimum height lets the gallery become lower than its content, which is what makes
    // it scroll instead of pushing the panel open. The scroll handle is kept in the cover's state,
    // not in the elements, so the position survives the rebuilding of the panel.
    body = gui::div()
               .id("cover-gallery")
               .flex_1()
               .min_h(px(0))
               .mt(10)
               .overflow_y_scroll()
               .track_scroll(cover::ui(e).gallery_scroll)
               .child(gui::AnyElement(std::move(content)));
  }
  // Presses and wheel turns end at the panel. Without that, turning the wheel over it could also
  // scroll the page behind.
  gui::Div panel = editor_ui::panel()
                       .id("cover-panel")
                       .w(px(540))
                       .h(px(height))
                       .flex()
                       .flex_col()
                       .overflow_hidden()
                       .child(gui::AnyElement(std::move(bar)))
                       .child(gui::AnyElement(std::move(body)))
                       .on_mouse_down(gui::MouseButton::Left,
                                      [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                       .on_scroll_wheel([](const gui::ScrollWheelEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); });
  return gui::AnyElement(std::move(panel));
}

}  // namespace

// Builds the cover box for one frame: the picture placed by its focal point, then, outside reading
// mode, the press handler, the drag hint and the toolbar. On the way it refreshes the stored
// geometry, which the menu consults to decide whether the picture can be moved.
std::optional<gui::AnyElement> cover_el(Editor& e, gui::Window& window, EditorCx& cx) {
  // Without a cover the old geometry is dropped too, so that no later code works with the measures
  // of a removed picture.
  if (!e.engine().document().cover) {
    cover::ui(e).geometry.reset();
    return std::nullopt;
  }
  const model::Cover& cover = *e.engine().document().cover;
  const auto& L = e.geometry().page_layout;
  // The cover runs across the page margins as well as the text column. With margins of 90 and a
  // text width of 800, W is 980, and the negative left margin of the box pulls it 90 px out of the
  // column.
  const float W = L.left + L.width + L.right;
  // The height is 27% of the window's, at most 400 px: a window 1000 px high gives 270, and from
  // about 1482 px on the cap holds.
  const float H = std::min(0.27f * window.viewport_size().h, 400.f);
  const Reposition& r = cover::ui(e).reposition;
  gui::WeakEntity<Editor> weak = cx.weak();

  gui::Div box = gui::div()
                     .id("doc-cover")
                     .group("doc-cover")
                     .relative()
                     .w(px(W))
                     .h(px(H))
                     .ml(-L.left)
                     .overflow_hidden()
                     .bg(text::Tokens::bg_overlay());
  // Both lookups may come up empty: the source may give no path, and the size of the image may not
  // be known. In either case the box keeps its full size and shows just its background.
  std::optional<std::filesystem::path> path = store::image_path_in(store::Store::root_dir(), cover.src);
  std::optional<std::pair<float, float>> dims;
  if (path) dims = image::ui(e).dims(*path);
  if (dims) {
    // Written on each build with the present W and H, so a resized window is taken into account by
    // the next frame. It has to be set before axis_of reads it on the line below.
    cover::ui(e).geometry = Geometry{dims->first, dims->second, W, H};
    // The picture is larger than the box along one axis only. When a.x is set, that is the
    // horizontal one and a.length is the drawn width; otherwise a.length is the drawn height.
    const Axis a = axis_of(*cover::ui(e).geometry);
    // While the picture is being repositioned the provisional focal point is shown and the
    // document's own is left alone; in the Off mode the document's values count again.
    const std::pair<float, float> focal = r.mode != Mode::Off ? r.live_focal : std::pair{cover.x, cover.y};
    const float p = offset_px(a, a.x ? focal.first : focal.second);
    const float scale = window.scale_factor();
    // The size asked of the image source is in device pixels. At a scale factor of 2, a 980 px
    // wide box with a drawn height of 600 asks for 1960 by 1200, which keeps the picture sharp.
    const gui::Size drawn = a.x ? gui::Size{a.length * scale, H * scale} : gui::Size{W * scale, a.length * scale};
    gui::Img pic = gui::img(image::drawn_source(*path, dims, drawn))
                       .id("doc-cover-img")
                       .absolute()
                       .object_fit(gui::ObjectFit::Fill);
    // The free axis gets the computed offset and length; the other starts at 0 and spans the box.
    // These sizes are final, so the Fill mode above has nothing left to crop, and the box cuts off
    // what hangs over.
    pic = a.x ? std::move(pic).left(px(p)).top(px(0)).w(px(a.length)).h(px(H))
              : std::move(pic).left(px(0)).top(px(p)).w(px(W)).h(px(a.length));
    box = std::move(box).child(gui::AnyElement(std::move(pic)));
  } else {
    // No usable size means no offsets can be computed, so the geometry is cleared and the menu
    // stops offering the move.
    cover::ui(e).geometry.reset();
  }
  // Returns before the press handler and the toolbar are attached, so in reading mode the cover
  // can be looked at but not edited.
  if (e.reading()) {
    box = std::move(box).child(gui::AnyElement(gui::div().absolute().top(px(0)).left(px(0)).size_full()));
    return gui::AnyElement(std::move(box));
  }
  // An open hand invites the drag, a closed one shows that it is under way; outside repositioning
  // the cursor is left as it is.
  if (r.mode != Mode::Off)
    box = std::move(box).cursor(r.mode == Mode::Dragging ? gui::CursorStyle::ClosedHand : gui::CursorStyle::OpenHand);
  // Attached in every mode, not only while repositioning, and given the position of the press.
  // Buttons in the toolbar stop their own presses, so those don't arrive here.
  box = std::move(box).on_mouse_down(gui::MouseButton::Left,
                                     [weak](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
                                       w.stop_propagation();
                                       weak.update(app, [&](Editor& ed, EditorCx& c) { press_cover(ed, ev.position, c); });
                                     });
  // The hint is shown from the start of repositioning until the picture has been moved. It lies
  // centred over the whole box.
  if (r.mode != Mode::Off && !cover::ui(e).moved)
    box = std::move(box).child(gui::AnyElement(
        gui::div().absolute().top(px(0)).left(px(0)).size_full().flex().items_center().justify_center().child(
            gui::AnyElement(gui::div()
                                .id("cover-hint")
                                .px_(12)
                                .py(6)
                                .rounded(8)
                                .bg(colors::cover_label_bg())
                                .text_size(12)
                                .line_height(18)
                                .text_color(colors::text_on_fill())
                                .child(gui::AnyElement(gui::text(settings::label("拖拽以调整图片的位置"))))))));

  // The box reaches over the right margin, so the offset by L.right brings the toolbar's edge back
  // in line with the text column.
  gui::Div bar = gui::div().absolute().bottom(px(8)).right(px(L.right)).flex().flex_row();
  // While repositioning, or with the menu or panel open, the toolbar stays visible; otherwise it
  // would fade as soon as the pointer left the cover for the popover hanging below its button. In
  // the remaining cases hovering the cover reveals it.
  const bool shown = r.mode != Mode::Off || cover_menu_open(e);
  if (!shown) bar = std::move(bar).opacity(0).group_hover("doc-cover", [](gui::StyleRefinement& s) { s.opacity(1); });
  if (r.mode == Mode::Off) {
    // Taken when the frame is built and captured by value, so the click acts on what the user saw:
    // it closes an open menu or panel, and opens the menu when there was none.
    const bool open = cover_menu_open(e);
    // The record child stores where the button lies, and cover_popover hangs the menu and the
    // panel from there. While repositioning this button isn't built, so the cell is not refreshed
    // then.
    gui::Div edit = toolbar_button("cover-edit", "编辑封面", false).child(record(cover::ui(e).cover_anchor));
    bar = std::move(bar).child(gui::AnyElement(clicks(std::move(edit), weak, [open](Editor& ed, gui::Window&, EditorCx& c) {
      if (open) {
        ed.menus().close_menu();
      } else {
        Menu m;
        m.kind = Menu::Kind::CoverMenu;
        ed.menus().open_menu(m);
      }
      c.notify();
    })));
  } else {
    // Repositioning replaces the edit button by these two, so no menu can be opened from the
    // toolbar until the new position is confirmed or cancelled.
    bar = std::move(bar)
              .child(gui::AnyElement(clicks(toolbar_button("cover-cancel", "取消", false), weak,
                                            [](Editor& ed, gui::Window&, EditorCx& c) { cancel_reposition(ed, c); })))
              .child(gui::AnyElement(clicks(toolbar_button("cover-confirm", "确认", true), weak,
                                            [](Editor& ed, gui::Window& w, EditorCx& c) { confirm_reposition(ed, w, c); })));
  }
  return gui::AnyElement(std::move(box).child(gui::AnyElement(std::move(bar))));
}

// Offers what the document header still lacks. The three conditions are independent of each other,
// and when none holds, nothing is returned rather than an empty row. Reading mode has no entries
// at all.
std::optional<gui::AnyElement> header_entries(Editor& e, gui::Window&, EditorCx& cx) {
  if (e.reading()) return std::nullopt;
  gui::WeakEntity<Editor> weak = cx.weak();
  gui::Div row = gui::div().absolute().top(px(20)).left(px(0)).h(px(28)).flex().flex_row();
  bool any = false;
  // Markdown documents are offered neither an icon nor a cover; the entry for the info row further
  // down doesn't depend on that setting.
  if (!e.engine().document().icon && !e.settings().markdown) {
    any = true;
    row = std::move(row).child(gui::AnyElement(clicks(meta_entry("add-doc-icon", "smile-plus", "添加图标"), weak,
                                                      [](Editor& ed, gui::Window& w, EditorCx& c) { add_doc_icon(ed, w, c); })));
  }
  if (!e.engine().document().cover && !e.settings().markdown) {
    any = true;
    // Writes to the same anchor cell as the edit button of the toolbar. The two don't compete,
    // since this entry exists only without a cover and the button only with one.
    gui::Div entry = meta_entry("add-doc-cover", "image", "添加封面").child(record(cover::ui(e).cover_anchor));
    // With no cover there is nothing to move or remove, so the click skips the menu and opens the
    // panel at the gallery.
    row = std::move(row).child(gui::AnyElement(
        clicks(std::move(entry), weak, [](Editor& ed, gui::Window&, EditorCx& c) { open_panel(ed, 0, c); })));
  }
  if (e.settings().info_row.hidden) {
    any = true;
    row = std::move(row).child(gui::AnyElement(clicks(meta_entry("show-doc-info", "doc-info", "展示文档信息"), weak,
                                                      [](Editor& ed, gui::Window&, EditorCx& c) { show_doc_info(ed, c); })));
  }
  if (!any) return std::nullopt;
  return gui::AnyElement(std::move(row));
}

std::optional<gui::AnyElement> info_row_el(Editor& e, gui::Window&, EditorCx& cx) {
  // An empty text means there is nothing to tell, and then the row takes up no space either.
  std::string text = info_row_text(e);
  if (text.empty()) return std::nullopt;
  // The text's wrapper has a minimum width of 0 and clips, so a long line gives way in a narrow
  // window while the hide button, which may not shrink, keeps its 20 px.
  gui::Div row = gui::div()
                     .id("doc-info-row")
                     .group("doc-info")
                     .mt(4)
                     .h(px(24))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(4)
                     .text_size(13)
                     .line_height(20)
                     .whitespace_nowrap()
                     .text_color(editor_theme::Theme::text_caption())
                     .child(gui::AnyElement(gui::div().min_w(px(0)).overflow_hidden().child(gui::AnyElement(gui::text(std::move(text))))));
  // Reading mode changes nothing about the document, its header flags included.
  if (e.reading()) return gui::AnyElement(std::move(row));
  // Transparent until the pointer is over the row's group "doc-info", but laid out all the time,
  // so the text doesn't jump when the button appears.
  gui::Div hide = gui::div()
                      .id("hide-doc-info")
                      .flex_none()
                      .w(px(20))
                      .h(px(20))
                      .rounded(4)
                      .flex()
                      .items_center()
                      .justify_center()
                      .cursor_pointer()
                      .opacity(0)
                      .group_hover("doc-info", [](gui::StyleRefinement& s) { s.opacity(1); })
                      .hover([](gui::StyleRefinement& s) { ui::row_hover(s); })
                      .child(gui::AnyElement(editor_ui::icon("x", editor_theme::Theme::icon(), 14)));
  // Wrapped by clicks first and by the tip afterwards, so the tooltip surrounds the finished
  // button.
  hide = clicks(std::move(hide), cx.weak(), [](Editor& ed, gui::Window&, EditorCx& c) { hide_doc_info(ed, c); });
  return gui::AnyElement(std::move(row).child(gui::AnyElement(ui::tip(std::move(hide), "隐藏文档信息"))));
}

// The icon beside the title, drawn as text in a fixed square of 40 px at the font size handed in.
// It also records its place, which the emoji picker needs as its anchor.
std::optional<gui::AnyElement> doc_icon_el(Editor& e, float font_size, gui::Window&, EditorCx& cx) {
  // With the icon gone its anchor is cleared as well; otherwise the picker could be placed against
  // a spot where nothing is drawn any more.
  if (!e.engine().document().icon) {
    *cover::icon_anchor(e) = std::nullopt;
    return std::nullopt;
  }
  gui::Div icon = gui::div()
                      .id("doc-icon")
                      .relative()
                      .flex_none()
                      .w(px(40))
                      .h(px(40))
                      .rounded(6)
                      .mt(7.625f)
                      .mr(6)
                      .flex()
                      .items_center()
                      .justify_center()
                      .text_size(font_size)
                      .line_height(40)
                      .child(gui::AnyElement(gui::text(*e.engine().document().icon)))
                      .child(record(cover::icon_anchor(e)));
  // Reading mode still shows the icon and records its place, but it gets no cursor, handler or
  // tooltip.
  if (e.reading()) return gui::AnyElement(std::move(icon));
  // Comparing the optional with a target gives false while the picker is closed, and also when it
  // is open for a callout.
  const bool open = emoji_picker::open_target(e) == emoji_picker::EmojiTarget::doc_icon();
  gui::WeakEntity<Editor> weak = cx.weak();
  // Acts on the press, not on a completed click, as the picker's toggle is meant to be called. The
  // press is stopped so that the elements around the icon don't handle it too.
  icon = std::move(icon).cursor_pointer().on_mouse_down(
      gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
        w.stop_propagation();
        weak.update(app, [&](Editor& ed, EditorCx& c) { toggle_icon_picker(ed, w, c); });
      });
  // While its picker is open the icon keeps the hover fill as a sign of what is being changed, and
  // the tooltip is left out so that it doesn't cover the picker.
  if (open) return gui::AnyElement(std::move(icon).bg(text::Tokens::fill_hover()));
  icon = std::move(icon).hover([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_hover()); });
  return gui::AnyElement(ui::tip(std::move(icon), "更换图标"));
}

// Places whichever of the two cover popovers is open; any other open menu is left to its own code.
// Control comes here after a handler has changed the open menu, and the kind and tab stored there
// decide what is built.
std::optional<gui::AnyElement> cover_popover(Editor& e, gui::Window& window, EditorCx& cx) {
  if (!e.menus().menu()) return std::nullopt;
  const bool menu = e.menus().menu()->is(Menu::Kind::CoverMenu);
  if (!menu && !e.menus().menu()->is(Menu::Kind::CoverPanel)) return std::nullopt;
  // The cell is empty until the button or entry has been laid out once, and without a place there
  // is no popover yet.
  const std::optional<gui::Bounds> A = *cover::ui(e).cover_anchor;
  if (!A) return std::nullopt;
  gui::AnyElement el;
  if (menu) {
    el = cover_menu(e, cx);
  } else {
    // The panel fills the room below its anchor, kept between 120 and 520 px. It starts 4 px under
    // the anchor, so subtracting 17 leaves 13 px to the window's edge. In a window 900 px high, an
    // anchor ending at 600 gives 283, one at 300 gives 583 and is cut to 520, and one at 850 gives
    // 33 and is raised to 120.
    const float h = std::min(std::max(window.viewport_size().h - A->bottom() - 17, 120.f), 520.f);
    el = cover_panel(e, e.menus().menu()->sub, h, cx);
  }
  // With a cover the anchor is the edit button at the right, so the right edges are aligned and
  // the popover grows to the left. Without one it is the entry at the left of the header, and the
  // left edges are aligned instead.
  if (e.engine().document().cover)
    return overlays::menu_at(gui::Corner::TopRight, overlays::local(e, {A->right(), A->bottom() + 4}), std::move(el));
  return overlays::menu_at(gui::Corner::TopLeft, overlays::local(e, {A->left(), A->bottom() + 4}), std::move(el));
}

// Exists only during the drag itself. It keeps the closed hand over the whole layer, even when the
// pointer has left the cover.
std::optional<gui::AnyElement> drag_layer(Editor& e, EditorCx&) {
  if (cover::ui(e).reposition.mode != Mode::Dragging) return std::nullopt;
  // The moves and the release reach the cover through the window's drag listeners.
  return gui::AnyElement(
      gui::div().id("cover-drag-layer").absolute().top(px(0)).left(px(0)).size_full().cursor(gui::CursorStyle::ClosedHand));
}

}  // namespace editor::cover
