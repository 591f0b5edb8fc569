#pragma once
// The one editable plain-text field outside documents: its data, text operations and
// selection rules, its key table and actions, its element, mouse handling and the bridge to
// the input method. All offsets are byte offsets into the UTF-8 text.
//
// Owners create it with `app.new_entity<TextField>(...)`, set public settings inside an
// update (calling cx.notify() when the field is already shown), focus `focus_handle`, read
// `text`, and subscribe to its TextFieldEvent.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "color.h"
#include "div.h"
#include "focus.h"
#include "input_handler.h"
#include "model/model.h"
#include "richtext/text_layout.h"

namespace input {

// What a field emits to its owner.
enum class TextFieldEvent : uint8_t {
  Changed,
  Submit,
  ShiftSubmit,
  Cancel,
  Up,
  Down,
  BackspaceEmpty,
  LeftAtStart,
  RightAtEnd,
  Tab,
  ShiftTab,
};

// The field's actions, each named "field::<Name>".
enum class Action : uint8_t {
  Backspace,
  Delete,
  Left,
  Right,
  SelectLeft,
  SelectRight,
  Home,
  End,
  SelectAll,
  Copy,
  Cut,
  Paste,
  Submit,
  ShiftSubmit,
  Cancel,
  Up,
  Down,
  Tab,
  ShiftTab,
  Swallow,
};
inline constexpr size_t ACTION_COUNT = 20;
std::string_view action_name(Action a);
gui::ActionId action_id(Action a);

// The key context the field's element declares.
inline constexpr std::string_view KEY_CONTEXT = "TextField";

// The field's 25 key bindings, in order, in the "TextField" context.
void bind_keys(gui::App& app);

// Next field id: starts at 2^64 - 1 - 1,000,000, far from block ids, which count up from 1.
extern std::atomic<uint64_t> NEXT_ID;

// A colour the field asks for each time it is drawn, so that a change of look or theme
// reaches fields made before it: a colour token, or a function of the look in force.
using FieldColour = std::function<gui::Hsla()>;

struct ByteRange {
  size_t start = 0, end = 0;
  bool empty() const { return start == end; }
  bool operator==(const ByteRange&) const = default;
};

// The text element's layout of a field, and the shared map it is recorded in.
using FieldLayout = editor::text::TextLayout;
using Layouts = editor::text::SharedLayouts;

// The first extended grapheme cluster boundary strictly after / before `offset`.
size_t next(std::string_view text, size_t offset);
size_t prev(std::string_view text, size_t offset);
// UTF-16 ranges to byte ranges and back; offsets past the text clamp to its end.
ByteRange range8(std::string_view text, gui::Range16 r);
gui::Range16 range16(std::string_view text, ByteRange r);

class TextField {
 public:
  using Event = TextFieldEvent;
  using Cx = gui::EntityCx<TextField>;

  TextField(std::string placeholder, gui::App& app);

  // The input method's composition: shown in place of start..end of `text` but not part of
  // it, so owners never read, filter or keep it; the commit replaces start..end.
  struct Composition {
    size_t start = 0, end = 0;
    std::string text;
    ByteRange sel;  // the input method's caret or selection, byte offsets into `text`
    bool operator==(const Composition&) const = default;
    // A byte offset of `text` as shown, and back (offsets in start..end fall on the caret).
    size_t shown(size_t offset) const;
    size_t unshown(size_t offset) const;
  };

  // Data and public settings.
  std::optional<Composition> composing;
  std::string placeholder;          // Chinese source text, localised when drawn
  std::optional<size_t> max_chars;  // scalar values that replace lets the text reach
  std::string text;
  gui::FocusHandle focus_handle;
  Layouts layouts;
  ByteRange selection;
  uint64_t id = 0;
  FieldColour placeholder_color;
  FieldColour text_color;
  float text_size = 13;
  float line_height = 20;
  bool reversed = false;  // the head is `selection.start`
  bool wrap = false;
  bool multi_line = false;
  bool code = false;
  bool digits_only = false;
  bool capture_tab = false;
  bool hide_caret = false;
  bool selecting = false;  // a mouse drag selection is in progress
  bool typing = false;     // the pointer is hidden until the mouse moves
  bool centered = false;

  size_t head() const { return reversed ? selection.start : selection.end; }
  // The text as the field shows it, with a composition in place.
  std::string shown_text() const;

  // Owner operations: no event, no filters.
  void set_text(std::string t, Cx& cx);
  void clear(Cx& cx);
  void select_all(Cx& cx);

  // Editing and movement.
  void replace(ByteRange range, std::string_view new_text, Cx& cx);
  void backspace(Cx& cx);
  void del(Cx& cx);
  void cut(Cx& cx);
  void copy(Cx& cx);
  void paste(Cx& cx);
  void left(Cx& cx);
  void right(Cx& cx);
  void select_left(Cx& cx);
  void select_right(Cx& cx);
  void home(Cx& cx);
  void end(Cx& cx);
  void move_line(int direction, Cx& cx);
  void select_to(size_t offset);

  // The text offset under a window point, from the last layout (0 without one).
  size_t index_for(gui::Point point) const;

  // Runs one action as its key handler does.
  void run_action(Action a, gui::Window& w, Cx& cx);

  // The element (key context, actions, mouse, the text element and the input handler).
  gui::Div render(gui::Window& w, Cx& cx);

  // Input-method bridge (UTF-16 ranges).
  std::optional<gui::Utf16Selection> selected_text_range(gui::Window&, Cx&);
  std::optional<gui::Range16> marked_text_range(gui::Window&, Cx&);
  std::optional<std::string> text_for_range(gui::Range16 r, gui::Range16& adjusted, gui::Window&, Cx&);
  void replace_text_in_range(std::optional<gui::Range16> r, std::string_view t, gui::Window&, Cx& cx);
  void replace_and_mark_text_in_range(std::optional<gui::Range16> r, std::string_view t,
                                      std::optional<gui::Range16> selected, gui::Window&, Cx& cx);
  void unmark_text(gui::Window&, Cx& cx);
  std::optional<gui::Bounds> bounds_for_range(gui::Range16 r, gui::Bounds element_bounds, gui::Window&, Cx&);
  std::optional<size_t> character_index_for_point(gui::Point p, gui::Window&, Cx&);

  // Mouse.
  void on_down(const gui::MouseDownEvent& e, gui::Window& w, Cx& cx);
  void on_move(const gui::MouseMoveEvent& e, gui::Window& w, Cx& cx);
  void on_up(Cx& cx);

 private:
  const FieldLayout* layout() const;
  void collapse_to(size_t offset, Cx& cx);
  // Anything but the input method ends a composition: it disappears, and the window tells
  // the input method to reset.
  void end_composition(Cx& cx);
};

}  // namespace input
