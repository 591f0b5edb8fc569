/*
 * Builds the sidebar column and its overlays as elements from the state the host holds.
 * render_sidebar asks column_key whether the column rests: a key lets the last drawing be reused,
 * no key sends it straight to render_column, which stacks header, sections, rows and footer. The
 * library tree is drawn by render_folder_rows from the frame that update_frame computes, with
 * doc_row supplying the content of its rows as well as of the pinned and local ones. Handlers do
 * not touch elements: they change the host at event time, and a later build shows the result. A
 * press on a tree row arms a drag, which the root handlers and then the drag overlay carry on.
 */
#include "sidebar/view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/localize.h"
#include "shortcuts/shortcuts.h"
#include "sidebar/frame.h"
#include "sidebar/ops.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/chrome.h"

namespace sidebar {

using namespace chrome;
using gui::px;
using sidebar_drag::INDENT;
using sidebar_drag::PITCH;
using sidebar_drag::RowFx;

namespace {

// A handler that runs `f(host, event)` on the window's host at event time.
template <class E, class F>
std::function<void(const E&, gui::Window&, gui::App&)> on(Host& host, F f) {
  // The binder is captured instead of the Host reference, so the handler looks the host up when
  // the event arrives and holds nothing from the build. `f` outlives the build as well, so it must
  // capture ids and flags by value, not references to locals or entries.
  return [bind = host.binder(), f = std::move(f)](const E& e, gui::Window& w, gui::App& app) {
    bind(app, w, [&](Host& h) { f(h, e, w); });
  };
}

using settings::localized;

// Passes the stored width through column_width with the present viewport width. The column, its
// key and the resize handle take their width from here, so they agree even after the window has
// been resized and the stored number no longer fits.
float column_width_of(Host& host) {
  return column_width(host.sidebar_width(), host.window().viewport_size().w);
}

// The 22 × 22 icon buttons of the library header.
gui::Div icon_button(gui::ElementId id, std::string_view icon_name) {
  // The 3 px padding on both sides leaves 22 - 6 = 16 px, the size of the icon. Margins and the
  // click handler are left to the caller.
  return gui::div()
      .id(std::move(id))
      .size(px(22))
      .flex_none()
      .p(3)
      .rounded(6)
      .cursor_pointer()
      .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
      .child(icon(icon_name, icon_colour(), 16));
}

// The order of the tests is the precedence: a Markdown entry shows "doc-md" even if it also has an
// emoji, and the emoji is used only for entries that are not Markdown.
gui::AnyElement entry_icon(const store::Entry& e) {
  if (e.meta.markdown) return icon("doc-md", icon_colour(), 18);
  if (!e.icon) return icon("doc", icon_colour(), 18);
  return gui::div().text_size(13).line_height(20).child(*e.icon);
}

// Handles a left press on a row. The row being renamed ignores it, so a press inside the field
// neither opens nor drags the entry. Otherwise an open row menu is dropped first, and then the
// kind of row decides: tree rows toggle their check in batch mode or with Shift held, or else arm
// a drag, while pinned and local rows open at once.
void row_base(Host& host, const std::string& id, bool tree_row, bool shift, gui::Point at) {
  if (host.renaming() == id) return;
  host.set_row_menu(std::nullopt);
  if (tree_row && (host.batch() || shift)) {
    toggle_check(host, id);
    host.notify();
  } else if (tree_row) {
    // Nothing is opened here, because the press may still become a drag. A release that comes
    // before the drag has started goes to finish_sidebar_click.
    arm_folder_drag(host, id, at);
  } else {
    host.try_open(id);
  }
}

// The hover wash sits on the inner box but listens to the group "<id>-slot" of the outer button,
// so it reacts to the whole 36 × 32 area. `enabled` governs the look alone: the click handler is
// attached in both states, so a callback has to cope with an empty choice itself.
gui::AnyElement batch_button(Host& host, std::string id, std::string_view icon_name, std::string_view label,
                             bool enabled, std::function<void(Host&)> click) {
  auto inner = gui::div().size_full().flex().items_center().justify_center().rounded(8).child(
      icon(icon_name, enabled ? icon_colour() : colors::sidebar_icon_disabled(), 17));
  if (enabled) inner = std::move(inner).group_hover(id + "-slot", [](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); });
  auto button = gui::div()
                    .id(id)
                    .group(id + "-slot")
                    .w(px(36))
                    .h(px(32))
                    .flex_none()
                    .child(std::move(inner))
                    .on_click(on<gui::ClickEvent>(host, [click](Host& h, const gui::ClickEvent&, gui::Window&) { click(h); }));
  if (enabled) button = std::move(button).cursor_pointer();
  return tip(std::move(button), label);
}

gui::AnyElement batch_bar(Host& host) {
  // An engaged but empty list means batch mode is on with nothing checked, which leaves the
  // buttons greyed.
  const bool enabled = host.batch() && !host.batch()->empty();
  return gui::div()
      .id("batch-bar")
      .h(px(46))
      .ml(12)
      .mr(12)
      .flex()
      .items_center()
      .gap(4)
      .child(batch_button(host, "bt-copy", "copy", "创建副本", enabled, [](Host& h) { batch_copy(h); }))
      .child(batch_button(host, "bt-move", "folder-input", "移动到", enabled,
                          [](Host& h) {
                            // The checked ids are read when the click happens, not when the bar
                            // was built, and an empty list opens no dialog.
                            auto ids = checked(h);
                            if (!ids.empty()) h.open_move(std::move(ids));
                          }))
      .child(batch_button(host, "bt-delete", "bin", "删除", enabled, [](Host& h) { ask_batch_delete(h); }));
}

}  // namespace

// ---- footer helpers ----

gui::Div footer_row(gui::ElementId id, std::string_view icon_name, std::string_view label) {
  // Returned as a plain Div without a click handler so that the caller can attach one before
  // putting it in footer_slot. The label starts 6 + 20 + 9 = 35 px from the left edge.
  return gui::div()
      .id(std::move(id))
      .h(px(30))
      .pl(6)
      .pr(4)
      .flex()
      .items_center()
      .rounded(9)
      .cursor_pointer()
      .text_size(13)
      .line_height(20)
      .text_color(row_ink())
      .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
      .child(gui::div().size(px(20)).flex_none().flex().items_center().justify_center().mr(9).child(
          icon(icon_name, icon_colour(), 18)))
      .child(std::string(label));
}

// Takes a finished element, so handlers and colours must be set on it beforehand; this adds just
// the outer spacing.
gui::Div footer_slot(gui::AnyElement element) {
  return gui::div().pt(6).pb(10).px_(14).child(std::move(element));
}

// `state` is 0 for empty, 1 for partly checked (a bar) and 2 for checked (a tick). The filled
// states return first, so `disabled` changes the look of an empty box alone. `group` names the
// enclosing hover group: pointing anywhere in that group tints the border, not just pointing at
// the 14 px box.
gui::Div checkbox(int state, bool disabled, std::string group) {
  auto box = gui::div().size(px(14)).flex_none().flex().items_center().justify_center().rounded(4);
  if (state == 2) return std::move(box).bg(accent()).child(icon("todo-check", colors::control_check_mark(), 12));
  if (state == 1)
    return std::move(box).bg(accent()).child(gui::div().w(px(8)).h(px(2)).rounded(1).bg(colors::control_check_mark()));
  box = std::move(box).border(1);
  if (disabled) return std::move(box).border_color(black_a(0.08f)).bg(colors::fill_soft());
  return std::move(box)
      .border_color(colors::control_box_border())
      .bg(colors::surface_card())
      .group_hover(std::move(group), [](gui::StyleRefinement& s) { s.border_color(accent()); });
}

