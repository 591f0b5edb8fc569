// The editor's eight popover text fields: created once with the editor, each with one
// subscription that routes its events to the panel it belongs to.
#include "editor/blocks/link_ui.h"
#include "editor/emoji/emoji_picker.h"
#include "editor/overlay/layer.h"
#include "editor/text/find.h"
#include "editor/view/editor.h"
#include "editor/view/numbering.h"
#include "editor/view/probe.h"
#include "editor/view/slash.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/text_field.h"

namespace editor::overlays {

using FieldEvent = input::TextFieldEvent;
using view::Editor;
using view::Menu;

namespace {

// Where a field lives: in the state of the feature it belongs to.
gui::Entity<input::TextField>& field_of(Editor& e, PopoverField which) {
  // Returns the slot itself rather than a copy, which lets create_fields fill it by assignment.
  // Equation leaves the switch and falls to the final return, so every path returns a field.
  switch (which) {
    case PopoverField::Link: return link::ui(e).url_field;
    case PopoverField::LinkText: return link::ui(e).text_field;
    case PopoverField::Lang: return overlays::ui(e).lang_field;
    case PopoverField::Emoji: return emoji_picker::search_field(e);
    case PopoverField::Find: return find::fields(e).find;
    case PopoverField::Replace: return find::fields(e).replace;
    case PopoverField::Number: return numbering::number_field(e);
    case PopoverField::Equation: break;
  }
  return overlays::ui(e).equation_field;
}

}  // namespace

// Has to run before any panel or handler reads a field, because this is where the slots are
// filled.
void create_fields(Editor& e, gui::Window&, Editor::Cx& cx) {
  struct Spec {
    PopoverField which;
    const char* placeholder;
  };
  // One row for each PopoverField value. A new value needs its own row here, or its slot is never
  // filled and its events are never heard.
  const Spec specs[] = {
      {PopoverField::Link, "粘贴或输入链接"},
      {PopoverField::LinkText, "输入文本"},
      {PopoverField::Lang, "搜索"},
      {PopoverField::Emoji, "搜索"},
      {PopoverField::Find, "在文档内查找"},
      {PopoverField::Replace, "请输入文字"},
      {PopoverField::Number, "编号"},
      {PopoverField::Equation, "请输入公式"},
  };
  for (const Spec& s : specs) {
    // Copied out of the loop's element because the subscription below keeps it after the loop has
    // ended.
    const PopoverField which = s.which;
    field_of(e, which) = cx.app().new_entity<input::TextField>([&](input::TextField::Cx& fcx) {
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
          f.placeholder_color = colors::menu_field_placeholder;
          break;
        default: break;
      }
      return f;
    });
    // Subscribes only after the slot is filled, since field_of has to yield the new entity. The
    // window is looked up by id when an event arrives; if it is gone, the event is dropped.
    e.keep(cx.subscribe<input::TextField>(
        field_of(e, which), [which](Editor& ed, gui::Entity<input::TextField>, const FieldEvent& ev, Editor::Cx& c) {
          if (gui::Window* w = c.app().window(ed.window_id())) on_field_event(ed, which, ev, *w, c);
        }));
  }
}

