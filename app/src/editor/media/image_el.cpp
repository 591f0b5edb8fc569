// The image block on the page: the picture at its display size with the block's alignment,
// or a spinner or error box; its frame, resize handles, crop layer and caption; and the
// geometry it records for the toolbar, hover and drags of the next frame.
#include "editor/media/image_el.h"
#include "editor/media/image_ui.h"
#include "editor/view/captions.h"

#include <cmath>
#include <numbers>

#include "base/localize.h"
#include "editor/media/doc_images.h"
#include "editor/media/image_edit.h"
#include "editor/media/lightbox.h"
#include "editor/view/render.h"
#include "richtext/text_style.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"

namespace editor::image {

using gui::px;

std::string error_message(bool missing, bool not_downloaded, float w, float h, bool english) {
  // A missing file wins over the other states, and its text has no '|', so error_el draws no link
  // for it. Too small a box gives an empty string and no message row at all.
  if (missing) return w > 58 && h > 58 ? std::string(settings::localize("文件不存在", english)) : "";
  // The '|' marks where plain text ends and the clickable part begins. A box 220 px wide or less
  // falls through to the shorter texts below.
  if (not_downloaded && h > 58 && w > 220)
    return std::string(settings::localize("未自动下载网络图片，|点击加载", english));
  if (w > 162 && h > 58)
    return std::string(settings::localize("加载失败，", english)) + "|" + std::string(settings::localize("点击重试", english));
  // With nothing before the '|' the whole message is the link: a box of 100 × 100 has room for the
  // retry words alone.
  if (w > 58 && h > 58) return "|" + std::string(settings::localize("点击重试", english));
  return "";
}

bool reason_shown(float w, float h) { return w > 162 && h > 90; }

gui::AnyElement error_el(bool missing, bool not_downloaded, gui::Hsla frame,
                         std::optional<std::function<void(gui::App&)>> action, float w, float h, std::string reason) {
  gui::Div box = gui::div()
                     .absolute()
                     .top(px(0))
                     .left(px(0))
                     .size_full()
                     .rounded(5)
                     .border(1)
                     .border_color(frame)
                     .bg(text::Tokens::bg_overlay())
                     .px_(15)
                     .flex()
                     .flex_col()
                     .items_center()
                     .justify_center()
                     .overflow_hidden()
                     .text_color(text::Tokens::text_caption())
                     .font_family(".SystemUIFont");
  // The icon needs the most height of the three parts, so it is the first to go as the box gets
  // lower: at 200 × 120 the reason still shows, but the icon does not.
  if (w > 120 && h > 162)
    box = std::move(box).child(gui::AnyElement(gui::div().mb(8).child(
        gui::AnyElement(editor_ui::icon("image-broken", editor_theme::Theme::icon(), 56)))));
  // The text may be as wide as the box less its 15 px padding on both sides, so a box of 200 px
  // leaves 170 px.
  if (!reason.empty() && reason_shown(w, h))
    box = std::move(box).child(gui::AnyElement(gui::div()
                                                   .id("img-reason")
                                                   .text_size(13)
                                                   .line_height(20)
                                                   .text_center()
                                                   .max_w(px(std::max(w - 30, 0.f)))
                                                   .child(gui::AnyElement(gui::text(std::move(reason))))));
  std::string msg = error_message(missing, not_downloaded, w, h, settings::ENGLISH.load());
  if (!msg.empty()) {
    // Only the first '|' splits the message. Without one the whole text is plain, and with one at
    // position 0 there is no leading text to draw.
    auto bar = msg.find('|');
    gui::Div row = gui::div().flex().flex_row().text_size(13).line_height(24).my(4).whitespace_nowrap();
    if (bar == std::string::npos) {
      row = std::move(row).child(gui::AnyElement(gui::text(msg)));
    } else {
      if (bar > 0) {
        // The space before the link belongs to the line: a plain one would hang at the end of
        // its own text and the link would touch the full stop.
        std::string lead = msg.substr(0, bar);
        // Counts the spaces at the end of the lead, cuts them off and puts back as many no-break
        // spaces: "Failed. " has one, so it becomes "Failed." plus one no-break space. A lead
        // without trailing spaces stays as it is.
        size_t spaces = 0;
        while (spaces < lead.size() && lead[lead.size() - 1 - spaces] == ' ') ++spaces;
        lead.resize(lead.size() - spaces);
        for (size_t k = 0; k < spaces; ++k) lead += "\u00A0";
        row = std::move(row).child(gui::AnyElement(gui::text(std::move(lead))));
      }
      gui::Div link = gui::div().id("img-retry").text_color(text::Tokens::link()).cursor_pointer().child(
          gui::AnyElement(gui::text(msg.substr(bar + 1))));
      link = std::move(link).on_mouse_down(gui::MouseButton::Left,
                                           [action](const gui::MouseDownEvent&, gui::Window& win, gui::App& app) {
                                             // The link lies inside the image box, which has a
                                             // press handler of its own; stopping here keeps a
                                             // retry from also counting as a press on the picture.
                                             win.stop_propagation();
                                             // The action is optional, and a press without one
                                             // does nothing more.
                                             if (action) (*action)(app);
                                           });
      row = std::move(row).child(gui::AnyElement(std::move(link)));
    }
    box = std::move(box).child(gui::AnyElement(std::move(row)));
  }
  return gui::AnyElement(std::move(box));
}

gui::AnyElement spinning(std::string id, gui::Hsla colour, float size, float period, gui::Window& window,
                         gui::Instant now) {
  // The angle comes from the clock alone, so no start time has to be kept. At t = 5.5 s and a
  // period of 2 s, 2.75 turns leave 0.75 of a turn, about 4.71 radians. The sum stays in double
  // because a float near 1,000,000 s moves in steps of 0.0625 s, which would make the spinner
  // jerk.
  const double t = std::chrono::duration<double>(now.time_since_epoch()).count();
  const float angle = float(std::fmod(t / period, 1.0) * 2 * std::numbers::pi);
  // Each draw asks for the next one; without this the spinner would stand still until something
  // else caused a redraw.
  window.request_animation_frame();
  return gui::AnyElement(gui::svg()
                             .path("editor-icons/spinner.svg")
                             .id(gui::ElementId(std::move(id)))
                             .size(px(size))
                             .flex_none()
                             .text_color(colour)
                             .with_transformation(gui::Transform::rotation(angle)));
}

// Fills its parent and centres the spinner in it, so the parent must have a size; the image box
// always sets one.
gui::AnyElement loading_el(gui::Window& window, gui::Instant now) {
  return gui::AnyElement(gui::div().size_full().flex().flex_row().items_center().justify_center().child(
      spinning("img-loading", colors::media_spinner(), 50, 2, window, now)));
}

}  // namespace editor::image

