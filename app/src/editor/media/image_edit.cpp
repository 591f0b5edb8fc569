/*
 * Runs the pointer gestures, crop mode, toolbar actions and web downloads of image blocks. Each
 * gesture keeps its state in `image::ui(e)`: a press fills `resize` or `crop_edit`, `drag_to`
 * advances whichever is active, and `end_drag` finishes it. A resize writes the block's size on
 * every move, while a crop stays in `crop_edit` as fractions of the whole picture until
 * `save_crop` puts it in the document. `image_frame` ends a crop whose block or caret has gone
 * elsewhere. Downloads go from the editor's queue to a record shared by the application, and their
 * outcome returns to each waiting editor.
 */
#include "editor/media/image_edit.h"
#include "editor/media/image_ui.h"
#include "editor/view/captions.h"

#include <cmath>

#include "editor/media/doc_images.h"
#include "editor/media/download.h"
#include "editor/view/editor.h"
#include "editor/view/feature.h"
#include "store/paths.h"
#include "store/store.h"
#include "ui/text_field.h"

namespace editor::image {

using view::Editor;
using view::EditorCx;

namespace {

// Null both for a block that no longer exists and for one of another kind. Gestures span many
// events, so they look the block up again each time instead of keeping this pointer.
const model::BlockKind::Image* image_of(const Editor& e, BlockId id) {
  const model::Block* b = e.engine().block(id);
  return b ? b->kind.get_if<model::BlockKind::Image>() : nullptr;
}

// Rounds half away from zero.
float round_away(float v) { return std::round(v); }

// All four edges count as inside.
bool inside(gui::Bounds b, gui::Point p) {
  return p.x >= b.left() && p.x <= b.right() && p.y >= b.top() && p.y <= b.bottom();
}

// Leaves exactly the state `image_selected` tests for: focus, no block or cell selection, and a
// collapsed caret on the block.
void caret_on(Editor& e, BlockId block, gui::Window& window) {
  window.focus(e.focus_handle());
  e.edit().clear_block_sel();
  e.edit().clear_cell_sel();
  e.edit().collapse(core::Pos{block, 0});
}

}  // namespace

// A width recorded for this block in `widths` wins over the page's width. The natural size is
// looked up only when the source resolves to a file; otherwise `geometry` gets none and works from
// the stored values.
std::optional<Geometry> image_geo(const Editor& e, BlockId block) {
  const auto* img = image_of(e, block);
  if (!img) return std::nullopt;
  float available = e.geometry().page_layout.width;
  if (auto it = image::ui(e).widths.find(block); it != image::ui(e).widths.end()) available = it->second;
  std::optional<std::pair<float, float>> natural;
  Resolved r = image::ui(e).resolve(img->src);
  if (r.is_file()) natural = image::ui(e).dims(r.path);
  return geometry(img->width, img->height, img->crop, natural, available);
}

// While a caption is being edited, its block alone counts as selected, whatever the focus and
// caret say.
bool image_selected(const Editor& e, BlockId block, bool focused) {
  if (caption::ui(e).edit) return *caption::ui(e).edit == block;
  const core::Core& c = e.engine();
  return focused && !c.selection().block_sel && !c.selection().cell_sel && c.selection().anchor == c.selection().head && c.selection().head.block == std::optional(block) &&
         image_of(e, block) != nullptr;
}

void image_hover(Editor& e, gui::Point p, EditorCx& cx) {
  std::optional<BlockId> found;
  for (const auto& [id, b] : *image::ui(e).bounds) {
    gui::Bounds grown = b;
    // Only the image already hovered gets the margin: a box from 50 to 150 is then hit from 41 to
    // 159.
    if (image::ui(e).hovered == id) grown = gui::Bounds{{b.left() - 9, b.top() - 9}, {b.size.w + 18, b.size.h + 18}};
    if (inside(grown, p)) {
      found = id;
      // A hit in the margin alone keeps the search going, so a later box that really holds the
      // point can replace it.
      if (inside(b, p)) break;  // inside a box beats the margin of another
    }
  }
  if (found != image::ui(e).hovered) {
    image::ui(e).hovered = found;
    cx.notify();
  }
}

// ---- resizing ----

void start_resize(Editor& e, BlockId block, bool left, gui::CursorStyle cursor, float x, gui::Window& window,
                  EditorCx& cx) {
  auto g = image_geo(e, block);
  if (!g) return;
  caret_on(e, block, window);
  e.menus().close_menu();
  const model::Block* b = e.engine().block(block);
  Resize r;
  r.block = block;
  r.start_x = x;
  r.start_width = g->width;
  // Dragging the left handle to the left gives a negative distance, which must make the picture
  // wider.
  r.direction = left ? -1 : 1;
  // A centred picture grows on both sides, so its width must change by twice the pointer's travel
  // for the edge to follow the pointer.
  r.factor = b && b->align == model::Align::Center ? 2.f : 1.f;
  // Never below 32, so that the upper limit in `resize_to` cannot fall under its lower one.
  r.max_width = std::max(g->available, 32.f);
  r.ratio = g->height / g->width;
  r.cursor = cursor;
  image::ui(e).resize = r;
  cx.notify();
}

void resize_to(Editor& e, float x, EditorCx& cx) {
  if (!image::ui(e).resize) return;
  Resize& r = *image::ui(e).resize;
  // Measured from the press, not from the last move, so rounding does not add up. A centred
  // picture 400 wide, pulled 30 px by its right handle, becomes 30 * 1 * 2 + 400 = 460, before the
  // limits apply.
  float w = round_away(x - r.start_x) * float(r.direction) * r.factor + r.start_width;
  w = std::min(std::max(w, 32.f), r.max_width);
  const auto* img = image_of(e, r.block);
  if (!img) return;
  if (img->width && std::abs(*img->width - w) < 0.01f) return;
  // The undo checkpoint is taken once, just before the first real change. The whole drag is
  // therefore one undo step, and a press without movement adds none.
  if (r.phase == Resize::Phase::Started) {
    if (std::abs(w - r.start_width) < 0.01f) return;
    e.edit().checkpoint(core::EditKind::Structural);
    r.phase = Resize::Phase::Changed;
  }
  if (model::Block* b = e.edit().block_mut(r.block))
    if (auto* i = b->kind.get_if<model::BlockKind::Image>()) {
      i->width = w;
      i->height = r.ratio * w;
    }
  cx.notify();
}

void end_resize(Editor& e, EditorCx& cx) {
  if (!image::ui(e).resize) return;
  // Read before the reset below destroys the state.
  bool changed = image::ui(e).resize->phase == Resize::Phase::Changed;
  image::ui(e).resize.reset();
  if (changed) e.report_change(cx);
  cx.notify();
}

// ---- cropping ----

namespace {

// The whole picture's size as crop mode shows it.
gui::Size crop_shown(const Geometry& g) {
  // Fits the whole picture into the available width without enlarging it: 1000 × 500 with 800
  // available gives a scale of 0.8, so 800 × 400.
  float s = std::min(std::max(g.available, 32.f) / g.full_width, 1.f);
  return {g.full_width * s, g.full_height * s};
}

// `x` and `y` tell which edges a handle moves: -1 for left or top, 1 for right or bottom, 0 for
// neither.
struct Area {
  int8_t x, y;
  gui::CursorStyle cursor;
};
// Indexed by the hit area's number, so the order must match the callers' numbering. The first and
// last entries both move the box.
constexpr Area AREAS[10] = {
    {0, 0, gui::CursorStyle::OpenHand},         {-1, -1, gui::CursorStyle::ResizeNwse},
    {1, -1, gui::CursorStyle::ResizeNesw},      {-1, 1, gui::CursorStyle::ResizeNesw},
    {1, 1, gui::CursorStyle::ResizeNwse},       {-1, 0, gui::CursorStyle::ResizeLeftRight},
    {1, 0, gui::CursorStyle::ResizeLeftRight},  {0, -1, gui::CursorStyle::ResizeUpDown},
    {0, 1, gui::CursorStyle::ResizeUpDown},     {0, 0, gui::CursorStyle::OpenHand},
};

}  // namespace

void press_crop_area(Editor& e, int index, gui::Point point, int clicks, gui::Window& window, EditorCx& cx) {
  if (!image::ui(e).crop_edit || index < 0 || index > 9) return;
  const bool move = index == 0 || index == 9;
  // A double click on the box saves the crop and starts no drag.
  if (move && clicks == 2) {
    save_crop(e, true, window, cx);
    return;
  }
  CropEdit& c = *image::ui(e).crop_edit;
  auto g = image_geo(e, c.block);
  if (!g) return;
  gui::Size s = crop_shown(*g);
  // Turns the fractions into pixels of the shown picture: 0.25 to 0.75 of a width of 800 becomes x
  // = 200, width 400. `crop_drag_to` works from this snapshot for the whole drag.
  c.start_rect = {c.rect[0] * s.w, c.rect[1] * s.h, (c.rect[2] - c.rect[0]) * s.w, (c.rect[3] - c.rect[1]) * s.h};
  c.start_point = point;
  c.shown_size = s;
  c.edge_x = AREAS[index].x;
  c.edge_y = AREAS[index].y;
  c.cursor = move ? gui::CursorStyle::ClosedHand : AREAS[index].cursor;
  c.drag = move ? CropEdit::Drag::Move : CropEdit::Drag::Handle;
  cx.notify();
}

void crop_drag_to(Editor& e, bool lock, gui::Point p, EditorCx& cx) {
  if (!image::ui(e).crop_edit || image::ui(e).crop_edit->drag == CropEdit::Drag::Idle) return;
  CropEdit& c = *image::ui(e).crop_edit;
  const float dx = p.x - c.start_point.x, dy = p.y - c.start_point.y;
  const auto [sx, sy, sw, sh] = c.start_rect;
  const float W = c.shown_size.w, H = c.shown_size.h;
  float x = sx, y = sy, w = sw, h = sh;
  if (c.drag == CropEdit::Drag::Move) {
    // Moving keeps the size, so the box stops at the picture's borders instead of shrinking.
    x = std::min(std::max(sx + dx, 0.f), W - sw);
    y = std::min(std::max(sy + dy, 0.f), H - sh);
  } else {
    if (c.edge_x == 1) w = std::min(std::max(sw + dx, 32.f), W - sx);
    if (c.edge_x == -1) {
      // The right edge stays fixed: with x = 200 and width 400, a move of -50 gives x = 150 and
      // width 450, still ending at 600. The upper limit keeps the box at least 32 wide.
      x = std::min(std::max(sx + dx, 0.f), sx + sw - 32);
      w = sx + sw - x;
    }
    if (c.edge_y == 1) h = std::min(std::max(sh + dy, 32.f), H - sy);
    if (c.edge_y == -1) {
      y = std::min(std::max(sy + dy, 0.f), sy + sh - 32);
      h = sy + sh - y;
    }
    // The ratio is the one at the press. It is applied after the free limits, so the recomputed
    // side may break them and is tested again at the end of this block.
    if (lock && sh > 0) {
      const float r = sw / sh;
      if (c.edge_x != 0 && c.edge_y == 0) {
        // A side handle changes the other dimension around its middle: a 400 × 200 box narrowed to
        // 300 becomes 150 high and starts 25 px lower.
        h = w / r;
        y = sy + (sh - h) / 2;
      } else if (c.edge_x == 0 && c.edge_y != 0) {
        w = h * r;
        x = sx + (sw - w) / 2;
      } else if (sw <= sh) {  // a corner of a box no wider than high: the width leads
        h = w / r;
        // The edge opposite the dragged corner stays in place.
        y = c.edge_y == -1 ? sy + sh - h : sy;
      } else {
        w = h * r;
        x = c.edge_x == -1 ? sx + sw - w : sx;
      }
      // A locked box that does not fit is refused as a whole, because limiting one side would
      // break the ratio; the last accepted crop stays. The small tolerances absorb float rounding.
      if (w < 31.99f || h < 31.99f || x < -0.01f || y < -0.01f || x + w > W + 0.01f || y + h > H + 0.01f) return;
    }
  }
  auto clamp01 = [](float v) { return std::min(std::max(v, 0.f), 1.f); };
  Crop next{clamp01(x / W), clamp01(y / H), clamp01((x + w) / W), clamp01((y + h) / H)};
  if (next == c.rect) return;
  c.rect = next;
  cx.notify();
}

void end_crop_drag(Editor& e, EditorCx& cx) {
  // Only the drag ends here. The crop stays open for further changes until it is saved or dropped.
  if (!image::ui(e).crop_edit || image::ui(e).crop_edit->drag == CropEdit::Drag::Idle) return;
  image::ui(e).crop_edit->drag = CropEdit::Drag::Idle;
  cx.notify();
}

bool dragging(const Editor& e) {
  return image::ui(e).resize || (image::ui(e).crop_edit && image::ui(e).crop_edit->drag != CropEdit::Drag::Idle);
}

void drag_to(Editor& e, gui::Point p, bool shift, EditorCx& cx) {
  if (image::ui(e).resize) resize_to(e, p.x, cx);
  else crop_drag_to(e, shift, p, cx);
}

void end_drag(Editor& e, EditorCx& cx) {
  // Both calls return at once when their gesture is not running, so neither needs a test here.
  end_resize(e, cx);
  end_crop_drag(e, cx);
}

void save_crop(Editor& e, bool refocus, gui::Window& window, EditorCx& cx) {
  if (!image::ui(e).crop_edit) return;
  // Copied because the reset on the next line destroys the original, and its block and rectangle
  // are still needed.
  CropEdit c = *image::ui(e).crop_edit;
  image::ui(e).crop_edit.reset();
  Crop rounded;
  for (size_t i = 0; i < 4; ++i)
    rounded[i] = std::min(std::max(float(std::round(double(c.rect[i]) * 10000) / 10000), 0.f), 1.f);
  // None from `valid_crop` is treated as the whole picture, and the block's stored crop is then
  // cleared.
  std::optional<Crop> next = valid_crop(rounded);
  if (auto g = image_geo(e, c.block)) {
    const Crop whole{0, 0, 1, 1};
    // Without this test, opening and closing crop mode would leave an empty undo step.
    if (next.value_or(whole) != g->crop) {
      const gui::Size s = crop_shown(*g);
      const Crop k = next.value_or(whole);
      e.edit().checkpoint(core::EditKind::Structural);
      if (model::Block* b = e.edit().block_mut(c.block))
        if (auto* i = b->kind.get_if<model::BlockKind::Image>()) {
          i->crop = next;
          // The block takes the size its cropped part had in crop mode: half of a shown width of
          // 800 is stored as 400.
          i->width = (k[2] - k[0]) * s.w;
          i->height = (k[3] - k[1]) * s.h;
        }
      e.report_change(cx);
    }
  }
  if (refocus && image_of(e, c.block)) caret_on(e, c.block, window);
  cx.notify();
}

// ---- toolbar actions ----

void crop_action(Editor& e, BlockId block, gui::Window& window, EditorCx& cx) {
  // The same action opens and closes crop mode: a second use on the block saves.
  if (image::ui(e).crop_edit && image::ui(e).crop_edit->block == block) {
    save_crop(e, true, window, cx);
    return;
  }
  // There is one `crop_edit` per editor, so a crop on another block is saved before it is
  // replaced. The caret is left alone.
  if (image::ui(e).crop_edit) save_crop(e, false, window, cx);
  auto g = image_geo(e, block);
  // Refuses pictures displayed smaller than the 32 px minimum the handles keep.
  if (!g || g->width < 32 || g->height < 32) return;
  CropEdit c;
  c.block = block;
  c.rect = g->crop;
  image::ui(e).crop_edit = c;
  cx.notify();
}

void reset_action(Editor& e, BlockId block, gui::Window&, EditorCx& cx) {
  // Drops an open crop unsaved, on whichever block it is, even when there is nothing to reset.
  image::ui(e).crop_edit.reset();
  const auto* img = image_of(e, block);
  if (auto crop = img ? valid_crop(img->crop) : std::nullopt) {
    const Crop k = *crop;
    e.edit().checkpoint(core::EditKind::Structural);
    if (model::Block* b = e.edit().block_mut(block))
      if (auto* i = b->kind.get_if<model::BlockKind::Image>()) {
        i->crop.reset();
        // Undoes the shrinking by the crop, so the picture keeps its scale: 400 wide showing 0.25
        // to 0.75 becomes 400 / 0.5 = 800.
        if (i->width) *i->width /= (k[2] - k[0]);
        if (i->height) *i->height /= (k[3] - k[1]);
      }
    e.report_change(cx);
  }
  cx.notify();
}

void caption_action(Editor& e, BlockId block, gui::Window& window, EditorCx& cx) {
  if (image::ui(e).crop_edit) save_crop(e, false, window, cx);
  const auto* img = image_of(e, block);
  if (!img) return;
  // Only a missing caption is replaced by an empty one; existing text stays.
  if (!img->caption)
    if (model::Block* b = e.edit().block_mut(block)) b->kind.get_if<model::BlockKind::Image>()->caption = "";
  caption::ui(e).edit = block;
  // The field exists once its row was drawn with a caption; make it now so it can take focus.
  if (!caption::ui(e).fields.contains(block)) e.ensure_captions({caption::Entry{block, false, img->caption.value_or("")}}, window, cx);
  if (auto it = caption::ui(e).fields.find(block); it != caption::ui(e).fields.end())
    window.focus(it->second.field.read(cx.app()).focus_handle);
  cx.notify();
}

void align_action(Editor& e, BlockId block, model::Align align, gui::Window& window, EditorCx& cx) {
  e.edit().set_align({block}, align);
  e.changed(window, cx);
}

// ---- sources and downloads ----

void retry_image(Editor& e, const std::string& source, EditorCx& cx) {
  const gui::Instant now = cx.app().now();
  // An ignored request returns before the time is stored, so repeated clicks do not extend the
  // wait.
  if (auto it = image::ui(e).retry_at.find(source); it != image::ui(e).retry_at.end() && now - it->second < std::chrono::seconds(5))
    return;
  image::ui(e).retry_at[source] = now;
  image::ui(e).remote_downloads.erase(source);
  std::optional<std::filesystem::path> path;
  // Web pictures live in the download folder under a name derived from the address; other sources
  // are looked up in the library and may have no path.
  if (source.starts_with("http://") || source.starts_with("https://"))
    path = image::ui(e).remote() / remote_name(source);
  else
    path = store::image_path_in(store::Store::root_dir(), source);
  if (path) {
    image::ui(e).dims_cache.erase(path->string());
    remove_picture(gui::ImageSource::file(*path));
  }
  // Bumped even when the source has no path.
  ++image::ui(e).download_generation;
  cx.notify();
}

namespace {

// Downloads in flight in one application, by destination and address: each waiting editor
// gets the outcome. The record lives with the App, so closing it drops its downloads and a
// later App never waits on one that can no longer finish.
struct InFlight {
  // Called in the order they joined, all with the same result.
  std::vector<std::function<void(bool, gui::App&)>> waiters;
  gui::Task task;
};
struct Downloads {
  std::unordered_map<std::string, InFlight> by_key;
};

void join_download(gui::App& app, const std::string& url, const std::filesystem::path& dest,
                   std::function<void(bool, gui::App&)> done) {
  if (!app.has_global<Downloads>()) app.set_global(Downloads{});
  auto& by_key = app.global<Downloads>().by_key;
  // The destination is part of the key, so one address saved to two places is downloaded twice.
  const std::string key = dest.string() + "\n" + url;
  auto [it, fresh] = by_key.try_emplace(key);
  it->second.waiters.push_back(std::move(done));
  // Later callers only add themselves to the waiters; the first one starts the task.
  if (!fresh) return;
  it->second.task = app.background<bool>(
      [url, dest](gui::StopToken stop) { return download(url, dest, [stop] { return stop.stop_requested(); }); },
      [key](bool ok, gui::App& a) {
        // The record is taken out before the waiters run. One that asks for the same download
        // again then starts a new one, instead of changing the list being walked.
        auto node = a.global<Downloads>().by_key.extract(key);
        if (node.empty()) return;
        for (auto& w : node.mapped().waiters) w(ok, a);
      });
}

}  // namespace

void start_downloads(Editor& e, EditorCx& cx) {
  // Addresses are collected first so that the map is not changed while it is being walked.
  std::vector<std::string> queued;
  for (auto& [url, state] : image::ui(e).remote_downloads)
    if (state == Remote::Queued) queued.push_back(url);
  gui::WeakEntity<Editor> weak = cx.weak();
  for (const std::string& url : queued) {
    // Marked before joining, so the next call does not queue the same address again.
    image::ui(e).remote_downloads[url] = Remote::Running;
    join_download(cx.app(), url, image::ui(e).remote() / remote_name(url), [weak, url](bool ok, gui::App& app) {
      weak.update(app, [&](Editor& ed, EditorCx& c) {
        // Success removes the entry. A failure stays as `Failed`, which this function does not
        // pick up again.
        if (ok) image::ui(ed).remote_downloads.erase(url);
        else image::ui(ed).remote_downloads[url] = Remote::Failed;
        ++image::ui(ed).download_generation;
        c.notify();
      });
    });
  }
}

void image_frame(Editor& e, gui::Window& window, EditorCx& cx) {
  if (!image::ui(e).crop_edit) return;
  const BlockId block = image::ui(e).crop_edit->block;
  if (!image_of(e, block)) {
    // Dropped without saving, as there is no image left to write the crop to.
    image::ui(e).crop_edit.reset();
    return;
  }
  // A held handle, or editing this picture's caption, keeps the crop open wherever the caret is.
  if (image::ui(e).crop_edit->drag != CropEdit::Drag::Idle || caption::ui(e).edit == std::optional(block)) return;
  const core::Core& c = e.engine();
  // The caret counts as still here when the block selection is exactly this block or, without one,
  // when a collapsed caret stands on it.
  bool left = c.selection().block_sel ? !(c.selection().block_sel->anchor == block && c.selection().block_sel->head == block)
                          : !(c.selection().anchor == c.selection().head && c.selection().head.block == std::optional(block));
  // No refocus, or the caret would be pulled back from where the person just put it.
  if (left) save_crop(e, false, window, cx);
}

float toolbar_width(bool crop, bool reset) {
  const int buttons = 4 + (crop ? 1 : 0) + (reset ? 1 : 0);
  const int separators = crop ? 2 : 1;
  const int items = buttons + separators;
  // Gaps of 8 between items, 24 per button, 1 per separator and 18 in addition. With crop and
  // reset there are 6 buttons and 2 separators: 56 + 144 + 2 + 18 = 220; with neither it is 147.
  return float((items - 1) * 8 + buttons * 24 + separators + 18);
}

gui::Point toolbar_place(gui::Bounds image, gui::Bounds vp, float width) {
  float left = image.left() + image.size.w / 2 - width / 2;
  left = std::max(left, vp.left() + 8);
  left = std::min(left, vp.left() + vp.size.w - width - 8);  // wins when the viewport is too narrow
  // Above the image when 50 px are free there, else 8 px below it. An image at 100 in a viewport
  // starting at 60 has only 40, so the toolbar goes below.
  float top = vp.top() <= image.top() - 50 ? image.top() - 50 : image.bottom() + 8;
  return {left, top};
}

namespace {

// Crops in progress, and pictures stored in the library for the editor.
class ImageFeature final : public view::Feature {
 public:
  // Escape ends a crop without saving it.
  bool escape(Editor& e, bool, gui::Window&, EditorCx& cx) override { return drop_crop(e, cx); }
  // True only when a crop was open. Enter and SelectAll save it, and only Enter puts the caret
  // back on the image; Delete and History discard it.
  bool key(Editor& e, view::FeatureKey key, gui::Window& window, EditorCx& cx) override {
    switch (key) {
      case view::FeatureKey::Enter:
        if (!image::ui(e).crop_edit) return false;
        save_crop(e, true, window, cx);
        return true;
      case view::FeatureKey::SelectAll:
        if (!image::ui(e).crop_edit) return false;
        save_crop(e, false, window, cx);
        return true;
      case view::FeatureKey::Delete:
      case view::FeatureKey::History: return drop_crop(e, cx);
      default: return false;
    }
  }
  size_t picture_limit() const override { return MAX_PICTURE_BYTES; }
  std::optional<gui::Result<model::Block>> picture_block(std::string_view bytes, std::string_view extension) override {
    return image_block_named(bytes, extension, std::nullopt);
  }
  bool keep_pasted(model::Block& block, std::string& why) override { return localize_pasted_images(block, &why); }

 private:
  static bool drop_crop(Editor& e, EditorCx& cx) {
    if (!image::ui(e).crop_edit) return false;
    image::ui(e).crop_edit.reset();
    cx.notify();
    return true;
  }
};

}  // namespace

// One instance serves every editor. It has no fields of its own, since the crop state is reached
// through the editor passed in.
view::Feature& feature() {
  static ImageFeature f;
  return f;
}

}  // namespace editor::image
