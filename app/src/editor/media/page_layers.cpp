/*
 * Builds what lies over the editor page for its pictures and runs their work for each frame.
 * image_toolbar picks one image block, finds the box that block recorded in the last frame, and
 * builds buttons whose presses run the crop, reset, caption and align actions on it. page_frame
 * advances the crop and viewer state and puts off starting downloads until the frame is laid out.
 * page_layers empties the recorded boxes and returns the drag's cursor layer and the viewer. In a
 * frame the toolbar has to be built before page_layers runs, because with the boxes cleared its
 * probe finds nothing and it would not show.
 */
#include "editor/media/page_layers.h"
#include "editor/media/image_ui.h"
#include "editor/view/block_drag.h"
#include "editor/view/captions.h"

#include <cmath>

#include "editor/media/doc_images.h"
#include "editor/media/image_edit.h"
#include "editor/media/image_el.h"
#include "editor/media/lightbox.h"
#include "editor/view/editor.h"
#include "editor/view/overlays.h"
#include "richtext/text_style.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"

namespace editor::image {

using gui::px;
using view::Editor;
using view::EditorCx;

namespace {

using Action = void (*)(Editor&, BlockId, gui::Window&, EditorCx&);

// The common look of a toolbar button, without any press handling; on_press adds that. An active
// button also gets a fill behind its icon.
gui::Div shell(gui::ElementId id, std::string_view icon, gui::Hsla colour, bool active) {
  gui::Div b = gui::div()
                   .id(std::move(id))
                   .w(px(24))
                   .h(px(24))
                   .rounded(4)
                   .flex()
                   .items_center()
                   .justify_center()
                   .cursor_pointer()
                   .hover([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_hover_strong()); })
                   .child(gui::AnyElement(editor_ui::icon(icon, colour, 18)));
  if (active) b = std::move(b).bg(text::Tokens::fill_turninto_active());
  return b;
}

// The block is captured by value, so a press acts on the image the toolbar was built for, whatever
// the selection has become since. The event is stopped and its default prevented before f runs,
// which keeps the press from also acting on the page beneath.
gui::Div on_press(gui::Div el, gui::WeakEntity<Editor> weak, BlockId block, std::function<void(Editor&, BlockId, gui::Window&, EditorCx&)> f) {
  return std::move(el).on_mouse_down(gui::MouseButton::Left,
                                     [weak, block, f](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                       w.stop_propagation();
                                       w.prevent_default();
                                       weak.update(app, [&](Editor& e, EditorCx& c) { f(e, block, w, c); });
                                     });
}

gui::AnyElement toolbar_separator() {
  return gui::AnyElement(gui::div().w(px(1)).h(px(18)).flex_none().bg(text::Tokens::line_divider()));
}

// The image the toolbar belongs to, if the toolbar shows at all.
std::optional<BlockId> toolbar_target(const Editor& e, gui::Window& window) {
  // Reading mode shows no toolbar, whatever else is going on.
  if (e.reading()) return std::nullopt;
  std::optional<BlockId> target;
  // The order matters: an open crop wins, then a caption being edited, and then a selected image.
  // In the first two cases the block is taken from that edit's own state, so the toolbar stays
  // even if the selection is elsewhere.
  if (image::ui(e).crop_edit) target = image::ui(e).crop_edit->block;
  else if (caption::ui(e).edit) target = caption::ui(e).edit;
  else if (e.engine().selection().head.block && image_selected(e, *e.engine().selection().head.block, e.focused(window))) target = e.engine().selection().head.block;
  if (!target) return std::nullopt;
  // An open crop at rest keeps the toolbar, which carries its save button. Only while a crop
  // handle is being dragged does it hide, as it does during a resize, a block drag or a text
  // selection.
  const bool crop_drag = image::ui(e).crop_edit && image::ui(e).crop_edit->drag != CropEdit::Drag::Idle;
  if (e.menus().menu() || e.menus().slash() || image::ui(e).resize || image::ui(e).lightbox || e.interaction().selecting || drag::ui(e) || crop_drag)
    return std::nullopt;
  return target;
}

}  // namespace

