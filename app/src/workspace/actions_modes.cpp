// Read and edit modes of the open document (stored per document in the library index), the
// mode button and menu of the top bar, and the keyboard-shortcut overview beside the page.
#include "anchored.h"
#include "base/localize.h"
#include "deferred.h"
#include "editor/render/reading.h"
#include "shortcuts/shortcuts.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"
#include "workspace/workspace.h"

namespace app {

namespace {

using editor::view::Editor;

using settings::localized;

// All four edges count as inside: a box at x 10 with width 20 accepts x from 10 up to and
// including 30.
bool inside(const gui::Bounds& b, gui::Point p) {
  return p.x >= b.origin.x && p.x <= b.origin.x + b.size.w && p.y >= b.origin.y && p.y <= b.origin.y + b.size.h;
}

// Makes an invisible layer that stretches over its parent and writes the bounds it is given into
// the shared cell. The parent must be positioned (mode_button calls relative()), or the layer
// would measure some other ancestor. The callback holds its own reference to the cell, so the cell
// outlives the element tree built for one frame.
gui::AnyElement record_into(std::shared_ptr<std::optional<gui::Bounds>> cell) {
  return gui::canvas([cell](gui::Bounds b, gui::Window&, gui::App&) { *cell = b; },
                     [](gui::Bounds, gui::Window&, gui::App&) {})
      .absolute()
      .inset(gui::px(0));
}

// The overview's fixed editing rows: label pair and the keys as sequences, shown with the
// Linux names.
struct KeyRow {
  std::string_view chinese;
  // Each entry is one separate keystroke; render_shortcuts formats them one by one and joins them
  // with " / " into a single cap.
  std::vector<std::string_view> keys;
};
const KeyRow EDITING_ROWS[] = {
    {"阅读模式切回编辑", {"e"}},
    {"复制 / 剪切 / 粘贴", {"cmd-c", "cmd-x", "cmd-v"}},
    {"全选", {"cmd-a"}},
    {"逐字扩选", {"shift-left", "shift-right"}},
    {"逐行扩选", {"shift-up", "shift-down"}},
    {"选到行首 / 行尾", {"cmd-shift-left", "cmd-shift-right"}},
    {"选到文档开头 / 结尾", {"cmd-shift-up", "cmd-shift-down"}},
};

struct MarkdownRow {
  // typed_chinese is the text to type, not a keystroke, so it is localized and shown without
  // passing through shortcuts::pretty.
  std::string_view icon, chinese, typed_chinese;
};
// An empty icon is the spacer after the code-block row.
const MarkdownRow MARKDOWN_ROWS[] = {
    {"heading-1", "一级标题", "# 空格"},
    {"heading-2", "二级标题", "## 空格"},
    {"heading-3", "三级标题", "### 空格"},
    {"list-ordered", "有序列表", "1. 空格"},
    {"list", "无序列表", "- 空格 或 * 空格"},
    {"list-todo", "任务列表", "[] 空格"},
    {"indent-increase", "增加缩进", "Tab"},
    {"indent-decrease", "减少缩进", "Shift + Tab"},
    {"quote", "引用", "> 空格"},
    {"code", "代码", "`代码`"},
    {"braces", "代码块", "``` 空格 或 ``` 代码语言 空格"},
    {"", "", ""},
    {"bold", "加粗", "**文字** 空格"},
    {"italic", "斜体", "*文字* 空格"},
    {"underline", "下划线", "~文字~ 空格"},
    {"strikethrough", "删除线", "~~文字~~ 空格"},
    {"sigma", "公式", "$$文字$$"},
    {"divider", "分隔线", "--- 或 ***"},
};

gui::Div key_cap(std::string keys) {
  return gui::div()
      .flex_none()
      .px_(6)
      .h(gui::px(20))
      .rounded(4)
      .bg(ui::black_a(0.05f))
      .flex_row()
      .items_center()
      .text_size(12)
      .line_height(16)
      .text_color(colors::text_muted())
      .whitespace_nowrap()
      .child(std::move(keys));
}

// The label takes the free width and its zero minimum lets it shrink below its text width, so in a
// narrow row a long label gives way while the icon and the key cap keep their size.
gui::Div overview_row(gui::Svg icon, std::string_view label, std::string keys) {
  return gui::div()
      .flex_none()
      .min_h(gui::px(32))
      .py(4)
      .flex_row()
      .items_center()
      .gap(8)
      .child(gui::div().size(gui::px(16)).flex_none().child(std::move(icon)))
      .child(gui::div()
                 .flex_1()
                 .min_w(gui::px(0))
                 .text_size(13)
                 .line_height(18)
                 .child(settings::label(label)))
      .child(key_cap(settings::label(keys)));
}

gui::Div section_title(std::string_view text) {
  return gui::div()
      .flex_none()
      .pt(12)
      .pb(6)
      .text_size(12)
      .line_height(16)
      .font_weight(600)
      .text_color(colors::text_secondary())
      .child(std::string(text));
}

}  // namespace

// Switches the open document between reading and editing. The steps that may have to wait, for
// library work and for the save, are each handed a continuation that calls set_mode again with the
// same choice. The switch then starts from the top and every check is made anew, so nothing before
// those two steps may depend on running only once.
void Workspace::set_mode(bool reading, gui::Window& window, Cx& cx) {
  // Done before any of the early returns, so picking an entry closes the menu even when the mode
  // stays as it is or the switch is refused or has to wait.
  menus_.mode_menu_open = false;
  cx.notify();
  if (!library_.open_id) return;
  // Only the way to editing is refused: a document shown in parts counts as being read, as the
  // button and the menu show it too.
  if (!reading && shown_in_parts()) {
    refuse_in_parts(cx);
    return;
  }
  // A document without a listing row counts as editable: asking for editing ends here, while
  // asking for reading goes on to the save and the store. With a row, choosing the mode it already
  // has ends here without a save or a toast.
  if (const store::Entry* row = library_.entry(*library_.open_id)) {
    if (row->meta.reading == reading) return;
  } else if (!reading) {
    return;
  }
  // True means the switch has to wait, so this call ends. The mode is captured by value because
  // the continuation can run after this call has returned.
  if (wait_for_library([reading](Workspace& ws, gui::Window& w, Cx& c) { ws.set_mode(reading, w, c); }, cx)) return;
  // The save comes before the mode is touched; when it does not succeed at once, the row, the
  // store and the editor all keep the old mode.
  if (!save_before([reading](Workspace& ws, gui::Window& w, Cx& c) { ws.set_mode(reading, w, c); }, cx)) return;

  // The save above may have re-sorted the listing: look the row up again.
  if (store::Entry* row = library_.edit_entry(*library_.open_id)) row->meta.reading = reading;
  // The line above changed the listing in memory, this writes the same flag to the store. The
  // result is held back until the editor has been switched as well.
  const store::Status stored =
      library_.store.update_meta(*library_.open_id, [reading](store::Meta& m) { m.reading = reading; });
  if (pages_.editor) {
    pages_.editor->update(cx.app(),
                          [&](Editor& ed, Editor::Cx& ecx) { editor::reading::set_read_only(ed, reading, ecx); });
    // The choice was made by a click in the menu, so the keyboard is handed back to the page.
    window.focus(pages_.editor->read(cx.app()).focus_handle());
  }
  // The window keeps the new mode either way; a choice that was not stored is not reported
  // as switched.
  if (!stored) {
    show_toast_kind(ui::ToastKind::Error, settings::diagnostic(stored.message()), cx);
    return;
  }
  show_toast_kind(ui::ToastKind::Info,
                  reading ? localized("已切换为阅读模式")
                          : localized("已切换为编辑模式"),
                  cx);
}

// The listing row changes before the wait, so the new flags take effect in memory even while
// library work holds up the store. The rerun assigns the same flags once more, which changes
// nothing.
void Workspace::set_info_row(store::InfoRow flags, Cx& cx) {
  if (!library_.open_id) return;
  if (store::Entry* row = library_.edit_entry(*library_.open_id)) row->meta.info = flags;
  if (wait_for_library([flags](Workspace& ws, gui::Window&, Cx& c) { ws.set_info_row(flags, c); }, cx)) return;
  // A failed write is reported, but the listing row keeps the new flags.
  if (auto stored = library_.store.update_meta(*library_.open_id, [flags](store::Meta& m) { m.info = flags; }); !stored)
    show_toast_kind(ui::ToastKind::Error, fmt_failure(settings::label("文档信息设置保存失败："), stored.message()), cx);
}

gui::AnyElement Workspace::mode_button(Cx& cx) {
  const store::Entry* row = library_.open_id ? library_.entry(*library_.open_id) : nullptr;
  // Without an open document or a listing row the button shows editing, unless the document is
  // shown in parts.
  const bool reading = (row && row->meta.reading) || shown_in_parts();
  gui::Div button = ui::header_icon("doc-mode", reading ? "eye-open" : "pen-line")
                        .relative()
                        .child(record_into(menus_.mode_anchor))
                        .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
                          ws.menus_.mode_menu_open = !ws.menus_.mode_menu_open;
                          c.notify();
                        }));
  // While the menu is open the button is tinted and carries no tip, which would otherwise appear
  // below it, where the menu lies.
  if (menus_.mode_menu_open) return gui::AnyElement(std::move(button).bg(ui::black_a(0.045f)));
  return gui::AnyElement(ui::tip_label(std::move(button), std::string(reading ? localized("阅读") : localized("编辑")),
                                       ui::TipPlacement::Below));
}