// A row's icon and title without id, handlers or text colour, used for pictures of rows: those
// leaving, those closing and the drag ghost. The caller sets colour, opacity and position.
// `expanded` matters for folders only.
gui::Div row_face(const store::Entry& e, bool expanded) {
  gui::AnyElement glyph = e.meta.folder ? gui::AnyElement(icon(expanded ? "folder-open" : "folder", icon_colour(), 18))
                                        : entry_icon(e);
  return gui::div()
      .flex()
      .items_center()
      .w_full()
      .h(px(30))
      .pl(6)
      .child(gui::div().size(px(20)).flex_none().flex().items_center().justify_center().child(std::move(glyph)))
      .child(gui::div()
                 .pl(9)
                 .flex_1()
                 .min_w(px(0))
                 .text_size(13)
                 .line_height(30)
                 .truncate()
                 .overflow_hidden()
                 .child(settings::display_title(e.title)));
}

// ---- sections ----

namespace {

// The library section's "new folder" and "new document" buttons, in and out of batch mode.
gui::Div add_buttons(gui::Div row, Host& host) {
  // Takes the row by value and hands it back with the two buttons at its end, so both forms of the
  // section header finish alike. No parent is given to new_folder here, unlike in add_button,
  // which passes the folder's id.
  return std::move(row)
      .child(tip(icon_button("section-folder-add", "folder-plus")
                     .ml(2)
                     .on_click(on<gui::ClickEvent>(
                         host, [](Host& h, const gui::ClickEvent&, gui::Window&) { h.new_folder(std::nullopt); })),
                 localized("新建文件夹")))
      .child(tip(icon_button("section-add", "plus")
                     .ml(2)
                     .mr(4)
                     .on_click(on<gui::ClickEvent>(host,
                                                   [](Host& h, const gui::ClickEvent&, gui::Window&) { h.new_root_doc(); })),
                 localized("新建文档")));
}

}  // namespace

// `kind` is the index into host.collapsed() and part of the element ids: 0 is the pinned list, 1
// the library tree, 2 the local files. Kind 1 alone has batch mode and the add buttons. The
// collapsed flag affects just the header here; render_column tests it again to leave out the rows.
gui::AnyElement section(Host& host, int kind, std::string_view title) {
  const bool collapsed = host.collapsed()[static_cast<size_t>(kind)];
  auto row = gui::div()
                 .id("section-" + std::to_string(kind))
                 .group("section-" + std::to_string(kind))
                 .h(px(34))
                 .pl(4)
                 .pt(6)
                 .flex()
                 .items_center();
  // In batch mode the whole header is replaced by the check box, the count and the exit button.
  // There is no title button then, so the tree cannot be folded from here while rows are being
  // checked.
  if (kind == 1 && host.batch()) {
    const size_t n = host.batch()->size();
    const bool all = batch_all(host);
    // With nothing checked the box is empty (0), with some rows checked it shows the bar (1), and
    // once batch_all holds it shows the tick (2).
    const int state = all ? 2 : (n > 0 ? 1 : 0);
    const std::string label = settings::filled("已选 {} 项", {std::to_string(n)});
    return add_buttons(std::move(row)
        .child(gui::div()
                   .id("batch-all")
                   .group("batch-all")
                   .ml(6)
                   .size(px(14))
                   .flex_none()
                   .flex()
                   .items_center()
                   .justify_center()
                   .cursor_pointer()
                   .child(checkbox(state, false, "batch-all"))
                   .on_click(on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) {
                     // The box has no handler of its own; the click is taken by this holder around
                     // it.
                     toggle_batch_all(h);
                   })))
        .child(gui::div()
                   .id("batch-label")
                   .flex_1()
                   .min_w(px(0))
                   .ml(8)
                   .text_size(13)
                   .line_height(20)
                   .text_color(ink())
                   .truncate()
                   .child(label))
        .child(tip(icon_button("batch-exit", "x").ml(8).on_click(
                       on<gui::ClickEvent>(host,
                                           [](Host& h, const gui::ClickEvent&, gui::Window&) {
                                             // Resetting the optional leaves batch mode. Clearing
                                             // the list would not do, since an empty list still
                                             // means that the mode is on.
                                             h.batch().reset();
                                             h.set_row_menu(std::nullopt);
                                             h.notify();
                                           })),
                   "退出批量操作")),
                       host);
  }

  // A folded section keeps its arrow in sight as the sign that something is hidden. An open one
  // shows it while the pointer is over the header's group.
  auto chevron = gui::div().flex_none().child(icon(collapsed ? "chevron-right" : "chevron-down", icon_colour(), 10));
  if (!collapsed)
    chevron = std::move(chevron).opacity(0).group_hover("section-" + std::to_string(kind),
                                                         [](gui::StyleRefinement& s) { s.opacity(1); });
  // The id carries the folded state, so "section-title-1-false" becomes "section-title-1-true" on
  // folding and the button counts as a different element from then on.
  auto title_button =
      gui::div()
          .id("section-title-" + std::to_string(kind) + "-" + (collapsed ? "true" : "false"))
          .px_(4)
          .h(px(22))
          .flex()
          .items_center()
          .rounded(6)
          .cursor_pointer()
          .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
          .child(gui::div()
                     .pr(4)
                     .text_size(13)
                     .line_height(20)
                     .font_weight(600)
                     .text_color(colors::text_group_title())
                     .whitespace_nowrap()
                     .child(settings::label(title)))
          .child(std::move(chevron))
          .on_click(on<gui::ClickEvent>(host, [kind](Host& h, const gui::ClickEvent&, gui::Window&) {
            // `flag` is a reference into the host's array, so the toggle is written straight to
            // the state. `kind` is captured by value because the handler runs after this function
            // has returned.
            auto& flag = h.collapsed()[static_cast<size_t>(kind)];
            flag = !flag;
            // The tree is the animated section, so folding or unfolding it drops the motion state,
            // and its rows do not resume movements from before they were hidden.
            if (kind == 1) h.motion().reset();
            h.notify();
          }));
  row = std::move(row)
            .child(tip(std::move(title_button), collapsed ? "点击展开" : "点击折叠"))
            .child(gui::div().flex_1());
  // The pinned and local sections end here; what follows belongs to the library tree.
  if (kind != 1) return row;
  return add_buttons(std::move(row)
      .child(tip(icon_button("section-batch", "batch")
                     .on_click(on<gui::ClickEvent>(host,
                                                   [](Host& h, const gui::ClickEvent&, gui::Window&) {
                                                     // Storing an empty list, rather than leaving the
                                                     // optional unset, is what turns batch mode on.
                                                     h.batch() = std::vector<std::string>{};
                                                     // Batch mode hides the fold button, so the tree has
                                                     // to be unfolded now or its check boxes would be out
                                                     // of reach.
                                                     h.collapsed()[1] = false;
                                                     h.set_row_menu(std::nullopt);
                                                     h.notify();
                                                   })),
                 "批量操作")),
                     host);
}

// ---- rows ----

