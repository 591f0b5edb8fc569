#pragma once
// Inline button chips: their colours, the click on any inline chip, the shared hover-card
// timing of file, reminder and button chips, the button card and the button edit panel.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app.h"
#include "editor/view/editor_fwd.h"
#include "executor.h"
#include "geometry.h"
#include "model/model.h"
#include "themes/button_colors.h"

namespace input {
class TextField;
enum class TextFieldEvent : uint8_t;
}

namespace gui {
class AnyElement;
}

namespace editor::text {
class ButtonPalettes;
}

namespace editor::button {

// An inline object: (block, byte offset of its object character).
using ObjKey = std::pair<uint64_t, size_t>;

// The edit panel of one button.
struct Panel {
  model::InlineButton initial, edited;
  model::BlockId block = 0;
  size_t offset = 0;
  std::optional<std::string> error;  // localised
  bool link_error = false;
  bool menu_open = false;
};

struct ButtonUi {
  std::optional<ObjKey> hover;        // the chip under the pointer
  std::optional<ObjKey> card;         // the chip whose card is shown
  std::optional<ObjKey> pressed_chip; // pressed by the current press; its release acts on it
  // The pending card change: a chip to show, or none to hide, with the task applying it.
  std::optional<std::pair<std::optional<ObjKey>, gui::Task>> pending;
  std::optional<Panel> panel;
  gui::Entity<input::TextField> text, link;
  std::shared_ptr<std::optional<gui::Bounds>> anchor = std::make_shared<std::optional<gui::Bounds>>();
  bool card_hovered = false;
  std::vector<gui::Subscription> subs;
};

// This editor's button state.
ButtonUi& ui(view::Editor& e);
const ButtonUi& ui(const view::Editor& e);

// ---- colours ----

// The sixteen accepted names in the panel's order (light row, then deep row).
extern const char* const COLORS[16];
// An accepted name unchanged; the two old "-origin" names as orange; anything else "light-blue".
std::string normalize_color(std::string_view name);
// The seven shades (0xRRGGBB) of a name: text, fill, hover text, hover fill, pressed text,
// pressed fill, disabled fill.
using Shades = themes::ButtonShades;
Shades shades(std::string_view name);
// The shades of each name as the rich text's button service, which the page hands to its text.
std::shared_ptr<text::ButtonPalettes> chip_palettes();

// ---- label checks ----

// The localised message for a label, or none when it is acceptable.
std::optional<std::string> label_error(std::string_view label);
inline constexpr size_t MAX_LABEL = 200;

// ---- chips ----

// Creates the panel's two fields and their subscriptions (editor construction).
void create_fields(view::Editor& e, gui::Window& w, view::EditorCx& cx);
// The inline object under a window point.
std::optional<ObjKey> object_at(const view::Editor& e, gui::Point p);
// The pointer moved (none: it left the text).
void button_hover(view::Editor& e, std::optional<gui::Point> p, view::EditorCx& cx);
// The left button went up at a point: acts on the pressed chip when released on it.
void button_release(view::Editor& e, gui::Point p, gui::Window& w, view::EditorCx& cx);
// Recomputes the pending card change.
void sync_button_card(view::Editor& e, view::EditorCx& cx);
// A card's hover listener: the pointer is over the shown card or not.
void card_hover(view::Editor& e, bool over, view::EditorCx& cx);
// No card while reading, with a menu open, during a text drag or with a selection.
bool card_suppressed(const view::Editor& e);
// The button card for the overlay layer.
std::optional<gui::AnyElement> button_card(view::Editor& e, gui::Window& w, view::EditorCx& cx);

// ---- the edit panel ----

void open_button_panel(view::Editor& e, model::BlockId block, size_t offset, gui::Window& w, view::EditorCx& cx);
void close_button_panel(view::Editor& e, gui::Window& w, view::EditorCx& cx);
void submit_button(view::Editor& e, gui::Window& w, view::EditorCx& cx);
void on_button_field(view::Editor& e, input::TextFieldEvent ev, bool is_text, gui::Window& w, view::EditorCx& cx);
void set_button_action(view::Editor& e, uint8_t action, gui::Window& w, view::EditorCx& cx);
void set_button_color(view::Editor& e, std::string name, view::EditorCx& cx);
// (offset, edited button) while the panel is open on a chip of this block.
std::optional<std::pair<size_t, model::InlineButton>> button_preview(const view::Editor& e, model::BlockId block);
// The panel and its type menu for the overlay layer.
std::optional<gui::AnyElement> button_panel(view::Editor& e, gui::Window& w, view::EditorCx& cx);
std::optional<gui::AnyElement> button_layers(view::Editor& e, gui::Window& w, view::EditorCx& cx);

// The card of the file chip the chip hover timing shows, wired to that timing's hide and
// hover reports; none when the shown chip card is not a file's.
std::optional<gui::AnyElement> chip_card(view::Editor& e, gui::Window& w, view::EditorCx& cx);

// The editor's hooks into this feature.
view::Feature& feature();

}  // namespace editor::button
