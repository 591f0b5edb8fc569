#pragma once
// The elements of import, export and document information: the import button of the home and
// folder headers with its menu, the Markdown export dialog and the document-information
// popover. The window places the layers (deferred, above its page) while they are open.
#include <optional>
#include <string>

#include "export/host.h"
#include "gui.h"

namespace transfer {

// The header button "import" that toggles the import menu for a parent folder.
gui::Div import_button(Host& host, gui::ElementId id, std::optional<std::string> parent);
// The import menu ("import-items"), while it is open.
std::optional<gui::AnyElement> render_import_menu(Host& host);
// The Markdown export dialog ("export-md" in "export-md-mask"), while it is open.
std::optional<gui::AnyElement> render_export_md(Host& host);

// The dimming layer over the whole window that holds a dialog; a left press outside the
// dialog runs `close`.
gui::Div mask(gui::ElementId id, gui::AnyElement dialog, std::function<void(Host&)> close, Host& host);

}  // namespace transfer

namespace docinfo {
// The popover ("doc-info" in "doc-info-mask"), while the window holds its figures.
std::optional<gui::AnyElement> render_doc_info(transfer::Host& host);
}  // namespace docinfo
