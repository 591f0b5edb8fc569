// The confirmation dialog: one modal question at a time over the whole window.
#include <algorithm>

#include "base/localize.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "workspace/workspace.h"

namespace app {

namespace {


using settings::localized;

// The wording of one question: heading, explanation and the label of the confirming button. The
// label of the cancelling button is not part of it, as it is the same for every question.
struct Texts {
  std::string title, body, ok;
  // Set for answers that delete; render_confirm then paints the confirming button in the danger
  // colours.
  bool danger = false;
};

// Tests the kinds one after another and returns at the first match; what matches none of them gets
// the failed-save wording at the end. Titles and counts are read from the library at each call, so
// an open dialog follows the library whenever it is drawn again.
Texts texts_of(const Workspace& ws, const Confirm& c) {
  const std::string deleted(settings::localize("删除的内容将进入回收站，30 天后自动彻底删除"));
  if (const auto* d = c.get<Confirm::Delete>()) {
    std::string title;
    // A batch is always asked about by number, even a batch of one: one id from a batch gives a
    // count of 1, while one id from elsewhere is asked about by its title.
    if (d->from_batch || d->ids.size() >= 2) {
      title = settings::counted(d->ids.size(), "是否删除所选的 {} 项？");
    } else {
      std::string name;
      // front() on an empty list is undefined, hence the check.
      const std::string id = d->ids.empty() ? std::string() : d->ids.front();
      if (const store::Entry* e = ws.library().entry(id)) {
        name = settings::display_title(e->title);
      } else {
        // An id the library no longer lists may already be in the trash, so its title is looked up
        // there. If neither has it, the name stays empty and the question is asked without one.
        auto it = std::find_if(ws.library().trash.begin(), ws.library().trash.end(),
                               [&](const store::TrashEntry& t) { return t.id == id; });
        if (it != ws.library().trash.end()) name = settings::display_title(it->title);
      }
      title = settings::filled("是否删除： {}？", {name});
    }
    return {title, deleted, settings::label("删除"), true};
  }
  if (const auto* r = c.get<Confirm::Restore>()) {
    const auto& trash = ws.library().trash;
    auto it = std::find_if(trash.begin(), trash.end(), [&](const store::TrashEntry& t) { return t.id == r->id; });
    // An id that is no longer in the trash gets the general wording below, the same as a row that
    // is not a folder.
    if (it != trash.end() && it->folder) {
      return {settings::label("确认恢复此文件夹？"), settings::label("确认后文件夹及其中的内容将恢复至原位置"),
              settings::label("恢复"), false};
    }
    return {settings::label("确认恢复？"), settings::label("确认后将恢复至原位置"),
            settings::label("恢复"), false};
  }
  if (const auto* p = c.get<Confirm::Purge>()) {
    const auto& trash = ws.library().trash;
    auto it = std::find_if(trash.begin(), trash.end(), [&](const store::TrashEntry& t) { return t.id == p->id; });
    if (it != trash.end() && it->folder) {
      // What goes with it: the entries its row carries along.
      const size_t inside = it->entries - 1;
      // The row's count includes the folder itself: entries of 1 leaves 0 inside and the wording
      // without a number, entries of 4 gives 3.
      return {settings::label("确认彻底删除此文件夹？"),
              inside == 0 ? settings::label("彻底删除后，此文件夹将无法恢复")
                          : settings::counted(inside, "彻底删除后，此文件夹及其中的 {} 项将无法恢复"),
              settings::label("删除"), true};
    }
    return {settings::label("确认彻底删除？"),
            settings::label("彻底删除后，该页面及其子页面将无法恢复"),
            settings::label("删除"), true};
  }
  if (c.is<Confirm::EmptyTrash>()) {
    // What goes: a folder's row carries its contents along.
    size_t entries = 0;
    // Sums entries instead of counting rows: two rows with entries 4 and 1 are announced as 5.
    for (const store::TrashEntry& t : ws.library().trash) entries += t.entries;
    return {settings::label("确认清空回收站？"), settings::counted(entries, "回收站中的 {} 项将被彻底删除，无法恢复"),
            settings::label("清空"), true};
  }
  if (const auto* r = c.get<Confirm::References>()) {
    // `hidden` is the state at the time of asking, so the question offers the opposite one.
    if (r->hidden) {
      return {settings::label("是否显示引用列表？"),
              settings::label("选择显示后，协作者可再次查看本文的引用列表。"),
              settings::label("显示"), false};
    }
    return {settings::label("是否隐藏引用列表？"),
            settings::label("选择隐藏后，协作者将无法查看本文的引用列表。如需重新显示，可点击文档右上角的更多"
                                           "按钮“...”，打开“显示引用列表”开关。"),
            settings::label("隐藏"), false};
  }
  std::string failed =
      ws.saving().save_status.is_failed() ? ws.saving().save_status.text : settings::label("保存失败");
  // The template ends the message's sentence itself.
  for (std::string_view stop : {"。", "."}) {
    // The size is in bytes, so the full-width stop goes as a whole character. Each stop is removed
    // at most once, the full-width one first: a message ending in both loses both only if the
    // full-width one comes last.
    if (failed.ends_with(stop)) failed.resize(failed.size() - stop.size());
  }
  return {settings::label("文档保存失败"),
          settings::filled("{}。可以重试或另存副本；重新载入将放弃未保存的修改并载入磁盘内容。", {failed}),
          settings::label("重试"), false};
}

// A left press that stays where it landed.
template <class D>
D swallow(D el) {
  // Only the left button is handled, and only by ending propagation.
  return std::move(el).on_mouse_down(gui::MouseButton::Left,
                                     [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); });
}

}  // namespace

