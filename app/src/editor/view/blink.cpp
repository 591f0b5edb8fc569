// The caret blink and the image picker of the image slash command.
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/folders.h"
#include "base/library_files.h"
#include "base/localize.h"
#include "dialogs.h"
#include "editor/view/editor.h"

namespace editor::view {

namespace {

constexpr auto BLINK_PERIOD = std::chrono::milliseconds(500);

// What the background read of a picked file gives back.
struct Picked {
  enum class Kind : uint8_t { Failed, TooLarge, Read } kind = Kind::Failed;
  std::string bytes;
};

Picked read_picture(const std::filesystem::path& path, size_t limit) {
  // The person's file, from its own folder: only a regular file (a FIFO or a device would
  // block the reader), refused unread above the limit.
  auto bytes = library_files::read(path, limit);
  if (!bytes) return bytes.error().code == EFBIG ? Picked{Picked::Kind::TooLarge, {}} : Picked{};
  return {Picked::Kind::Read, std::move(*bytes)};
}

}  // namespace

void Editor::restart_blink(gui::Window& window, Cx& cx) {
  caret_visible_ = true;
  if (std::getenv("TPX_NOBLINK") != nullptr) {
    blink_.reset();
    return;
  }
  gui::WeakEntity<Editor> weak = cx.weak();
  gui::WindowId wid = window.id();
  blink_ = cx.app().interval(BLINK_PERIOD, [weak, wid](gui::App& app) {
    gui::Window* w = app.window(wid);
    if (!w) return false;
    return weak.update(app, [&](Editor& e, Cx& c) {
      // Without the focus the caret keeps its phase.
      if (!e.focus_.is_focused(*w)) return;
      e.caret_visible_ = !e.caret_visible_;
      c.notify();
    });
  });
}

void Editor::pick_image(gui::Window& window, Cx& cx) {
  gui::PathPrompt prompt;
  prompt.files = true;
  prompt.directories = false;
  prompt.multiple = false;
  prompt.prompt = settings::label("插入图片");
  // The kinds the image store takes, with a choice to see every file.
  prompt.filters = {gui::FileFilter{settings::label("图片"), {"png", "jpg", "jpeg", "gif", "webp", "bmp", "PNG", "JPG", "JPEG",
                                                                "GIF", "WEBP", "BMP"}},
                    gui::FileFilter{settings::label("所有文件"), {"*"}}};
  prompt.start_dir = base::pictures_dir();
  gui::WeakEntity<Editor> weak = cx.weak();
  gui::WindowId wid = window.id();
  const size_t limit = picture_limit();
  gui::prompt_for_paths(
      cx.app(), std::move(prompt),
      [weak, wid, limit](std::optional<std::vector<std::filesystem::path>> paths, gui::App& app) {
        if (!paths || paths->empty()) return;
        std::filesystem::path path = paths->front();
        std::string ext = path.extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        if (ext.empty()) ext = "png";
        // The read runs off the main thread; the task lives on without the editor's handle.
        app.background<Picked>([path, limit](gui::StopToken) { return read_picture(path, limit); },
                               [weak, wid, ext](Picked picked, gui::App& app) {
                                 gui::Window* w = app.window(wid);
                                 if (!w || picked.kind == Picked::Kind::Failed) return;
                                 weak.update(app, [&](Editor& e, Cx& c) {
                                   if (picked.kind == Picked::Kind::TooLarge) {
                                     e.toast_kind(ui::ToastKind::Error, settings::label("上传图片大小不能超过 20 MB"), c);
                                     return;
                                   }
                                   e.insert_picked_image(picked.bytes, ext, *w, c);
                                 });
                               })
            .detach();
      });
}

void Editor::insert_picked_image(const std::string& bytes, const std::string& extension, gui::Window& window,
                                 Cx& cx) {
  auto block = picture_block(bytes, extension);
  if (!block) return;
  if (!*block) {
    toast_kind(ui::ToastKind::Error, settings::label(block->error()), cx);
    return;
  }
  BlockId id = core_.insert_block(std::move(**block));
  BlockId after = core_.ensure_paragraph_after(id);
  core_.collapse(core::Pos{after, 0});
  changed(window, cx);
}

size_t Editor::picture_limit() const {
  for (const Feature* f : features_)
    if (size_t limit = f->picture_limit()) return limit;
  return 0;
}

std::optional<gui::Result<model::Block>> Editor::picture_block(std::string_view bytes, std::string_view extension) {
  for (Feature* f : features_)
    if (auto block = f->picture_block(bytes, extension)) return block;
  return std::nullopt;
}

}  // namespace editor::view