namespace editor::render {

using gui::px;
using image::CropEdit;
using image::Resolved;


namespace {

// The crop layer over a picture being cropped: the masks outside the crop, its frame and handles.
gui::AnyElement crop_overlay(R& r, BlockId id, gui::Size shown, const image::Crop& rect) {
  view::Editor::Cx& cx = r.cx;
  const float W = shown.w, H = shown.h;
  // The crop is held as left, top, right and bottom fractions. On a picture of 400 × 300, {0.25,
  // 0.1, 0.75, 0.9} gives x0 = 100, y0 = 30, cw = 200 and ch = 240.
  const float x0 = rect[0] * W, y0 = rect[1] * H;
  const float cw = (rect[2] - rect[0]) * W, ch = (rect[3] - rect[1]) * H;
  // The handlers outlive this call, so they hold the editor weakly rather than keep it alive or
  // refer to `cx`.
  gui::WeakEntity<view::Editor> weak = cx.weak();
  gui::Div layer = gui::div().absolute().top(px(0)).left(px(0)).size_full();
  const gui::Hsla mask = colors::image_mask();
  // Top and bottom masks span the full width, and the side ones fill only the crop's height, so no
  // spot is covered twice. With the numbers above they are 400 × 30 at the top, 400 × 30 from y =
  // 270, and 100 × 240 on each side.
  const float masks[4][4] = {{0, 0, W, y0},
                             {0, y0 + ch, W, H - y0 - ch},
                             {0, y0, x0, ch},
                             {x0 + cw, y0, W - x0 - cw, ch}};
  for (int k = 0; k < 4; ++k) {
    // A size is kept from going below 0 when the crop touches an edge and rounding leaves a tiny
    // negative rest. The press ends at the mask, so pressing outside the crop does not reach the
    // image box below.
    layer = std::move(layer).child(gui::AnyElement(
        gui::div()
            .id(gui::ElementId("crop-mask", int64_t(id) * 4 + k))
            .absolute()
            .left(px(masks[k][0]))
            .top(px(masks[k][1]))
            .w(px(std::max(masks[k][2], 0.f)))
            .h(px(std::max(masks[k][3], 0.f)))
            .bg(mask)
            .cursor(gui::CursorStyle::Arrow)
            .on_mouse_down(gui::MouseButton::Left,
                           [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })));
  }
  // From here on positions are relative to the crop's top left corner, not the picture's.
  gui::Div box = gui::div().absolute().left(px(x0)).top(px(y0)).w(px(cw)).h(px(ch));
  box = std::move(box).child(gui::AnyElement(gui::div()
                                                 .absolute()
                                                 .top(px(0))
                                                 .left(px(0))
                                                 .size_full()
                                                 .border(1)
                                                 .border_dashed()
                                                 .border_color(colors::image_crop_frame())));
  // Corner and middle marks: white bars, then the same bars inset by 1 px in dark grey.
  const float Lx = std::min((cw - 4) / 2, 24.f), Ly = std::min((ch - 4) / 2, 24.f);
  // Each corner is two legs that start 1 px outside the crop. A leg is at most 24 px long and
  // shrinks so that two on one edge do not meet: cw = 40 gives Lx = 18, with legs over -1 to 17
  // and 23 to 41.
  std::vector<std::array<float, 4>> bars = {
      {-1, -1, Lx, 6},          {-1, -1, 6, Ly},          {cw + 1 - Lx, -1, Lx, 6},     {cw - 5, -1, 6, Ly},
      {-1, ch - 5, Lx, 6},      {-1, ch + 1 - Ly, 6, Ly}, {cw + 1 - Lx, ch - 5, Lx, 6}, {cw - 5, ch + 1 - Ly, 6, Ly},
  };
  // 52 is two full legs of 24 plus 4, so a middle mark appears only when there is room between
  // them. At cw = 60 it is 8 px long, from 26 to 34, between legs that end at 23 and begin again
  // at 37.
  if (cw > 52) {
    const float M = std::min(cw - 52, 24.f), x = (cw - M) / 2;
    bars.push_back({x, -1, M, 6});
    bars.push_back({x, ch - 5, M, 6});
  }
  // The same rule for the left and right edges, tested on its own: a wide, low crop has middle
  // marks only at its top and bottom.
  if (ch > 52) {
    const float N = std::min(ch - 52, 24.f), y = (ch - N) / 2;
    bars.push_back({-1, y, 6, N});
    bars.push_back({cw - 5, y, 6, N});
  }
  // All the white bars must come before any dark one. Drawn in pairs, the second leg's white would
  // cover the first leg's dark where the two meet, and the corner would not look like one piece.
  for (const auto& b : bars)
    box = std::move(box).child(gui::AnyElement(gui::div()
                                                   .absolute()
                                                   .left(px(b[0]))
                                                   .top(px(b[1]))
                                                   .w(px(std::max(b[2], 0.f)))
                                                   .h(px(std::max(b[3], 0.f)))
                                                   .bg(colors::image_crop_bar())));
  for (const auto& b : bars)
    box = std::move(box).child(gui::AnyElement(gui::div()
                                                   .absolute()
                                                   .left(px(b[0] + 1))
                                                   .top(px(b[1] + 1))
                                                   .w(px(std::max(b[2] - 2, 0.f)))
                                                   .h(px(std::max(b[3] - 2, 0.f)))
                                                   .bg(colors::image_crop_bar_inner())));
  // Hit areas: 0 the whole box, 1–4 corners, 5–8 edge middles, 9 the inner area.
  const float areas[10][4] = {{0, 0, cw, ch},
                              {0, 0, 24, 24},
                              {cw - 24, 0, 24, 24},
                              {0, ch - 24, 24, 24},
                              {cw - 24, ch - 24, 24, 24},
                              {0, ch / 2 - 12, 24, 24},
                              {cw - 24, ch / 2 - 12, 24, 24},
                              {cw / 2 - 12, 0, 24, 24},
                              {cw / 2 - 12, ch - 24, 24, 24},
                              {12, 12, std::max(cw - 24, 0.f), std::max(ch - 24, 0.f)}};
  // Indexed like `areas`, so both tables must keep the same order. Opposite corners share a
  // diagonal: 1 and 4 one way, 2 and 3 the other.
  const gui::CursorStyle cursors[10] = {
      gui::CursorStyle::OpenHand,        gui::CursorStyle::ResizeNwse,      gui::CursorStyle::ResizeNesw,
      gui::CursorStyle::ResizeNesw,      gui::CursorStyle::ResizeNwse,      gui::CursorStyle::ResizeLeftRight,
      gui::CursorStyle::ResizeLeftRight, gui::CursorStyle::ResizeUpDown,    gui::CursorStyle::ResizeUpDown,
      gui::CursorStyle::OpenHand};
  // The order decides which area gets the pointer, as later ones lie on top. Area 9 covers the
  // inner part of the handles, leaving a grip 12 px deep along the edge: on a large crop a press
  // at (6, 6) hits corner 1, but one at (15, 15) hits the inner area.
  for (int i = 0; i < 10; ++i) {
    // Ids step by 16 per block, more than the ten areas need, so those of two blocks cannot
    // coincide.
    box = std::move(box).child(gui::AnyElement(
        gui::div()
            .id(gui::ElementId("crop-grab", int64_t(id) * 16 + i))
            .absolute()
            .left(px(areas[i][0]))
            .top(px(areas[i][1]))
            .w(px(areas[i][2]))
            .h(px(areas[i][3]))
            .cursor(cursors[i])
            .on_mouse_down(gui::MouseButton::Left,
                           [weak, i](const gui::MouseDownEvent& e, gui::Window& w, gui::App& app) {
                             w.stop_propagation();
                             w.prevent_default();
                             // The area's index goes along with the press, so renumbering the
                             // areas means changing press_crop_area too.
                             weak.update(app, [&](view::Editor& ed, view::EditorCx& c) {
                               image::press_crop_area(ed, i, e.position, e.click_count, w, c);
                             });
                           })));
  }
  layer = std::move(layer).child(gui::AnyElement(std::move(box)));
  return gui::AnyElement(std::move(layer));
}

}  // namespace

// Draws the block in three nested parts: a box of the picture's size, a column that adds the
// caption, and a full-width row that aligns them. A ghost is drawn from the same data but records
// no width or bounds and gets no handles, crop layer or hover hooks. A block of another kind gives
// an empty element.
gui::AnyElement image_block(R& r, const Block& b, float available) {
  view::Editor& editor = r.editor;
  view::Editor::Cx& cx = r.cx;
  gui::Window& window = r.window;
  const bool focused = r.focused, ghost = r.ghost;
  const auto* img = b.kind.get_if<model::BlockKind::Image>();
  if (!img) return gui::AnyElement(gui::div());
  view::Editor& e = editor;
  image::ImageUi& ui = image::ui(e);
  const BlockId id = b.id;
  // A width of 0 or less means none was given, and the page's own width stands in. The result is
  // recorded after this step, so `widths` holds the width really used.
  if (available <= 0) available = e.geometry().page_layout.width;
  if (!ghost) ui.widths[id] = available;

  // This runs on every draw and may queue a web download as a side effect, so a block starts
  // fetching its picture by being drawn.
  Resolved res = ui.resolve(img->src);
  std::optional<std::pair<float, float>> natural;
  // Only a local file has a header to read; in the other states geometry works from stored sizes
  // or its default.
  if (res.is_file()) natural = ui.dims(res.path);
  image::Geometry g = image::geometry(img->width, img->height, img->crop, natural, available);
  const bool cropping = !ghost && ui.crop_edit && ui.crop_edit->block == id;
  gui::Size shown{g.width, g.height};
  // While cropping, the box grows to the whole picture at the scale it had, shrunk only if that is
  // too wide. A half-width crop shown 600 px wide has full_width 1200; with 800 available, s is
  // 2/3 and the box is 800 wide.
  if (cropping) {
    float s = std::min(std::max(available, 32.f) / g.full_width, 1.f);
    shown = {g.full_width * s, g.full_height * s};
  }
  const bool selected = !ghost && image::image_selected(e, id, focused);
  const bool hovered = !ghost && ui.hovered == std::optional(id);
  const gui::Hsla frame = selected ? text::Tokens::primary()
                          : hovered ? colors::shade_black().alpha(0.16f)
                                    : text::Tokens::line_border();
  // A cropped picture, or one being cropped, gets square corners; only a whole one is rounded.
  const bool whole = g.crop == image::Crop{0, 0, 1, 1};
  const float radius = whole && !cropping ? 5.f : 0.f;
  // An empty caption takes up room only while the image is selected and the editor is not in
  // reading mode; an absent one never does.
  const bool caption_shown = img->caption && (!img->caption->empty() || (selected && !e.reading()));

  gui::WeakEntity<view::Editor> weak = cx.weak();
  const std::string source = img->src;
  // The source is captured by value, because the handler may run after this call has returned.
  auto retry = [weak, source](gui::App& app) {
    weak.update(app, [&](view::Editor& ed, view::EditorCx& c) { image::retry_image(ed, source, c); });
  };
  gui::Window* win = &window;
  const gui::Instant now = cx.app().now();

  gui::Div box = gui::div()
                     .id(gui::ElementId("image-box", int64_t(id)))
                     .relative()
                     .flex_none()
                     .w(px(shown.w))
                     .h(px(shown.h))
                     .cursor_pointer();
  using K = Resolved::Kind;
  switch (res.kind) {
    case K::File: {
      // Decoded at the size drawn: the whole picture, of which a crop shows a part.
      const float scale = window.scale_factor();
      // Sizes are in device pixels. A half-width crop shown 300 px wide at scale 2 asks for the
      // whole picture 1200 px wide, not 600, so the visible part stays sharp.
      const gui::Size drawn = !whole && !cropping ? gui::Size{g.full_width * scale, g.full_height * scale}
                                                  : gui::Size{shown.w * scale, shown.h * scale};
      const gui::ImageSource picture = image::drawn_source(res.path, natural, drawn);
      gui::Img pic = image::doc_picture(gui::img(picture))
                         .id(gui::ElementId("img", int64_t(id)))
                         .absolute()
                         .object_fit(gui::ObjectFit::Fill)
                         .rounded(radius);
      // The whole picture is shifted left and up so that the crop's corner lands on the box's
      // corner, and the clipping parent cuts off the rest. With crop[0] = 0.25 and full_width =
      // 800 it starts at -200.
      if (!whole && !cropping)
        pic = std::move(pic)
                  .left(px(-g.crop[0] * g.full_width))
                  .top(px(-g.crop[1] * g.full_height))
                  .w(px(g.full_width))
                  .h(px(g.full_height));
      else
        pic = std::move(pic).left(px(0)).top(px(0)).w(px(shown.w)).h(px(shown.h));
      pic = std::move(pic)
                .with_loading([win, now] { return image::loading_el(*win, now); })
                .with_fallback([frame, retry, shown, picture] {
                  // The reason is looked up under the same source that the element draws. Without
                  // a cache or a known reason the text is empty, and error_el leaves that line
                  // out.
                  std::optional<std::string> reason;
                  if (auto cache = image::pictures()) reason = image::failure_reason(cache->peek(picture));
                  return image::error_el(false, false, frame, retry, shown.w, shown.h, reason.value_or(""));
                });
      // Only the picture is clipped: the handles reach 9 px beyond the box.
      box = std::move(box).child(gui::AnyElement(gui::div()
                                                     .absolute()
                                                     .top(px(0))
                                                     .left(px(0))
                                                     .size_full()
                                                     .overflow_hidden()
                                                     .rounded(radius)
                                                     .child(gui::AnyElement(std::move(pic)))));
      break;
    }
    case K::Downloading: box = std::move(box).child(image::loading_el(window, now)); break;
    case K::Failed: box = std::move(box).child(image::error_el(false, false, frame, retry, shown.w, shown.h)); break;
    case K::NotDownloaded:
      box = std::move(box).child(image::error_el(false, true, frame, retry, shown.w, shown.h));
      break;
    case K::Missing:
      // No action is passed, since the message for a missing file has no link to press.
      box = std::move(box).child(image::error_el(true, false, frame, std::nullopt, shown.w, shown.h));
      break;
  }
  if (res.is_file() && !cropping && (selected || hovered)) {
    box = std::move(box).child(gui::AnyElement(gui::div()
                                                   .absolute()
                                                   .top(px(0))
                                                   .left(px(0))
                                                   .size_full()
                                                   .rounded(radius)
                                                   .border(selected ? 2.f : 1.f)
                                                   .border_color(selected ? text::Tokens::primary() : frame)));
  }
  if (res.is_file() && !ghost && !cropping && !e.reading() && (selected || hovered)) {
    for (int k = 0; k < 4; ++k) {
      // k runs top left, top right, bottom left, bottom right. Side and edge agree for 0 and 3,
      // and those two share the same diagonal cursor.
      const bool left = k == 0 || k == 2, top = k < 2;
      const gui::CursorStyle cursor = left == top ? gui::CursorStyle::ResizeNwse : gui::CursorStyle::ResizeNesw;
      gui::Div handle = gui::div()
                            .id(gui::ElementId("img-handle", int64_t(id) * 4 + 2 * int(left) + int(top)))
                            .absolute()
                            .w(px(20))
                            .h(px(20))
                            .flex()
                            .items_center()
                            .justify_center()
                            .cursor(cursor);
      // The 20 px grab area runs from 9 px outside the edge to 11 px inside, so its centre is 1 px
      // in, on the middle of the 2 px frame. The visible dot is only 10 px, from -4 to 6.
      handle = left ? std::move(handle).left(px(-9)) : std::move(handle).right(px(-9));
      handle = top ? std::move(handle).top(px(-9)) : std::move(handle).bottom(px(-9));
      handle = std::move(handle)
                   .child(gui::AnyElement(gui::div()
                                              .w(px(10))
                                              .h(px(10))
                                              .rounded_full()
                                              .bg(colors::image_handle())
                                              .border(1)
                                              .border_color(selected ? text::Tokens::primary()
                                                                     : colors::shade_black().alpha(0.24f))
                                              .shadow({gui::BoxShadow{text::Tokens::shadow(), {0, 1}, 2, 0}})))
                   .on_mouse_down(gui::MouseButton::Left,
                                  [weak, id, left, cursor](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
                                    // Without this the press would go on to the image box, which
                                    // could open the viewer instead of starting a resize.
                                    w.stop_propagation();
                                    w.prevent_default();
                                    weak.update(app, [&](view::Editor& ed, view::EditorCx& c) {
                                      image::start_resize(ed, id, left, cursor, ev.position.x, w, c);
                                    });
                                  });
      box = std::move(box).child(gui::AnyElement(std::move(handle)));
    }
  }
  if (cropping) box = std::move(box).child(crop_overlay(r, id, shown, ui.crop_edit->rect));
  if (!ghost) {
    // The callback runs after this function has returned, so it shares ownership of the map
    // instead of holding a reference to `ui`.
    std::shared_ptr<image::Bounds> bounds = ui.bounds;
    // An unpainted layer as large as the box: its first callback receives the laid-out bounds,
    // which are not known while the tree is being built, and the second draws nothing.
    box = std::move(box).child(gui::AnyElement(
        gui::canvas([bounds, id](gui::Bounds bb, gui::Window&, gui::App&) { (*bounds)[id] = bb; },
                    [](gui::Bounds, gui::Window&, gui::App&) {})
            .absolute()
            .top(px(0))
            .left(px(0))
            .size_full()));
    box = std::move(box).on_mouse_down(
        gui::MouseButton::Left, [weak, id](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
          // Only a plain first click counts. The second press of a double click and a press with
          // shift pass on untouched.
          if (ev.click_count != 1 || ev.modifiers.shift) return;
          bool open = false;
          weak.update(app, [&](view::Editor& ed, view::EditorCx& c) {
            // The image must already be selected when the press arrives, so the press that selects
            // it does not open the viewer too. Nothing opens while a crop is being edited, even on
            // another block.
            if (image::ui(ed).crop_edit || !image::image_selected(ed, id, ed.focused(w))) return;
            open = true;
            image::open_lightbox(ed, id, w, c);
          });
          // The event is stopped only if the viewer was opened; otherwise it goes on to the
          // handlers further out.
          if (open) {
            w.stop_propagation();
            w.prevent_default();
          }
        });
  }

  // The column is as wide as the picture, which keeps the caption centred under it whatever the
  // row's alignment.
  gui::Div column = gui::div().flex().flex_col().w(px(shown.w)).child(gui::AnyElement(std::move(box)));
  if (caption_shown) {
    gui::Div cap = gui::div()
                       .id(gui::ElementId("image-caption", int64_t(id)))
                       .mt(6)
                       .w_full()
                       .flex()
                       .justify_center()
                       .font_family(".SystemUIFont")
                       .text_size(13)
                       .line_height(20)
                       .font_weight(300)
                       .text_color(text::Tokens::caption());
    // The live field is used if this block has one. A ghost, or a block without a field yet, shows
    // the caption as plain text.
    auto field = caption::ui(e).fields.find(id);
    if (field != caption::ui(e).fields.end() && !ghost) {
      cap = std::move(cap)
                .child(gui::AnyElement(field->second.field))
                .on_mouse_down(gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                  w.stop_propagation();
                  weak.update(app, [](view::Editor&, view::EditorCx& c) { c.notify(); });
                });
    } else {
      cap = std::move(cap).child(gui::AnyElement(gui::text(img->caption.value_or(""))));
    }
    column = std::move(column).child(gui::AnyElement(std::move(cap)));
  }

