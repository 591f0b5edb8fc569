#pragma once
// The folder-card, card-drag and file-drop state of one window, and the per-frame motion of
// folder cards: their fades, the sheets standing in them and the landing flight of a
// document dropped into them.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "clock.h"
#include "geometry.h"
#include "home/motion.h"
#include "home/order.h"

namespace home_folder {

// Animation state of one folder card.
struct FolderFx {
  std::optional<std::string> landing;  // document flying into the front slot
  SpringN<4> land;                      // the flying sheet: left, top, width, height (card coordinates)
  std::optional<std::string> front;    // document last dropped into this folder
  std::optional<gui::Instant> last_frame;
  Fade hover = fade(260, 21);
  Fade target = fade(300, 23);
  std::array<Fade, 3> rise = {fade(320, 21), fade(230, 18), fade(170, 15.5f)};
  Fade bounce = fade(520, 15);  // only its velocity is kicked
};

// A home card drag in progress.
struct HomeDrag {
  std::string id;
  std::optional<std::string> target;  // folder card under the pointer
  std::optional<gui::Instant> last_frame;
  gui::Point press;
  gui::Point pointer;
  std::array<float, 2> grab{};  // press point as a fraction of the card's size
  gui::Bounds home;             // the card's rectangle when armed
  SpringN<4> ghost;              // left, top, width, height in window coordinates
  bool started = false;
  bool ending = false;
};

// Where outside files were dropped.
struct Dropped {
  enum class Kind : uint8_t { NotYet, TopLevel, Folder };
  Kind kind = Kind::NotYet;
  std::string folder;
  bool operator==(const Dropped&) const = default;
};

// Outside files dragged over the page.
struct FileDrop {
  std::vector<std::filesystem::path> paths;
  std::optional<std::string> target;
  Dropped dropped;
  gui::Instant started{};
  std::optional<gui::Instant> last_frame;
  std::shared_ptr<std::optional<gui::Bounds>> zone = std::make_shared<std::optional<gui::Bounds>>();
  uint64_t markdown = 0, xml = 0, folders = 0, other = 0;
  gui::Point pointer;
  std::array<Fade, 2> tilt = {fade(420, 31), fade(420, 31)};  // stepped as springs
  Fade shown = fade(240, 21);
  Fade veil = fade(160, 25);
  Fade over = fade(300, 23);
  Fade bounce = fade(520, 15);
  Fade landed = fade(150, 21);
  Fade shake = fade(700, 9);
  std::array<Fade, 3> rise = {fade(320, 21), fade(210, 17), fade(140, 14)};
  bool over_zone = false;
  bool closing = false;

  // Classifies the paths: existing folders, Markdown files, ".xml" files (any letter case),
  // anything else.
  static FileDrop make(std::vector<std::filesystem::path> paths, gui::Instant now);
  uint64_t importable() const { return markdown + xml + folders; }
  // The one-line summary ("2 个文件夹 · 1 个不支持的文件会被跳过").
  std::string summary() const;
  // The name shown on the front sheet.
  std::string representative() const;
};

using BoundsMap = std::unordered_map<std::string, gui::Bounds>;

// Folder cards, card drag and file drop of one window.
struct HomeFolders {
  std::unordered_map<std::string, FolderFx> fx;
  std::optional<std::string> hovered;
  std::optional<HomeDrag> drag;
  std::optional<FileDrop> file_drop;
  std::shared_ptr<BoundsMap> bounds = std::make_shared<BoundsMap>();
};

// One sheet standing in a folder: centre relative to the card (or the drop panel's folder),
// size, and angle in radians about the centre.
struct Sheet {
  gui::Point centre;
  gui::Size size;
  float angle = 0;
};

// ---- folder cards ----

// The children of a folder for its sheets (at most three, the front sheet first) and the
// number of entries it holds.
struct Papers {
  home::EntryRefs sheets;
  size_t count = 0;
};
Papers folder_papers(const std::vector<store::Entry>& listing, const std::string& folder,
                     const std::optional<std::string>& front);

// One frame of a folder card.
struct CardFrame {
  float w = 0, h = 0;
  float hover = 0, target = 0, bounce = 0;  // fade values
  float lift = 0, tab_top = 0, body_top = 0, x0 = 0;
  std::vector<Sheet> sheets;  // slot order: the front sheet first
  bool moving = false;        // ask for another frame
};

// Whether a drag or a file drop makes this folder the drop target now.
bool is_drop_target(const HomeFolders& folders, const std::string& folder);

// Steps the card's motion to `now` and lays out its sheets. `sheet_ids` are the ids of the
// kept children in slot order.
CardFrame step_card(HomeFolders& folders, const std::string& folder, const std::vector<std::string>& sheet_ids,
                    float height, gui::Instant now);

// Seconds between two instants.
double seconds(gui::Instant from, gui::Instant to);

}  // namespace home_folder
