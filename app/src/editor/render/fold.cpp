// The fold triangle in the left margin of headings and of text and list blocks with
// children: always shown while folded, on hover otherwise; it turns a quarter over 0.2 s.
#include <chrono>
#include <cmath>

#include "editor/view/block_drag.h"
#include "editor/render/reading.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "themes/editor_theme.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"

namespace editor::render {

namespace {

constexpr float TURN_SECONDS = 0.2f;

// A press on the triangle: folds or unfolds, also in reading mode.
void toggle(view::Editor& e, BlockId id, gui::Window& window, view::Editor::Cx& cx) {
  e.edit().toggle_fold(id);
  e.edit().fix_selection();
  // Folding in reading mode is not an edit to be rolled back.
  reading::keep_reading_copy(e);
  e.page_writer().fold_anim = std::pair{id, cx.app().now()};
  e.changed(window, cx);
}

}  // namespace

float fold_turn(bool folded, std::optional<float> seconds) {
  const float t = seconds ? std::clamp(*seconds / TURN_SECONDS, 0.f, 1.f) : 1.f;
  const float eased = 1 - std::pow(1 - t, 3.f);
  return folded ? eased : 1 - eased;
}

bool fold_shown(const view::Editor& e, const Block& b, const Place& place, bool ghost) {
  if (place.in_table || place.in_callout || ghost) return false;
  // Asked last: finding the block's place walks the document right after a structural edit,
  // and only a folded or hovered block can show the triangle.
  auto foldable = [&] { return e.engine().can_fold(b.id); };
  if (b.folded) return foldable();
  if (e.reading() || e.interaction().selecting || e.menus().slash() || e.menus().mention()) return false;
  if (drag::ui(e) && drag::ui(e)->moving) return false;
  if (e.menus().menu() && (e.menus().menu()->is(view::Menu::Kind::Insert) || e.menus().menu()->is(view::Menu::Kind::Block)))
    return e.menus().menu()->block == b.id && foldable();
  return e.interaction().hovered == std::optional<BlockId>(b.id) && !e.geometry().page.hover_clipped && !e.interaction().handles_hidden && foldable();
}

std::optional<gui::AnyElement> Rows::fold_button(const Block& b, const Place& place) {
  if (!fold_shown(editor, b, place, ghost)) return std::nullopt;
  const BlockId id = b.id;
  const float line = spec_for(b.kind.tag(), level_of(b), place).line_height;
  const model::Block* parent = editor.engine().parent_of(id);
  const bool in_quote = parent && parent->kind.tag() == model::BlockKind::Tag::Quote;
  const bool in_column = parent && parent->kind.tag() == model::BlockKind::Tag::Column;
  const float inset = in_quote ? -34.f : -20.f;
  const float extra = in_column ? 0.f : 2.f;

  std::optional<float> seconds;
  if (editor.geometry().fold_anim && editor.geometry().fold_anim->first == id) {
    seconds = std::chrono::duration<float>(cx.app().now() - editor.geometry().fold_anim->second).count();
    if (*seconds < TURN_SECONDS) window.request_animation_frame();
  }
  const float p = fold_turn(b.folded, seconds);

  gui::Svg icon = editor_ui::icon("triangle-down", editor_theme::Theme::icon(), 16)
                      .group_hover("fold-handler", [](gui::StyleRefinement& s) { s.text_color(editor_theme::Theme::text()); })
                      .with_transformation(gui::Transform::rotation(-p * float(M_PI) / 2));
  gui::WeakEntity<view::Editor> weak = cx.weak();
  gui::Div button = gui::div()
                        .id(gui::ElementId(b.folded ? "unfold" : "fold", int64_t(id)))
                        .group("fold-handler")
                        .absolute()
                        .left(gui::px(inset))
                        .top(gui::px((line - 16) / 2))
                        .w(gui::px(16 + extra))
                        .h(gui::px(16))
                        .pl(extra)
                        .cursor(gui::CursorStyle::PointingHand)
                        .child(gui::AnyElement(std::move(icon)))
                        .on_mouse_down(gui::MouseButton::Left,
                                       [weak, id](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                         w.stop_propagation();
                                         weak.update(app, [&](view::Editor& e, view::Editor::Cx& c) { toggle(e, id, w, c); });
                                       });
  button = ui::tip_label(std::move(button), ui::doc_tip(b.folded ? "展开" : "收起"), ui::TipPlacement::Above);
  return gui::AnyElement(std::move(button));
}

}  // namespace editor::render
