#pragma once
// The window's import, export and document-information commands, over transfer::Host.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/folders.h"
#include "export/host.h"

namespace transfer {

namespace fs = std::filesystem;

// ---- file panels (answers arrive later on the main thread; cancelling answers nothing) ----

// Files only, several at once: "md", "markdown", "mark", "txt" and "xml"; confirm "导入".
void open_paths(gui::App& app, std::function<void(std::vector<fs::path>, gui::App&)> done);
// The panel of one import kind.
void open_kind_paths(gui::App& app, ImportKind kind, std::function<void(std::vector<fs::path>, gui::App&)> done);
// The save panel with the suggested name, starting in the user's download folder.
void save_path(gui::App& app, std::string suggested, std::function<void(fs::path, gui::App&)> done);
using base::documents_dir;
using base::download_dir;

// ---- import ----

// The panel of "workspace::ImportDoc", then import_paths with opening on.
void open_import(Host& host);
// From the import menu and the File menu: the panel of the kind, then the import.
void open_import_kind(Host& host, ImportKind kind, std::optional<std::string> parent);
// Files into the library as one history step "导入"; the last success opens when `open`.
void import_paths(Host& host, std::vector<fs::path> paths, std::optional<std::string> parent, bool open);
// A folder tree into the library as one history step "导入文件夹".
void import_folder(Host& host, fs::path path, std::optional<std::string> parent, bool open);
// The toast after an import that kept `n` pictures at their addresses (missing or unreadable).
std::string unstored_pictures_message(uint64_t n);

// ---- Markdown export ----

void open_export_md(Host& host, const std::string& id);
// Escape: closes the export dialog, the document-information popover or the import menu;
// true when one was open.
bool escape(Host& host);
// The dialog's "导出": closes it, asks for the target path and writes there.
void export_markdown(Host& host);
// The titles of the document's sub-pages, in listing order.
std::vector<std::string> sub_page_titles(const std::vector<store::Entry>& listing, const std::string& id);

}  // namespace transfer

namespace docinfo {
// Gathers the figures of the open document and opens the popover.
void open_doc_info(transfer::Host& host);
}  // namespace docinfo
