// The viewer's layer: darkened page, the picture (through the shared cache, or the rotated
// copy), the close button and the control pill that fade in on pointer movement.
#include <cmath>

#include "deferred.h"
#include "editor/media/doc_images.h"
#include "editor/media/image_el.h"
#include "editor/media/lightbox.h"
#include "editor/view/editor.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"
#include "editor/media/image_ui.h"

namespace editor::image {

using gui::px;
using view::Editor;
using view::EditorCx;

namespace {

gui::Hsla chrome_bg(float alpha) { return colors::lightbox_chrome().alpha(alpha); }

// Adds a left-press handler that stops the event before running f on the editor. The viewer's root
// has its own left-press handler, lb_press, which would otherwise also see a press meant for a
// control. The closure holds a weak handle, so a control does not keep the editor alive.
template <class F>
gui::Div press(gui::Div el, gui::WeakEntity<Editor> weak, F f) {
  return std::move(el).on_mouse_down(gui::MouseButton::Left, [weak, f](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
    w.stop_propagation();
    weak.update(app, [&](Editor& e, EditorCx& c) { f(e, w, c); });
  });
}

// One 28 px square of the pill. The enabled flag decides whether a handler is attached at all, not
// just how the button looks. The tip is wrapped around both forms, so a greyed button still
// explains itself.
template <class F>
gui::AnyElement button(const char* id, const char* icon, std::string_view tip, bool enabled,
                       gui::WeakEntity<Editor> weak, F f) {
  gui::Div b = gui::div()
                   .id(id)
                   .w(px(28))
                   .h(px(28))
                   .rounded(4)
                   .flex()
                   .items_center()
                   .justify_center()
                   .child(gui::AnyElement(editor_ui::icon(icon, colors::text_on_fill(), 18)));
  if (enabled) {
    b = std::move(b).cursor_pointer().hover([](gui::StyleRefinement& s) { s.bg(colors::lightbox_button_hover()); });
    b = press(std::move(b), weak, f);
  } else {
    // With no handler of its own, a disabled button lets the press rise to the pill, which
    // swallows it, so clicking a greyed arrow never reaches lb_press on the root.
    b = std::move(b).opacity(0.4f);
  }
  return gui::AnyElement(ui::tip_above(std::move(b), tip));
}

gui::AnyElement separator() {
  return gui::AnyElement(gui::div().w(px(1)).h(px(18)).mx(8).my(2).bg(colors::lightbox_divider()));
}

// A width of 0 leaves the label as wide as its text. A positive width fixes it, with the text
// centred inside.
gui::AnyElement label(std::string text, float width = 0) {
  gui::Div d = gui::div().text_size(13).line_height(20).text_color(colors::text_on_fill()).whitespace_nowrap().flex().justify_center();
  if (width > 0) d = std::move(d).w(px(width));
  return gui::AnyElement(std::move(d).child(gui::AnyElement(gui::text(std::move(text)))));
}

}  // namespace

std::optional<gui::AnyElement> lightbox_el(Editor& e, gui::Window& window, EditorCx& cx) {
  // No open viewer means no layer, and page_layers then adds nothing for it.
  if (!image::ui(e).lightbox) return std::nullopt;
  const Lightbox& lb = *image::ui(e).lightbox;
  const gui::Instant now = cx.app().now();
  float hidden = 0;
  // hidden runs from 0 (fully shown) to 1 (gone) over 0.2 s and becomes an opacity of 1 - hidden.
  // Closing is linear: 0.05 s in gives 0.25, so opacity 0.75. Opening eases out with a cube: 0.1 s
  // in gives 0.5 cubed, 0.125, so opacity 0.875. A closing time wins over the opening time, and
  // the min holds both at their end value once the time is up.
  if (lb.closing_at) hidden = std::min(gui::seconds(now - *lb.closing_at) / 0.2f, 1.f);
  else hidden = std::pow(1 - std::min(gui::seconds(now - lb.opened_at) / 0.2f, 1.f), 3.f);
  // The controls fade on their own clock, counted from the last time they were switched on or off.
  // At 0.1 s d is 0.5 and ease is 0.875, so controls fading in stand at 0.875 and controls fading
  // out at 0.125.
  const float d = std::min(gui::seconds(now - lb.chrome_changed_at) / 0.2f, 1.f);
  const float ease = 1 - std::pow(1 - d, 3.f);
  const float chrome = lb.chrome ? ease : 1 - ease;
  gui::WeakEntity<Editor> weak = cx.weak();
  const gui::Size vp = lb.viewport;

  gui::Div root = gui::div()
                      .id("lightbox")
                      .key_context(std::string(LIGHTBOX_CONTEXT))
                      .absolute()
                      .top(px(0))
                      .left(px(0))
                      .size_full()
                      .bg(colors::lightbox_scrim())
                      .opacity(1 - hidden)
                      .overflow_hidden();
  if (image::ui(e).viewer_focus) root = std::move(root).track_focus(*image::ui(e).viewer_focus);
  // The pointer disappears only once the controls have finished fading out (d has reached 1), not
  // while they are still partly visible.
  if (!lb.chrome && d >= 1) root = std::move(root).cursor(gui::CursorStyle::Hidden);

  auto shown = lb.shown();
  // Either step can come up empty. The viewer then still draws its dark page, the close button and
  // the pill, just without a picture.
  auto src = shown ? lb_source(e, *shown) : std::nullopt;
  if (src) {
    gui::Size s = src->size;
    // rotation counts quarter turns, so an odd count lays the picture on its side: 400 by 300
    // becomes 300 by 400. This must happen before the drawn size, the position and the pannable
    // test are worked out from s.
    if (lb.rotation % 2) std::swap(s.w, s.h);
    const float dw = s.w * lb.zoom, dh = s.h * lb.zoom;
    // Centres the picture in the viewport and then shifts it by the pan. With a viewport 1000 wide
    // and a drawn width of 600, x is 200, and a pan of 50 makes it 250.
    const float x = vp.w / 2 + lb.pan.x - dw / 2, y = vp.h / 2 + lb.pan.y - dh / 2;
    // The half pixel of slack keeps a picture that fits exactly from showing the grab cursor
    // because of float rounding.
    const bool pannable = dw > vp.w + 0.5f || dh > vp.h + 0.5f;
    gui::Div box = gui::div().id("lb-pic-box").absolute().left(px(x)).top(px(y)).w(px(dw)).h(px(dh)).overflow_hidden();
    if (pannable) box = std::move(box).cursor(lb.drag ? gui::CursorStyle::ClosedHand : gui::CursorStyle::OpenHand);
    // Only the unturned picture comes through the shared cache with its crop applied here. Any
    // turn uses the prepared copy in lb.rotated, which fills the box as it is.
    if (lb.rotation == 0) {
      // The crop holds left, top, right and bottom as fractions of the whole picture. Dividing by
      // the span gives the size of the whole picture at which the cropped part exactly fills the
      // box. With a crop from 0.25 to 0.75 and dw 400, fw is 800 and the image sits at left -200,
      // while the box's hidden overflow cuts off the rest. The crop must have a width and height
      // above zero.
      const float fw = dw / (src->crop[2] - src->crop[0]), fh = dh / (src->crop[3] - src->crop[1]);
      // Decoded at the size drawn, as zoomed: a large picture sharpens as it is zoomed into.
      const float scale = window.scale_factor();
      // The requested size is in device pixels, hence the window's scale factor: a picture 800
      // wide at scale 2 is asked for at 1600.
      const gui::ImageSource picture =
          drawn_source(src->path, image::ui(e).dims(src->path), gui::Size{fw * scale, fh * scale});
      box = std::move(box).child(gui::AnyElement(
          doc_picture(gui::img(picture))
              .id(gui::ElementId("lb-img", int64_t(*shown)))
              .absolute()
              .left(px(-src->crop[0] * fw))
              .top(px(-src->crop[1] * fh))
              .w(px(fw))
              .h(px(fh))
              .object_fit(gui::ObjectFit::Fill)
              .with_fallback([picture] {
                // Looks up the same source that was drawn, so the reason belongs to this very
                // request. Without a cache or a recorded reason the fallback shows empty text.
                std::optional<std::string> reason;
                if (auto cache = pictures()) reason = failure_reason(cache->peek(picture));
                return gui::AnyElement(gui::div()
                                           .id("lb-reason")
                                           .size_full()
                                           .flex()
                                           .items_center()
                                           .justify_center()
                                           .text_size(13)
                                           .text_color(colors::text_on_fill())
                                           .child(gui::AnyElement(gui::text(reason.value_or("")))));
              })));
      root = std::move(root).child(gui::AnyElement(gui::div().id("lb-pic").child(gui::AnyElement(std::move(box)))));
    } else if (lb.rotated && lb.rotated->copy) {
      box = std::move(box).child(gui::AnyElement(gui::img(gui::ImageSource::ready(lb.rotated->copy)).size_full()));
      root = std::move(root).child(gui::AnyElement(gui::div().id("lb-pic").child(gui::AnyElement(std::move(box)))));
    } else {
      // Covers a turned picture whose copy is not ready, whether lb.rotated is unset or holds no
      // copy yet.
      root = std::move(root).child(gui::AnyElement(gui::div().absolute().size_full().flex().items_center().justify_center().child(
          spinning("lb-loading", colors::lightbox_spinner(), 40, 1.4f, window, now))));
    }
  }

  // These handlers sit on the root and act on the picture and the dark page around it. Controls
  // placed on top must stop their own presses, or a click on them would also count as a press on
  // the picture.
  root = std::move(root)
             .on_mouse_down(gui::MouseButton::Left,
                            [weak](const gui::MouseDownEvent& ev, gui::Window&, gui::App& app) {
                              weak.update(app, [&](Editor& ed, EditorCx& c) { lb_press(ed, ev.position, c); });
                            })
             .on_mouse_move([weak](const gui::MouseMoveEvent& ev, gui::Window&, gui::App& app) {
               weak.update(app, [&](Editor& ed, EditorCx& c) {
                 lb_move(ed, ev.position, ev.pressed_button == gui::MouseButton::Left, c);
               });
             })
             .on_mouse_up(gui::MouseButton::Left,
                          [weak](const gui::MouseUpEvent&, gui::Window& w, gui::App& app) {
                            weak.update(app, [&](Editor& ed, EditorCx& c) { lb_release(ed, w, c); });
                          })
             .on_scroll_wheel([weak](const gui::ScrollWheelEvent& ev, gui::Window&, gui::App& app) {
               weak.update(app, [&](Editor& ed, EditorCx& c) { lb_wheel(ed, ev, c); });
             });
  // The eight actions of the "Lightbox" context.
  using Fn = void (*)(Editor&, gui::Window&, EditorCx&);
  // The lambdas capture nothing, so they convert to plain function pointers and the table can be
  // static and shared by all frames. The zoom factors match those of the pill's buttons, so both
  // take equal steps.
  static const std::pair<std::string_view, Fn> HANDLERS[8] = {
      {"image_viewer::LbClose", [](Editor& ed, gui::Window& w, EditorCx& c) { lb_close(ed, w, c); }},
      {"image_viewer::LbPrev", [](Editor& ed, gui::Window&, EditorCx& c) { lb_step(ed, -1, c); }},
      {"image_viewer::LbNext", [](Editor& ed, gui::Window&, EditorCx& c) { lb_step(ed, 1, c); }},
      {"image_viewer::LbZoomIn", [](Editor& ed, gui::Window&, EditorCx& c) { lb_zoom(ed, 1.15f, c); }},
      {"image_viewer::LbZoomOut", [](Editor& ed, gui::Window&, EditorCx& c) { lb_zoom(ed, 1 / 1.15f, c); }},
      {"image_viewer::LbToggle", [](Editor& ed, gui::Window&, EditorCx& c) { lb_toggle(ed, c); }},
      {"image_viewer::LbFit",
       [](Editor& ed, gui::Window&, EditorCx& c) {
         // lb_fit takes no context, so the redraw has to be requested here.
         lb_fit(ed);
         c.notify();
       }},
      {"image_viewer::LbRotate", [](Editor& ed, gui::Window&, EditorCx& c) { lb_rotate(ed, c); }},
  };
  for (const auto& [name, fn] : HANDLERS) {
    // A structured binding cannot be captured by a lambda before C++20, so the pointer is copied
    // into an ordinary variable first.
    Fn f = fn;
    root = std::move(root).on_action(gui::action(name), [weak, f](const gui::ActionId&, gui::Window& w, gui::App& app) {
      weak.update(app, [&](Editor& ed, EditorCx& c) {
        // The viewer may have been removed since the frame that bound this action, so its state is
        // checked again before the handler runs.
        if (image::ui(ed).lightbox) f(ed, w, c);
      });
    });
  }

  gui::Div close = gui::div()
                       .id("lb-close")
                       .absolute()
                       .top(px(20))
                       .right(px(20))
                       .w(px(40))
                       .h(px(40))
                       .rounded_full()
                       .bg(chrome_bg(0.6f))
                       .flex()
                       .items_center()
                       .justify_center()
                       .cursor_pointer()
                       .opacity(chrome)
                       .child(gui::AnyElement(editor_ui::icon("x", colors::text_on_fill(), 18)));
  close = press(std::move(close), weak, [](Editor& ed, gui::Window& w, EditorCx& c) { lb_close(ed, w, c); });
  root = std::move(root).child(gui::AnyElement(std::move(close)));

  const size_t n = lb.images.size();
  // True when the picture is held at its own size, with a tolerance of 0.01: a zoom of 1.005 still
  // counts, 1.15 does not. The size button then offers fitting to the page instead of the original
  // size.
  const bool natural = lb.one_to_one && std::abs(lb.zoom - 1) <= 0.01f;
  // The pill swallows presses itself, for the gaps, labels, separators and disabled buttons, which
  // have no handler.
  gui::Div pill = gui::div()
                      .id("lb-pill")
                      .h(px(44))
                      .rounded(12)
                      .px_(10)
                      .flex()
                      .flex_row()
                      .items_center()
                      .bg(chrome_bg(0.78f))
                      .shadow({gui::BoxShadow{colors::shade_drop().alpha(0.2f), {0, 4}, 16, 0}})
                      .on_mouse_down(gui::MouseButton::Left,
                                     [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                      .on_mouse_up(gui::MouseButton::Left,
                                   [](const gui::MouseUpEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); });
  // The index starts at 0 and is shown from 1. Writing index + 1 < n rather than subtracting from
  // n stays correct when the list is empty, since n is unsigned. The zoom limits leave a little
  // slack, so a zoom of about 0.1 or 5 greys out its button despite rounding. The percentage has a
  // fixed width of 40, so the buttons beside it do not shift when 95% becomes 110%.
  pill = std::move(pill)
             .child(button("lb-prev", "chevron-left", "上一张", lb.index > 0, weak,
                           [](Editor& ed, gui::Window&, EditorCx& c) { lb_step(ed, -1, c); }))
             .child(label(std::to_string(lb.index + 1) + "/" + std::to_string(n)))
             .child(button("lb-next", "chevron-right", "下一张", lb.index + 1 < n, weak,
                           [](Editor& ed, gui::Window&, EditorCx& c) { lb_step(ed, 1, c); }))
             .child(separator())
             .child(button("lb-out", "zoom-out", "缩小", lb.zoom > 0.1001f, weak,
                           [](Editor& ed, gui::Window&, EditorCx& c) { lb_zoom(ed, 1 / 1.15f, c); }))
             .child(label(std::to_string(int(std::round(lb.zoom * 100))) + "%", 40))
             .child(button("lb-in", "zoom-in", "放大", lb.zoom < 4.9999f, weak,
                           [](Editor& ed, gui::Window&, EditorCx& c) { lb_zoom(ed, 1.15f, c); }))
             .child(button("lb-size", natural ? "fit-page" : "one-to-one", natural ? "适应页面" : "原始尺寸", true, weak,
                           [](Editor& ed, gui::Window&, EditorCx& c) { lb_toggle(ed, c); }))
             .child(separator())
             .child(button("lb-rotate", "rotate-ccw-square", "旋转", true, weak,
                           [](Editor& ed, gui::Window&, EditorCx& c) { lb_rotate(ed, c); }))
             .child(button("lb-download", "download", "下载", true, weak,
                           [](Editor& ed, gui::Window&, EditorCx& c) { lb_download(ed, c); }));
  // The wrapper spans the window's width just to centre the pill, and carries the same fade as the
  // close button.
  root = std::move(root).child(gui::AnyElement(
      gui::div().absolute().left(px(0)).right(px(0)).bottom(px(20)).flex().flex_row().justify_center().opacity(chrome).child(
          gui::AnyElement(std::move(pill)))));
  // Drawn over the whole window, after the rest of it.
  return gui::AnyElement(gui::deferred(gui::AnyElement(std::move(root))).priority(10));
}

}  // namespace editor::image
