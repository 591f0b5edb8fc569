#pragma once
// Files dragged in from the desktop: what the platform reports and what a drop hands over.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "drag.h"
#include "geometry.h"

class QDropEvent;

namespace gui {

// Local files only; other URLs are left out of the list.
struct ExternalPaths {
  std::vector<std::filesystem::path> paths;
  bool operator==(const ExternalPaths&) const = default;
};

enum class FileDragPhase : uint8_t { Entered, Moved, Dropped, Exited };

// What the platform reports while files are dragged over a window.
struct FileDragEvent {
  FileDragPhase phase = FileDragPhase::Moved;
  Point position;
  std::vector<std::filesystem::path> paths;  // Entered and Moved
};

// The local files of a Qt drag (other URLs are left out); none when it carries no local file.
std::optional<FileDragEvent> file_drag_from_qt(const QDropEvent& e, bool dropped);

}  // namespace gui
