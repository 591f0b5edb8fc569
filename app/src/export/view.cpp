/*
 * Builds the import button with its menu, the Markdown export dialog and the document information
 * dialog. The state that opens them lives in the Host: a render function returns none while its
 * optional is empty, and a handler that opens, changes or closes something edits that state and
 * calls notify(). Handlers outlive the drawing call, so they keep copies of what they need and get
 * the Host again through its binder when the event comes. Both dialogs sit inside mask(), which
 * closes them on a press outside, and for that each dialog has to stop presses of its own from
 * reaching the mask.
 */
#include "export/view.h"

#include "anchored.h"
#include "base/localize.h"
#include "export/commands.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/buttons.h"
#include "ui/time_text.h"
#include "ui/tip.h"

namespace transfer {

using gui::px;

namespace {

// A handler that runs `f(host, event)` on the window's host at event time.
template <class E, class F>
std::function<void(const E&, gui::Window&, gui::App&)> on(Host& host, F f) {
  // The handler keeps the binder and not the `host` reference, because it runs after the drawing
  // call has returned; `f` must likewise capture by value whatever it needs from that call.
  return [bind = host.binder(), f = std::move(f)](const E& e, gui::Window& w, gui::App& app) {
    bind(app, w, [&](Host& h) { f(h, e, w); });
  };
}

using settings::localized;
using settings::pick;

struct KindRow {
  const char* id;
  const char* icon;
  const char* zh;
  ImportKind kind;
};
// The menu shows its rows in this order. The labels are looked up in the interface language when a
// row is drawn, not here.
constexpr KindRow KINDS[] = {
    {"import-md", "doc-md", "导入 Markdown 文件…", ImportKind::Markdown},
    {"import-folder", "folder", "导入文件夹…", ImportKind::Folder},
    {"import-xml", "doc", "导入 DocxXML…", ImportKind::Native},
};

// `selected` is how the row is drawn now, `all` is what a click on it writes to the dialog state.
// The text-only row gets `!all` and false, so with everything chosen it is drawn unselected and a
// click sets the state to false.
gui::AnyElement choice(Host& host, const char* id, const char* label, bool selected, bool all) {
  return gui::div()
      .id(id)
      .flex()
      .flex_row()
      .items_center()
      .gap(8)
      .cursor_pointer()
      .child(ui::radio(selected))
      .child(settings::label(label))
      .on_click(on<gui::ClickEvent>(host, [all](Host& h, const gui::ClickEvent&, gui::Window&) {
        // The dialog state may have been reset since this row was drawn, and an empty optional
        // must not be dereferenced.
        if (!h.export_dialog()) return;
        h.export_dialog()->all = all;
        h.notify();
      }));
}

}  // namespace

// Covers the whole area and centres `dialog` in it. A left press that reaches the mask runs
// `close`, and presses inside the dialog bubble up to it too, so the caller's dialog needs a
// left-press handler that stops propagation; without one, a press on any of its buttons would
// close it.
gui::Div mask(gui::ElementId id, gui::AnyElement dialog, std::function<void(Host&)> close, Host& host) {
  return gui::div()
      .id(std::move(id))
      .absolute()
      .inset(px(0))
      .bg(ui::scrim())
      .flex()
      .items_center()
      .justify_center()
      .on_mouse_down(gui::MouseButton::Left,
                     on<gui::MouseDownEvent>(host, [close = std::move(close)](Host& h, const gui::MouseDownEvent&,
                                                                              gui::Window&) { close(h); }))
      .child(std::move(dialog));
}

gui::Div import_button(Host& host, gui::ElementId id, std::optional<std::string> parent) {
  ImportMenuState& state = host.import_menu();
  gui::Div button = ui::header_icon(std::move(id), "import");
  if (state.open) button = std::move(button).bg(ui::black_a(0.045f));
  // The area kept in `state.button` is what the open menu tests a press against, so the canvas has
  // to stay a child of the button.
  button = std::move(button)
               .child(ui::detail::anchor_canvas(state.button))
               .on_click(on<gui::ClickEvent>(host, [parent](Host& h, const gui::ClickEvent& e, gui::Window&) {
                 // A click toggles the menu. When it opens, the menu keeps the parent folder that
                 // this button was drawn with, and the point where its top right corner goes: a
                 // release at (400, 60) gives (418, 80), so the list hangs below the pointer and
                 // reaches to the left.
                 std::optional<ImportMenu>& menu = h.import_menu().open;
                 if (menu)
                   menu.reset();
                 else
                   menu = ImportMenu{parent, e.up.position + gui::Point{18, 20}};
                 h.notify();
               }));
  return ui::tip_label(std::move(button), localized("导入"), ui::TipPlacement::Below);
}

std::optional<gui::AnyElement> render_import_menu(Host& host) {
  const std::optional<ImportMenu>& menu = host.import_menu().open;
  if (!menu) return std::nullopt;
  gui::Div list = gui::div().id("import-items").w(px(210)).py(6).flex().flex_col();
  for (const KindRow& row : KINDS) {
    // `parent` is copied into each handler because `menu` refers to the Host's own state, which
    // can be reset before the click is handled.
    list = std::move(list).child(
        ui::menu_row(row.id, "import-row")
            .child(ui::icon(row.icon, theme::Theme::icon(), 16))
            .child(localized(row.zh))
            .on_click(on<gui::ClickEvent>(host, [kind = row.kind, parent = menu->parent](
                                                    Host& h, const gui::ClickEvent&, gui::Window&) {
              open_import_kind(h, kind, parent);
            })));
  }
  // The outside-press handler runs on the press, the button's toggle on the click after it. If a
  // press on the button closed the menu here, that click would find it closed and open it again,
  // so the button could never close its own menu.
  list = std::move(list).on_mouse_down_out(
      on<gui::MouseDownEvent>(host, [](Host& h, const gui::MouseDownEvent& e, gui::Window&) {
        ImportMenuState& s = h.import_menu();
        // A press on the button itself toggles the menu through its click.
        if (*s.button && (*s.button)->contains(e.position)) return;
        if (!s.open) return;
        s.open.reset();
        h.notify();
      }));
  return gui::AnyElement(gui::anchored().occlude()
                             .position(menu->anchor)
                             .anchor(gui::Corner::TopRight)
                             .fit(gui::AnchoredFit::SnapToWindow)
                             .snap_margin(8)
                             .child(ui::popover().child(std::move(list))));
}

// Draws the export dialog from the Host's state; the choice between text only and all content
// lives there, so it survives a redraw and is there for the export to read.
std::optional<gui::AnyElement> render_export_md(Host& host) {
  const std::optional<ExportDialog>& state = host.export_dialog();
  if (!state) return std::nullopt;
  const bool all = state->all;
  // Shared by the close button, the cancel button and the mask. It captures nothing, so each of
  // them can hold its own copy.
  auto close = [](Host& h) {
    h.export_dialog().reset();
    h.notify();
  };
  // The right padding of 56 keeps a long title clear of the close button, which lies over the
  // header 25 from the right edge and so has 31 left for its width.
  auto header = gui::div()
                    .pt(24)
                    .pb(24)
                    .pl(24)
                    .pr(56)
                    .border_b(1)
                    .border_color(ui::black_a(0.06f))
                    .text_size(15)
                    .font_weight(600)
                    .line_height(px(24))
                    .child(settings::label("导出 Markdown 设置"));
  // Placed by the dialog's `relative()` box, not by the header, and added as the last child so
  // that it is drawn over the header.
  auto close_button = ui::close_button("export-md-close")
                          .absolute()
                          .top(px(27))
                          .right(px(25))
                          .on_click(on<gui::ClickEvent>(
                              host, [close](Host& h, const gui::ClickEvent&, gui::Window&) { close(h); }));
  // One flag drives both rows, as `!all` and `all`, so exactly one of them is selected.
  auto body = gui::div()
                  .pt(24)
                  .px_(24)
                  .flex()
                  .flex_row()
                  .items_center()
                  .text_size(13)
                  .line_height(px(20))
                  .child(gui::div().text_color(colors::text_secondary()).child(settings::label("内容范围")))
                  .child(gui::div().w(px(40)).flex_none())
                  .child(gui::div()
                             .flex()
                             .flex_row()
                             .items_center()
                             .gap(24)
                             .child(choice(host, "export-md-text", "仅文本（不含图片和附件）", !all, false))
                             .child(choice(host, "export-md-all", "所有内容", all, true)));
  // Cancel only resets the state. The export button does not call `close`; it leaves the dialog
  // state to export_markdown, which gets the Host with that state still set.
  auto footer = gui::div()
                    .p(24)
                    .flex()
                    .flex_row()
                    .justify_end()
                    .gap(12)
                    .child(ui::secondary_button("export-md-cancel", settings::label("取消"))
                               .min_w(px(80))
                               .on_click(on<gui::ClickEvent>(
                                   host, [close](Host& h, const gui::ClickEvent&, gui::Window&) { close(h); })))
                    .child(ui::primary_button("export-md-ok", settings::label("导出"))
                               .min_w(px(80))
                               .on_click(on<gui::ClickEvent>(
                                   host, [](Host& h, const gui::ClickEvent&, gui::Window&) { export_markdown(h); })));
  // Stops a left press here, since the mask around the dialog would take it as a press outside and
  // close.
  auto dialog = ui::dialog("export-md")
                    .w(px(720))
                    .relative()
                    .on_mouse_down(gui::MouseButton::Left,
                                   [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                    .child(std::move(header))
                    .child(std::move(body))
                    .child(std::move(footer))
                    .child(std::move(close_button));
  return gui::AnyElement(mask("export-md-mask", gui::AnyElement(std::move(dialog)), close, host));
}

}  // namespace transfer

namespace docinfo {

using gui::px;

namespace {

// One label with its value. `large` is for the statistics and changes the height along with the
// text, 44 instead of 40, to make room for the line height of 26.
gui::Div card(const char* label, std::string value, bool large) {
  gui::Div v = gui::div().text_color(theme::ink());
  if (large)
    v = std::move(v).text_size(19).line_height(px(26)).font_weight(600);
  else
    v = std::move(v).text_size(13).line_height(px(20));
  return gui::div()
      .w(px(278))
      .h(px(large ? 44 : 40))
      .pl(16)
      .flex()
      .flex_row()
      .items_center()
      .gap(16)
      .rounded(10)
      .bg(colors::fill_soft())
      .child(gui::div()
                 .text_size(13)
                 .line_height(px(20))
                 .text_color(colors::text_secondary())
                 .child(settings::label(label)))
      .child(std::move(v).child(std::move(value)));
}

// The cards wrap. The content column has 840 - 224 - 2 * 24 = 568 across, and two cards with their
// gap take 278 + 12 + 278 = 568, so a row holds two and a third card goes below. A change to the
// panel, side column, padding or card width has to keep this sum.
gui::Div section(const char* title, std::vector<gui::Div> cards) {
  gui::Div row = gui::div().mt(12).flex().flex_row().flex_wrap().gap_x(12).gap_y(8);
  for (gui::Div& c : cards) row = std::move(row).child(std::move(c));
  return gui::div()
      .child(gui::div()
                 .text_size(13)
                 .line_height(px(20))
                 .font_weight(600)
                 .text_color(theme::ink())
                 .child(settings::label(title)))
      .child(std::move(row));
}

}  // namespace

// Draws from the figures already in the Host's `Info`; nothing is counted or read from disk here,
// so the numbers are as old as that state.
std::optional<gui::AnyElement> render_doc_info(transfer::Host& host) {
  const std::optional<Info>& info = host.doc_info();
  if (!info) return std::nullopt;
  auto close = [](transfer::Host& h) {
    h.doc_info().reset();
    h.notify();
  };
  const bool english = settings::ENGLISH;
  // The close button takes the same route as the handlers made by transfer's `on`: the binder is
  // copied in, and the Host is reached only when the click comes.
  auto header = gui::div()
                    .h(px(72))
                    .flex_none()
                    .px_(24)
                    .flex()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .border_b(1)
                    .border_color(ui::black_a(0.06f))
                    .child(gui::div()
                               .text_size(15)
                               .line_height(px(22))
                               .font_weight(600)
                               .child(settings::localized("文档信息")))
                    .child(ui::close_button("doc-info-close")
                               .on_click([bind = host.binder(), close](const gui::ClickEvent&, gui::Window& w,
                                                                       gui::App& app) { bind(app, w, close); }));
  // This column has a single entry, drawn as the selected one and without a click handler, as
  // there is no other page to switch to.
  auto side = gui::div()
                  .w(px(224))
                  .flex_none()
                  .h_full()
                  .pt(12)
                  .px_(12)
                  .border_r(1)
                  .border_color(ui::black_a(0.06f))
                  .child(gui::div()
                             .h(px(30))
                             .px_(10)
                             .flex()
                             .flex_row()
                             .items_center()
                             .gap(8)
                             .rounded(9)
                             .bg(ui::black_a(0.06f))
                             .child(ui::icon("list", theme::Theme::icon(), 15))
                             .child(gui::div()
                                        .text_size(13)
                                        .line_height(px(20))
                                        .text_color(theme::ink())
                                        .child(settings::label("信息与数据"))));
  std::vector<gui::Div> overview;
  overview.push_back(card("创建时间", date_text(info->created, english), false));
  // The time is signed and is raised to at least 0 before the cast: -1 would otherwise become
  // 18446744073709551615. The size below is treated the same way.
  overview.push_back(card("最近修改", ui::format_relative(static_cast<uint64_t>(std::max<int64_t>(info->modified, 0))), false));
  std::vector<gui::Div> stats;
  stats.push_back(card("总字数", std::to_string(info->words), true));
  stats.push_back(card("总字符数", std::to_string(info->chars), true));
  stats.push_back(card("大小", format_size(static_cast<uint64_t>(std::max<int64_t>(info->size, 0))), true));
  auto content = gui::div()
                     .flex_1()
                     .p(24)
                     .flex()
                     .flex_col()
                     .child(section("概览", std::move(overview)))
                     .child(section("文档统计", std::move(stats)).mt(24));
  // The height is fixed, so below the header of 72 the two columns share 562 - 72 = 490.
  // `min_h(px(0))` lets their row shrink to that height even when its content is taller; a flex
  // item would otherwise not go below its content's height.
  auto panel = ui::dialog("doc-info")
                   .w(px(840))
                   .h(px(562))
                   .flex()
                   .flex_col()
                   .on_mouse_down(gui::MouseButton::Left,
                                  [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                   .child(std::move(header))
                   .child(gui::div().flex_1().min_h(px(0)).flex().flex_row().child(std::move(side)).child(std::move(content)));
  return gui::AnyElement(transfer::mask("doc-info-mask", gui::AnyElement(std::move(panel)), close, host));
}

}  // namespace docinfo
