// The UI kit on one page: every builder, text fields in their states, tooltips, a fading
// toast, continuous corners, interface text and relative times, in light or dark colours.
//
//   kit-example [--dark] [--png out.png [--at seconds] [--tip id] [--scale 2]]
//
// Without --png the page opens in a real window (its header moves the window, its buttons
// do not). With it the page renders headless to a PNG on a fixed clock: --at sets the time
// since the toast was shown, --tip rests the pointer on an element until its tooltip shows.
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui.h"
#include "model/time.h"
#include "qt/qt_platform.h"
#include "base/assets.h"
#include "testing/test_platform.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/time_text.h"
#include "ui/tip.h"
#include "ui/toast.h"
#include "ui/ui_text.h"
#include "common/png.h"

namespace kit_example {

namespace {

using namespace std::chrono_literals;
using gui::px;
using input::TextField;

// The embedded files as the gui layer's asset source.
struct EmbeddedAssets final : gui::AssetSource {
  // Reads embedded files only; there is no fallback to a folder on disk, so an icon used on this
  // page has to be embedded in the program.
  std::optional<std::string> load(const std::string& path) override { return assets::read(path); }
  std::vector<std::string> list(const std::string&) override { return {}; }
};

// State of the page: five text fields, the time the toast was last shown and the task that repeats
// it. build fills it in, and render reads it to make the whole element tree anew.
struct Kit {
  gui::Entity<TextField> focused, selected, no_caret, empty, multi;
  gui::Instant toast_at;
  std::shared_ptr<gui::Task> toast_loop;

  // The text is set inside the callback that makes the entity because set_text needs the field's
  // own context.
  static gui::Entity<TextField> field(gui::App& app, std::string placeholder, std::string text) {
    return app.new_entity<TextField>([&](gui::EntityCx<TextField>& cx) {
      TextField f(placeholder, cx.app());
      f.set_text(text, cx);
      return f;
    });
  }

  // Field colours are resolved when set: set them again after the appearance changes.
  void recolour(gui::App& app) {
    // The list holds pointers so that the loop works on the members themselves. A field added to
    // Kit has to be added here too, or it keeps its old colours after a theme switch.
    for (auto* f : {&focused, &selected, &no_caret, &empty, &multi})
      f->update(app, [](TextField& tf, TextField::Cx& cx) {
        tf.text_color = [] { return theme::c(0x1F2225); };
        tf.placeholder_color = [] { return theme::c(0x9C9FA0); };
        cx.notify();
      });
  }

  gui::AnyElement render(gui::Window& w, gui::EntityCx<Kit>& cx);
};

// Returns the card with its title already in place as the first child, so callers chain their
// content after it and the 12-pixel gap separates title and content.
gui::Div card(std::string title) {
  return gui::div()
      .flex_col()
      .gap(12)
      .p(16)
      .rounded(14)
      .bg(ui::surface_fill())
      .border(1)
      .border_color(ui::black_a(0.06f))
      .child(gui::div().text_size(12).line_height(16).font_weight(600).text_color(theme::c(0x737477)).child(
          std::move(title)));
}

gui::Div field_box(const gui::Entity<TextField>& f, float height = 32) {
  return gui::div()
      .flex_row()
      .items_center()
      .h(px(height))
      .px_(10)
      .rounded(8)
      .bg(ui::surface_fill())
      .border(1)
      .border_color(theme::Theme::button_border())
      .child(f);
}

gui::Div labelled(std::string label, gui::AnyElement el) {
  return gui::div().flex_col().gap(4).child(
      gui::div().text_size(11).line_height(16).text_color(theme::c(0x737477)).child(std::move(label))).child(std::move(el));
}

gui::AnyElement Kit::render(gui::Window& w, gui::EntityCx<Kit>& cx) {
  const gui::Hsla ink = theme::c(0x1F2225);
  // Read once for the frame, so that the sample times below count back from the same moment. The
  // unit is seconds, with 86400 to a day.
  const uint64_t now = timeutil::now();

  // The empty flex_1 child takes up the free width and pushes what follows to the right edge.
  // Dragging the bar moves the window, so the two buttons that act are wrapped in no_drag to keep
  // their clicks. The three icons have no click handler and only carry tooltips; their ids, such
  // as kit-done, can be passed to --tip.
  auto header =
      ui::title_bar(gui::div().id("header").flex_row().items_center().gap(6).h(px(52)).px_(16).border_b(1).border_color(
          ui::black_a(0.06f)))
          .child(gui::div().text_size(15).font_weight(600).child("Velto.md UI kit"))
          .child(gui::div().flex_1())
          .child(ui::tip(ui::header_icon("kit-done", "check"), "完成", "Ctrl+Enter"))
          .child(ui::tip_above(ui::header_icon("kit-info", "info-mark"), "加粗", "Ctrl+B"))
          .child(ui::tip_label(ui::header_icon("kit-close", "x"), ui::doc_tip("删除线", "Ctrl+Shift+X", "~~文字~~"),
                               ui::TipPlacement::Beside))
          .child(ui::no_drag(ui::secondary_button("kit-theme", theme::dark() ? "浅色" : "深色")
                                 .on_click(cx.listener([](Kit& k, const gui::ClickEvent&, gui::Window& win,
                                                          gui::EntityCx<Kit>& c) {
                                   // The flag is flipped first because recolour resolves the field
                                   // colours against it. The colours used in render are asked for
                                   // again on each pass, so a refresh is enough for them. The
                                   // button's label names the appearance a click leads to: 浅色
                                   // (light) while the page is dark.
                                   theme::DARK.store(!theme::DARK.load());
                                   k.recolour(c.app());
                                   win.refresh();
                                 }))))
          .child(ui::no_drag(ui::close_button("kit-quit").on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) {
            app.quit();
          })));