namespace {

// What one library row shows, read once from the host and the row's animation.
struct RowFacts {
  // `key` is "doc" for the tree and "pinned" or "local" for the other lists. One entry can appear
  // in several of them, so the key goes into the row id: a pinned entry "a7" yields both
  // "pinned-a7" and "doc-a7". `full` marks unchecked rows once the batch has reached BATCH_LIMIT;
  // checked rows are excluded, so they do not look blocked and can still be unchecked.
  RowFacts(Host& host, const store::Entry& e, std::string_view key)
      : row_id(std::string(key) + "-" + e.id),
        is_tree(key == "doc"),
        drop(folder_drop_target(host, e.id)),
        current((host.page() == Page::Document || host.page() == Page::Folder) && host.page_subject() == e.id),
        renaming(host.renaming() == e.id),
        in_batch(is_tree && host.batch()),
        is_checked(in_batch && std::find(host.batch()->begin(), host.batch()->end(), e.id) != host.batch()->end()),
        full(in_batch && !is_checked && host.batch()->size() >= BATCH_LIMIT),
        folder(e.meta.folder.has_value()),
        disclosure(is_tree && folder && !drop && host.motion().parents.contains(e.id)),
        open(host.expanded().contains(e.id)) {
    const auto& fxs = host.motion().fx;
    const RowFx* fx = nullptr;
    // A row with no entry in `fx` is at rest, and the fallbacks below describe that: no hover and
    // normal scale.
    if (auto it = fxs.find(e.id); it != fxs.end()) fx = &it->second;
    // The hover value drives the change from folder to arrow, but only where `disclosure` holds.
    // Elsewhere it stays 0, so the folder icon remains fully visible.
    disclosure_fx = disclosure && fx ? std::clamp((*fx)[RowFx::Hover].x, 0.f, 1.f) : 0.f;
    // The floor of 0.5 keeps a bouncing icon from shrinking to nothing or turning over: 0.3 is
    // drawn as 0.5, while 1.2 passes unchanged. Rows outside the tree do not bounce.
    scale = is_tree && fx ? std::max((*fx)[RowFx::Bounce].x, 0.5f) : 1.f;
    hover_fx = fx ? std::clamp((*fx)[RowFx::Hover].x, 0.f, 1.f) : 0.f;
  }

  std::string row_id;
  // Members are initialised in this order, whatever the order of the initialiser list. Later ones
  // read earlier ones: `is_checked` needs `in_batch`, `full` needs `is_checked`, and `disclosure`
  // needs `is_tree`, `drop` and `folder`. Moving a name forward could make it read a value not yet
  // set.
  bool is_tree, drop, current, renaming, in_batch, is_checked, full, folder, disclosure, open;
  float disclosure_fx = 0;  // how far the folder icon has turned into the disclosure arrow
  float scale = 1;
  float hover_fx = 0;
};

// Has no press handler: the press reaches the row, where row_base toggles the check. The group
// name "doc-row" must match the one set in doc_row, or pointing at the row would no longer tint
// the box. A full row gets a tooltip that explains why it cannot be checked.
gui::Div batch_checkbox(const store::Entry& e, const RowFacts& r) {
  auto holder = gui::div()
                    .id("check-" + e.id)
                    .size(px(20))
                    .mr(4)
                    .flex_none()
                    .flex()
                    .items_center()
                    .justify_center()
                    .child(checkbox(r.is_checked ? 2 : 0, r.full, "doc-row"));
  if (r.full) return tip(std::move(holder), "无法选中，选择的页面数已到达上限");
  return holder;
}

// The entry's icon; a folder's turns into the disclosure arrow under the pointer.
gui::Div icon_box(Host& host, const store::Entry& e, const RowFacts& r) {
  auto box = gui::div().id("icon-" + r.row_id).size(px(20)).flex_none().flex().items_center().justify_center().relative();
  if (r.disclosure) {
    box = std::move(box)
              .rounded(5)
              .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
              .on_mouse_down(gui::MouseButton::Left,
                             on<gui::MouseDownEvent>(host, [](Host& h, const gui::MouseDownEvent& ev, gui::Window&) {
                               // These flags just record where the press began and whether Alt was
                               // held. Propagation is not stopped, so the row's own handler still
                               // runs for the same press.
                               h.motion().chevron_press = true;
                               h.motion().alt_press = ev.modifiers.alt;
                             }));
  }
  if (!r.folder) return std::move(box).child(entry_icon(e));
  // The folder and the arrow lie on top of each other and cross-fade: at p = 0.25 the folder has
  // opacity 0.75 and the arrow 0.25. Both layers are absolute, so neither shifts the other.
  const float p = r.disclosure_fx;
  // A drop target shows its own icon whether or not the folder is open. `disclosure` is false for
  // such a row, so p is 0 and the arrow does not cover it.
  const char* name = r.drop ? "folder-input" : (r.open ? "folder-open" : "folder");
  box = std::move(box).child(gui::div().absolute().inset(px(0)).flex().items_center().justify_center().opacity(1 - p).child(
      icon(name, icon_colour(), 18).with_transformation(gui::Transform::scaling(r.scale, r.scale))));
  // An arrow too faint to see is not built at all. Its quarter turn, pi / 2, shows that the folder
  // is open.
  if (p > 0.005f) {
    box = std::move(box).child(gui::div().absolute().inset(px(0)).flex().items_center().justify_center().opacity(p).child(
        icon("disclosure", icon_colour(), 18)
            .with_transformation(gui::Transform::rotation(r.open ? std::numbers::pi_v<float> / 2 : 0))));
  }
  return box;
}

// As a flex item the label would not shrink below the width of its text; min_w(0) allows it to,
// which gives the truncation something to cut and keeps the buttons after it inside the row.
gui::Div title_label(const store::Entry& e, const RowFacts& r) {
  return gui::div()
      .id("title-" + r.row_id)
      .flex_1()
      .min_w(px(0))
      .pl(9)
      .text_size(13)
      .line_height(30)
      .overflow_hidden()
      .truncate()
      .text_color(r.drop || r.current ? ink() : row_ink())
      .child(settings::display_title(e.title));
}

// The rename field in its box, fading in when the rename starts.
gui::Div rename_box(Host& host, const store::Entry& e) {
  const auto& m = host.motion();
  // The fade belongs to the row named in rename_id. If the motion state names another row or none,
  // the box is drawn at full strength instead of staying invisible. Fill, border and glow share
  // the factor; the text does not fade.
  const float f = m.rename_id == e.id ? std::clamp(m.rename_fade.x, 0.f, 1.f) : 1.f;
  const gui::Hsla fill = raised_surface();
  auto box = gui::div()
                 .id("rename-" + e.id)
                 .ml(2)
                 .mr(4)
                 .flex_1()
                 .min_w(px(0))
                 .h(px(26))
                 .px_(6)
                 .flex()
                 .items_center()
                 .rounded(7)
                 .text_size(13)
                 .bg(fill.opacity(f))
                 .border(1)
                 .border_color(colors::sidebar_rename_ring().opacity(f))
                 .shadow({gui::BoxShadow{colors::sidebar_rename_glow().opacity(f),
                                         {0, 0}, 0, 3}});
  // The host hands over the field element as an optional. Without one the box is still drawn, so
  // the row keeps its shape.
  if (auto field = host.rename_field()) box = std::move(box).child(std::move(*field));
  return box;
}

// A folder's "new folder" or "new document" button, shown under the pointer.
gui::Div add_button(Host& host, const store::Entry& e, std::string_view key, const RowFacts& r, bool as_folder) {
  // The button is laid out even at opacity 0, so the title's width does not jump when the pointer
  // enters the row. The left press is stopped here because the row beneath would otherwise arm a
  // drag. The id holds the key, the kind and the entry, as in "add-doc-true-a7", which keeps a
  // folder's two buttons apart.
  auto add = gui::div()
                 .id("add-" + std::string(key) + "-" + (as_folder ? "true" : "false") + "-" + e.id)
                 .size(px(22))
                 .p(3)
                 .flex_none()
                 .rounded(6)
                 .opacity(r.hover_fx)
                 .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.072f)); })
                 .child(icon(as_folder ? "folder-plus" : "plus", icon_colour(), 16))
                 .on_mouse_down(gui::MouseButton::Left,
                                [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                 .on_click(on<gui::ClickEvent>(host, [as_folder, id = e.id](Host& h, const gui::ClickEvent&,
                                                                             gui::Window& w) {
                   w.stop_propagation();
                   // A menu still open for some row is closed before the new entry is made.
                   h.set_row_menu(std::nullopt);
                   if (as_folder)
                     h.new_folder(id);
                   else
                     h.new_child(id);
                   h.notify();
                 }));
  return tip(std::move(add), as_folder ? localized("新建文件夹") : localized("新建文档"));
}

// The "…" button that opens the row's menu beside it.
gui::Div more_button(Host& host, const store::Entry& e, const RowFacts& r) {
  // A negative x in the request marks a menu hung on this button; one opened by a right press
  // carries the pointer's position. The button then stays lit for as long as its menu is open,
  // wherever the pointer goes.
  const auto menu = host.row_menu();
  const bool anchored = menu && menu->id == e.id && menu->at.x < 0;
  auto more = gui::div()
                  .id("more-" + r.row_id)
                  .size(px(22))
                  .mr(4)
                  .flex_none()
                  .flex()
                  .items_center()
                  .justify_center()
                  .rounded(6)
                  .relative()
                  .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.072f)); })
                  .child(icon("ellipsis", icon_colour(), 15));
  if (r.is_tree) more = std::move(more).ml(2);
  if (anchored) {
    more = std::move(more).bg(black_a(0.072f)).opacity(1);
  } else if (r.is_tree) {
    // Tree rows fade the button with their animated hover value. The other lists have no such
    // animation and rely on the hover of the "doc-row" group.
    more = std::move(more).opacity(r.hover_fx);
  } else {
    more = std::move(more).opacity(0).group_hover("doc-row", [](gui::StyleRefinement& s) { s.opacity(1); });
  }
  // A shared handle to the map of button bounds. The canvas writes this button's place when it is
  // painted, under the row id, and the press handler below reads it back, so a press finds the
  // place from the latest painting.
  RowBounds bounds = host.row_bounds();
  return std::move(more)
      .child(gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                         [bounds, row_id = r.row_id](gui::Bounds b, gui::Window&, gui::App&) { (*bounds)[row_id] = b; })
                 .absolute()
                 .inset(px(0)))
      .on_mouse_down(gui::MouseButton::Left,
                     on<gui::MouseDownEvent>(host, [row_id = r.row_id, id = e.id](Host& h, const gui::MouseDownEvent& ev,
                                                                                  gui::Window& w) {
                       // Without this the row would get the press too, and row_base would clear
                       // the menu and arm a drag or open the entry.
                       w.stop_propagation();
                       gui::Point at = ev.position;
                       auto rb = h.row_bounds();
                       // Encodes the button's left edge as -1 - left, so a button at 210 gives
                       // -211 and one at 0 gives -1, still below zero. The left edge is recovered
                       // as -1 - x. If no bounds have been recorded, the pointer's position is
                       // used as for a right press.
                       if (auto it = rb->find(row_id); it != rb->end()) at = {-1 - it->second.left(), it->second.top()};
                       h.set_row_menu(RowMenuRequest{id, at, false, false, 0});
                       h.notify();
                     }));
}

}  // namespace

