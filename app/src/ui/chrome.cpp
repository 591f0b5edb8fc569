/*
 * Makes the tooltips of controls: the label is localized and joined with its shortcut when the
 * text is made, while the bubble's view is not created until the returned builder runs.
 */
#include "base/localize.h"
#include "themes/colors.h"
#include "ui/chrome.h"


namespace sidebar::chrome {

std::string tip_text(std::string_view label, std::optional<std::string_view> shortcut) {
  std::string out(settings::localize(label));
  // An absent shortcut and an empty one both leave the bare label, without brackets.
  if (shortcut && !shortcut->empty()) out += "（" + std::string(*shortcut) + "）";
  return out;
}

gui::AnyElement TipView::render(gui::Window&, gui::EntityCx<TipView>&) {
  return gui::div()
      .id("tip")
      .px_(8)
      .py(4)
      .rounded(6)
      .bg(colors::tip_label_bg())
      .text_color(gui::white())
      .text_size(12)
      .line_height(18)
      .whitespace_nowrap()
      .child(text);
}

gui::TooltipBuilder tip_builder(std::string text) {
  return [text = std::move(text)](gui::Window&, gui::App& app) {
    return gui::tooltip_view(app.insert_entity(TipView{text}));
  };
}

}  // namespace sidebar::chrome
