// The document's cover and icon: setting them, presets and uploads, and moving the picture
// inside the cover.
#include <cerrno>
#include <cmath>
#include <random>

#include "base/assets.h"
#include "base/folders.h"
#include "base/library_files.h"
#include "base/localize.h"
#include "dialogs.h"
#include "editor/emoji/cover_icon.h"
#include "editor/emoji/emoji.h"
#include "editor/emoji/emoji_picker.h"
#include "editor/media/cover_ui.h"
#include "editor/media/images.h"
#include "editor/view/editor.h"
#include "store/clock.h"
#include "ui/time_text.h"

namespace editor::cover {

using view::Editor;
using view::EditorCx;
using Mode = Reposition::Mode;

namespace {

void error_toast(Editor& e, std::string_view text, EditorCx& cx) {
  e.toast_kind(ui::ToastKind::Error, settings::label(text), cx);
}

// What the background read of an uploaded picture gives back.
struct Upload {
  enum class Kind : uint8_t { Unreadable, TooLarge, Read } kind = Kind::Unreadable;
  std::string bytes;
};

Upload read_upload(const std::filesystem::path& path) {
  // The person's file, from its own folder: only a regular file, refused unread when huge.
  auto bytes = library_files::read(path, image::MAX_PICTURE_BYTES);
  if (!bytes) return bytes.error().code == EFBIG ? Upload{Upload::Kind::TooLarge, {}} : Upload{};
  return {Upload::Kind::Read, std::move(*bytes)};
}

double round6(double v) { return std::round(v * 1'000'000.0) / 1'000'000.0; }

}  // namespace

// A picture that covers the box fits one axis exactly and spills over on the other; this finds the
// spilling one. A 2000 x 1000 picture in an 800 x 200 box has ratio 2 against 4, so it is drawn
// 800 wide and L = 800 * 1000 / 2000 = 400 high: axis y, overflow 200.
Axis axis_of(const Geometry& g) {
  // Sizes below 1 are raised to 1 so that no ratio divides by zero. box_w may be 0: the first
  // branch then applies and the length, which drag_cover divides by, stays positive.
  const float iw = std::max(g.image_w, 1.f), ih = std::max(g.image_h, 1.f);
  const float bw = g.box_w, bh = std::max(g.box_h, 1.f);
  if (iw / ih > bw / bh) {
    const float L = bh * iw / ih;
    return {true, L, L - bw};
  }
  const float L = bw * ih / iw;
  return {false, L, L - bh};
}

// The focal is a share of the drawn length, measured from the centred position. With length 400
// and overflow 200, 0 gives -100, 0.25 gives 0 (leading edge flush) and -0.25 gives -200 (trailing
// edge flush).
float offset_px(const Axis& a, float focal) {
  const float o = focal * a.length - a.overflow / 2;
  // The clamp stops a gap from opening at either edge. The inner max keeps the range valid when
  // rounding leaves the overflow slightly below zero.
  return std::min(std::max(o, -std::max(a.overflow, 0.f)), 0.f);
}

void set_cover(Editor& e, std::optional<model::Cover> cover, gui::Window& window, EditorCx& cx) {
  // Repositioning ends even when the cover turns out equal, which is why the early return still
  // notifies.
  cover::ui(e).reposition.mode = Mode::Off;
  if (e.engine().document().cover == cover) {
    cx.notify();
    return;
  }
  e.edit().set_cover(std::move(cover));
  // The header changed size, not the caret: the page stays where it is.
  e.changed(window, cx, false);
  cx.notify();
}

// Gives the document a random icon at once and opens the picker on it 200 ms later. The callback
// finds the window again by id, since it may have closed during the wait.
void add_doc_icon(Editor& e, gui::Window& window, EditorCx& cx) {
  set_doc_icon(e, std::string(emoji::random_pick().emoji), window, cx);
  const gui::WindowId wid = window.id();
  cover::ui(e).icon_task = cx.spawn_after(std::chrono::milliseconds(200), [wid](Editor& ed, EditorCx& c) {
    gui::Window* w = c.app().window(wid);
    if (!w) return;
    // toggle_icon_picker would close a picker already open on the icon, so it is called only when
    // none is.
    if (emoji_picker::open_target(ed) != emoji_picker::EmojiTarget::doc_icon()) toggle_icon_picker(ed, *w, c);
  });
}

void apply_preset(Editor& e, std::string_view name, gui::Window& window, EditorCx& cx) {
  std::optional<std::string_view> bytes = assets::find("covers/" + std::string(name) + ".jpg");
  if (!bytes) return;
  auto stored = image::store_image_named(*bytes, "jpg", std::nullopt);
  if (!stored) {
    error_toast(e, stored.error(), cx);
    return;
  }
  set_cover(e, model::Cover{*stored, 0, 0}, window, cx);
}

void random_cover(Editor& e, gui::Window& window, EditorCx& cx) {
  std::random_device rd;
  // The 4 must match the length of GROUPS. Preset numbers start at 1: in a group of 6 a draw of 5
  // gives n = 6, so aurora yields the name aurora-6.
  const Group& g = GROUPS[rd() % 4];
  const int n = int(rd() % unsigned(g.count)) + 1;
  apply_preset(e, std::string(g.word) + "-" + std::to_string(n), window, cx);
}

void upload_cover(Editor&, gui::Window& window, EditorCx& cx) {
  gui::PathPrompt prompt;
  prompt.files = true;
  prompt.directories = false;
  prompt.multiple = false;
  prompt.prompt = settings::label("上传图片");
  prompt.start_dir = base::pictures_dir();
  // The dialog and the read outlive this call, so the callbacks hold a weak editor and a window id
  // and look both up again; if the window has gone, the upload is dropped.
  gui::WeakEntity<Editor> weak = cx.weak();
  const gui::WindowId wid = window.id();
  gui::prompt_for_paths(
      cx.app(), std::move(prompt), [weak, wid](std::optional<std::vector<std::filesystem::path>> paths, gui::App& app) {
        if (!paths || paths->empty()) return;
        const std::filesystem::path path = paths->front();
        std::string ext = path.extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        app.background<Upload>([path](gui::StopToken) { return read_upload(path); },
                               [weak, wid, ext](Upload up, gui::App& app) {
                                 gui::Window* w = app.window(wid);
                                 if (!w) return;
                                 weak.update(app, [&](Editor& ed, EditorCx& c) {
                                   if (up.kind == Upload::Kind::TooLarge) {
                                     error_toast(ed, image::SIZE_MESSAGE, c);
                                     return;
                                   }
                                   if (up.kind == Upload::Kind::Unreadable) {
                                     error_toast(ed, image::FORMAT_MESSAGE, c);
                                     return;
                                   }
                                   auto stored = image::store_image_named(up.bytes, ext, std::nullopt);
                                   if (!stored) {
                                     error_toast(ed, stored.error(), c);
                                     return;
                                   }
                                   set_cover(ed, model::Cover{*stored, 0, 0}, *w, c);
                                 });
                               })
            .detach();
      });
}

namespace {

// The information row's `hidden` flag, told to the workspace, which stores it.
void set_doc_info_hidden(Editor& e, bool hidden, EditorCx& cx) {
  e.settings().info_row.hidden = hidden;
  cx.emit(view::EditorEvent{view::EditorEvent::InfoRow{e.settings().info_row}});
  cx.notify();
}

}  // namespace

void show_doc_info(Editor& e, EditorCx& cx) { set_doc_info_hidden(e, false, cx); }

void hide_doc_info(Editor& e, EditorCx& cx) { set_doc_info_hidden(e, true, cx); }

std::string info_row_text(const Editor& e) {
  const store::InfoRow& flags = e.settings().info_row;
  if (flags.hidden) return {};
  auto part = [](std::string_view pattern, uint64_t t) {
    // A time the index does not know (0) is not shown as the epoch.
    if (t == 0) return std::string();
    std::string out = settings::label(pattern);
    if (size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, ui::format_visit(t));
    return out;
  };
  std::string text;
  if (flags.created) text = part("创建于 {}", e.settings().doc_times.created);
  if (flags.modified) {
    std::string modified = part("修改于 {}", e.settings().doc_times.modified);
    if (!text.empty() && !modified.empty()) text += "  ·  ";
    text += modified;
  }
  return text;
}

void start_reposition(Editor& e, EditorCx& cx) {
  if (!e.engine().document().cover) return;
  e.menus().close_menu();
  Reposition& r = cover::ui(e).reposition;
  r.mode = Mode::Adjusting;
  // Both focals start from the stored cover, and confirm_reposition compares them to see whether
  // the picture moved. Calling this during a reposition discards the unconfirmed position.
  r.start_focal = r.live_focal = {e.engine().document().cover->x, e.engine().document().cover->y};
  cover::ui(e).moved = false;
  cx.notify();
}

void press_cover(Editor& e, gui::Point at, EditorCx& cx) {
  e.menus().close_menu();
  Reposition& r = cover::ui(e).reposition;
  // Outside repositioning a press only closes the menu. Without geometry there is no pixel scale
  // to drag by.
  if (r.mode != Mode::Off && cover::ui(e).geometry) {
    const Axis a = axis_of(*cover::ui(e).geometry);
    r.mode = Mode::Dragging;
    r.drag_start = at;
    r.drag_offset = offset_px(a, a.x ? r.live_focal.first : r.live_focal.second);
  }
  cx.notify();
}

void drag_cover(Editor& e, bool held, gui::Point at, EditorCx& cx) {
  Reposition& r = cover::ui(e).reposition;
  if (r.mode == Mode::Off) return;
  // A move with the button up means the release was not seen here, so the drag ends now instead of
  // following the pointer.
  if (!held) {
    if (r.mode != Mode::Adjusting) {
      r.mode = Mode::Adjusting;
      cx.notify();
    }
    return;
  }
  if (r.mode != Mode::Dragging || !cover::ui(e).geometry) return;
  const Axis a = axis_of(*cover::ui(e).geometry);
  const float delta = a.x ? at.x - r.drag_start.x : at.y - r.drag_start.y;
  // The offset is worked out from the press, not from the previous move, so a pointer that
  // overshoots an edge picks the picture up again once it comes back into range.
  const float o = std::min(std::max(r.drag_offset + delta, -std::max(a.overflow, 0.f)), 0.f);
  // Inverse of offset_px. With length 400 and overflow 200, a drag of 40 from -100 gives o = -60
  // and a focal of (-60 + 100) / 400 = 0.1.
  const float f = float(round6(double(o + a.overflow / 2) / double(a.length)));
  (a.x ? r.live_focal.first : r.live_focal.second) = f;
  cover::ui(e).moved = true;
  cx.notify();
}

// Ends the drag but not the repositioning: live_focal keeps the new position, and the document is
// untouched until confirm_reposition.
void release_cover(Editor& e, EditorCx& cx) {
  Reposition& r = cover::ui(e).reposition;
  if (r.mode == Mode::Off) return;
  r.mode = Mode::Adjusting;
  cx.notify();
}

void cancel_reposition(Editor& e, EditorCx& cx) {
  if (cover::ui(e).reposition.mode == Mode::Off) return;
  cover::ui(e).reposition.mode = Mode::Off;
  cx.notify();
}

void confirm_reposition(Editor& e, gui::Window& window, EditorCx& cx) {
  Reposition& r = cover::ui(e).reposition;
  // The mode is remembered before it is cleared, so a confirm outside repositioning writes
  // nothing.
  const bool was_on = r.mode != Mode::Off;
  r.mode = Mode::Off;
  if (was_on && r.live_focal != r.start_focal && e.engine().document().cover) {
    model::Cover c = *e.engine().document().cover;
    c.x = r.live_focal.first;
    c.y = r.live_focal.second;
    set_cover(e, c, window, cx);
  }
  cx.notify();
}

void toggle_icon_picker(Editor& e, gui::Window& window, EditorCx& cx) {
  emoji_picker::toggle_emoji_picker(e, emoji_picker::EmojiTarget::doc_icon(), window, cx);
}

CoverUi& ui(view::Editor& e) { return e.slot<CoverUi>(); }
const CoverUi& ui(const view::Editor& e) { return e.slot<CoverUi>(); }

}  // namespace editor::cover