// Builds one row for any of the three lists. In the tree, render_folder_rows wraps it and draws
// the selection, hover and lift behind it; in the other lists the row has to do its own shading.
gui::AnyElement doc_row(Host& host, const store::Entry& e, std::string_view key) {
  const RowFacts r(host, e, key);
  auto row = gui::div()
                 .id(r.row_id)
                 .group("doc-row")
                 .h(px(30))
                 .w_full()
                 .flex()
                 .items_center()
                 .pl(6)
                 .mb(1)
                 .rounded(9)
                 .cursor_pointer();
  // Tree rows are shaded here only when checked: their selection is the moving pill and their
  // hover an animated layer, and a second background would add to both. Rows of the other lists
  // show the current page and the hover themselves.
  if (r.is_checked || (!r.is_tree && r.current)) {
    row = std::move(row).bg(black_a(0.072f));
  } else if (!r.is_tree && !r.drop) {
    row = std::move(row).hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); });
  }
  if (r.in_batch) row = std::move(row).child(batch_checkbox(e, r));
  row = std::move(row).child(icon_box(host, e, r));
  row = std::move(row).child(r.renaming ? rename_box(host, e) : title_label(e, r));
  // Renaming and batch mode remove the buttons at the end of the row, which leaves the width to
  // the field and keeps single-row actions out of a batch.
  if (r.is_tree && r.folder && !r.renaming && !r.in_batch)
    for (bool as_folder : {true, false}) row = std::move(row).child(add_button(host, e, key, r, as_folder));
  if (!r.renaming && !r.in_batch) row = std::move(row).child(more_button(host, e, r));

  // `r` and `e` are not captured, as the handlers run after this call has ended; they take copies
  // of the flag and the id.
  const bool is_tree = r.is_tree;
  return std::move(row)
      .on_mouse_down(gui::MouseButton::Left,
                     on<gui::MouseDownEvent>(host, [id = e.id, is_tree](Host& h, const gui::MouseDownEvent& ev, gui::Window&) {
                       row_base(h, id, is_tree, ev.modifiers.shift, ev.position);
                     }))
      .on_mouse_down(gui::MouseButton::Right,
                     on<gui::MouseDownEvent>(host, [id = e.id, is_tree](Host& h, const gui::MouseDownEvent& ev, gui::Window&) {
                       const bool batch_row = is_tree && h.batch().has_value();
                       if (batch_row) {
                         const auto& b = *h.batch();
                         // A right press on an unchecked row checks it first, so the batch menu
                         // covers the row under the pointer. If toggle_check returns false, no
                         // menu opens. An already checked row leaves the batch as it is.
                         if (std::find(b.begin(), b.end(), id) == b.end() && !toggle_check(h, id)) return;
                       }
                       h.set_row_menu(RowMenuRequest{id, ev.position, false, batch_row, 0});
                       h.notify();
                     }));
}

// ---- the animated tree ----

namespace {

// Places an element at (x, y, w), inside a clipping band when one is given.
gui::AnyElement place(gui::Div el, Place at, std::optional<std::pair<float, float>> band) {
  // Without a band the element is placed directly in the list's coordinates and nothing cuts it.
  if (!band) return std::move(el).absolute().left(px(at.x)).top(px(at.y)).w(px(at.w));
  // The band becomes a clipping box of its own, so the element's top is counted from the band's
  // top. A 30 px row at y = 100 in the band 90 to 115 gets a box at 90 that is 25 px high and sits
  // at 10 inside it, so its first 15 px are seen. An inverted band gives height 0.
  const float t = band->first, b = band->second;
  return gui::div()
      .absolute()
      .left(px(0))
      .right(px(0))
      .top(px(t))
      .h(px(std::max(b - t, 0.f)))
      .overflow_hidden()
      .child(std::move(el).absolute().left(px(at.x)).top(px(at.y - t)).w(px(at.w)));
}

}  // namespace