std::optional<gui::AnyElement> Workspace::render_mode_menu(gui::Window&, Cx& cx) {
  // The anchor cell stays empty until the button has been laid out once; before that there is no
  // place to put the menu, so none is drawn.
  if (!menus_.mode_menu_open || !library_.open_id || !*menus_.mode_anchor) return std::nullopt;
  // The first star follows the shared pointer, the second opens the optional, which the test above
  // found filled. This is a copy for placing the menu in this frame.
  const gui::Bounds anchor = **menus_.mode_anchor;
  const store::Entry* row = library_.entry(*library_.open_id);
  const bool reading = (row && row->meta.reading) || shown_in_parts();

  struct Choice {
    const char* id;
    std::string_view icon, title, subtitle;
    // The value handed to set_mode; the entry where it equals the current mode gets the check
    // mark.
    bool read;
  };
  const Choice choices[] = {
      {"mode-edit", "pen-line", localized("编辑"), localized("可编辑文档"), false},
      {"mode-read", "eye-open", localized("阅读"), localized("仅查看或评论文档"), true},
  };
  gui::Div list = gui::div().w(gui::px(220)).py(5).flex_col();
  for (const Choice& c : choices) {
    gui::Div text = gui::div()
                        .flex_1()
                        .min_w(gui::px(0))
                        .flex_col()
                        .child(gui::div().text_size(13).line_height(18).child(std::string(c.title)))
                        .child(gui::div().text_size(11).line_height(15).text_color(colors::text_secondary()).child(std::string(c.subtitle)));
    // The entry that is not current gets an empty 16 px box in place of the check, so the text
    // column is equally wide in both. The click handler copies the flag, since the choices array
    // is gone by the time a click arrives.
    gui::Div item = ui::menu_row(c.id, "mode-row")
                        .h(gui::px(42))
                        .child(ui::icon(c.icon, theme::Theme::icon(), 16))
                        .child(std::move(text))
                        .child(c.read == reading ? gui::AnyElement(ui::icon("check", theme::Theme::icon(), 16))
                                                 : gui::AnyElement(gui::div().size(gui::px(16)).flex_none()))
                        .on_click(cx.listener([read = c.read](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& x) {
                          ws.set_mode(read, w, x);
                        }));
    list = std::move(list).child(std::move(item));
  }
  // The handler below shares the cell instead of using the copied bounds, so it tests the press
  // against the button's latest recorded place.
  std::shared_ptr<std::optional<gui::Bounds>> cell = menus_.mode_anchor;
  // A press outside the menu closes it, except on the button. Were the button not excepted, the
  // press would close the menu and the click that follows would toggle it open again.
  gui::Div menu = ui::popover().id("doc-mode-menu").child(std::move(list)).on_mouse_down_out(
      [weak = cx.weak(), cell](const gui::MouseDownEvent& e, gui::Window&, gui::App& app) {
        // The button's own click toggles the menu.
        if (*cell && inside(**cell, e.position)) return;
        weak.update(app, [](Workspace& ws, Cx& c) {
          ws.menus_.mode_menu_open = false;
          c.notify();
        });
      });
  // The menu hangs 4 px below the button with left edges aligned: a button at y 10 and 28 high
  // puts its top at 42. Near a window edge it is moved to fit, with a margin of 8 px.
  return gui::AnyElement(gui::deferred(gui::AnyElement(gui::anchored().occlude()
                                                           .position(gui::Point{anchor.origin.x, anchor.origin.y + anchor.size.h + 4})
                                                           .anchor(gui::Corner::TopLeft)
                                                           .fit(gui::AnchoredFit::SnapToWindow)
                                                           .snap_margin(8)
                                                           .child(gui::AnyElement(std::move(menu)))))
                             .priority(2));
}

