#pragma once
// The pages area of a workspace window: which page it shows, the open document's editor and
// the state the home, folder and settings pages keep between frames.
#include <cstdint>
#include <optional>
#include <string>

#include "editor/view/editor.h"
#include "gui.h"
#include "home/host.h"
#include "home/thumb_jobs.h"
#include "settings/host.h"

namespace app {

// The page a window shows, in this order.
enum class View : uint8_t { Document, Home, Folder, Trash, Settings };

struct Pages {
  View view = View::Document;
  View drawn = View::Document;  // the page of the last frame
  home::Home home;
  home::ThumbJobs thumb_jobs;
  // The settings view's page, scroll, theme menu and shortcut recorder.
  settings::State settings_view;
  std::optional<gui::Entity<editor::view::Editor>> editor;
  // The open document, when it holds a text too long to edit: shown read-only in parts, never
  // written back.
  std::optional<std::string> in_parts;
  std::optional<gui::Subscription> editor_subscription;  // after `editor`: dropped first
};

}  // namespace app
