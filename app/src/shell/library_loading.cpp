/*
 * Draws a progress bar and a line of text from counters that the reading updates elsewhere. The
 * view holds a shared pointer to those counters and reads them afresh in each render; nothing
 * signals a change, so a timer kept in the view asks for a redraw every 100 ms. The window's page,
 * place line and closing behaviour come from the failure window's helpers.
 */
#include "shell/library_loading.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/localize.h"
#include "shell/library_failure.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/buttons.h"

namespace startup {

namespace {

using settings::localized;

constexpr float LOADING_WIDTH = 520, LOADING_HEIGHT = 220;

// Counts in units of 1024 * 1024 bytes with one decimal: 1572864 bytes give "1.5 MB".
std::string megabytes(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return buf;
}

}  // namespace

std::string loading_line(const store::ReadProgress& progress) {
  if (progress.files.load(std::memory_order_relaxed) == 0) return {};
  const std::uint64_t total = progress.total.load(std::memory_order_relaxed);
  // The two counters are loaded separately and without ordering, so done may be newer than total;
  // the cap keeps the line from showing more read than there is.
  const std::uint64_t done = std::min(progress.done.load(std::memory_order_relaxed), total);
  return settings::filled("正在读取索引文件：{} / {}", {megabytes(done), megabytes(total)});
}

gui::AnyElement LibraryLoading::render(gui::Window&, gui::EntityCx<LibraryLoading>&) {
  const std::uint64_t total = progress->total.load(std::memory_order_relaxed);
  const std::uint64_t done = std::min(progress->done.load(std::memory_order_relaxed), total);
  // A total of 0 gives an empty bar instead of a division by zero; 30 of 120 bytes give 0.25,
  // drawn as 25 percent.
  const float share = total > 0 ? static_cast<float>(static_cast<double>(done) / static_cast<double>(total)) : 0.f;
  gui::Div page = start_page("library-loading", localized("正在打开文档库…"))
      .child(gui::div()
                 .id("library-loading-bar")
                 .mt(14)
                 .h(gui::px(4))
                 .w_full()
                 .rounded(2)
                 .bg(colors::page_width_bar())
                 .child(gui::div().h_full().w(gui::pct(share * 100)).rounded(2).bg(colors::control_accent())))
      .child(gui::div()
                 .id("library-loading-progress")
                 .mt(10)
                 .text_size(13)
                 .line_height(20)
                 .child(loading_line(*progress)))
      .child(library_place("library-loading-path", root));
  return gui::AnyElement(std::move(page));
}

gui::AnyWindowHandle show_library_loading(gui::App& app, std::filesystem::path root,
                                          std::shared_ptr<const store::ReadProgress> progress) {
  auto handle = app.open_window<LibraryLoading>(
      start_window(app, LOADING_WIDTH, LOADING_HEIGHT), [root = std::move(root), progress = std::move(progress)](gui::Window&, gui::App& a) {
        return a.new_entity<LibraryLoading>(
            [&](gui::EntityCx<LibraryLoading>&) { return LibraryLoading{root, progress, gui::Task()}; });
      });
  // Redrawn a few times a second while the reading goes on.
  handle.root().update(app, [&app](LibraryLoading& l, gui::EntityCx<LibraryLoading>& cx) {
    // The view owns the timer through tick, so the callback holds only a weak handle; a strong one
    // would let the timer keep its own owner alive.
    gui::WeakEntity<LibraryLoading> weak = cx.weak();
    l.tick = app.interval(std::chrono::milliseconds(100), [weak](gui::App& a) {
      return weak.update(a, [](LibraryLoading&, gui::EntityCx<LibraryLoading>& c) { c.notify(); });
    });
  });
  quit_on_close(app, handle);
  return handle;
}

}  // namespace startup
