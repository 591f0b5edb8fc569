/*
 * Decides once per start whether the list of changes is due, and builds its card while it is.
 * startup compares the stored seen version with the program's, sets PENDING and stores the new
 * version at once; card reads the flag on each call and returns nothing when it is clear. startup
 * therefore has to run before the first card is asked for.
 */
#include "update/changelog.h"

#include <array>
#include <string_view>

#include "base/localize.h"
#include "base/log.h"
#include "base/version.h"
#include "prefs/prefs.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/surface.h"
#include "ui/ui_text.h"
#include "update/update.h"

namespace changelog {

std::atomic<bool> PENDING{false};

namespace {

struct Change {
  const char* text;                // a key of the localisation table
  std::string_view platform = {};  // empty: every platform
};
// The items of the other platforms' builds stay in the list, which is the release's, and are
// left out of the card.
constexpr std::string_view PLATFORM = "linux";
// The array's size must match the entries: one too many leaves a null text at the end, which the
// loop in card would pass on.
constexpr std::array<Change, 6> CHANGES{{
    {"直接打开并编辑本机 Markdown 文件，导入时保留 .md 格式，支持导入文件夹和拖入文件"},
    {"首次启动按系统语言选择中文或英文，保留手动选择的语言"},
    {"新增多级文件夹，支持创建、重命名、拖动整理和文件操作撤销"},
    {"减少图片、文档预览和渲染缓存的内存占用"},
    {"调整表格列宽后保持页面位置，不再跳页"},
    {"Windows：移除侧栏重复的首页按钮", "windows"},
}};

}  // namespace

void startup(bool existing) {
  settings::Preferences p = settings::prefs();
  const std::string version(base::version());
  if (p.seen_version == version) return;
  // Seen 0.1.7 with program 0.1.8 makes the card due; going back from 0.1.9 to 0.1.8 does not, and
  // neither does a new library. In all these cases the version below is still recorded.
  PENDING = existing && (p.seen_version.empty() || update::newer(version, p.seen_version));
  p.seen_version = version;
  // Stored now and not when the card is closed, so the card belongs to this run. After a failed
  // save the next start compares with the old version again.
  if (auto saved = settings::save(p); !saved) logging::warn("velto_md::changelog", "changelog: " + saved.error());
}

std::optional<gui::AnyElement> card(std::function<void(gui::Window&, gui::App&)> on_close) {
  if (!PENDING) return std::nullopt;
  const std::string version(base::version());
  auto body = gui::div().flex_col().gap(6).p(12).pr(36);
  body = std::move(body).child(gui::div()
                                   .text_size(13)
                                   .font_weight(600)
                                   .text_color(theme::Theme::text())
                                   .child(ui::UiText(settings::localized("已更新到 ") + version)));
  for (const auto& c : CHANGES) {
    // Entries without a platform pass; one that names another platform is skipped.
    if (!c.platform.empty() && c.platform != PLATFORM) continue;
    body = std::move(body).child(gui::div()
                                     .flex_row()
                                     .gap(6)
                                     .text_size(12)
                                     .line_height(18)
                                     .text_color(theme::Theme::text_caption())
                                     .child(gui::div().flex_none().child(ui::UiText("·")))
                                     .child(gui::div().flex_1().min_w(gui::px(0)).child(
                                         ui::UiPara(std::string(settings::localized(c.text))))));
  }
  auto close = ui::header_icon("changelog-close", "x")
                   .absolute()
                   .top(gui::px(6))
                   .right(gui::px(6))
                   .on_click([on_close](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                     // Cleared before the callback, so a redraw started by `on_close` already
                     // finds no card.
                     PENDING = false;
                     if (on_close) on_close(w, app);
                   });
  return gui::AnyElement(gui::div()
      .id("changelog")
      .relative()
      .rounded(12)
      .shadow(theme::shadow_card())
      .child(ui::continuous_surface(ui::surface_fill(), 12).absolute().inset(gui::px(0)))
      .child(std::move(body))
      .child(std::move(close)));
}

}  // namespace changelog