  // Samples only: none of these gets a click handler here, and the checkboxes are given a fixed
  // true or false, so a click changes nothing in Kit.
  auto buttons = card("按钮 · Buttons")
                     .child(gui::div().flex_row().gap(10).items_center().child(ui::primary_button("kit-primary", "确定")).child(
                         ui::secondary_button("kit-secondary", "取消")))
                     .child(gui::div().flex_row().gap(10).items_center()
                                .child(ui::pill().flex_row().items_center().gap(8).px_(10).h(px(24)).text_size(12).child(
                                    "列表").child(gui::div().w(px(1)).h(px(12)).bg(ui::black_a(0.1f))).child("网格"))
                                .child(ui::checkbox(true))
                                .child(ui::checkbox(false))
                                .child(ui::close_button("kit-close-round")));

  // In each row flex_1 lets the label take the free width, which pushes a trailing child such as
  // the F2 shortcut to the right edge.
  auto menu = card("菜单 · Menu")
                  .child(ui::popover()
                             .py(5)
                             .w(px(220))
                             .child(ui::menu_row("kit-row-1", "kit-menu")
                                        .child(ui::icon("check", theme::Theme::icon(), 16))
                                        .child(ui::menu_label("重命名").flex_1())
                                        .child(gui::div().text_color(theme::c(0x9C9FA0)).child("F2")))
                             .child(ui::menu_row("kit-row-2", "kit-menu")
                                        .child(ui::checkbox(true))
                                        .child(ui::menu_label("置顶").flex_1()))
                             .child(ui::menu_row("kit-row-3", "kit-menu")
                                        .child(ui::icon("x", theme::c(0xE7000B), 16))
                                        .child(ui::menu_label("删除").flex_1().text_color(theme::c(0xE7000B)))));

  // The dialog sits in the page like any other card instead of floating above it, and its buttons
  // have no handlers here. The body mixes Chinese and English so that the wrapping of both can be
  // seen in one paragraph.
  auto dialog = card("对话框 · Dialog")
                    .child(ui::dialog("kit-dialog")
                               .w(px(300))
                               .p(20)
                               .flex_col()
                               .gap(10)
                               .child(gui::div().text_size(15).font_weight(600).child(gui::AnyElement(ui::UiText("删除文档？"))))
                               .child(gui::div().text_size(13).line_height(20).text_color(theme::c(0x737477)).child(
                                   gui::AnyElement(ui::UiPara("文档会移到回收站，30 天后自动清除。Documents go to the trash, "
                                                              "which empties itself after 30 days."))))
                               .child(gui::div().flex_row().justify_end().gap(8).child(
                                   ui::secondary_button("kit-dlg-cancel", "取消")).child(
                                   ui::primary_button("kit-dlg-ok", "删除"))));

  // The labels name states that build gave to the fields; the boxes do not set them. The last box
  // is 64 high instead of the default 32 and aligns its content to the top, because its text has
  // two lines.
  auto fields = card("输入框 · Fields")
                    .w(px(340))
                    .child(labelled("focused", field_box(focused)))
                    .child(labelled("unfocused, with a selection", field_box(selected)))
                    .child(labelled("hide_caret", field_box(no_caret)))
                    .child(labelled("placeholder", field_box(empty)))
                    .child(labelled("multi-line, wrapping", field_box(multi, 64).items_start().py(4)));

