#pragma once
// The menus area of a workspace window: the menus, dialogs and popovers over its page, their
// anchors, the search dialog and the one confirmation.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "anchored.h"
#include "export/docinfo.h"
#include "export/host.h"
#include "gui.h"
#include "list.h"
#include "sidebar/host.h"
#include "sidebar/move_dialog.h"
#include "sidebar/search.h"
#include "trash/page.h"
#include "ui/text_field.h"

namespace app {

// The one modal confirmation of a window.
struct Confirm {
  struct Delete {
    std::vector<std::string> ids;
    bool from_batch = false;
  };
  struct Restore {
    std::string id;
  };
  struct Purge {
    std::string id;
  };
  struct EmptyTrash {};
  struct References {
    bool hidden = false;  // the list is hidden now: the question is whether to show it
    bool no_ask = false;
  };
  struct SaveFailed {};

  std::variant<Delete, Restore, Purge, EmptyTrash, References, SaveFailed> kind;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&kind);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&kind);
  }
};

// The create menu, open for a folder (or the library's top level, none) at a window point.
struct CreateMenu {
  std::optional<std::string> target;
  gui::Point at;
  gui::Corner corner = gui::Corner::TopLeft;  // the menu's corner placed on `at`
};

using Anchor = std::shared_ptr<std::optional<gui::Bounds>>;

struct Menus {
  Menus(gui::Entity<input::TextField> search, gui::Entity<input::TextField> shortcuts)
      : search_field(std::move(search)), shortcut_field(std::move(shortcuts)) {}

  std::optional<sidebar::RowMenuRequest> row_menu;
  Anchor more_anchor = std::make_shared<std::optional<gui::Bounds>>();
  // The folder page's "+", under which its create menu opens.
  Anchor create_anchor = std::make_shared<std::optional<gui::Bounds>>();
  bool doc_menu_open = false;
  uint8_t doc_menu_hover = 255;
  bool mode_menu_open = false;
  Anchor mode_anchor = std::make_shared<std::optional<gui::Bounds>>();
  // The failure message beside the title is cut to fit: in full below it while the pointer
  // is over it, or from a click on it until a click elsewhere or Escape.
  bool status_full_open = false;
  bool status_hovered = false;
  Anchor status_anchor = std::make_shared<std::optional<gui::Bounds>>();
  bool shortcuts_open = false;
  bool search_open = false;
  std::optional<size_t> search_sel;
  gui::ListState search_list{0};
  search::Cache search_cache;
  gui::Entity<input::TextField> search_field;
  gui::Entity<input::TextField> shortcut_field;
  std::optional<trash::TrashMenu> trash_menu;
  std::optional<Confirm> confirm;
  std::optional<CreateMenu> create_menu;
  std::optional<tree::MoveDialog> move_dialog;
  // Rectangles of the row menu's download sub-menu and of the document menu's open panel.
  Anchor row_sub_rect = std::make_shared<std::optional<gui::Bounds>>();
  Anchor doc_sub_rect = std::make_shared<std::optional<gui::Bounds>>();
  // Import menu, Markdown export dialog, document information.
  transfer::ImportMenuState import_menu;
  std::optional<transfer::ExportDialog> export_dialog;
  std::optional<docinfo::Info> doc_info;

  // Closes the row menu and the document menu.
  void close_menus() {
    row_menu.reset();
    close_doc_menu();
  }
  void close_doc_menu() {
    doc_menu_open = false;
    doc_menu_hover = 255;
  }
  // The search field's text as a query.
  std::string search_query(const gui::App& app) const;
  // Scrolls the result list so that its child (the heading counts) is in view.
  void reveal_search_child(size_t child);
};

}  // namespace app
