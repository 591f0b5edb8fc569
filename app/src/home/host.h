#pragma once
// What the home page and a folder's page need of the window that shows them: the sidebar's
// window state and operations, the home-screen record, and the few operations of their own
// (search, import, the store's manual-order preparation, miniatures). The window's root view
// implements this over its own state; tests and the example implement it over plain fields.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fwd.h"
#include "uniform_list.h"
#include "home/folders.h"
#include "home/mini_pictures.h"
#include "ui/scrollbar.h"
#include "home/order.h"
#include "home/thumb_jobs.h"
#include "home/thumbs.h"
#include "sidebar/host.h"
#include "editor/view/scrollbar.h"

namespace home {

namespace scrollbar = ui::scrollbar;

// Rectangles last painted for named controls ("home-sort").
using Anchors = std::shared_ptr<std::unordered_map<std::string, gui::Bounds>>;

// The home-screen state of one window.
struct Home {
  home_folder::HomeFolders folders;
  ThumbCache thumbs;
  ThumbKeys thumb_keys;
  MiniPictures pictures;
  // Index 0: the home page; index 1: a folder's page.
  std::array<gui::UniformListScrollHandle, 2> grid_scroll;
  std::array<gui::UniformListScrollHandle, 2> list_scroll;
  Anchors anchors = std::make_shared<std::unordered_map<std::string, gui::Bounds>>();
  // The overlay scrollbars of the card grid, the list and the search results.
  scrollbar::Shared grid_bar = std::make_shared<scrollbar::ScrollbarState>();
  scrollbar::Shared list_bar = std::make_shared<scrollbar::ScrollbarState>();
  scrollbar::Shared search_bar = std::make_shared<scrollbar::ScrollbarState>();
  uint8_t tab = 0;  // 0 the top level, 1 the starred documents
  bool grid = true;
  bool folders_first = false;
  bool sort_open = false;
  uint8_t sort = SORT_MANUAL;

  std::optional<gui::Bounds> anchor(const std::string& key) const;
  // An empty canvas that records its rectangle under `key` after layout.
  gui::AnyElement track(std::string key) const;
  // Takes the stored view settings.
  void load_view(const store::Settings& settings);
  ViewSettings view() const { return {grid, folders_first, sort}; }
};

class Host : public sidebar::Host {
 public:
  virtual Home& home() = 0;

  // The library search dialog.
  virtual void open_search() = 0;
  // The header's import control, when the window offers one.
  virtual std::optional<gui::AnyElement> import_button(gui::ElementId) { return std::nullopt; }
  // Imports Markdown and ".xml" files, then folders, into a folder (none: the top level).
  virtual void import_paths(std::vector<std::filesystem::path> files, std::optional<std::string> into) = 0;
  virtual void import_folder(std::filesystem::path folder, std::optional<std::string> into) = 0;
  // Whether the library's manual order is set up, every entry in it: nothing to write.
  virtual bool manual_order_set() = 0;
  // The store's one-time preparation of manual order; the error's text on failure.
  virtual std::optional<std::string> initialize_manual_order() = 0;
  // Sets up the manual order as library work off the window's thread, its undo step and the
  // listing after it included; false when the host leaves it to prepare_manual_order.
  virtual bool set_manual_order_elsewhere() { return false; }
  // Writes the library settings; the error's text on failure.
  virtual std::optional<std::string> write_settings(const store::Settings& settings) = 0;
  // The miniature record of a document, or none until it has been built.
  virtual std::shared_ptr<const ThumbContent> thumb(const store::Entry&) { return nullptr; }
  // Starts the miniature builds asked for since the last call.
  virtual void start_thumb_jobs() {}
  // The file of an image source (a cover, a picture) in the library, if it is one.
  virtual std::optional<std::filesystem::path> image_path(std::string_view) { return std::nullopt; }
};

// The record of a document through the window's cache and its keys kept between frames; a miss
// queues a build on `jobs`.
std::shared_ptr<const ThumbContent> request_thumb(Host& host, ThumbJobs& jobs, const store::Entry& entry);

}  // namespace home