  gui::Div row = gui::div().w_full().flex().flex_row();
  // Any alignment other than centre or right starts at the left.
  row = b.align == model::Align::Center ? std::move(row).justify_center()
        : b.align == model::Align::Right ? std::move(row).justify_end()
                                          : std::move(row).justify_start();
  if (caption_shown) row = std::move(row).pb(4);
  if (!ghost) {
    row = std::move(row)
              .on_mouse_move([weak](const gui::MouseMoveEvent& ev, gui::Window&, gui::App& app) {
                // A move with a button held belongs to a drag, so the hover state stays as it was
                // until the button is up.
                if (ev.pressed_button) return;
                weak.update(app, [&](view::Editor& ed, view::EditorCx& c) { image::image_hover(ed, ev.position, c); });
              })
              .on_hover([weak](bool in, gui::Window& w, gui::App& app) {
                // Entering needs no work here, as the move handler above reports the pointer's
                // position.
                if (in) return;
                // The handles reach 9 px beyond the row's box: the hover test decides.
                weak.update(app, [&](view::Editor& ed, view::EditorCx& c) { image::image_hover(ed, w.mouse_position(), c); });
              });
  }
  return gui::AnyElement(std::move(row).child(gui::AnyElement(std::move(column))));
}

}  // namespace editor::render