// The fields live as long as the editor, not as long as their panels, so the number, language and
// equation cases first check that their own menu is open before they read its block, a or b.
void on_field_event(Editor& e, PopoverField which, FieldEvent ev, gui::Window& window, Editor::Cx& cx) {
  auto back_to_page = [&] {
    window.focus(e.focus_handle());
    cx.notify();
  };
  switch (which) {
    case PopoverField::Link:
    case PopoverField::LinkText: on_link_field(e, ev, which == PopoverField::LinkText, window, cx); return;
    case PopoverField::Find:
      // Cancel in either find field closes the find bar; other events only repaint.
      if (ev == FieldEvent::Cancel) find::close_find(e, window, cx);
      else cx.notify();
      return;
    case PopoverField::Replace:
      if (ev == FieldEvent::Cancel) find::close_find(e, window, cx);
      else cx.notify();
      return;
    case PopoverField::Emoji: emoji_picker::on_emoji_field(e, ev, window, cx); return;
    case PopoverField::Number:
      // Only the page with the number field, sub 1, takes these events; the page of three actions
      // does not use the field.
      if (!e.menus().menu() || !e.menus().menu()->is(Menu::Kind::Numbering) || e.menus().menu()->sub != 1) return;
      if (ev == FieldEvent::Submit) {
        numbering::submit_ordered_number(e, window, cx);
      } else if (ev == FieldEvent::Cancel) {
        e.menus().close_menu();
        back_to_page();
      } else {
        // The repaint makes ordered_number_menu parse the text again and recolour the confirm
        // button.
        cx.notify();
      }
      return;
    case PopoverField::Lang: {
      if (!e.menus().menu() || !e.menus().menu()->is(Menu::Kind::Lang)) return;
      std::vector<std::string> names = menus::filter_languages(overlays::ui(e).lang_field.read(cx.app()).text);
      const uint64_t n = names.size();
      uint64_t h = e.menus().menu()->a;
      switch (ev) {
        // New text gives a new list in which the old position means nothing, so the highlight
        // returns to the first row.
        case FieldEvent::Changed: h = 0; break;
        case FieldEvent::Submit:
          // Covers an empty result as well as a highlight past the end: Enter then does nothing
          // and the menu stays open.
          if (h < n) e.set_lang(e.menus().menu()->block, names[h], window, cx);
          return;
        case FieldEvent::Cancel:
          e.menus().close_menu();
          back_to_page();
          return;
        case FieldEvent::Up:
          // Adding n first keeps the unsigned subtraction from wrapping: with 5 names, row 0 goes
          // to (0 + 5 - 1) % 5 = 4. The test on n avoids a remainder by zero.
          if (n) h = (h + n - 1) % n;
          break;
        case FieldEvent::Down:
          if (n) h = (h + 1) % n;
          break;
        default: break;
      }
      e.menus().highlight_menu_row(h);
      cx.notify();
      return;
    }
    case PopoverField::Equation: {
      if (!e.menus().menu() || !e.menus().menu()->is(Menu::Kind::Equation)) return;
      // The block and the offset are copied out because close still needs them after the menu they
      // come from has been closed.
      const model::BlockId b = e.menus().menu()->block;
      const size_t p = e.menus().menu()->a;
      auto close = [&](bool after) {
        e.menus().close_menu();
        e.edit().stop_coalescing();
        // Puts the caret past the formula's object character, or in front of it when the user left
        // by the start of the field.
        e.edit().collapse(core::Pos{b, after ? p + model::OBJECT_CHAR.size() : p});
        window.focus(e.focus_handle());
        e.restart_blink(window, cx);
        cx.notify();
      };
      switch (ev) {
        case FieldEvent::Changed:
          // Each change goes straight into the document, so closing has nothing left to commit,
          // and Cancel keeps what was typed.
          e.edit().set_equation_source(b, p, overlays::ui(e).equation_field.read(cx.app()).text);
          e.changed(window, cx);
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

void on_link_field(Editor& e, FieldEvent ev, bool is_text_field, gui::Window& window, Editor::Cx& cx) {
  switch (ev) {
    case FieldEvent::Tab:
    case FieldEvent::ShiftTab:
      // Tab switches fields only while the link menu's sub is 0; otherwise it just repaints.
      if (e.menus().menu() && e.menus().menu()->is(Menu::Kind::Link) && e.menus().menu()->sub == 0) {
        gui::Entity<input::TextField>& other = field_of(e, is_text_field ? PopoverField::Link : PopoverField::LinkText);
        // Selecting everything lets the next keystroke replace the old text.
        other.update(cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) { f.select_all(fcx); });
        window.focus(other.read(cx.app()).focus_handle);
      }
      cx.notify();
      return;
    case FieldEvent::Submit: link::submit_link(e, window, cx); return;
    case FieldEvent::Cancel:
      // Closes only a link menu; one of another kind stays open, while the focus returns to the
      // page either way.
      if (e.menus().menu() && e.menus().menu()->is(Menu::Kind::Link)) e.menus().close_menu();
      window.focus(e.focus_handle());
      e.restart_blink(window, cx);
      cx.notify();
      return;
    default: cx.notify(); return;
  }
}

}  // namespace editor::overlays
