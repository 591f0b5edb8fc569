/*
 * Runs the full-window picture viewer on one Lightbox record in image::ui(editor), which lives
 * from open_lightbox until lb_frame drops it. The input handlers change that record and ask for a
 * redraw, and lb_frame does the work due on each frame: refitting, starting the decode of a turned
 * copy and ending the closing fade. The picture is looked up anew through lb_source whenever it is
 * needed, so a block that vanishes closes the viewer. Pan is the offset of the picture's centre
 * from the viewport's centre, and lb_clamp limits it after zooming, dragging, scrolling and
 * turning. Saving runs in the background, apart from this record.
 */
#include "editor/media/lightbox.h"
#include "editor/media/image_ui.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <numbers>

#include "base/folders.h"
#include "base/library_files.h"
#include "dialogs.h"
#include "editor/media/doc_images.h"
#include "editor/media/image_edit.h"
#include "editor/media/image_el.h"
#include "base/sniff.h"
#include "editor/view/editor.h"
#include "render_image.h"
#include "store/confined.h"
#include "store/paths.h"
#include "themes/theme.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"

namespace editor::image {

using view::Editor;
using view::EditorCx;

namespace {

// The order matters: KeyRow::action is an index into this array.
constexpr std::string_view ACTIONS[8] = {"image_viewer::LbClose",  "image_viewer::LbPrev",    "image_viewer::LbNext",
                                          "image_viewer::LbZoomIn", "image_viewer::LbZoomOut", "image_viewer::LbToggle",
                                          "image_viewer::LbFit",    "image_viewer::LbRotate"};
struct KeyRow {
  const char* keys;
  int action;
};
// Several keys may share an action: "cmd-0" and "cmd-1" both mean entry 5, the toggle.
constexpr KeyRow KEYS[] = {{"escape", 0}, {"left", 1},  {"right", 2}, {"up", 3},    {"cmd-=", 3}, {"cmd-+", 3},
                            {"down", 4},   {"cmd--", 4}, {"cmd-0", 5}, {"cmd-1", 5}, {"space", 6}, {"r", 7}};

// The shown picture's size after turning, at the current zoom.
std::optional<gui::Size> shown_size(const Editor& e) {
  // The viewer must be open, as the record is dereferenced unchecked; lb_clamp and lb_move test
  // for it first.
  const Lightbox& lb = *image::ui(e).lightbox;
  auto shown = lb.shown();
  if (!shown) return std::nullopt;
  auto src = lb_source(e, *shown);
  if (!src) return std::nullopt;
  gui::Size s = src->size;
  // After an odd number of quarter turns, width and height trade places.
  if (lb.rotation % 2) std::swap(s.w, s.h);
  return gui::Size{s.w * lb.zoom, s.h * lb.zoom};
}

}  // namespace

void bind_keys(gui::App& app) {
  std::vector<gui::KeyBinding> out;
  // A row whose key text does not parse is left out, and the other keys still work.
  for (const KeyRow& k : KEYS)
    if (auto b = gui::KeyBinding::parse(k.keys, gui::action(ACTIONS[k.action]), std::string(LIGHTBOX_CONTEXT)))
      out.push_back(std::move(*b));
  app.bind_keys(std::move(out));
}

std::optional<LbSource> lb_source(const Editor& e, BlockId block) {
  const model::Block* b = e.engine().block(block);
  const auto* img = b ? b->kind.get_if<model::BlockKind::Image>() : nullptr;
  if (!img) return std::nullopt;
  Resolved r = image::ui(e).resolve(img->src);
  if (!r.is_file()) return std::nullopt;
  LbSource out;
  out.path = r.path;
  // valid_crop yields nothing for a missing, unusable or full crop, and all three become the whole
  // picture here.
  out.crop = valid_crop(img->crop).value_or(Crop{0, 0, 1, 1});
  if (auto d = image::ui(e).dims(r.path)) {
    // The size is that of the cropped part: a width of 1000 cropped from 0.25 to 0.75 gives 500.
    // Without known dimensions, the block's own geometry stands in.
    out.size = {d->first * (out.crop[2] - out.crop[0]), d->second * (out.crop[3] - out.crop[1])};
  } else if (auto g = image_geo(e, block)) {
    out.size = {g->width, g->height};
  } else {
    return std::nullopt;
  }
  return out;
}

void open_lightbox(Editor& e, BlockId block, gui::Window& window, EditorCx& cx) {
  Lightbox lb;
  e.engine().document().for_each_block([&](const model::Block& b) {
    if (b.kind.is<model::BlockKind::Image>()) lb.images.push_back(b.id);
  });
  auto at = std::find(lb.images.begin(), lb.images.end(), block);
  // A block that is not among the document's pictures opens the viewer on the first one.
  lb.index = at == lb.images.end() ? 0 : size_t(at - lb.images.begin());
  const gui::Instant now = cx.app().now();
  lb.opened_at = lb.last_activity = now;
  // One second back is beyond the 0.2 seconds lb_frame allows for a fade, so the controls do not
  // count as changing when the viewer opens.
  lb.chrome_changed_at = now - std::chrono::seconds(1);
  lb.viewport = window.viewport_size();
  image::ui(e).lightbox = std::move(lb);
  image::ui(e).chrome_task = gui::Task();
  // The focus handle is made on first use and kept for later openings.
  if (!image::ui(e).viewer_focus) image::ui(e).viewer_focus = cx.app().focus_handle();
  window.focus(*image::ui(e).viewer_focus);
  cx.notify();
}

void lb_close(Editor& e, gui::Window& window, EditorCx& cx) {
  // A second call during the fade is ignored, as it would start the 0.2 seconds again. The record
  // stays until lb_frame finds them over, but the keyboard returns to the editor at once.
  if (!image::ui(e).lightbox || image::ui(e).lightbox->closing_at) return;
  image::ui(e).lightbox->closing_at = cx.app().now();
  window.focus(e.focus_handle());
  cx.notify();
}

void lb_step(Editor& e, int by, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  Lightbox& lb = *image::ui(e).lightbox;
  // Signed arithmetic lets index 0 with a step of -1 become -1 and be refused. Stepping stops at
  // both ends and does not wrap round.
  const int64_t next = int64_t(lb.index) + by;
  if (next < 0 || next >= int64_t(lb.images.size())) return;
  lb.index = size_t(next);
  lb.rotation = 0;
  lb.one_to_one = false;
  // The fit is left to lb_frame, which runs it once the new picture's size can be looked up.
  lb.fit_pending = true;
  cx.notify();
}

void lb_fit(Editor& e) {
  if (!image::ui(e).lightbox) return;
  Lightbox& lb = *image::ui(e).lightbox;
  auto shown = lb.shown();
  auto src = shown ? lb_source(e, *shown) : std::nullopt;
  if (!src) return;
  float w = src->size.w, h = src->size.h;
  if (lb.rotation % 2) std::swap(w, h);
  const float vw = lb.viewport.w, vh = lb.viewport.h;
  if (w <= 0 || h <= 0) return;
  // Tall, narrow pictures such as long screenshots are fitted by width and start at their top. For
  // 1000 x 3000 in a viewport of 1200 x 800, zoom is min(1140, 520) / 1000 = 0.52, the shown
  // height 1560 and pan.y (1560 - 800) / 2 = 380, the furthest lb_clamp allows.
  if (w > 400 && h / w > 2.4f && h >= vh) {
    lb.zoom = std::min(0.95f * vw, 520.f) / w;
    lb.pan = {0, (lb.zoom * h - vh) / 2};
  } else {
    // The cap limits how far small pictures are enlarged. In a viewport of 1200 x 800, 300 x 200
    // would fit at 3.6 but stops at 2.55, while 2000 x 1000 is bound by its width to 0.57.
    const float cap = (w < 400 || h < 400) ? 2.55f : (w < 800 || h < 800) ? 2.f : 1.f;
    lb.zoom = std::min({cap, 0.95f * vw / w, 0.9f * vh / h});
    lb.pan = {0, 0};
  }
  lb.fit_pending = false;
}

void lb_clamp(Editor& e) {
  if (!image::ui(e).lightbox) return;
  auto s = shown_size(e);
  if (!s) return;
  Lightbox& lb = *image::ui(e).lightbox;
  // A side that fits is centred; a longer one may move until its edge meets the viewport's. With d
  // = 1000 and v = 800 the limit is 100, so a pan of 250 becomes 100.
  auto limit = [](float pan, float d, float v) {
    if (v >= d) return 0.f;
    const float m = (d - v) / 2;
    return std::min(std::max(pan, -m), m);
  };
  lb.pan = {limit(lb.pan.x, s->w, lb.viewport.w), limit(lb.pan.y, s->h, lb.viewport.h)};
}

void lb_zoom(Editor& e, float factor, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  Lightbox& lb = *image::ui(e).lightbox;
  const float old = lb.zoom;
  lb.zoom = std::min(std::max(old * factor, 0.1f), 5.f);
  // Scaling the pan by the zoom reached, not the one asked for, keeps the same picture point at
  // the viewport's centre even at the limits of 0.1 and 5. Going from 1 to 1.5 turns a pan of 100
  // into 150.
  lb.pan = {lb.pan.x * lb.zoom / old, lb.pan.y * lb.zoom / old};
  lb.one_to_one = false;
  lb_clamp(e);
  cx.notify();
}

void lb_toggle(Editor& e, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  Lightbox& lb = *image::ui(e).lightbox;
  // The flag alone is not enough: a refit after a window resize changes the zoom without clearing
  // it.
  if (lb.one_to_one && std::abs(lb.zoom - 1.f) <= 0.01f) {
    lb_fit(e);
  } else {
    lb.zoom = 1;
    lb.pan = {0, 0};
    lb.one_to_one = true;
    lb_clamp(e);
  }
  cx.notify();
}

void lb_rotate(Editor& e, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  Lightbox& lb = *image::ui(e).lightbox;
  // Counts quarter turns anticlockwise and returns to 0 after 3. The zoom stays as it is, and
  // lb_frame sees the new value and has the turned copy decoded.
  lb.rotation = uint8_t((lb.rotation + 1) % 4);
  lb.pan = {0, 0};
  lb_clamp(e);
  cx.notify();
}

void lb_show_chrome(Editor& e, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  Lightbox& lb = *image::ui(e).lightbox;
  const gui::Instant now = cx.app().now();
  lb.last_activity = now;
  if (!lb.chrome) {
    lb.chrome = true;
    lb.chrome_changed_at = now;
    cx.notify();
  }
  // The viewer may have been closed or used again by the time this runs, so the callback looks up
  // the record afresh and checks the last activity itself. The limit is just under 5 seconds so
  // that a timer firing a touch early still hides the controls.
  image::ui(e).chrome_task = cx.spawn_after(std::chrono::seconds(5), [](Editor& ed, EditorCx& c) {
    if (!image::ui(ed).lightbox || !image::ui(ed).lightbox->chrome) return;
    Lightbox& l = *image::ui(ed).lightbox;
    const gui::Instant t = c.app().now();
    if (gui::seconds(t - l.last_activity) < 4.99f) return;
    l.chrome = false;
    l.chrome_changed_at = t;
    c.notify();
  });
}

void lb_press(Editor& e, gui::Point p, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  // Keeps the press point together with the pan at that moment; lb_move works from both, so
  // rounding or clamping on the way does not add up.
  image::ui(e).lightbox->drag = std::pair{p, image::ui(e).lightbox->pan};
  image::ui(e).lightbox->moved = false;
  cx.notify();
}

void lb_move(Editor& e, gui::Point p, bool held, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  lb_show_chrome(e, cx);
  Lightbox& lb = *image::ui(e).lightbox;
  if (!lb.drag) return;
  // The button was let go without lb_release being told, so the drag ends here and does not count
  // as a click.
  if (!held) {
    lb.drag.reset();
    cx.notify();
    return;
  }
  const gui::Point t{p.x - lb.drag->first.x, p.y - lb.drag->first.y};
  // Up to 5 pixels of travel still counts as a click: an offset of (3, 4) is exactly 5 and does
  // not set the flag. It is set even when the picture fits and cannot be panned, so such a drag
  // does not close the viewer.
  if (std::hypot(t.x, t.y) > 5) lb.moved = true;
  auto s = shown_size(e);
  if (s && (s->w > lb.viewport.w + 0.5f || s->h > lb.viewport.h + 0.5f)) {
    lb.pan = {lb.drag->second.x + t.x, lb.drag->second.y + t.y};
    lb_clamp(e);
  }
  cx.notify();
}

void lb_release(Editor& e, gui::Window& window, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  Lightbox& lb = *image::ui(e).lightbox;
  // Needs a press the viewer itself received, so the release of an earlier press does not close
  // it.
  const bool click = lb.drag && !lb.moved && !lb.closing_at;
  lb.drag.reset();
  if (click) lb_close(e, window, cx);
  cx.notify();
}

void lb_wheel(Editor& e, const gui::ScrollWheelEvent& ev, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  gui::Point d;
  if (auto* px = std::get_if<gui::Pixels>(&ev.delta)) d = px->delta;
  else d = {std::get<gui::Lines>(ev.delta).x * 150, std::get<gui::Lines>(ev.delta).y * 150};
  // Control (the Super key here) divides by 100; Command (the Ctrl key) by 400.
  const float g = ev.modifiers.control ? 100.f : ev.modifiers.command ? 400.f : 0.f;
  if (g > 0) {
    // Equal turns up and down cancel out within the zoom limits: with g = 100, a delta of 50 zooms
    // by 1.5 and -50 by 1 / 1.5.
    const float f = 1 + std::abs(d.y) / g;
    lb_zoom(e, d.y > 0 ? f : 1 / f, cx);
    return;
  }
  Lightbox& lb = *image::ui(e).lightbox;
  lb.pan = {lb.pan.x + 3 * d.x, lb.pan.y + 3 * d.y};
  lb_clamp(e);
  cx.notify();
}

bool save_picture(const std::filesystem::path& from, const Crop& crop, const std::filesystem::path& to) {
  // Written where the person chose, from that folder's descriptor; never through a link at
  // the name.
  auto target = store::Confined::chosen(to);
  if (!target) return false;
  if (crop == Crop{0, 0, 1, 1}) {
    // The picture as it is, read from the library's descriptor (or its own folder's, for a
    // picture of a document opened in place), never through a link.
    auto in = library_files::open_read(from);
    return in && library_files::stream_into(in->get(), target->folder, target->name);
  }
  auto cut = decode_rotated(from, crop, 0);
  if (!cut) return false;
  std::string ext = to.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  if (ext.empty()) return false;
  // The cut picture is encoded in memory first, so a format Qt cannot write fails before anything
  // is written at the target.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, QByteArray::fromStdString(ext).toLower());
  if (!writer.write(*cut)) return false;
  return bool(target->folder.write(target->name, std::string_view(bytes.constData(), size_t(bytes.size()))));
}

void lb_download(Editor& e, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  auto shown = image::ui(e).lightbox->shown();
  auto src = shown ? lb_source(e, *shown) : std::nullopt;
  if (!src) return;
  std::string ext;
  // The extension offered follows the file's content, then its name, then "png".
  if (auto h = sniff_file(src->path)) ext = std::string(h->ext);
  if (ext.empty()) {
    ext = src->path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
  }
  if (ext.empty()) ext = "png";
  std::filesystem::path start = base::download_dir().value_or(store::home_dir().value_or("/"));
  gui::WeakEntity<Editor> weak = cx.weak();
  // A copy, because the viewer may have moved on or closed before a path is chosen.
  LbSource s = *src;
  gui::prompt_for_new_path(cx.app(), start, "image." + ext,
                           [weak, s](std::optional<std::filesystem::path> to, gui::App& app) {
                             if (!to) return;
                             // The completion callback shares ownership, so the task object
                             // outlives this lambda.
                             auto task = std::make_shared<gui::Task>();
                             *task = app.background<bool>(
                                 [s, to = *to](gui::StopToken) { return save_picture(s.path, s.crop, to); },
                                 [weak, task](bool ok, gui::App& a) {
                                   if (ok) return;
                                   weak.update(a, [](Editor& ed, EditorCx& c) {
                                     ed.toast_kind(ui::ToastKind::Error, std::string(WRITE_MESSAGE), c);
                                   });
                                 });
                           });
}

void lb_frame(Editor& e, gui::Window& window, EditorCx& cx) {
  if (!image::ui(e).lightbox) return;
  Lightbox& lb = *image::ui(e).lightbox;
  const gui::Instant now = cx.app().now();
  if (lb.closing_at && gui::seconds(now - *lb.closing_at) >= 0.2f) {
    // This destroys the record lb refers to, so the function must return without touching lb
    // again.
    image::ui(e).lightbox.reset();
    image::ui(e).chrome_task = gui::Task();
    return;
  }
  gui::Size vp = window.viewport_size();
  if (vp.w != lb.viewport.w || vp.h != lb.viewport.h) {
    lb.viewport = vp;
    lb.fit_pending = true;
  }
  auto shown = lb.shown();
  auto src = shown ? lb_source(e, *shown) : std::nullopt;
  if (!src) {
    if (!lb.closing_at) {
      lb.closing_at = now;
      window.focus(e.focus_handle());
    }
  } else {
    if (lb.fit_pending) lb_fit(e);
    if (lb.rotation != 0 && !(lb.rotated && lb.rotated->block == *shown && lb.rotated->rotation == lb.rotation)) {
      // The entry is stored before the decode starts, with no copy yet, so later frames find it
      // and do not start another. A failed decode leaves it empty and is not repeated for the same
      // block and turn.
      lb.rotated = Lightbox::Rotated{*shown, lb.rotation, nullptr};
      gui::WeakEntity<Editor> weak = cx.weak();
      const BlockId block = *shown;
      const uint8_t turns = lb.rotation;
      using Copy = std::shared_ptr<const gui::RenderImage>;
      // As sharp as the viewer may hold, whatever the zoom.
      const uint32_t fit = image::ui(e).dims(src->path)
                               ? decode_fit(*image::ui(e).dims(src->path), gui::Size{1e9f, 1e9f})
                               : 0;
      lb.rotate_task = cx.app().background<Copy>(
          [path = src->path, crop = src->crop, turns, fit](gui::StopToken) -> Copy {
            auto img = decode_rotated(path, crop, turns, QSize(int(fit), int(fit)));
            if (!img) return nullptr;
            auto r = std::make_shared<gui::RenderImage>();
            r->frames.push_back({std::move(*img), 0});
            return r;
          },
          [weak, block, turns](Copy copy, gui::App& app) {
            if (!copy) return;
            weak.update(app, [&](Editor& ed, EditorCx& c) {
              if (!image::ui(ed).lightbox) return;
              auto& rot = image::ui(ed).lightbox->rotated;
              // The person may have stepped or turned again meanwhile; a copy that no longer
              // matches the entry is discarded.
              if (rot && rot->block == block && rot->rotation == turns && !rot->copy) {
                rot->copy = copy;
                c.notify();
              }
            });
          });
    }
  }
  // Asks for further frames only while opening, the controls or closing are within their 0.2
  // seconds. For closing, this also brings the frame on which the check at the top removes the
  // record.
  for (gui::Instant at : {lb.opened_at, lb.chrome_changed_at, lb.closing_at.value_or(gui::Instant{})})
    if (gui::seconds(now - at) < 0.2f) window.request_animation_frame();
}

}  // namespace editor::image