// Gives up at the first thing missing: a target, a recorded box, a viewport, an overlap between
// the two, or an image block behind the id. Only then are the buttons built.
std::optional<gui::AnyElement> image_toolbar(Editor& e, gui::Window& window, EditorCx& cx) {
  auto target = toolbar_target(e, window);
  if (!target) return std::nullopt;
  const BlockId id = *target;
  // The picture's box of the last frame; the paint check asks again once this frame is laid out.
  std::optional<gui::Bounds> rect = overlays::ask(e, overlays::Probe::image(id));
  auto vp = e.geometry().list.viewport_bounds();
  if (!rect || !vp) return std::nullopt;
  const gui::Bounds r = *rect;
  // The comparisons are strict, so an image that merely touches the viewport's edge counts as
  // scrolled out: with its bottom at 80 and the viewport's top at 80, the toolbar hides.
  if (!(r.left() < vp->right() && r.right() > vp->left() && r.top() < vp->bottom() && r.bottom() > vp->top()))
    return std::nullopt;
  const model::Block* b = e.engine().block(id);
  // The id comes from interface state and is checked against the document again, as the block may
  // be gone or no longer an image.
  const auto* img = b ? b->kind.get_if<model::BlockKind::Image>() : nullptr;
  if (!img) return std::nullopt;

  // Cropping and resetting are offered only when the source resolves to a file; other images get
  // just the caption and alignment buttons.
  const bool file = image::ui(e).resolve(img->src).is_file();
  const bool cropping = image::ui(e).crop_edit && image::ui(e).crop_edit->block == id;
  auto g = image_geo(e, id);
  // Sizes are rounded before the test, so 31.6 passes as 32 while 31.4 is too small. A crop
  // already under way is exempt, so it can still be saved, and an image without known geometry is
  // not held back.
  const bool too_small = !cropping && g && (std::round(g->width) < 32 || std::round(g->height) < 32);
  // During a crop the live rectangle decides, so reset appears as soon as it differs from the
  // whole picture. Otherwise the crop stored in the document does.
  const bool reset = file && (cropping ? image::ui(e).crop_edit->rect != Crop{0, 0, 1, 1} : valid_crop(img->crop).has_value());
  const gui::Hsla icon = editor_theme::Theme::icon();
  gui::WeakEntity<Editor> weak = cx.weak();

  gui::Div row = gui::div().h(px(40)).px_(8).flex().flex_row().items_center().gap(8);
  if (file) {
    if (too_small) {
      // Built without shell or on_press on purpose of its state: no hover, no pointer cursor and
      // no action, just a greyed icon whose tip says why.
      row = std::move(row).child(gui::AnyElement(ui::tip_above(
          gui::div().id("itb-crop").w(px(24)).h(px(24)).flex().items_center().justify_center().child(
              gui::AnyElement(editor_ui::icon("crop", text::Tokens::text_disabled(), 18))),
          "图片过小，请放大后重试")));
    } else {
      gui::Div crop = shell("itb-crop", "crop", cropping ? text::Tokens::primary() : icon, cropping);
      // The same action starts a crop and saves it; just the colour, fill and tip change between
      // the two.
      crop = on_press(std::move(crop), weak, id, crop_action);
      row = std::move(row).child(gui::AnyElement(ui::tip_above(std::move(crop), cropping ? "保存裁剪" : "裁剪")));
    }
    if (reset) {
      gui::Div rb = on_press(shell("itb-reset", "image-reset", icon, false), weak, id, reset_action);
      row = std::move(row).child(gui::AnyElement(ui::tip_above(std::move(rb), "重置图片")));
    }
    row = std::move(row).child(toolbar_separator());
  }
  const bool has_caption = img->caption && !img->caption->empty();
  gui::Div cap = on_press(shell("itb-caption", "caption", icon, false), weak, id, caption_action);
  row = std::move(row).child(gui::AnyElement(ui::tip_above(std::move(cap), has_caption ? "编辑描述" : "添加描述")));
  row = std::move(row).child(toolbar_separator());
  struct AlignRow {
    const char* id;
    const char* icon;
    const char* label;
    model::Align value;
  };
  // Left is stored as Align::None, so a block with no alignment set lights up the left button.
  static constexpr AlignRow ALIGNS[3] = {{"itb-left", "align-left", "左对齐", model::Align::None},
                                          {"itb-center", "align-center", "居中对齐", model::Align::Center},
                                          {"itb-right", "align-right", "右对齐", model::Align::Right}};
  for (const AlignRow& a : ALIGNS) {
    const bool on = b->align == a.value;
    const model::Align value = a.value;
    gui::Div btn = on_press(shell(a.id, a.icon, on ? text::Tokens::primary() : icon, on), weak, id,
                            [value](Editor& ed, BlockId blk, gui::Window& w, EditorCx& c) { align_action(ed, blk, value, w, c); });
    row = std::move(row).child(gui::AnyElement(ui::tip_above(std::move(btn), a.label)));
  }

  // The width is computed from the same two flags that chose the buttons above. A button added to
  // or removed from the row needs a matching change in toolbar_width, or the placement will be
  // off.
  const float width = toolbar_width(file, reset);
  const gui::Point at = toolbar_place(r, *vp, width);
  // The bar stops presses too, for the gaps and separators between its buttons.
  gui::Div bar = editor_ui::popover()
                     .id("image-toolbar")
                     .child(gui::AnyElement(std::move(row)))
                     .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) {
                       w.stop_propagation();
                       w.prevent_default();
                     });
  return overlays::at(gui::Corner::TopLeft, overlays::local(e, at), gui::AnyElement(std::move(bar)));
}