  // These come from editor_ui, while the menu and dialog cards use ui, so both sets of pieces can
  // be compared on one page.
  auto editor = card("编辑器卡片 · Editor cards")
                    .child(gui::div().flex_row().gap(16).child(editor_ui::panel()
                                                                   .p(12)
                                                                   .flex_col()
                                                                   .gap(8)
                                                                   .text_size(13)
                                                                   .child(gui::div().flex_row().gap(8).items_center().child(
                                                                       editor_ui::icon("plus", theme::c(0x3A85F7), 16)).child("panel"))
                                                                   .child(gui::div().flex_row().gap(8).items_center().child(
                                                                       editor_ui::menu_glyph("plus", 16)).child("menu_glyph")))
                               .child(editor_ui::popover().p(12).text_size(13).child("popover")));

  // Serves both as the background of the row and as the colour of the corner mask. The two must
  // match: the mask paints over the corners of the gradient square, which then look cut away.
  const gui::Hsla backdrop = theme::c(0xEBECED);
  // The layered samples share one pattern: a relative box fixes the size, and an absolute child
  // with inset 0 stretches to fill it. Without the relative parent the child would be placed
  // against some outer element.
  auto surfaces =
      card("连续圆角 · Surfaces")
          .child(gui::div()
                     .flex_row()
                     .gap(16)
                     .items_center()
                     .p(12)
                     .rounded(10)
                     .bg(backdrop)
                     .child(ui::continuous_page(22).size(px(88)).p(12).text_size(12).text_color(ink).child("page"))
                     .child(gui::div().relative().size(px(88)).child(
                         ui::continuous_surface(theme::c(0x3A85F7), 30).absolute().inset(px(0))))
                     .child(gui::div()
                                .relative()
                                .size(px(88))
                                .bg(gui::LinearGradient{135, {{gui::rgb(0xFF9A62), 0}, {gui::rgb(0xE2488A), 1}}})
                                .child(ui::continuous_corner_mask(backdrop, 28).absolute().inset(px(0)))))
          .child(gui::div()
                     .relative()
                     .w(px(200))
                     .h(px(24))
                     .rounded_full()
                     .bg(ui::black_a(0.06f))
                     .child(ui::wave_fill(cx.app(), theme::c(0x3A85F7), 0.6f).absolute().inset(px(0))));

  // The highlight range counts UTF-8 bytes, not characters. Each character here takes 3 bytes, so
  // 高亮： fills 0 to 9 and the range 9 to 21 covers the four characters 搜索结果. The long title needs
  // the fixed width of 200 to be cut off with an ellipsis.
  auto texts = card("文字与时间 · Text and times")
                   .w(px(340))
                   .text_size(13)
                   .line_height(20)
                   .child(gui::AnyElement(ui::UiText("高亮：搜索结果里的关键词", {9, 21}, theme::c(0x3A85F7))))
                   .child(gui::div().w(px(200)).truncate().child(
                       gui::AnyElement(ui::UiText("一个很长很长的文档标题，放不下时以省略号结尾"))))
                   .child(gui::div()
                              .id("kit-list-row")
                              .flex_row()
                              .items_center()
                              .gap(8)
                              .h(px(30))
                              .px_(8)
                              .rounded(6)
                              .hover([](gui::StyleRefinement& s) { ui::row_hover(s); })
                              .child(ui::icon("check", theme::c(0x00C950), 14))
                              .child(gui::div().flex_1().child(gui::AnyElement(ui::UiText("列表行（悬停）"))))
                              .child(gui::div().text_color(theme::c(0x9C9FA0)).child(ui::format_visit(now - 7 * 86400))))
                   .child(gui::div().text_color(theme::c(0x737477)).child(gui::AnyElement(
                       ui::UiText(ui::format_relative(now - 90) + "  ·  " + ui::format_ago(now - 7200) + "  ·  " +
                                  ui::format_visit(now - 3 * 86400)))));

  // Three columns side by side, each stacking its cards. The cards are moved in, so none of these
  // variables may be used after this statement.
  gui::Div root = gui::div()
                      .size_full()
                      .flex_col()
                      .bg(theme::dark() ? gui::rgb(0x1C1C1E) : theme::c(0xF5F6F7))
                      .font_family(".SystemUIFont")
                      .text_color(ink)
                      .text_size(13)
                      .child(std::move(header))
                      .child(gui::div()
                                 .flex_row()
                                 .gap(16)
                                 .p(16)
                                 .items_start()
                                 .child(gui::div().flex_col().gap(16).child(std::move(buttons)).child(std::move(menu)).child(
                                     std::move(editor)))
                                 .child(gui::div().flex_col().gap(16).child(std::move(fields)).child(std::move(texts)))
                                 .child(gui::div().flex_col().gap(16).child(std::move(dialog)).child(std::move(surfaces))));
  // toast_el gives no element when there is nothing to show at the current time; otherwise the
  // toast becomes the last child of the root.
  if (auto t = ui::toast_el(ui::ToastKind::Success, "已复制链接", toast_at, w)) root = std::move(root).child(std::move(*t));
  return root;
}

