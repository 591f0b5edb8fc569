#pragma once
// The reminder state held by the editor: the popover's reminder and shown month, its open
// list, the typed time field, where the two field boxes were drawn, the time list's scroll,
// and the hover card over a reminder chip.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "editor/view/editor_fwd.h"
#include "gui.h"
#include "scroll.h"

namespace input {
class TextField;
enum class TextFieldEvent : uint8_t;
}

namespace editor::reminder {

inline constexpr uint8_t CLOSED = 255, OPEN = 2, TIME_LIST = 0, LEAD_LIST = 1;

using BoundsCell = std::shared_ptr<std::optional<gui::Bounds>>;

struct ReminderUi {
  gui::Task refresh;
  uint64_t block = 0;
  size_t offset = 0;
  int64_t view_year = 1970;
  uint32_t view_month = 1;
  uint8_t list = CLOSED;
  gui::Entity<input::TextField> field;
  gui::Subscription field_sub;
  std::array<BoundsCell, 2> bounds{std::make_shared<std::optional<gui::Bounds>>(),
                                   std::make_shared<std::optional<gui::Bounds>>()};
  gui::ScrollHandle scroll;
  // What the popover showed when it was last drawn: the switches invert these, at that clock.
  bool shown_whole_day = false;
  bool shown_notify = false;
  int64_t drawn_at = 0;
  // The popover's left edge from its chip's, fixed when it opened (block, offset, distance):
  // a picked day changes the chip's width, and the popover must not move with it.
  std::optional<std::tuple<uint64_t, size_t, float>> popover_dx;

  // The hover card: the chip under the pointer, the chip whose card shows, the pointer on the card.
  std::optional<std::pair<uint64_t, size_t>> hover_chip;
  std::optional<std::pair<uint64_t, size_t>> card_chip;
  bool card_hovered = false;
};

// This editor's reminder state.
ReminderUi& ui(view::Editor& e);
const ReminderUi& ui(const view::Editor& e);

// One edit of the popover.
struct Edit {
  enum class Kind : uint8_t { TimeOfDay, Lead, Date, WholeDay, Notify };
  Kind kind = Kind::TimeOfDay;
  int64_t value = 0;  // ms after midnight, a lead offset, or a day number
};

}  // namespace editor::reminder

#include "model/model.h"

namespace editor::reminder {

// Creates the time field and starts the 30 s chip repaint.
void start(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

// Opens the reminder popover for the inline reminder at (block, offset).
void open_reminder(view::Editor& editor, model::BlockId block, size_t offset, view::EditorCx& cx);
// The popover is open on a reminder that still exists.
bool is_open(const view::Editor& editor);
void close(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// Opens, switches or closes a list: 0 the time list, 1 the lead-time list.
void drop(view::Editor& editor, uint8_t which, gui::Window& window, view::EditorCx& cx);
void on_time(view::Editor& editor, input::TextFieldEvent event, gui::Window& window, view::EditorCx& cx);
void sync_time(view::Editor& editor, int64_t instant, view::EditorCx& cx);
// Applies the typed time; whole-day reminders and an unchanged field are left alone.
void commit_time(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
void apply(view::Editor& editor, Edit edit, gui::Window& window, view::EditorCx& cx);
// A press in the document while the popover is open: the typed time is kept, the popover closes.
void document_press(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// A release over the chip that the press went down on opens its reminder.
void chip_release(view::Editor& editor, gui::Point release, view::EditorCx& cx);

// The popover with its list, and the hover card, for the overlay builder.
void layers(view::Editor& editor, gui::Window& window, view::EditorCx& cx, std::vector<gui::AnyElement>& out);

// Tomorrow at the current local time, rounded down to the half hour (Unix ms): when a new
// reminder is due.
int64_t tomorrow_half_hour();

// The editor's hooks into this feature.
view::Feature& feature();

}  // namespace editor::reminder
