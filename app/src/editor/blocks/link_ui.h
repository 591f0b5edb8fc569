#pragma once
// The link hover card held by the editor.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "app.h"
#include "editor/view/editor_fwd.h"
#include "executor.h"
#include "model/model.h"

namespace input {
class TextField;
}

namespace editor::link {

// A link as a byte range of a block's text.
struct LinkRange {
  model::BlockId block = 0;
  size_t start = 0, end = 0;
  bool operator==(const LinkRange&) const = default;
};

struct LinkUi {
  std::optional<LinkRange> hovered;  // the link under the pointer
  std::optional<LinkRange> shown;    // the link whose card is on screen
  // The pending card change: a link to show, or none to hide, with the task applying it.
  std::optional<std::pair<std::optional<LinkRange>, gui::Task>> pending;
  std::optional<gui::Task> more_close;  // closes the more menu after the pointer left it
  uint64_t generation = 0;              // keys the card's fade-in
  std::array<bool, 3> over{};           // the pointer is over the card, its more button, its more menu
  bool more_open = false;
  // The link panel's address and text fields.
  gui::Entity<input::TextField> url_field, text_field;
};

// This editor's link card state.
LinkUi& ui(view::Editor& e);
const LinkUi& ui(const view::Editor& e);

}  // namespace editor::link

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "div.h"
#include "geometry.h"
#include "model/model.h"

namespace editor::link {

// Drops a pending hover task and hides a shown card (the change step calls it).
void close_card(view::Editor& editor, view::EditorCx& cx);
// The link under a window point, from the last frame's geometry.
std::optional<LinkRange> link_under(const view::Editor& editor, gui::Point p);
// The pointer moved over the text (none: it left); updates the hovered link and the card.
void link_hover(view::Editor& editor, std::optional<gui::Point> p, view::EditorCx& cx);
// Recomputes which card should show and schedules the change (one second).
void sync_card(view::Editor& editor, view::EditorCx& cx);
// The pointer entered or left the card (0), its more button (1) or its more menu (2).
void card_over(view::Editor& editor, size_t index, bool over, view::EditorCx& cx);
// The card and the panel for the overlay layer.
std::optional<gui::AnyElement> link_card(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
std::optional<gui::AnyElement> link_panel(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// One menu row: a 16 px glyph and a label.
gui::Div menu_item(gui::ElementId id, std::string_view glyph, std::string_view label);
// Opens the link panel for the selection, or for the link under the caret.
void link_from_selection(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// The address to store and open for a typed link: kept with a scheme of its own or as a path,
// "mailto:" before an e-mail address, "http://" before anything else.
std::string normalize(std::string_view address);
// The address a click on a link may hand to the system: the normalised address when its
// scheme is http, https, mailto, ftp or a version-control one; none for any other scheme.
std::optional<std::string> external_address(std::string_view address);
// The link covering a byte offset of a text: its range and address (the end is outside it).
struct LinkHit {
  size_t start = 0, end = 0;
  std::string address;
};
std::optional<LinkHit> link_at(const model::RichText& text, size_t offset);
// Enter in a link field: checks the address and writes the link.
void submit_link(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// Opens the link panel over [start, end) of a block; `on_selection` keeps the selected text.
void open_link_panel(view::Editor& editor, model::BlockId block, size_t start, size_t end, bool on_selection,
                     gui::Window& window, view::EditorCx& cx);

// The editor's hooks into this feature.
view::Feature& feature();

}  // namespace editor::link