gui::AnyElement render_folder_rows(Host& host) {
  // Must come first: the rest of the function draws from this frame and from the motion state as
  // update_frame leaves it.
  Frame f = update_frame(host);
  auto& m = host.motion();
  const bool moving = f.moving;
  auto origin = m.origin;
  // The drawn rows' hitboxes, filled at prepaint.
  auto hits = std::make_shared<std::vector<std::pair<std::string, gui::Hitbox>>>();

  // The rows are positioned absolutely and add nothing to the layout, so the list needs its height
  // set, or there would be nothing to scroll.
  auto list = gui::div().id("folder-rows").relative().w_full().h(px(f.height));

  // The origin recorder; it also keeps frames coming while something moves. A row's
  // hover ends unseen when something drawn over it (a menu) goes away with the pointer
  // elsewhere, so each move names the row under the pointer again.
  list = std::move(list).child(gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                                           [origin, moving, hits, bind = host.binder(),
                                            was = m.hovered](gui::Bounds b, gui::Window& w, gui::App&) {
                                             *origin = b.origin;
                                             // `moving` is the value from this build. Once a build
                                             // finds nothing moving, no further frame is requested
                                             // and the animation stops by itself.
                                             if (moving) w.request_animation_frame();
                                             w.on_mouse_event<gui::MouseMoveEvent>(
                                                 [hits, bind, was](const gui::MouseMoveEvent&, gui::DispatchPhase ph,
                                                                   gui::Window& win, gui::App& app) {
                                                   // A listener can be called in more than one phase of
                                                   // the same event; acting in the bubble phase alone
                                                   // handles a move once.
                                                   if (ph != gui::DispatchPhase::Bubble) return;
                                                   std::optional<std::string> over;
                                                   // There is no break, so where hitboxes overlap the
                                                   // last one wins. Lifted rows are added last, so the
                                                   // one drawn on top is chosen.
                                                   for (const auto& [id, hit] : *hits)
                                                     if (hit.is_hovered(win)) over = id;
                                                   // `was` is the hovered row as it stood when the list
                                                   // was built. Most moves stay within one row and end
                                                   // here without reaching for the host.
                                                   if (over == was) return;
                                                   bind(app, win, [&](Host& h) {
                                                     // A row's own hover handler may have changed the
                                                     // state since the build, so it is compared again to
                                                     // avoid a needless redraw.
                                                     if (h.motion().hovered == over) return;
                                                     h.motion().hovered = std::move(over);
                                                     h.notify();
                                                   });
                                                 });
                                           })
                                   .absolute()
                                   .inset(px(0)));

  // Only rows inside the visible part of the list become elements.
  float view_top = -PITCH, view_bottom = std::numeric_limits<float>::infinity();
  // The origin is known once the list has been painted. Subtracting it turns the scroll area's
  // window coordinates into the list's own: with the area's top at 100 and the list scrolled to
  // -200, the view begins at 300, widened by one PITCH at both ends. Before the first painting the
  // window's height serves as a generous estimate.
  if (*origin) {
    const gui::Bounds area = host.scroll().bounds();
    view_top = area.top() - (*origin)->y - PITCH;
    view_bottom = area.bottom() - (*origin)->y + PITCH;
  } else {
    view_bottom = host.window().viewport_size().h + PITCH;
  }
  // Takes the top of a row in list coordinates. A row that is partly in view counts as in view.
  auto in_view = [&](float y) { return y + PITCH >= view_top && y <= view_bottom; };

  // Leaving rows.
  for (const auto& [id, l] : m.leaving) {
    // The spring holds x, y and width in that order, so index 1 is the vertical place.
    if (!in_view(l.spring.x[1])) continue;
    list = std::move(list).child(place(row_face(l.row.entry, false)
                                           .opacity(std::clamp(l.fade.x, 0.f, 1.f))
                                           .text_color(row_ink())
                                           .h(px(30)),
                                       {l.spring.x[0], l.spring.x[1], l.spring.x[2]}, std::nullopt));
  }
  // Closing rows.
  for (const ClosingRow& c : f.closing) {
    // A band thinner than half a pixel shows nothing, so such a row is skipped before any element
    // is built.
    if (c.band_bottom - c.band_top < 0.5f || !in_view(c.at.y)) continue;
    // The row slides up as it fades: with alpha 1 it is at its place, with 0.5 it is 2 px higher,
    // and near 0 almost 4 px. Rows in render order below use the same offset, so opening mirrors
    // closing.
    list = std::move(list).child(place(row_face(c.row.entry, host.expanded().contains(c.row.entry.id))
                                           .id("fclose-" + c.row.entry.id)
                                           .h(px(30))
                                           .opacity(c.alpha)
                                           .text_color(row_ink()),
                                       {c.at.x, c.at.y - 4 * (1 - c.alpha), c.at.w}, std::make_pair(c.band_top, c.band_bottom)));
  }
  // The receiving folder's box.
  if (m.target_box) {
    // This spring has four parts, x, y, width and height. The box is added before the rows and so
    // lies behind them.
    const auto& s = m.target_box->spring.x;
    list = std::move(list).child(gui::div()
                                     .id("drop-box")
                                     .absolute()
                                     .left(px(s[0]))
                                     .top(px(s[1]))
                                     .w(px(s[2]))
                                     .h(px(s[3]))
                                     .rounded(12)
                                     .bg(black_a(0.05f).opacity(std::clamp(m.target_box->fade.x, 0.f, 1.f))));
  }
  // The frame's rows are the cached rows; their index comes with them.
  const sidebar_drag::RowIndex& index = m.tree_cache->index;
  // The dwell bar on a folder about to open.
  if (f.dwell && m.drag && m.drag->hover) {
    // The hovered folder is looked up in the current rows; if it is no longer among them, no bar
    // is drawn.
    if (auto it = index.find(*m.drag->hover); it != index.end()) {
      const Place d = f.display(it->second);
      // The bar grows fast and slows towards the end: a dwell of 0 gives width 0, 0.5 gives 1 -
      // 0.25 = 0.75 of the row, and 1 the full row.
      const float q = 1 - *f.dwell;
      list = std::move(list).child(gui::div()
                                       .id("dwell-bar")
                                       .absolute()
                                       .left(px(d.x))
                                       .top(px(d.y))
                                       .w(px(d.w * (1 - q * q)))
                                       .h(px(30))
                                       .rounded(9)
                                       .bg(black_a(0.08f)));
    }
  }
  // The selection pill.
  if (m.pill && m.pill_id) {
    // These defaults hold when the selected entry has no row in this frame: the pill is drawn
    // opaque and unclipped at the place of its spring.
    float opacity = 1;
    std::optional<std::pair<float, float>> band;
    if (auto it = index.find(*m.pill_id); it != index.end()) {
      if (auto fx = m.fx.find(*m.pill_id); fx != m.fx.end()) opacity = std::clamp(fx->second[RowFx::Opacity].x, 0.f, 1.f);
      // The row's own opacity and the fade from its folder opening are multiplied, as they are for
      // the row itself, so pill and row appear together.
      opacity *= f.alpha_of(it->second);
      // The clip belongs to the row the pill is heading for. Applied during the move, it would cut
      // the pill off while it is still crossing other rows.
      if (!m.pill_moving) band = f.clip_of(it->second);
    }
    list = std::move(list).child(place(gui::div().id("sidebar-pill").h(px(30)).rounded(9).bg(black_a(0.072f).opacity(opacity)),
                                       {m.pill->x[0], m.pill->x[1], m.pill->x[2]}, band));
  }
  // The landing placeholder.
  if (m.slot_mark) {
    const auto& s = m.slot_mark->spring.x;
    list = std::move(list).child(gui::div()
                                     .id("drop-slot")
                                     .absolute()
                                     .left(px(s[0]))
                                     .top(px(s[1]))
                                     .w(px(s[2]))
                                     .h(px(30))
                                     .rounded(9)
                                     .bg(black_a(0.08f).opacity(std::clamp(m.slot_mark->fade.x, 0.f, 1.f))));
  }
  // The rows near the view, lifted ones last.
  std::vector<size_t> order = f.rows_near(m, view_top, view_bottom);
  // Rows without motion state count as not lifted.
  auto lift_of = [&](size_t i) {
    auto it = m.fx.find(f.rows[i].entry->id);
    return it == m.fx.end() ? 0.f : it->second[RowFx::Lift].x;
  };
  // Later children are painted over earlier ones, so lifted rows go to the end. The partition is
  // stable: rows 3, 4, 5 with 4 lifted become 3, 5, 4.
  std::stable_partition(order.begin(), order.end(), [&](size_t i) { return lift_of(i) <= 0.005f; });
  const auto batch = host.batch();
  for (size_t i : order) {
    const store::Entry& e = *f.rows[i].entry;
    // A row without motion state rests: opaque, not lifted, hovered or flashing.
    static const RowFx resting;
    const auto fx_at = m.fx.find(e.id);
    const RowFx& fx = fx_at == m.fx.end() ? resting : fx_at->second;
    const float lift = fx[RowFx::Lift].x;
    const Place d = f.display(i);
    const auto band = f.clip_of(i);
    // These tests apply to rows that are not lifted. A lifted row may be far from its folder's
    // band, so it is drawn wherever it is.
    if (lift < 0.005f) {
      // Skips a row that lies wholly above or below its band, or whose band has all but closed.
      if (band && (band->first >= d.y + PITCH || d.y >= band->second || band->second - band->first < 0.5f)) continue;
      if (!in_view(d.y)) continue;
    }
    const float alpha = f.alpha_of(i);
    auto row = gui::div()
                   .id("frow-" + e.id)
                   .h(px(30))
                   .opacity(std::clamp(fx[RowFx::Opacity].x, 0.f, 1.f) * alpha)
                   .on_hover([bind = host.binder(), id = e.id](bool hovered, gui::Window& w, gui::App& app) {
                     bind(app, w, [&](Host& h) {
                       auto& hv = h.motion().hovered;
                       if (hovered) {
                         hv = id;
                       } else if (hv == id) {
                         // Entering one row may be reported before leaving another. Clearing only
                         // when the hovered id is still this row's keeps a late leave from wiping
                         // out the row just entered.
                         hv.reset();
                       }
                       h.notify();
                     });
                   });
    // The lifted row gets an opaque backing as it rises, so the rows it passes over do not show
    // through its text.
    if (lift > 0.005f) {
      row = std::move(row).child(gui::div()
                                     .absolute()
                                     .inset(px(0))
                                     .rounded(9)
                                     .bg(raised_surface().opacity(lift))
                                     .shadow(sidebar_drag::faded(theme::shadow_panel(), lift)));
    }
    const float flash = fx[RowFx::Flash].x;
    if (flash > 0.005f)
      row = std::move(row).child(gui::div().absolute().inset(px(0)).rounded(9).bg(black_a(0.07f * flash)));
    const bool selected_row = m.pill && m.pill_id == e.id;
    const bool batched = batch && std::find(batch->begin(), batch->end(), e.id) != batch->end();
    const bool receiving = f.receiving == i;
    // Selected, checked and receiving rows are already shaded by something else, so the hover wash
    // is left out to keep the tints from adding up.
    const float hover = selected_row || batched || receiving ? 0.f : std::clamp(fx[RowFx::Hover].x, 0.f, 1.f);
    if (hover > 0.005f)
      row = std::move(row).child(gui::div().absolute().inset(px(0)).rounded(9).bg(black_a(0.045f * hover)));
    // The canvas registers the row's hitbox at prepaint for the move listener above. doc_row comes
    // last, in a relative box, so its icon and text are painted over the lift, flash and hover
    // layers.
    row = std::move(row)
              .child(gui::canvas([hits, id = e.id](gui::Bounds b, gui::Window& w,
                                                   gui::App&) { hits->emplace_back(id, w.insert_hitbox(b, gui::HitboxBehavior::Normal)); },
                                 [](gui::Bounds, gui::Window&, gui::App&) {})
                         .absolute()
                         .inset(px(0)))
              .child(gui::div().relative().child(doc_row(host, e, "doc")));
    // A lifted row is given no band, so that it can leave its folder's area without being cut.
    list = std::move(list).child(place(std::move(row), {d.x, d.y - 4 * (1 - alpha), d.w},
                                       lift > 0.005f ? std::nullopt : band));
  }
  return list;
}

