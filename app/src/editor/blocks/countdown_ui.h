#pragma once
// The countdown state held by the editor: the card under the pointer and its colour palette,
// when each card was last drawn and its seconds left, and the settings dialog with its four
// duration fields, its lists and the geometry its controls recorded.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/view/editor_fwd.h"
#include "gui.h"
#include "scroll.h"

namespace input {
class TextField;
enum class TextFieldEvent : uint8_t;
}

namespace editor::countdown {

// The open list of the dialog.
struct CdDrop {
  enum class Kind : uint8_t { Field, Date, Time };
  Kind kind = Kind::Field;
  uint8_t field = 0;  // Field: 0 days, 1 hours, 2 minutes, 3 seconds

  static CdDrop of_field(uint8_t i) { return {Kind::Field, i}; }
  static CdDrop date() { return {Kind::Date, 0}; }
  static CdDrop time() { return {Kind::Time, 0}; }
  bool operator==(const CdDrop&) const = default;
};

struct CdDialog {
  std::optional<CdDrop> drop;
  uint64_t block = 0;
  int64_t year = 1970;
  uint32_t month = 1, day = 1;
  uint32_t hour = 0, minute = 0;
  int64_t view_year = 1970;  // the month the calendar shows
  uint32_t view_month = 1;
  bool mode = false;  // false: a duration; true: a target date
  bool notify = true;
};

using Anchors = std::unordered_map<std::string, gui::Bounds>;

struct CountdownUi {
  std::optional<uint64_t> hover_block;
  std::optional<uint64_t> palette_block;
  bool color_btn_hover = false;
  bool palette_hover = false;
  uint64_t palette_gen = 0;
  gui::Task palette_task;
  // When each card was last drawn (the app's clock) and the seconds it had left at the last tick.
  std::unordered_map<uint64_t, gui::Instant> seen;
  std::unordered_map<uint64_t, uint64_t> remaining;
  gui::Task tick;

  std::optional<CdDialog> dialog;
  gui::FocusHandle focus;
  std::array<gui::Entity<input::TextField>, 4> fields;
  std::vector<gui::Subscription> subs;
  std::shared_ptr<Anchors> anchors = std::make_shared<Anchors>();
  gui::ScrollHandle field_scroll, hour_scroll, minute_scroll;

  // A list of the dialog is open: the editor's key actions go on to the workspace.
  bool drop_open() const { return dialog && dialog->drop; }
};

// This editor's countdown state.
CountdownUi& ui(view::Editor& e);
const CountdownUi& ui(const view::Editor& e);

}  // namespace editor::countdown

#include "model/model.h"

namespace editor::countdown {

// Creates the duration fields and the dialog focus, and starts the 250 ms tick.
void start(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// One tick: the seconds left of the cards drawn lately; one notice for those that just ended.
void tick(view::Editor& editor, view::EditorCx& cx);

// Opens the settings of a countdown block (nothing for any other block).
void open_countdown(view::Editor& editor, model::BlockId block, gui::Window& window, view::EditorCx& cx);
void set_mode(view::Editor& editor, bool date_mode, view::EditorCx& cx);
void normalize(view::Editor& editor, view::EditorCx& cx);
void open_drop(view::Editor& editor, CdDrop drop, view::EditorCx& cx);
// Closes the dialog; the editor takes the focus back when it was open.
void close_dialog(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// Escape in the dialog: first the open list, then the dialog.
void escape(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
void confirm(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
void on_field(view::Editor& editor, uint8_t field, input::TextFieldEvent event, gui::Window& window,
              view::EditorCx& cx);

void set_color(view::Editor& editor, model::BlockId block, std::string color, gui::Window& window,
               view::EditorCx& cx);
// The pointer entered or left the colour button (palette false) or the palette.
void palette_hover(view::Editor& editor, model::BlockId block, bool palette, bool inside, view::EditorCx& cx);

// The dialog, its open list and the calendar, in their layers, for the overlay builder.
void dialog_layers(view::Editor& editor, gui::Window& window, view::EditorCx& cx, std::vector<gui::AnyElement>& out);

// The editor's hooks into this feature.
view::Feature& feature();

}  // namespace editor::countdown
