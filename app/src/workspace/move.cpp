// The move-to dialog: a destination picked from the folder tree, or from the folders whose
// titles match a query, and the moves it confirms as one library step.
#include <numbers>

#include "base/localize.h"
#include "sidebar/move_dialog.h"
#include "sidebar/search.h"
#include "themes/colors.h"
#include "ui/buttons.h"
#include "ui/chrome.h"
#include "workspace/workspace.h"

namespace app {

using gui::px;
using namespace sidebar::chrome;

namespace {

using settings::localized;

// The folder test comes first, so a folder shows the plain folder icon even when its entry carries
// an icon of its own. An icon that is set but empty counts as none and falls through to the
// document icon.
gui::Div entry_icon_16(const store::Entry& e) {
  if (e.meta.folder) return gui::div().flex_none().child(icon("folder", icon_colour(), 16));
  if (e.icon && !e.icon->empty())
    return gui::div().size(px(16)).flex_none().flex_row().items_center().justify_center().text_size(14).child(*e.icon);
  return gui::div().flex_none().child(icon(e.meta.markdown ? "doc-md" : "doc", icon_colour(), 16));
}

// A flex child does not shrink below its text's width by default. The minimum width of 0 lifts
// that limit, so a long title is truncated inside its row instead of pushing the row wider than
// the pane.
gui::Div label(std::string text) {
  return gui::div().ml(9).flex_1().min_w(px(0)).text_size(13).line_height(20).whitespace_nowrap().truncate().child(
      std::move(text));
}

}  // namespace

// Puts a fresh dialog state into menus_, which render_move_dialog draws from on the next frame.
// Nothing is moved until the confirm button hands the ids to move_docs.
void Workspace::open_move(std::vector<std::string> ids, gui::Window& window, Cx& cx) {
  menus_.close_menus();
  gui::App& app = cx.app();
  auto field = app.new_entity<input::TextField>(
      [&](gui::EntityCx<input::TextField>&) { return input::TextField("搜索目标位置", app); });
  // The handler keeps the window's id, not a reference, and looks the window up when an event
  // arrives. If the window is gone by then, Cancel does nothing.
  const gui::WindowId wid = window.id();
  std::vector<gui::Subscription> subs;
  subs.push_back(
      cx.subscribe(field, [wid](Workspace& ws, gui::Entity<input::TextField>, const input::TextFieldEvent& e, Cx& c) {
        if (e == input::TextFieldEvent::Cancel) {
          if (gui::Window* w = c.app().window(wid)) ws.close_move(*w, c);
          return;
        }
        // Other events only ask for a redraw: the query is read from the field while drawing, so
        // no second copy of it has to be kept in step.
        c.notify();
      }));
  window.focus(field.read(app).focus_handle);
  // The subscriptions live in the dialog, so resetting it drops them together with the field's
  // handle. The dialog starts with no destination picked and every folder folded; one already open
  // is replaced whole.
  menus_.move_dialog.emplace(
      tree::MoveDialog{std::move(ids), std::move(subs), std::nullopt, {}, field, gui::ScrollHandle()});
  cx.notify();
}

// Destroys the dialog's state, including the ids and the picked target, so a caller that still
// needs them must copy them first. The focus goes back to the editor, if there is one, because the
// search field that held it leaves with the dialog.
void Workspace::close_move(gui::Window& window, Cx& cx) {
  menus_.move_dialog.reset();
  if (pages_.editor) window.focus(pages_.editor->read(cx.app()).focus_handle());
  cx.notify();
}

std::optional<gui::AnyElement> Workspace::render_move_dialog(gui::Window&, Cx& cx) {
  if (!menus_.move_dialog) return std::nullopt;
  tree::MoveDialog& d = *menus_.move_dialog;
  const tree::Tree t(library_.listing);
  // The same set goes to the search hits and to the tree rows, so both ways of picking a
  // destination leave out the same folders.
  const std::set<std::string> excluded = tree::excluded(t, d.ids);
  const std::string query = search::query_of(d.search.read(cx.app()).text);

  // Builds one selectable row. An empty string as target stands for the library's top level, which
  // has no entry id; the confirm button turns it into "no folder".
  auto row = [&](gui::ElementId id, float left, std::optional<std::string> target) {
    // Tests first that something was picked, so a new dialog highlights no row, not even the
    // top-level one.
    const bool chosen = d.target && *d.target == target;
    gui::Div r = gui::div()
                     .id(std::move(id))
                     .flex_none()
                     .h(px(30))
                     .mb(2)
                     .pl(left)
                     .pr(5)
                     .flex_row()
                     .items_center()
                     .rounded(6)
                     .cursor_pointer()
                     .on_click(cx.listener([target](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
                       // Looks the dialog up again instead of using the state seen while drawing,
                       // since it may have closed between the frame and the click.
                       if (!ws.menus_.move_dialog) return;
                       ws.menus_.move_dialog->target = target;
                       c.notify();
                     }));
    // The chosen row keeps a steady background and gets no hover style, which would otherwise
    // replace its 0.06 tint with the lighter 0.045 under the pointer.
    if (chosen) return std::move(r).bg(black_a(0.06f));
    return std::move(r).hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); });
  };

  gui::Div pane = gui::div().id("move-tree").flex_1().min_w(px(0)).px_(8).py(12).overflow_y_scroll().track_scroll(d.scroll).flex_col();
  // A query replaces the tree with a flat list of hits. Neither the unfolded set nor the picked
  // target is touched by this, so clearing the query brings the tree back as it was, and a pick
  // made in one view still holds in the other.
  if (!query.empty()) {
    const auto hits = tree::move_hits(library_.listing, excluded, query);
    if (hits.empty()) {
      pane = std::move(pane).child(gui::div()
                                       .pt(80)
                                       .flex_row()
                                       .justify_center()
                                       .text_size(13)
                                       .text_color(colors::text_secondary())
                                       .child(settings::label("无搜索结果")));
    }
    for (const store::Entry* e : hits) {
      pane = std::move(pane).child(row("move-hit-" + e->id, 16, e->id)
                                       .child(entry_icon_16(*e))
                                       .child(label(settings::display_title(e->title))));
    }
  } else {
    // The top level is offered first and without consulting the excluded set.
    pane = std::move(pane).child(row("move-root", 16, std::string())
                                     .child(icon("library", icon_colour(), 16))
                                     .child(label(std::string(localized("我的文档")))));
    for (const tree::MoveRow& r : tree::move_rows(t, excluded, d.unfolded)) {
      const std::string& id = r.entry->id;
      // The arrow's box is laid out for every folder, with or without a triangle, so the icons and
      // titles of one depth line up.
      gui::Div arrow = gui::div()
                           .id("move-arrow-" + id)
                           .size(px(20))
                           .p(5)
                           .mr(8)
                           .flex_none()
                           .rounded(5);
      // Only a row with a triangle gets a click handler on this box. Elsewhere a click on the
      // blank box reaches the row and picks the folder.
      if (r.triangle) {
        const bool open = d.unfolded.contains(id);
        gui::Svg tri = icon("tree-triangle", icon_colour(), 10);
        // An unfolded folder shows the same triangle turned by a quarter turn.
        if (open) tri = std::move(tri).with_transformation(gui::Transform::rotation(std::numbers::pi_v<float> / 2));
        arrow = std::move(arrow)
                    .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.06f)); })
                    .child(std::move(tri))
                    .on_click(cx.listener([id](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                      // Without this the click would go on to the row and pick the folder as
                      // destination while the user only meant to fold or unfold it.
                      w.stop_propagation();
                      if (!ws.menus_.move_dialog) return;
                      auto& u = ws.menus_.move_dialog->unfolded;
                      // A toggle: erase returns 0 when the folder was folded, and only then is it
                      // inserted. The first click unfolds it, the second folds it again.
                      if (!u.erase(id)) u.insert(id);
                      c.notify();
                    }));
      }
      // Each level indents by 20 on top of the base 16: depth 0 starts at 16, depth 2 at 56.
      pane = std::move(pane).child(row("move-" + id, float(r.depth) * 20 + 16, id)
                                       .child(std::move(arrow))
                                       .child(entry_icon_16(*r.entry))
                                       .child(label(settings::display_title(r.entry->title))));
    }
  }

  const gui::Hsla field_bg = dark_mode() ? ui::dark_surface() : colors::surface_card();
  // The fixed left column holds the search field and one library entry. That entry has no click
  // handler; destinations are picked in the pane on the right.
  gui::Div left = gui::div()
                      .w(px(240))
                      .flex_none()
                      .flex_col()
                      .bg(colors::fill_soft())
                      .rounded_l(9)
                      .child(gui::div()
                                 .mt(12)
                                 .mx(8)
                                 .mb(10)
                                 .h(px(30))
                                 .flex_none()
                                 .pl(10)
                                 .pr(8)
                                 .flex_row()
                                 .items_center()
                                 .rounded(9)
                                 .border(1)
                                 .border_color(black_a(0.08f))
                                 .bg(field_bg)
                                 .child(icon("search", icon_colour(), 15))
                                 .child(gui::div().flex_1().min_w(px(0)).ml(6).flex().child(gui::AnyElement(d.search))))
                      .child(gui::div()
                                 .mx(8)
                                 .h(px(30))
                                 .px_(10)
                                 .flex_row()
                                 .items_center()
                                 .rounded(9)
                                 .bg(black_a(0.06f))
                                 .child(icon("library", icon_colour(), 15))
                                 .child(gui::div().ml(8).text_size(13).line_height(20).child(
                                     std::string(localized("我的文档")))));
  // The height is fixed, so the dialog keeps its size while folders unfold or hits change, and the
  // pane scrolls instead.
  gui::Div box = gui::div()
                     .h(px(512))
                     .flex_row()
                     .border(1)
                     .border_color(black_a(0.08f))
                     .rounded(10)
                     .child(std::move(left))
                     .child(gui::div().w(px(1)).h_full().flex_none().bg(black_a(0.08f)))
                     .child(std::move(pane));

  gui::Div ok = ui::primary_button("move-ok", settings::localize("确定"))
                    .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                      // The button is only faded while nothing is picked and still receives
                      // clicks, so this check is what stops a move without a destination.
                      if (!ws.menus_.move_dialog || !ws.menus_.move_dialog->target) return;
                      std::optional<std::string> target = *ws.menus_.move_dialog->target;
                      if (target && target->empty()) target.reset();
                      // A copy, because close_move below destroys the dialog that owns the list.
                      const std::vector<std::string> ids = ws.menus_.move_dialog->ids;
                      ws.sidebar_.batch.reset();
                      // The dialog closes without waiting for the outcome, which move_docs reports
                      // later by toast.
                      ws.move_docs(ids, target, w, c);
                      ws.close_move(w, c);
                    }));
  // Hover and pressed states get the same faded colour, so the button gives no sign of reacting
  // until a row is picked.
  if (!d.target) {
    const gui::Hsla faded = colors::move_target_faded();
    ok = std::move(ok)
             .bg(faded)
             .cursor(gui::CursorStyle::Arrow)
             .hover([faded](gui::StyleRefinement& s) { s.bg(faded); })
             .active([faded](gui::StyleRefinement& s) { s.bg(faded); });
  }
  auto close = [](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) { ws.close_move(w, c); };
  // A press inside the dialog stops here. Otherwise it would reach the mask around it, whose
  // handler closes the dialog.
  gui::Div dialog = ui::dialog("move-dialog")
                        .relative()
                        .w(px(828))
                        .flex_col()
                        .on_mouse_down(gui::MouseButton::Left,
                                       [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                        .child(gui::div().pt(24).pr(56).pl(24).text_size(15).line_height(24).font_weight(600).child(
                            std::string(localized("从 我的文档 移动到"))))
                        .child(ui::close_button("move-close").absolute().top(px(27)).right(px(25)).on_click(cx.listener(close)))
                        .child(gui::div().px_(24).mt(16).mb(24).child(std::move(box)))
                        .child(gui::div()
                                   .px_(24)
                                   .pb(24)
                                   .flex_row()
                                   .justify_end()
                                   .gap(12)
                                   .child(ui::secondary_button("move-cancel", settings::localize("取消")).on_click(cx.listener(close)))
                                   .child(std::move(ok)));
  return gui::AnyElement(gui::div()
                             .id("move-mask")
                             .occlude()
                             .absolute()
                             .inset(px(0))
                             .flex()
                             .items_center()
                             .justify_center()
                             .bg(ui::scrim())
                             .on_mouse_down(gui::MouseButton::Left,
                                            cx.listener([](Workspace& ws, const gui::MouseDownEvent&, gui::Window& w, Cx& c) {
                                              ws.close_move(w, c);
                                            }))
                             .child(std::move(dialog)));
}

// Moves the entries into the target folder, or to the top level when there is none. It filters the
// ids against the current listing, lets run_library_op do the write, and returns a function that
// brings the window up to date with the result.
void Workspace::move_docs(const std::vector<std::string>& ids, const std::optional<std::string>& target,
                          gui::Window& window, Cx& cx) {
  // When this returns true the call ends here and the closure repeats it later. It holds copies of
  // both arguments, since the caller's may be gone by then; the filter below then runs again on
  // the listing of that moment.
  if (wait_for_library([ids, target](Workspace& ws, gui::Window& w, Cx& c) { ws.move_docs(ids, target, w, c); }, cx))
    return;
  // A folder never goes into itself or below itself.
  std::vector<std::string> moving;
  {
    const tree::Tree t(library_.listing);
    for (const std::string& id : ids) {
      if (target) {
        const auto sub = t.subtree(id);
        // Moving A and B into a folder inside A skips A and still moves B. For the top level there
        // is no such test, so every id is kept.
        if (std::find(sub.begin(), sub.end(), *target) != sub.end()) continue;
      }
      moving.push_back(id);
    }
  }
  // Carries the results from the operation to the function applied in the window; both hold it
  // through one shared pointer.
  struct Outcome {
    std::vector<std::pair<std::string, store::Result<store::Meta>>> moved;  // each entry, in order
    std::vector<store::file_history::FileDelta> deltas;
    std::vector<store::Entry> fresh;
  };
  // Counted beforehand: the list is moved into the closure within the same call that takes the
  // count, and C++ does not fix the order in which arguments are evaluated.
  const size_t total = moving.size();
  // A move changes no document's file: the moved ones stay open to keys.
  run_library_op(
      "正在移动…", total, true, {},
      [moving = std::move(moving), target](store::Store& writer, std::atomic<size_t>& done) -> LibraryApply {
        auto out = std::make_shared<Outcome>();
        // Tracking starts before the write and is taken right after it, so the deltas cover the
        // move.
        auto recorder = writer.track_file_changes();
        // One write for all of them: the move happens whole or not at all.
        auto results = writer.move_entries(moving, target);
        // Results are matched to ids by position, so the list must keep its order up to here.
        for (size_t i = 0; i < moving.size(); ++i) out->moved.emplace_back(moving[i], std::move(results[i]));
        // With a single write there are no steps to count: progress goes from nothing straight to
        // the total.
        done.store(moving.size(), std::memory_order_relaxed);
        out->deltas = store::file_history::FileChanges::take(std::move(recorder));
        // Listed here too, so that the window's thread does not go through the library's files.
        out->fresh = writer.list();
        tree::sort_newest_first(out->fresh);
        return [out, target](Workspace& ws, gui::Window&, Cx& c) {
          bool failed = false;
          for (const auto& [id, moved] : out->moved) {
            // Each failed entry gets its own toast, while the save status keeps only the last
            // failure's text.
            if (moved) continue;
            const std::string text =
                std::string(localized("移动失败：")) + settings::diagnostic(moved.message());
            ws.saving_.save_status = SaveStatus::failed(text);
            ws.show_toast_kind(ui::ToastKind::Error, text, c);
            failed = true;
          }
          // The listing that came with the move takes the place of one still being fetched, so the
          // task and its pending mark are both cleared.
          ws.library_.listing_task = gui::Task();
          ws.library_.listing_pending = false;
          ws.library_.listing = std::move(out->fresh);
          // Raised together with the new listing and ahead of sync_sub_pages, which gets its tree
          // through this same sidebar_drag state.
          ++ws.sidebar_.sidebar_drag.listing_revision;
          // Unfolds the destination in the sidebar so that the moved entries can be seen. A move
          // to the top level has no folder to unfold.
          if (target) {
            ws.sidebar_.expanded_folders.insert(*target);
            tree::reveal_in_tree(ws.library_.listing, ws.sidebar_.expanded_folders, *target);
          }
          ws.sort();
          ws.sync_sub_pages(c.app());
          if (!failed) ws.show_toast_kind(ui::ToastKind::Success, settings::localize("移动成功"), c);
          // The deltas, like the listing above, are moved out of the shared outcome, so this
          // function can be applied only once.
          ws.library_.push_file_record(std::move(out->deltas), std::string(localized("移动")));
          c.notify();
        };
      },
      window, cx);
}

}  // namespace app