// ---- the column ----

namespace {

// Puts the whole column together, from the header down to the footer. Whatever it or its helpers
// read from the host must also be covered by column_key, or a change in it would not show while
// the column rests.
gui::AnyElement render_column(Host& host) {
  const float W = column_width_of(host);

  auto header = gui::div()
                    .id("sidebar-header")
                    .h(px(48))
                    .flex_none()
                    .flex()
                    .items_center()
                    .pl(12 + host.window().window_controls_inset())
                    .pr(12)
                    .child(tip(gui::div()
                                   .id("collapse-sidebar")
                                   .size(px(28))
                                   .ml(4)
                                   .rounded(8)
                                   .flex()
                                   .items_center()
                                   .justify_center()
                                   .cursor_pointer()
                                   .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
                                   .child(icon("panel-left-close", icon_colour(), 17))
                                   .on_mouse_down(gui::MouseButton::Left,
                                                  [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) {
                                                    w.stop_propagation();
                                                  })
                                   .on_click(on<gui::ClickEvent>(host,
                                                                 [](Host& h, const gui::ClickEvent&, gui::Window&) {
                                                                   // Only the flag changes; render_sidebar returns
                                                                   // nothing from the next build on.
                                                                   h.sidebar_shown() = false;
                                                                   h.notify();
                                                                 })),
                               localized("收起侧栏"), shortcuts::hint("workspace::ToggleSidebar", "Ctrl + ]")))
                    .child(gui::div().flex_1());
  if (auto pill = host.update_pill()) header = std::move(header).child(std::move(*pill));

  const bool home = host.page() == Page::Home;
  auto nav = gui::div()
                 .id("nav-home")
                 .h(px(30))
                 .pl(6)
                 .pr(4)
                 .rounded(9)
                 .flex()
                 .items_center()
                 .cursor_pointer()
                 .text_size(13)
                 .line_height(20)
                 .child(gui::div().size(px(20)).flex_none().flex().items_center().justify_center().mr(9).child(
                     icon("home", icon_colour(), 18)))
                 .child(std::string(localized("主页")))
                 .on_click(on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) {
                   h.show_page(Page::Home);
                 }));
  if (home) {
    nav = std::move(nav).bg(black_a(0.072f)).text_color(ink());
  } else {
    nav = std::move(nav).text_color(row_ink()).hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); });
  }

  auto content = gui::div().flex().flex_col().pl(14).pr(14).pb(8);
  // Until the listing has been read the section stays empty: rows drawn from part of it
  // would move about when the rest arrives.
  const bool rows = !host.listing_pending();
  // The pointers refer into the host's listing, so they hold for this build alone. That is enough,
  // because doc_row copies the ids its handlers need.
  std::vector<const store::Entry*> pinned;
  for (const store::Entry& e : host.listing())
    if (rows && e.meta.pinned) pinned.push_back(&e);
  // With nothing pinned the whole section is left out, header included, whereas the library
  // section keeps its header even when empty.
  if (!pinned.empty()) {
    content = std::move(content).child(section(host, 0, "置顶"));
    if (!host.collapsed()[0])
      for (const store::Entry* e : pinned) content = std::move(content).child(doc_row(host, *e, "pinned"));
    content = std::move(content).child(gui::div().id("spacer-0").h(px(10)).flex_none());
  }
  content = std::move(content).child(section(host, 1, "我的文档"));
  if (!host.collapsed()[1] && rows) content = std::move(content).child(render_folder_rows(host));
  std::vector<const store::Entry*> locals;
  for (const store::Entry& e : host.listing())
    if (rows && e.meta.path) locals.push_back(&e);
  // The most recently opened come first, and equal times are settled by id, so the order does not
  // depend on the listing's: times 30, 20, 20 for c, b, a give c, a, b.
  std::stable_sort(locals.begin(), locals.end(), [](const store::Entry* a, const store::Entry* b) {
    if (a->meta.opened != b->meta.opened) return a->meta.opened > b->meta.opened;
    return a->id < b->id;
  });
  if (!locals.empty()) {
    content = std::move(content)
                  .child(gui::div().id("spacer-2").h(px(10)).flex_none())
                  .child(section(host, 2, settings::localized("本机文件")));
    if (!host.collapsed()[2])
      for (const store::Entry* e : locals) content = std::move(content).child(doc_row(host, *e, "local"));
  }

  // The header, the navigation row and the footer keep their heights, and the middle part takes
  // what is left. Its min_h(0) lets it become smaller than its content, which is what makes the
  // list scroll instead of pushing the footer out.
  auto column = gui::div()
                    .id("sidebar")
                    .w(px(W))
                    .h_full()
                    .flex_none()
                    .flex()
                    .flex_col()
                    .child(std::move(header))
                    .child(gui::div().flex_none().py(4).px_(14).child(std::move(nav)))
                    .child(gui::div()
                               .flex_1()
                               .min_h(px(0))
                               .relative()
                               .flex()
                               .flex_col()
                               .child(gui::div()
                                          .id("doc-list")
                                          .flex_1()
                                          .min_h(px(0))
                                          .overflow_y_scroll()
                                          .track_scroll(host.scroll())
                                          .child(std::move(content)))
                               .child(ui::scrollbar::Scrollbar{host.scroll(), host.scrollbar()}.render()));
  if (auto card = host.changelog_card()) column = std::move(column).child(std::move(*card));
  auto footer = gui::div().flex_none().flex().flex_col();
  // The batch bar takes the place of the settings row, so batch mode has no way to the settings
  // here.
  if (!host.batch()) {
    footer = std::move(footer).child(footer_slot(
        footer_row("ft-settings", "settings-gear", localized("设置"))
            .on_click(on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) {
              h.show_page(Page::Settings);
            }))));
  } else {
    footer = std::move(footer).child(batch_bar(host));
  }
  return gui::AnyElement(std::move(column).child(std::move(footer)));
}