// Builds the side panel as a fixed header over a scrolling body. The body lists the rows from
// shortcuts::rows first, then the fixed editing rows, then the Markdown notations.
gui::AnyElement Workspace::render_shortcuts(Cx& cx) {
  // The zero minimum height lets the body become shorter than its content; without it the list
  // would push past the panel instead of scrolling.
  gui::Div body = gui::div()
                      .id("shortcuts-body")
                      .flex_1()
                      .min_h(gui::px(0))
                      .overflow_y_scroll()
                      .px_(16)
                      .pb(16)
                      .flex_col()
                      .child(section_title(localized("键盘快捷键")));
  // Builds a new icon for each row, because overview_row takes its icon over.
  auto keyboard = [] { return ui::icon("keyboard", theme::Theme::icon(), 16); };
  for (const shortcuts::Row& r : shortcuts::rows(cx.app()))
    body = std::move(body).child(overview_row(keyboard(), r.label, shortcuts::pretty(r.keys)));
  for (const KeyRow& r : EDITING_ROWS) {
    std::string keys;
    for (std::string_view k : r.keys) {
      // The separator goes only between sequences: three keys give two separators, a single key
      // none.
      if (!keys.empty()) keys += " / ";
      keys += shortcuts::pretty(k);
    }
    body = std::move(body).child(overview_row(keyboard(), settings::localize(r.chinese), std::move(keys)));
  }
  body = std::move(body)
             .child(section_title("Markdown"))
             .child(gui::div()
                        .flex_none()
                        .pb(8)
                        .text_size(12)
                        .line_height(18)
                        .text_color(colors::text_secondary())
                        .child(std::string(localized("Markdown 是一种快速输入带格式文本的方式，让你书写文档时行云流水，一气呵成，"
                                                "例如输入#空格，即可输入一级标题。"))));
  for (const MarkdownRow& r : MARKDOWN_ROWS) {
    // Tested before the icon lookup and the localizing, so the spacer's empty strings never reach
    // either.
    if (r.icon.empty()) {
      body = std::move(body).child(gui::div().flex_none().h(gui::px(24)));
      continue;
    }
    body = std::move(body).child(overview_row(editor_ui::icon(r.icon, theme::Theme::icon(), 16),
                                              settings::localize(r.chinese),
                                              std::string(settings::localize(r.typed_chinese))));
  }

  gui::Div header =
      gui::div()
          .flex_none()
          .h(gui::px(48))
          .px_(16)
          .flex_row()
          .items_center()
          .child(gui::div().flex_1().text_size(14).line_height(20).font_weight(600).child(
              std::string(localized("快捷键"))))
          .child(ui::close_button("shortcuts-close")
                     .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
                       // Only the flag is cleared here; the notify call asks for the redraw that
                       // follows from it.
                       ws.menus_.shortcuts_open = false;
                       c.notify();
                     })));
  // The width is fixed and does not shrink, so the content beside the panel has to give up the 320
  // px.
  return gui::AnyElement(gui::div()
                             .id("shortcuts")
                             .w(gui::px(320))
                             .flex_none()
                             .h_full()
                             .flex_col()
                             .border_l(1)
                             .border_color(ui::black_a(0.06f))
                             .bg(ui::surface_fill())
                             .text_color(theme::ink())
                             .child(std::move(header))
                             .child(std::move(body)));
}

}  // namespace app
