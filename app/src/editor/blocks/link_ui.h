#pragma once
// The link hover card held by the editor. Filled in by the link-card code.

namespace editor::link {

struct LinkUi {};

}  // namespace editor::link

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor/view/fwd.h"
#include "model/model.h"

namespace editor::link {

// Drops a pending hover task and hides a shown card (the change step calls it).
void close_card(view::Editor& editor, view::EditorCx& cx);
// Opens the link panel for the selection, or for the link under the caret.
void link_from_selection(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// The address to store and open for a typed link: kept with a known scheme, "mailto:" before
// an e-mail address, "http://" before anything else.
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

}  // namespace editor::link
