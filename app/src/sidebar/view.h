#pragma once
// The sidebar's elements: the column with its header, Home row, sections and footer, the rows,
// the animated library tree, the resize handle and overlay, and the drag overlay with the ghost.
#include <optional>
#include <string>
#include <string_view>

#include "fwd.h"
#include "sidebar/host.h"

namespace sidebar {

// The column, or nothing while the sidebar is hidden.
std::optional<gui::AnyElement> render_sidebar(Host& host);
// The header of section 0 (pinned), 1 (library) or 2 (files on this computer).
gui::AnyElement section(Host& host, int kind, std::string_view title);
// One row: key "pinned", "doc" (the library tree) or "local".
gui::AnyElement doc_row(Host& host, const store::Entry& entry, std::string_view key);
// The animated library tree.
gui::AnyElement render_folder_rows(Host& host);
// The handle on the column's right edge, while the sidebar is shown.
std::optional<gui::AnyElement> render_resize_handle(Host& host);
// The full-window layer while a resize is in progress.
std::optional<gui::AnyElement> render_resize_overlay(Host& host);
// The full-window layer with the ghost while a row is dragged.
std::optional<gui::AnyElement> render_drag_overlay(Host& host);

// The window's own pointer handlers: a move while a press is armed, and any release.
void root_mouse_move(Host& host, const gui::MouseMoveEvent& event);
void root_mouse_up(Host& host);

// A navigation row of the footer (also the settings sidebar's back row).
gui::Div footer_row(gui::ElementId id, std::string_view icon, std::string_view label);
gui::Div footer_slot(gui::AnyElement element);
// The 14 px selection box: state 0 unchecked, 1 partly, 2 checked.
gui::Div checkbox(int state, bool disabled, std::string group);
// The face of a row drawn without its full content (leaving rows, closing rows, the ghost).
gui::Div row_face(const store::Entry& entry, bool expanded);

}  // namespace sidebar