// Alpha is included, so a colour that changes in opacity alone still gives a new key.
void add_colour(gui::KeyHasher& k, gui::Hsla c) { k.add(c.h).add(c.s).add(c.l).add(c.a); }

// A key over everything the column is drawn from, while it rests; none while something in it
// moves or is edited, or it shows the update pill, which changes by itself: it is then built
// every frame.
std::optional<uint64_t> column_key(Host& host) {
  const sidebar_drag::SidebarDrag& m = host.motion();
  // While a key stands, render_column does not run and update_frame is not called, so motion would
  // freeze. State added to the motion that has to be advanced from frame to frame needs a test
  // here as well.
  if (m.drag || !m.drawers.empty() || !m.awake.empty() || !m.leaving.empty() || m.pill_moving || m.slot_mark ||
      m.target_box || !m.pending.empty() || m.regrow || m.rename_id || m.saving || !m.rendered || m.was_reset)
    return std::nullopt;
  if (host.renaming() || host.sidebar_resizing() || host.scroll().pending() || host.scrollbar()->drag) return std::nullopt;
  if (host.update_pill()) return std::nullopt;
  gui::KeyHasher k;
  // The changelog card says the same until it is closed.
  k.add(host.changelog_card().has_value());
  k.add(column_width_of(host)).add(host.window().window_controls_inset());
  // The marker keeps "no subject" from hashing like an empty id; the markers further down do the
  // same for the menu, the hovered row and the pill.
  k.add(host.page()).add(host.page_subject().value_or("\x01none"));
  // The rows by their version: a key's frame in a large library walks none of them.
  k.add(host.listing_pending()).add(m.listing_revision).add(host.listing().version());
  // The count goes in before the ids, so the run of ids has a known length and cannot merge with
  // the fields after it.
  k.add(host.expanded().size());
  for (const std::string& id : host.expanded()) k.add(id);
  for (bool c : host.collapsed()) k.add(c);
  // Batch mode with nothing checked adds no ids, so without this flag it would give the same key
  // as batch mode being off.
  k.add(bool(host.batch()));
  if (host.batch())
    for (const std::string& id : *host.batch()) k.add(id);
  if (const auto menu = host.row_menu()) k.add(menu->id).add(menu->at.x).add(menu->at.y).add(menu->batch).add(menu->download_open);
  else k.add("\x01menu");
  k.add(m.hovered.value_or("\x01")).add(m.pill_id.value_or("\x01")).add(bool(m.pill));
  // The position and the target both count, so a pill sent elsewhere changes the key even before
  // it has moved.
  if (m.pill)
    for (size_t i = 0; i < 3; ++i) k.add(m.pill->x[i]).add(m.pill->target[i]);
  // Rows outside the view are not built, so a scrolled column needs a new drawing and not just a
  // shifted one.
  const gui::Point off = host.scroll().offset();
  k.add(off.x).add(off.y);
  // The theme and the language.
  for (gui::Hsla c : {ink(), row_ink(), icon_colour(), accent(), black_a(1), raised_surface()}) add_colour(k, c);
  // One translated label serves as the sign of the language in use.
  k.add(localized("主页"));
  return k.value();
}

}  // namespace

// Returns nothing while the sidebar is hidden. Otherwise the result is either a direct build or a
// cached element whose callback runs when the key asks for a new drawing.
std::optional<gui::AnyElement> render_sidebar(Host& host) {
  if (!host.sidebar_shown()) return std::nullopt;
  const std::optional<uint64_t> key = column_key(host);
  if (!key) return render_column(host);
  // At rest the column is the same on every key: drawn again from its last drawing.
  return gui::AnyElement(gui::cached("sidebar", *key,
                                     [bind = host.binder()](gui::Window& w, gui::App& app) {
                                       // The callback can run after this function has returned, so
                                       // it goes through the binder and does not capture `host`.
                                       // If bind does not reach the host, the element stays empty.
                                       gui::AnyElement out;
                                       bind(app, w, [&](Host& h) { out = render_column(h); });
                                       return out;
                                     })
                             .w(px(column_width_of(host)))
                             .h_full()
                             .flex_none());
}