// Builds the root view for both the headless and the real window, so the two show the same page.
// The fields are set up while k is a local value; after the move into the entity, changes have to
// go through page.
gui::Entity<Kit> build(gui::Window& w, gui::App& app) {
  app.set_asset_source(std::make_shared<EmbeddedAssets>());
  input::bind_keys(app);
  Kit k;
  k.focused = Kit::field(app, "搜索", "Velto.md 笔记");
  k.selected = Kit::field(app, "重命名", "unfocused selection");
  k.no_caret = Kit::field(app, "搜索表情", "😀 笑脸");
  k.empty = Kit::field(app, "Search the library", "");
  k.multi = Kit::field(app, "公式", "E = mc^2\n\\int_0^1 x\\,dx");
  // Offsets 0 to 10 take in the word "unfocused" and the space after it.
  k.selected.update(app, [](TextField& f, TextField::Cx&) { f.selection = {0, 10}; });
  k.no_caret.update(app, [](TextField& f, TextField::Cx&) { f.hide_caret = true; });
  k.multi.update(app, [](TextField& f, TextField::Cx&) {
    f.multi_line = f.wrap = f.code = true;
  });
  k.toast_at = app.now();
  auto page = app.insert_entity(std::move(k));
  // Focus goes to this one field, which leaves the field with the selection unfocused, as its
  // label says.
  w.focus(page.read(app).focused.read(app).focus_handle);
  // The owner's part of a toast: a redraw at 2.7 s starts the fade; show it again every 4 s.
  auto weak = page.downgrade();
  page.update(app, [weak](Kit& kit, gui::EntityCx<Kit>& cx) {
    // The page owns this task, so the callback holds only a weak handle. A strong one would make
    // page and task keep each other alive.
    kit.toast_loop = std::make_shared<gui::Task>(cx.app().interval(100ms, [weak](gui::App& a) {
      return weak.update(a, [](Kit& k, gui::EntityCx<Kit>& c) {
        // since keeps its old value when toast_at is reset, so the tick that restarts the toast
        // also passes the second test and redraws at once. For example, a tick at 1.0 s does
        // nothing, one at 2.8 s redraws, and one at 4.0 s restarts and redraws.
        auto since = c.app().now() - k.toast_at;
        if (since >= 4s) k.toast_at = c.app().now();
        if (since >= 2700ms) c.notify();
      });
    }));
  });
  return page;
}

}  // namespace

// A flag that needs a value is ignored when it comes last. --at, --tip and --scale have an effect
// only together with --png.
int run(int argc, char** argv) {
  std::string png, tip;
  float at = 0.5f, scale = 1;
  bool dark = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--png" && i + 1 < argc) png = argv[++i];
    else if (a == "--at" && i + 1 < argc) at = std::stof(argv[++i]);
    else if (a == "--tip" && i + 1 < argc) tip = argv[++i];
    else if (a == "--scale" && i + 1 < argc) scale = std::stof(argv[++i]);
    else if (a == "--dark") dark = true;
  }
  // Has to come before build makes the fields, since their colours do not follow a later change by
  // themselves.
  theme::DARK.store(dark);
  const gui::Size size{1120, 720};

  if (!png.empty()) {
    QGuiApplication qt(examples::offscreen(argc), argv);
    gui::testing::TestApp t;
    auto w = t.open_window<Kit>(size, build);
    // The tooltip appears only after the pointer has rested for its delay, so the test clock is
    // moved on by exactly that much.
    if (!tip.empty()) {
      w.move_mouse_to(gui::ElementId(tip));
      t.advance_clock(gui::TOOLTIP_DELAY);
    }
    // The clock is set, not advanced, so the tooltip delay above is not added to the requested
    // time. The default 0.5 becomes 500 ms, before the fade; --at 3 lies past the 2.7 s mark.
    t.platform().clock_.set(gui::Instant(std::chrono::duration_cast<gui::Duration>(std::chrono::duration<float>(at))));
    // The picture needs a fresh frame, because the toast's look depends on the time at which
    // render runs.
    w.window().refresh();
    w.draw();
    return examples::save_png(w, png, scale);
  }

  auto platform = std::make_shared<gui::QtPlatform>(argc, argv);
  return gui::App::run(platform, [size](gui::App& app) {
    gui::WindowOptions o;
    o.title = "Velto.md UI kit";
    o.bounds = gui::WindowedBounds{gui::Bounds{gui::Point{80, 60}, size}};
    auto h = app.open_window<Kit>(o, build);
    // Closing the window quits the program, just as the round button in the header does.
    if (gui::Window* w = app.window(h.id())) w->on_should_close([](gui::Window&, gui::App& a) {
      a.quit();
      return true;
    });
  });
}

}  // namespace kit_example
