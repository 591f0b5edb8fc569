// The overlay layer: once per frame, before the page is laid out, every floating panel of the
// editor is built from the editor's state and the last frame's geometry, in stacking order.
#include "editor/blocks/button_ui.h"
#include "editor/blocks/countdown_ui.h"
#include "editor/blocks/link_ui.h"
#include "editor/blocks/reminder_ui.h"
#include "editor/emoji/emoji_picker.h"
#include "editor/media/cover_ui.h"
#include "editor/media/file_ui.h"
#include "editor/media/page_layers.h"
#include "editor/overlay/builders.h"
#include "editor/overlay/layer.h"
#include "editor/view/numbering.h"
#include "editor/view/overlays.h"
#include "editor/view/probe.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"

namespace editor::overlays {

using view::Menu;

namespace {

// The height of the equation editor with a one-line formula, and the margin under it.
constexpr float EQUATION_EDITOR_ROOM = 96 + 8;

// The code-language menu beside a code block, opening upward when there is no room below.
std::optional<gui::AnyElement> place_lang_menu(Editor& e, gui::Window& w, Editor::Cx& cx) {
  std::optional<gui::Bounds> B = probed(e, Probe::of_block(e.menus().menu()->block));
  if (!B) return std::nullopt;
  std::optional<gui::AnyElement> menu = lang_menu(e, w, cx);
  if (!menu) return std::nullopt;
  const size_t count = menus::filter_languages(overlays::ui(e).lang_field.read(cx.app()).text).size();
  const float H = std::min(32.f * float(std::max<size_t>(count, 1)), 288.f) + 52;
  const float x = B->right() - 267;
  const float win_h = w.viewport_size().h;
  if (B->top() + 34 + H > win_h - 8 && B->top() + 4 - H >= 8)
    return menu_at(gui::Corner::BottomLeft, local(e, {x, B->top() + 4}), std::move(*menu));
  return menu_at(gui::Corner::TopLeft, local(e, {x, B->top() + 34}), std::move(*menu));
}

// The equation editor under its formula; a missing formula asks for one frame per streak.
std::optional<gui::AnyElement> place_equation(Editor& e, gui::Window& w, Editor::Cx& cx) {
  std::optional<gui::Bounds> box;
  auto it = e.geometry().layouts->find(e.menus().menu()->block);
  if (it != e.geometry().layouts->end())
    for (const text::Placed& eq : it->second.eqs)
      if (eq.key == e.menus().menu()->a) box = eq.rect;
  if (!box) {
    if (!overlays::ui(e).equation_miss) {
      overlays::ui(e).equation_miss = true;
      w.request_animation_frame();
    }
    return std::nullopt;
  }
  overlays::ui(e).equation_miss = false;
  // An editor opened near the page's foot would be pushed up over its formula and what lies
  // below the page: the page scrolls once, as it opens, to give it room under its formula.
  const std::pair<model::BlockId, uint64_t> key{e.menus().menu()->block, e.menus().menu()->a};
  if (overlays::ui(e).equation_shown != key) {
    overlays::ui(e).equation_shown = key;
    const std::optional<gui::Bounds> vp = e.geometry().list.viewport_bounds();
    const float over = box->bottom() + 4 + EQUATION_EDITOR_ROOM - (vp ? vp->bottom() : w.viewport_size().h);
    if (over > 0) {
      e.page_writer().list.scroll_by(over);
      w.request_animation_frame();
      return std::nullopt;
    }
  }
  std::optional<gui::AnyElement> panel = equation_editor(e, w, cx);
  if (!panel) return std::nullopt;
  return menu_at(gui::Corner::TopLeft, local(e, {box->left(), box->bottom() + 4}), std::move(*panel));
}

// Step 1: the panel of the open menu.
std::optional<gui::AnyElement> menu_panel(Editor& e, gui::Window& w, Editor::Cx& cx) {
  if (!e.menus().menu()) return std::nullopt;
  switch (e.menus().menu()->kind) {
    case Menu::Kind::Block: return block_menu(e, w, cx);
    case Menu::Kind::Numbering: {
      std::optional<gui::AnyElement> menu = ordered_number_menu(e, w, cx);
      if (!menu) return std::nullopt;
      return menu_at(gui::Corner::TopLeft, e.menus().menu()->at, std::move(*menu));
    }
    case Menu::Kind::Lang: return place_lang_menu(e, w, cx);
    case Menu::Kind::Equation: return place_equation(e, w, cx);
    case Menu::Kind::Emoji: return emoji_picker::emoji_picker(e, w, cx);
    case Menu::Kind::Link: return link::link_panel(e, w, cx);
    case Menu::Kind::Button: return button::button_panel(e, w, cx);
    default: return std::nullopt;
  }
}

}  // namespace

}  // namespace editor::overlays

namespace editor::overlays {

std::vector<gui::AnyElement> render_overlays(Editor& e, gui::Window& window, Editor::Cx& cx) {
  overlays::ui(e).probes.clear();
  std::vector<gui::AnyElement> out;
  if (e.reading()) return out;
  const std::optional<Menu>& menu = e.menus().menu();
  if (!menu || !menu->is(Menu::Kind::Equation)) {
    overlays::ui(e).equation_miss = false;
    overlays::ui(e).equation_shown.reset();
  }
  if (menu && !menu->is(Menu::Kind::Block) && !menu->is(Menu::Kind::Insert)) overlays::ui(e).size_hover = {0, 0};

  // The hover handle, drawn first so every panel paints above it.
  if (auto h = handle(e, window, cx)) out.push_back(std::move(*h));
  if (auto m = menu_panel(e, window, cx)) out.push_back(std::move(*m));
  slash_menu_into(e, window.viewport_size().h, out, window, cx);
  if (auto c = callout_layer(e, window, cx)) out.push_back(std::move(*c));
  if (auto t = file::file_toolbar(e, window, cx)) out.push_back(std::move(*t));
  if (auto p = cover::cover_popover(e, window, cx)) out.push_back(std::move(*p));
  if (auto t = toolbar(e, window, cx)) out.push_back(std::move(*t));
  if (auto t = table_toolbar(e, window, cx)) out.push_back(std::move(*t));
  if (auto t = image::image_toolbar(e, window, cx)) out.push_back(std::move(*t));
  if (auto m = button::button_layers(e, window, cx)) out.push_back(std::move(*m));
  if (auto c = button::button_card(e, window, cx)) out.push_back(std::move(*c));
  if (auto c = button::chip_card(e, window, cx)) out.push_back(std::move(*c));
  if (auto c = link::link_card(e, window, cx)) out.push_back(std::move(*c));
  reminder::layers(e, window, cx, out);
  countdown::dialog_layers(e, window, cx, out);
  return out;
}

}  // namespace editor::overlays
