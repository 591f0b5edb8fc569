// The editor's eight popover text fields: created once with the editor, each with one
// subscription that routes its events to the panel it belongs to.
#include "editor/blocks/link_ui.h"
#include "editor/emoji/emoji_picker.h"
#include "editor/text/find.h"
#include "editor/view/editor.h"
#include "editor/view/numbering.h"
#include "editor/view/slash.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/text_field.h"

namespace editor::view {

using FieldEvent = input::TextFieldEvent;

void Editor::create_fields(gui::Window& window, Cx& cx) {
  window_id_ = window.id();
  struct Spec {
    gui::Entity<input::TextField> Editor::*field;
    PopoverField which;
    const char* placeholder;
  };
  const Spec specs[] = {
      {&Editor::link_field_, PopoverField::Link, "粘贴或输入链接"},
      {&Editor::link_text_field_, PopoverField::LinkText, "输入文本"},
      {&Editor::lang_field_, PopoverField::Lang, "搜索"},
      {&Editor::emoji_field_, PopoverField::Emoji, "搜索"},
      {&Editor::find_field_, PopoverField::Find, "在文档内查找"},
      {&Editor::replace_field_, PopoverField::Replace, "请输入文字"},
      {&Editor::number_field_, PopoverField::Number, "编号"},
      {&Editor::equation_field_, PopoverField::Equation, "请输入公式"},
  };
  for (const Spec& s : specs) {
    const PopoverField which = s.which;
    this->*s.field = cx.app().new_entity<input::TextField>([&](input::TextField::Cx& fcx) {
      input::TextField f(s.placeholder, fcx.app());
      switch (which) {
        case PopoverField::Link:
        case PopoverField::LinkText: f.capture_tab = true; break;
        case PopoverField::Emoji:
          f.text_size = 16;
          f.line_height = 24;
          break;
        case PopoverField::Equation:
          f.multi_line = true;
          f.wrap = true;
          f.code = true;
          f.max_chars = 10'000;
          f.placeholder_color = colors::menu_field_placeholder();
          break;
        default: break;
      }
      return f;
    });
    subscriptions_.push_back(cx.subscribe<input::TextField>(
        this->*s.field, [which](Editor& e, gui::Entity<input::TextField>, const FieldEvent& ev, Cx& c) {
          if (gui::Window* w = c.app().window(e.window_id())) e.on_field_event(which, ev, *w, c);
        }));
  }
}

void Editor::on_field_event(PopoverField which, FieldEvent ev, gui::Window& window, Cx& cx) {
  auto back_to_page = [&] {
    window.focus(focus_);
    cx.notify();
  };
  switch (which) {
    case PopoverField::Link:
    case PopoverField::LinkText: on_link_field(ev, which == PopoverField::LinkText, window, cx); return;
    case PopoverField::Find:
      if (ev == FieldEvent::Cancel) find::close_find(*this, window, cx);
      else cx.notify();
      return;
    case PopoverField::Replace:
      if (ev == FieldEvent::Cancel) find::close_find(*this, window, cx);
      else cx.notify();
      return;
    case PopoverField::Emoji: emoji_picker::on_emoji_field(*this, ev, window, cx); return;
    case PopoverField::Number:
      if (!menus_.overlay_ || !menus_.overlay_->is(Menu::Kind::Numbering) || menus_.overlay_->sub != 1) return;
      if (ev == FieldEvent::Submit) {
        numbering::submit_ordered_number(*this, window, cx);
      } else if (ev == FieldEvent::Cancel) {
        menus_.overlay_.reset();
        back_to_page();
      } else {
        cx.notify();
      }
      return;
    case PopoverField::Lang: {
      if (!menus_.overlay_ || !menus_.overlay_->is(Menu::Kind::Lang)) return;
      std::vector<std::string> names = menus::filter_languages(lang_field_.read(cx.app()).text);
      const uint64_t n = names.size();
      uint64_t& h = menus_.overlay_->a;
      switch (ev) {
        case FieldEvent::Changed: h = 0; break;
        case FieldEvent::Submit:
          if (h < n) set_lang(menus_.overlay_->block, names[h], window, cx);
          return;
        case FieldEvent::Cancel:
          menus_.overlay_.reset();
          back_to_page();
          return;
        case FieldEvent::Up:
          if (n) h = (h + n - 1) % n;
          break;
        case FieldEvent::Down:
          if (n) h = (h + 1) % n;
          break;
        default: break;
      }
      cx.notify();
      return;
    }
    case PopoverField::Equation: {
      if (!menus_.overlay_ || !menus_.overlay_->is(Menu::Kind::Equation)) return;
      const BlockId b = menus_.overlay_->block;
      const size_t p = menus_.overlay_->a;
      auto close = [&](bool after) {
        menus_.overlay_.reset();
        core_.stop_coalescing();
        core_.collapse(core::Pos{b, after ? p + model::OBJECT_CHAR.size() : p});
        window.focus(focus_);
        restart_blink(window, cx);
        cx.notify();
      };
      switch (ev) {
        case FieldEvent::Changed:
          core_.set_equation_source(b, p, equation_field_.read(cx.app()).text);
          changed(window, cx);
          break;
        case FieldEvent::Cancel:
        case FieldEvent::RightAtEnd: close(true); break;
        case FieldEvent::LeftAtStart: close(false); break;
        default: break;
      }
      return;
    }
  }
}

void Editor::on_link_field(FieldEvent ev, bool is_text_field, gui::Window& window, Cx& cx) {
  switch (ev) {
    case FieldEvent::Tab:
    case FieldEvent::ShiftTab:
      if (menus_.overlay_ && menus_.overlay_->is(Menu::Kind::Link) && menus_.overlay_->sub == 0) {
        gui::Entity<input::TextField>& other = is_text_field ? link_field_ : link_text_field_;
        other.update(cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) { f.select_all(fcx); });
        window.focus(other.read(cx.app()).focus_handle);
      }
      cx.notify();
      return;
    case FieldEvent::Submit: link::submit_link(*this, window, cx); return;
    case FieldEvent::Cancel:
      if (menus_.overlay_ && menus_.overlay_->is(Menu::Kind::Link)) menus_.overlay_.reset();
      window.focus(focus_);
      restart_blink(window, cx);
      cx.notify();
      return;
    default: cx.notify(); return;
  }
}

}  // namespace editor::view