// Gives nothing while no question is open. The click listeners look at the workspace's state when
// they run and keep no pointer to the question drawn here, which may be gone by then.
std::optional<gui::AnyElement> Workspace::render_confirm(Cx& cx) {
  if (!menus_.confirm) return std::nullopt;
  const bool save_failed = menus_.confirm->is<Confirm::SaveFailed>();
  Texts t = texts_of(*this, *menus_.confirm);

  // Takes the free width even when it stays empty, which keeps the buttons at the right edge.
  gui::Div left = gui::div().flex_1();
  // Only the question about hiding can be silenced; the one about showing has no checkbox.
  if (const auto* r = menus_.confirm->get<Confirm::References>(); r && !r->hidden) {
    left =
        std::move(left).child(gui::div()
                                  .id("confirm-no-ask")
                                  .flex_row()
                                  .items_center()
                                  .gap(8)
                                  .cursor_pointer()
                                  .text_size(13)
                                  .child(ui::checkbox(r->no_ask))
                                  .child(settings::label("不再提示"))
                                  .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
                                    // The question may have been closed or replaced since it was
                                    // drawn, so both its presence and its kind are checked again.
                                    if (!ws.menus_.confirm) return;
                                    if (auto* refs = ws.menus_.confirm->get<Confirm::References>())
                                      refs->no_ask = !refs->no_ask;
                                    c.notify();
                                  })));
  }
  gui::Div footer = gui::div().mt(24).flex_row().items_center().gap(12).child(std::move(left));
  footer = std::move(footer).child(ui::secondary_button("confirm-cancel", "取消").on_click(
      cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) { ws.confirm_cancel(c); })));
  if (save_failed) {
    footer = std::move(footer)
                 .child(ui::secondary_button("confirm-save-copy", localized("另存副本"))
                            .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                              ws.save_failed_copy(w, c);
                            })))
                 .child(ui::secondary_button("confirm-discard", localized("重新载入"))
                            .text_color(colors::text_danger())
                            .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                              // Closed before the work starts, so a question raised by that work
                              // is not wiped out afterwards.
                              ws.menus_.confirm.reset();
                              // False stands for reloading; confirm_ok passes true to retry.
                              ws.resolve_save_failed(false, w, c);
                              c.notify();
                            })));
  }
  gui::Div ok = ui::primary_button("confirm-ok", t.ok);
  if (t.danger) {
    ok = std::move(ok)
             .bg(colors::control_danger())
             .hover([](gui::StyleRefinement& s) { s.bg(colors::control_danger_hover()); })
             .active([](gui::StyleRefinement& s) { s.bg(colors::control_danger_pressed()); });
  }
  footer = std::move(footer).child(std::move(ok).on_click(
      cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) { ws.confirm_ok(w, c); })));

  gui::Div dialog = swallow(ui::dialog("confirm-dialog"))
                        .w(gui::px(save_failed ? 520 : 400))
                        .pt(20)
                        .pb(24)
                        .px_(24)
                        .flex_col()
                        .child(gui::div().text_size(15).line_height(22).font_weight(600).child(std::move(t.title)))
                        .child(gui::div()
                                   .mt(8)
                                   .text_size(13)
                                   .line_height(20)
                                   .text_color(theme::ink())
                                   .child(std::move(t.body)))
                        .child(std::move(footer));
  // A press beside the dialog ends here and closes nothing: the question is left through its
  // buttons or Escape.
  gui::Div mask = swallow(gui::div()
                              .id("confirm-mask")
                              .occlude()
                              .absolute()
                              .inset(gui::px(0))
                              .flex_row()
                              .items_center()
                              .justify_center()
                              .bg(ui::scrim()))
                      .child(std::move(dialog));
  return gui::AnyElement(std::move(mask));
}

// Shared by the Cancel button and the Escape handler, whatever the question. A ticked no_ask is
// lost with it, because it is confirm_ok that writes the setting.
void Workspace::confirm_cancel(Cx& cx) {
  menus_.confirm.reset();
  // A cancelled close or quit must not fire on a later, unrelated successful retry.
  give_up_pending(cx);
  cx.notify();
}

void Workspace::confirm_ok(gui::Window& window, Cx& cx) {
  if (!menus_.confirm) return;
  // The answer is moved out and the dialog closed before anything is done. The pointers taken
  // below therefore refer to the local `taken` and stay valid even if the action opens another
  // question in menus_.confirm.
  Confirm taken = std::move(*menus_.confirm);
  menus_.confirm.reset();
  if (auto* d = taken.get<Confirm::Delete>()) {
    // A delete that did not come from the batch leaves the current selection alone.
    if (d->from_batch) sidebar_.batch.reset();
    delete_docs(d->ids, window, cx);
  } else if (auto* r = taken.get<Confirm::References>()) {
    if (r->no_ask) {
      // The settings are saved as a whole, so the current ones are read first and a single field
      // is changed. If saving fails, a toast says so and the references are hidden all the same.
      store::Settings s = library_.store.settings();
      s.refs_hide_no_ask = true;
      if (auto saved = library_.store.save_settings(s); !saved)
        show_toast_kind(ui::ToastKind::Error, fmt_failure(settings::label("资料库设置保存失败："), saved.message()), cx);
    }
    // `hidden`: the references are hidden now and the question was whether to show them.
    set_refs_hidden(!r->hidden, cx);
  } else if (auto* restore = taken.get<Confirm::Restore>()) {
    restore_doc(restore->id, window, cx);
  } else if (auto* purge = taken.get<Confirm::Purge>()) {
    purge_doc(purge->id, window, cx);
  } else if (taken.is<Confirm::EmptyTrash>()) {
    empty_trash(window, cx);
  } else if (taken.is<Confirm::SaveFailed>()) {
    resolve_save_failed(true, window, cx);
  }
  cx.notify();
}

}  // namespace app