// ---- resizing ----

std::optional<gui::AnyElement> render_resize_handle(Host& host) {
  if (!host.sidebar_shown()) return std::nullopt;
  const float W = column_width_of(host);
  auto line = gui::div().absolute().top(px(0)).bottom(px(0)).left(px(5)).w(px(2)).rounded(1);
  if (host.sidebar_resizing()) {
    line = std::move(line).bg(accent());
  } else {
    line = std::move(line).group_hover("sidebar-resize", [](gui::StyleRefinement& s) { s.bg(accent()); });
  }
  return gui::AnyElement(gui::div()
                             .id("sidebar-resize")
                             .group("sidebar-resize")
                             .absolute()
                             .top(px(0))
                             .bottom(px(0))
                             .left(px(W - 6))
                             .w(px(15))
                             .cursor(gui::CursorStyle::ResizeLeftRight)
                             .child(std::move(line))
                             .on_mouse_down(gui::MouseButton::Left,
                                            on<gui::MouseDownEvent>(host, [](Host& h, const gui::MouseDownEvent&,
                                                                             gui::Window& w) {
                                              w.stop_propagation();
                                              // The stored width may differ from the one shown in
                                              // a narrow window, so it is first set to the fitted
                                              // value; the drag then starts from what is on
                                              // screen.
                                              h.sidebar_width() = column_width(h.sidebar_width(), w.viewport_size().w);
                                              // Raising this flag brings in render_resize_overlay,
                                              // which takes over the moves and the release.
                                              h.sidebar_resizing() = true;
                                              h.notify();
                                            })));
}

namespace {

// Ends the resize and saves the width. Several handlers can report the same release, so the flag
// is tested and lowered first and the settings are written once. Moves change the width in memory
// alone; the whole settings record is read, given the new width and stored here.
void finish_resize(Host& h) {
  if (!h.sidebar_resizing()) return;
  h.sidebar_resizing() = false;
  store::Settings s = h.library_settings();
  s.sidebar_width = h.sidebar_width();
  h.save_library_settings(s);
  h.notify();
}

}  // namespace

// Covers the window while the flag is up, so the pointer can run ahead of the edge without losing
// the drag and nothing beneath reacts to it.
std::optional<gui::AnyElement> render_resize_overlay(Host& host) {
  if (!host.sidebar_resizing()) return std::nullopt;
  return gui::AnyElement(
      gui::div()
          .id("sidebar-resize-overlay")
          .absolute()
          .inset(px(0))
          .cursor(gui::CursorStyle::ResizeLeftRight)
          .occlude()
          .on_mouse_move(on<gui::MouseMoveEvent>(host, [](Host& h, const gui::MouseMoveEvent& ev, gui::Window& w) {
            // The column starts at the window's left edge, so the pointer's x is the wanted width,
            // fitted by column_width. A move without the left button means the release was missed,
            // and the resize ends there.
            if (ev.pressed_button == gui::MouseButton::Left) {
              h.sidebar_width() = column_width(ev.position.x, w.viewport_size().w);
              h.notify();
            } else {
              finish_resize(h);
            }
          }))
          .on_mouse_up(gui::MouseButton::Left,
                       on<gui::MouseUpEvent>(host, [](Host& h, const gui::MouseUpEvent&, gui::Window&) { finish_resize(h); }))
          .on_mouse_up_out(gui::MouseButton::Left, on<gui::MouseUpEvent>(host, [](Host& h, const gui::MouseUpEvent&,
                                                                                   gui::Window&) { finish_resize(h); })));
}

// ---- the drag overlay ----

std::optional<gui::AnyElement> render_drag_overlay(Host& host) {
  auto& m = host.motion();
  // A press that has armed a drag but not started it gets no overlay, so an ordinary click still
  // reaches the rows.
  if (!m.drag || !m.drag->started) return std::nullopt;
  auto overlay =
      gui::div()
          .id("folder-drag-overlay")
          .absolute()
          .inset(px(0))
          .on_mouse_move(on<gui::MouseMoveEvent>(host, [](Host& h, const gui::MouseMoveEvent& ev, gui::Window&) {
            // A move with the button up means that the release did not arrive; the drag is then
            // ended with true, where a real release passes false.
            if (ev.pressed_button == gui::MouseButton::Left)
              move_folder_drag(h, ev.position);
            else
              end_folder_drag(h, true);
          }))
          .on_mouse_up(gui::MouseButton::Left, on<gui::MouseUpEvent>(host, [](Host& h, const gui::MouseUpEvent&,
                                                                             gui::Window&) {
            // The state is read anew at the time of the event, since it may have changed after the
            // overlay was built. A drag that is armed but not started counts as a click.
            if (h.motion().drag && !h.motion().drag->started)
              finish_sidebar_click(h);
            else
              end_folder_drag(h, false);
          }));
  const auto& d = *m.drag;
  // If the entry has gone from the listing, just the ghost is left out. The overlay stays, so the
  // release is still handled.
  if (const store::Entry* e = listed(host, d.id)) {
    // The lift widens the ghost evenly: at L = 1 it starts 3 px further left, 1 px higher and is 6
    // px wider. The inner padding grows to 9 px at the same time, so the icon stays at x - 3 + 9 =
    // x + 6 and does not shift.
    const float L = std::max(d.lift.x, 0.f);
    const float x = d.ghost.x[0], y = d.ghost.x[1], w = d.ghost.x[2];
    auto ghost = gui::div()
                     .id("folder-drag-ghost")
                     .absolute()
                     .left(px(x - 3 * L))
                     .top(px(y - L))
                     .w(px(w + 6 * L))
                     .h(px(30))
                     .rounded(9)
                     .bg(raised_surface())
                     .shadow(sidebar_drag::faded(theme::shadow_panel(), std::min(L, 1.f)))
                     .pr(6)
                     .flex()
                     .items_center()
                     .text_color(tovik_theme::c(theme::INK))
                     .child(row_face(*e, host.expanded().contains(e->id)).pl(6 + 3 * L).flex_1().min_w(px(0)));
    // The badge shows the size less one, leaving out the dragged entry: a subtree of 4 shows 3,
    // and an entry on its own gets no badge.
    if (d.subtree.size() >= 2) {
      ghost = std::move(ghost).child(gui::div()
                                         .id("folder-drag-badge")
                                         .h(px(18))
                                         .min_w(px(18))
                                         .px_(5)
                                         .rounded(9)
                                         .flex()
                                         .items_center()
                                         .justify_center()
                                         .flex_none()
                                         .bg(black_a(0.08f))
                                         .text_size(11)
                                         .font_weight(500)
                                         .text_color(row_ink())
                                         .opacity(std::clamp(L, 0.f, 1.f))
                                         .child(std::to_string(d.subtree.size() - 1)));
    }
    overlay = std::move(overlay).child(std::move(ghost));
  }
  return gui::AnyElement(std::move(overlay));
}

// Carries a drag from the press until it has started, when there is no overlay yet to receive the
// moves. Without a drag it does nothing.
void root_mouse_move(Host& host, const gui::MouseMoveEvent& event) {
  if (host.motion().drag) move_folder_drag(host, event.position);
}

// Takes the release of a press that did not become a started drag; the overlay has its own handler
// for the rest.
void root_mouse_up(Host& host) { finish_sidebar_click(host); }

}  // namespace sidebar
