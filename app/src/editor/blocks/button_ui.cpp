// Inline buttons: colour names and shades, the click on a chip, the hover-card timing shared
// by every chip card, and the edit panel's state and actions.
#include "editor/blocks/button_ui.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>

#include "base/localize.h"
#include "base/utf8.h"
#include "editor/blocks/link_rules.h"
#include "editor/blocks/link_ui.h"
#include "editor/blocks/reminder_ui.h"
#include "editor/media/file_ui.h"
#include "editor/text/links.h"
#include "editor/view/editor.h"
#include "editor/view/feature.h"
#include "richtext/inline_objects.h"
#include "themes/button_colors.h"
#include "themes/editor_theme.h"
#include "themes/tovik_theme.h"
#include "ui/text_field.h"

namespace editor::button {

using view::Editor;
using view::Menu;
using FieldEvent = input::TextFieldEvent;

namespace {

// The first two are waits before a card shows, the longer one for reminder chips. The last is the
// wait before a card hides, which gives the pointer time to travel from chip to card.
constexpr std::chrono::milliseconds SHOW_DELAY{200}, REMINDER_DELAY{600}, HIDE_DELAY{300};

// The same texts in the same order as ACTION_NAMES in button_el.cpp. set_button_action also uses
// them to recognise a label that is still the default of its action, so a change has to be made in
// both arrays.
const char* const ACTION_LABELS[3] = {"打开超链接", "创建副本", "关注文档更新"};

// The first n scalar values of a text.
std::string first_chars(std::string_view s, size_t n) {
  // U8_NEXT steps over a whole character and moves on past malformed bytes too, so the loop ends
  // and the cut never falls inside a valid character. A text with fewer than n characters comes
  // back whole.
  int32_t i = 0;
  const int32_t len = int32_t(s.size());
  for (size_t k = 0; k < n && i < len; ++k) {
    UChar32 c;
    U8_NEXT(s.data(), i, len, c);
  }
  return std::string(s.substr(0, size_t(i)));
}

// Counts code points, not bytes: "按钮" is six bytes and counts as 2. This is the unit that
// first_chars cuts by, so the length check and the cut agree.
size_t char_count(std::string_view s) {
  size_t n = 0;
  int32_t i = 0;
  const int32_t len = int32_t(s.size());
  while (i < len) {
    UChar32 c;
    U8_NEXT(s.data(), i, len, c);
    ++n;
  }
  return n;
}

// All four edges count as inside. Where two rectangles touch, both contain the shared edge, and
// the callers take the first match.
bool inside(gui::Bounds b, gui::Point p) {
  return p.x >= b.left() && p.x <= b.right() && p.y >= b.top() && p.y <= b.bottom();
}

// Replaces the text and puts the caret at its end. The running composition is dropped because it
// belongs to the old text. The panel's draft is not touched here, so a caller that needs both in
// step updates the draft too, as set_button_action does.
void set_field(const gui::Entity<input::TextField>& field, std::string text, gui::App& app) {
  field.update(app, [&](input::TextField& f, input::TextField::Cx& fcx) {
    f.text = std::move(text);
    f.selection = {f.text.size(), f.text.size()};
    f.reversed = false;
    f.composing.reset();
    fcx.notify();
  });
}

// With select_all the whole text is selected, so typing replaces it; this is used when Tab moves
// between fields. Without it the selection stays as set_field or the user left it.
void focus_field(const gui::Entity<input::TextField>& field, gui::Window& w, gui::App& app, bool select_all) {
  field.update(app, [&](input::TextField& f, input::TextField::Cx& fcx) {
    if (select_all) {
      f.selection = {0, f.text.size()};
      f.reversed = false;
      fcx.notify();
    }
    w.focus(f.focus_handle);
  });
}

std::string field_text(const gui::Entity<input::TextField>& field, gui::App& app) { return field.read(app).text; }

// The panel state alone is not enough: the open menu must also be the Button menu for the same
// block and offset. button_panel tests the same before drawing, so preview and panel appear and
// vanish together.
bool panel_shown(const Editor& e) {
  return button::ui(e).panel && e.menus().menu() && e.menus().menu()->is(Menu::Kind::Button) && e.menus().menu()->block == button::ui(e).panel->block &&
         e.menus().menu()->a == button::ui(e).panel->offset;
}

}  // namespace

// The order is the layout of the colour grid: the first eight fill the upper row and the rest the
// lower one, with matching hues at i and i + 8.
const char* const COLORS[16] = {"light-red",    "light-orange", "light-green", "light-wathet", "light-blue",
                                "light-carmine", "light-purple", "light-neutral", "deep-red",   "deep-orange",
                                "deep-green",    "deep-wathet",  "deep-blue",   "deep-carmine", "deep-purple",
                                "deep-neutral"};

// Maps a stored name to one that can be drawn. A name the theme knows is kept, two alternative
// spellings become their orange names, and any other name becomes light-blue.
std::string normalize_color(std::string_view name) {
  if (themes::button_shades(name)) return std::string(name);
  if (name == "light-origin") return "light-orange";
  if (name == "deep-origin") return "deep-orange";
  return "light-blue";
}

Shades shades(std::string_view name) {
  const std::string n = normalize_color(name);
  if (const Shades* s = themes::button_shades(n)) return *s;
  // The last fallback is dereferenced directly, so light-blue must stay in the theme's table.
  return *themes::button_shades("light-blue");
}

namespace {

// Lets the text layer get chip colours by name without knowing the theme's table. It goes through
// shades, so an unknown name gets the same fallback in the text as in the panel's grid.
class ChipPalettes final : public text::ButtonPalettes {
 public:
  text::ButtonPalette palette(std::string_view name) override {
    const Shades s = shades(name);
    return text::ButtonPalette{tovik_theme::c(s.text),         tovik_theme::c(s.fill),
                               tovik_theme::c(s.hover_text),   tovik_theme::c(s.hover_fill),
                               tovik_theme::c(s.pressed_text), tovik_theme::c(s.pressed_fill),
                               tovik_theme::c(s.disabled_fill)};
  }
};

}  // namespace

std::shared_ptr<text::ButtonPalettes> chip_palettes() { return std::make_shared<ChipPalettes>(); }

// Whitespace alone counts as empty, but the length is taken from the untrimmed text, so outer
// spaces use up the limit. A label of exactly MAX_LABEL characters passes.
std::optional<std::string> label_error(std::string_view label) {
  if (ui::utf8::trim_white(label).empty()) return settings::label("按钮不能为空");
  if (char_count(label) > MAX_LABEL) return settings::label("按钮文字不能超过 200 个字");
  return std::nullopt;
}

// Creates the two text fields once per editor. open_button_panel refills them each time, so they
// outlive any single panel and their content has no meaning while none is open.
void create_fields(Editor& e, gui::Window&, view::EditorCx& cx) {
  auto make = [&](const char* placeholder) {
    return cx.app().new_entity<input::TextField>([&](input::TextField::Cx& fcx) {
      input::TextField f(placeholder, fcx.app());
      f.text_size = 13;
      f.line_height = 20;
      f.placeholder_color = editor_theme::Theme::text_placeholder;
      f.capture_tab = true;
      return f;
    });
  };
  button::ui(e).text = make("请输入按钮");
  button::ui(e).link = make("请输入链接地址");
  // Both fields report to on_button_field, and is_text tells it which one spoke. The subscriptions
  // are stored with the rest of the button state.
  for (bool is_text : {true, false}) {
    button::ui(e).subs.push_back(cx.subscribe<input::TextField>(
        is_text ? button::ui(e).text : button::ui(e).link,
        [is_text](Editor& ed, gui::Entity<input::TextField>, const FieldEvent& ev, view::EditorCx& c) {
          if (gui::Window* w = c.app().window(ed.window_id())) on_button_field(ed, ev, is_text, *w, c);
        }));
  }
}

// Finds a chip of any kind, not just a button, in the current layouts. The key is the block's id
// with the chip's key, which other functions here use as the offset for the engine.
std::optional<ObjKey> object_at(const Editor& e, gui::Point p) {
  for (const auto& [id, lay] : *e.geometry().layouts)
    for (const text::Placed& chip : lay.chips)
      if (inside(chip.rect, p)) return ObjKey{id, chip.key};
  return std::nullopt;
}

// Cards stay away while reading, while a menu is open, during a drag selection and while the
// selection is not collapsed.
bool card_suppressed(const Editor& e) {
  return e.reading() || e.menus().menu().has_value() || e.interaction().selecting || !(e.engine().selection().anchor == e.engine().selection().head);
}

// Decides which card should show and schedules the change. The pending entry pairs a target with
// its timer, and an empty target means hide. It runs on each hover report, so repeated calls with
// the same state must change nothing.
void sync_button_card(Editor& e, view::EditorCx& cx) {
  ButtonUi& b = button::ui(e);
  std::optional<ObjKey> target;
  std::chrono::milliseconds delay = HIDE_DELAY;
  // While suppressed, the target stays empty: a visible card is scheduled to hide, and without one
  // a waiting show is cancelled.
  if (card_suppressed(e)) {
    if (!b.card) {
      b.pending.reset();
      return;
    }
  } else {
    // Over the card, the card itself is the candidate, whatever chip was last hovered, so moving
    // from chip to card does not count as leaving.
    const std::optional<ObjKey> candidate = b.card_hovered ? b.card : b.hover;
    if (candidate) {
      delay = e.engine().reminder_at(candidate->first, candidate->second) ? REMINDER_DELAY : SHOW_DELAY;
      // The wanted card is already showing, so only a pending hide or switch has to be cancelled.
      if (b.card == candidate) {
        b.pending.reset();
        return;
      }
      target = candidate;
    } else if (!b.card) {
      b.pending.reset();
      return;
    }
  }
  // The same change is already waiting, so its timer keeps running. Otherwise each mouse move
  // would restart it: a pointer that enters at 0 ms and moves at 150 ms still gets its card at 200
  // ms.
  if (b.pending && b.pending->first == target) return;
  gui::Task task = cx.spawn_after(delay, [target](Editor& ed, view::EditorCx& c) {
    ButtonUi& bu = button::ui(ed);
    // The wish may have changed while the timer ran; a timer whose target is no longer the pending
    // one does nothing.
    if (!bu.pending || bu.pending->first != target) return;
    // This callback belongs to the task held in pending, so the task is detached before the reset
    // destroys its handle.
    std::move(bu.pending->second).detach();
    bu.pending.reset();
    bu.card = target;
    bu.card_hovered = false;
    c.notify();
  });
  b.pending.emplace(target, std::move(task));
}

void card_hover(Editor& e, bool over, view::EditorCx& cx) {
  button::ui(e).card_hovered = over;
  sync_button_card(e, cx);
}

// An empty point means the pointer is over no chip. The sync runs even when the hovered chip is
// the same, because suppression may have changed since the last call.
void button_hover(Editor& e, std::optional<gui::Point> p, view::EditorCx& cx) {
  std::optional<ObjKey> at = p ? object_at(e, *p) : std::nullopt;
  if (at != button::ui(e).hover) button::ui(e).hover = at;
  sync_button_card(e, cx);
}

// Completes a click on a chip. The stored press is taken out first, so it is gone on every path,
// and nothing opens unless the release lands on the chip that was pressed.
void button_release(Editor& e, gui::Point p, gui::Window& w, view::EditorCx& cx) {
  std::optional<ObjKey> pressed = std::exchange(button::ui(e).pressed_chip, std::nullopt);
  if (!pressed) return;
  cx.notify();
  if (object_at(e, p) != pressed) return;
  const auto [block, offset] = *pressed;
  // For these lookups the title is addressed by an empty id, not by TITLE_ID.
  const std::optional<model::BlockId> target =
      block == model::TITLE_ID ? std::nullopt : std::optional<model::BlockId>(block);
  if (auto file = e.engine().file_at(target, offset)) {
    file::open_file(e, file::local_path(*file), cx);
    return;
  }
  if (auto doc = e.engine().doc_link_at(target, offset)) {
    // Only a document this window's library list holds; a link to a deleted one stays put.
    if (links::ui(e).titles->count(doc->doc_id)) cx.emit(view::EditorEvent{view::EditorEvent::Open{doc->doc_id}});
    return;
  }
  if (e.engine().reminder_at(target, offset)) {
    reminder::open_reminder(e, block, offset, cx);
    return;
  }
  if (auto b = e.engine().button_at(target, offset)) {
    switch (b->action) {
      case model::ButtonAction::OpenLink: {
        // The address is trimmed, checked and normalized on opening too, because a stored one need
        // not have come through submit_button.
        const std::string address(ui::utf8::trim_white(b->src));
        if (link::is_link_input(address)) link::open_address(e, link::normalize(address), cx);
        else e.toast_kind(ui::ToastKind::Error, settings::label(link::BAD_LINK), cx);
        return;
      }
      case model::ButtonAction::DuplicatePage: cx.emit(view::EditorEvent{view::EditorEvent::Duplicate{}}); return;
      default: e.toast_kind(ui::ToastKind::Error, settings::label("当前位置暂不支持该功能"), cx); return;
    }
  }
  (void)w;
}

// ---- the edit panel ----

void open_button_panel(Editor& e, model::BlockId block, size_t offset, gui::Window& w, view::EditorCx& cx) {
  // Returns a copy or nothing; if the button has gone since the card was drawn, no state is
  // touched.
  std::optional<model::InlineButton> b = e.engine().button_at(block, offset);
  if (!b) return;
  ButtonUi& bu = button::ui(e);
  // A waiting timer is dropped along with the card, so none can set a card again behind the panel.
  bu.pending.reset();
  bu.card_hovered = false;
  bu.card.reset();
  link::close_card(e, cx);
  set_field(bu.text, b->label, cx.app());
  set_field(bu.link, b->src, cx.app());
  // Starts with two equal copies of the button: edited takes the changes, while initial stays as
  // it was for the comparison in submit_button.
  bu.panel = Panel{*b, *b, block, offset, std::nullopt, false, false};
  e.edit().clear_block_sel();
  e.menus().close_slash();
  e.interaction_writer().selecting = false;
  Menu m;
  m.kind = Menu::Kind::Button;
  // The block and offset here must equal those in the panel, or panel_shown and button_panel treat
  // the panel as closed.
  m.block = block;
  m.a = offset;
  e.menus().open_menu(m);
  focus_field(bu.text, w, cx.app(), false);
  cx.notify();
}

void close_button_panel(Editor& e, gui::Window& w, view::EditorCx& cx) {
  // Taking the state out first makes a second call return at once. The draft is lost here, so
  // submit_button copies what it needs before calling.
  std::optional<Panel> p = std::exchange(button::ui(e).panel, std::nullopt);
  if (!p) return;
  // Only the panel's own menu is closed; a different menu that has opened meanwhile is left alone.
  if (e.menus().menu() && e.menus().menu()->is(Menu::Kind::Button)) e.menus().close_menu();
  // After the chip; the engine's repair keeps the caret inside the text if the chip went away.
  e.edit().collapse(core::Pos{p->block, p->offset + 3});
  e.edit().clear_block_sel();
  e.edit().fix_selection();
  w.focus(e.focus_handle());
  e.restart_blink(w, cx);
  cx.notify();
}

void submit_button(Editor& e, gui::Window& w, view::EditorCx& cx) {
  ButtonUi& bu = button::ui(e);
  if (!bu.panel) return;
  Panel& p = *bu.panel;
  const std::string label = field_text(bu.text, cx.app());
  const std::string address(ui::utf8::trim_white(field_text(bu.link, cx.app())));
  // Both checks run here even if no field was touched, since opening the panel does not validate
  // the button. The address matters only for the link action.
  p.error = label_error(label);
  p.link_error = p.edited.action == model::ButtonAction::OpenLink && !link::is_link_input(address);
  p.menu_open = false;
  if (p.error || p.link_error) {
    cx.notify();
    return;
  }
  model::InlineButton next;
  next.label = label;
  // Other actions store an empty address, so no leftover link stays in the button.
  next.src = p.edited.action == model::ButtonAction::OpenLink ? link::normalize(address) : std::string();
  next.bg = p.edited.bg;
  next.action = p.edited.action;
  const bool changed = !(next == p.initial);
  // p refers into the state that close_button_panel clears, so these are copied first. Closing
  // comes before the edit, and an unchanged button makes no edit at all.
  const model::BlockId block = p.block;
  const size_t offset = p.offset;
  close_button_panel(e, w, cx);
  if (!changed) return;
  e.edit().set_button(block, offset, next);
  e.changed(w, cx);
}

void on_button_field(Editor& e, FieldEvent ev, bool is_text, gui::Window& w, view::EditorCx& cx) {
  ButtonUi& bu = button::ui(e);
  switch (ev) {
    case FieldEvent::Changed:
      if (bu.panel) {
        if (is_text) {
          const std::string t = field_text(bu.text, cx.app());
          bu.panel->error = label_error(t);
          // The field keeps the full text and shows the error, while the draft, which
          // button_preview returns, is cut to the limit.
          bu.panel->edited.label = first_chars(t, MAX_LABEL);
        } else {
          // The address is checked only on submit; typing just clears the old error.
          bu.panel->link_error = false;
        }
      }
      cx.notify();
      return;
    case FieldEvent::Submit: submit_button(e, w, cx); return;
    case FieldEvent::Cancel:
      // Cancel works in two steps: it closes an open action menu first, and only the next one
      // closes the panel.
      if (bu.panel && bu.panel->menu_open) {
        bu.panel->menu_open = false;
        cx.notify();
      } else {
        close_button_panel(e, w, cx);
      }
      return;
    case FieldEvent::Tab:
    case FieldEvent::ShiftTab:
      // There are two fields, so both directions lead to the other one. For other actions the
      // address field is hidden and focus stays put.
      if (bu.panel && bu.panel->edited.action == model::ButtonAction::OpenLink)
        focus_field(is_text ? bu.link : bu.text, w, cx.app(), true);
      cx.notify();
      return;
    default: cx.notify(); return;
  }
}

void set_button_action(Editor& e, uint8_t action, gui::Window& w, view::EditorCx& cx) {
  ButtonUi& bu = button::ui(e);
  if (!bu.panel) return;
  Panel& p = *bu.panel;
  p.menu_open = false;
  const auto next = model::ButtonAction(std::min<uint8_t>(action, 2));
  if (next != p.edited.action) {
    const char* old_label = ACTION_LABELS[std::min<uint8_t>(uint8_t(p.edited.action), 2)];
    p.edited.action = next;
    p.link_error = false;
    const std::string shown = field_text(bu.text, cx.app());
    // The label follows the action only while it is still the old action's default, in source or
    // localized form. Going from action 1 to 0, "创建副本" becomes "打开超链接", but a label the user wrote
    // stays.
    if (shown == old_label || shown == settings::localize(old_label)) {
      std::string label = settings::label(ACTION_LABELS[uint8_t(next)]);
      p.edited.label = label;
      set_field(bu.text, std::move(label), cx.app());
    }
    // Each change of action clears the address, so going away from the link action and back means
    // entering it again.
    set_field(bu.link, "", cx.app());
  }
  focus_field(bu.text, w, cx.app(), false);
  cx.notify();
}

void set_button_color(Editor& e, std::string name, view::EditorCx& cx) {
  if (!button::ui(e).panel) return;
  button::ui(e).panel->edited.bg = std::move(name);
  button::ui(e).panel->menu_open = false;
  cx.notify();
}

// Gives the draft to be shown in place of the stored button while the panel is open. The document
// is not changed, so cancelling simply brings the stored button back.
std::optional<std::pair<size_t, model::InlineButton>> button_preview(const Editor& e, model::BlockId block) {
  if (!panel_shown(e) || button::ui(e).panel->block != block) return std::nullopt;
  return std::make_pair(button::ui(e).panel->offset, button::ui(e).panel->edited);
}

ButtonUi& ui(view::Editor& e) { return e.slot<ButtonUi>(); }
const ButtonUi& ui(const view::Editor& e) { return e.slot<ButtonUi>(); }

namespace {

class ButtonFeature final : public view::Feature {
 public:
  void start(Editor& e, gui::Window& window, view::EditorCx& cx) override { create_fields(e, window, cx); }
  // A press on a chip is kept for its release, which opens it.
  bool press(Editor& e, const gui::MouseDownEvent& ev, gui::Window& window, view::EditorCx& cx) override {
    // A press whose release never arrived must not be matched with a later release.
    button::ui(e).pressed_chip.reset();
    // A press with Shift is not claimed, even over a chip.
    if (ev.modifiers.shift) return false;
    for (const auto& [id, lay] : *e.geometry().layouts)
      for (const text::Placed& chip : lay.chips)
        if (inside(chip.rect, ev.position)) {
          button::ui(e).pressed_chip = std::make_pair(id, chip.key);
          window.prevent_default();
          cx.notify();
          return true;
        }
    return false;
  }
  void hover(Editor& e, gui::Point p, view::EditorCx& cx) override { button_hover(e, p, cx); }
};

}  // namespace

view::Feature& feature() {
  // One instance serves all editors, which works because it has no fields; the state of each
  // editor lives in its ButtonUi slot.
  static ButtonFeature f;
  return f;
}

// The counterpart of button_card for file chips. Both read the same card key, and the engine
// lookup decides which of them has something to show.
std::optional<gui::AnyElement> chip_card(Editor& e, gui::Window& window, view::EditorCx& cx) {
  if (!ui(e).card || card_suppressed(e)) return std::nullopt;
  const auto [block, offset] = *ui(e).card;
  if (block == model::TITLE_ID) return std::nullopt;
  std::optional<model::FileBlock> file = e.engine().file_at(block, offset);
  if (!file) return std::nullopt;
  file::ChipCardHooks hooks;
  // Hidden at once, not after the hover delay.
  hooks.dismiss = [](Editor& ed, view::EditorCx& c) {
    ButtonUi& b = ui(ed);
    b.pending.reset();
    // If this stayed true with no card, sync_button_card would take the empty card as its
    // candidate and hovering a chip would show nothing.
    b.card_hovered = false;
    if (b.card) {
      b.card.reset();
      c.notify();
    }
  };
  hooks.hovered = [](Editor& ed, bool over, view::EditorCx& c) { card_hover(ed, over, c); };
  return file::file_card(e, block, offset, *file, std::move(hooks), window, cx);
}

}  // namespace editor::button