void page_frame(Editor& e, gui::Window& window, EditorCx& cx) {
  image_frame(e, window, cx);
  lb_frame(e, window, cx);
  gui::WeakEntity<Editor> weak = cx.weak();
  // The rows resolve their sources while the frame is laid out; downloads start after it.
  cx.app().defer([weak](gui::App& app) {
    weak.update(app, [](Editor& ed, EditorCx& c) {
      // The scan only asks whether something is queued. One call to start_downloads is enough, and
      // returning at once means the loop does not go on over a map that the call may have changed.
      for (const auto& [url, state] : image::ui(ed).remote_downloads)
        if (state == Remote::Queued) {
          start_downloads(ed, c);
          return;
        }
    });
  });
}

std::vector<gui::AnyElement> page_layers(Editor& e, gui::Window& window, EditorCx& cx) {
  std::vector<gui::AnyElement> out;
  // The toolbar (overlay layer) read the last frame's boxes; this frame's layout records them anew.
  image::ui(e).bounds->clear();
  // While a resize or crop drag runs, one layer over the page keeps its cursor; the window's
  // drag listeners carry the pointer's moves and the release, wherever they happen.
  std::optional<gui::CursorStyle> cursor;
  // A resize takes precedence over a crop, and a crop at rest adds no layer.
  if (image::ui(e).resize) cursor = image::ui(e).resize->cursor;
  else if (image::ui(e).crop_edit && image::ui(e).crop_edit->drag != CropEdit::Drag::Idle) cursor = image::ui(e).crop_edit->cursor;
  if (cursor)
    out.push_back(gui::AnyElement(
        gui::div().id("image-drag-layer").absolute().top(px(0)).left(px(0)).size_full().cursor(*cursor)));
  if (auto viewer = lightbox_el(e, window, cx)) out.push_back(std::move(*viewer));
  return out;
}

}  // namespace editor::image
