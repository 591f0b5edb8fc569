#pragma once
// The two drags of the home page, as state changes on `HomeFolders`: a document card
// carried onto a folder card, and outside files dragged over the page.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "home/folders.h"

namespace home_folder {

// Ghost size while it follows the pointer (the card's aspect ratio).
inline constexpr float GHOST_W = 110.0f;
inline constexpr float GHOST_H = 123.05085f;

// ---- card drag ----

// A left press on a document card: arms a drag when the card's rectangle is known.
void arm_drag(HomeFolders& folders, const std::string& id, gui::Point position);

enum class Track : uint8_t { Nothing, Moved, Started, Removed };
// A pointer move over the grid while armed: starts the drag at 5 px with the left button held.
Track track_press(HomeFolders& folders, gui::Point position, bool left_held);

// The first folder among `shown` whose recorded card contains the point, edges included.
std::optional<std::string> hit_folder(const HomeFolders& folders, const home::EntryRefs& shown, gui::Point p);

// Follows the pointer while the drag runs; retargets the folder under it.
void move_drag(HomeFolders& folders, const home::EntryRefs& shown, gui::Point position);

// A document card released over a folder card.
struct CardDrop {
  std::string doc;
  std::string folder;
};
// Ends the drag. Over a recorded folder card (and when the document may go into folders)
// the folder starts the landing flight and the drop is returned for the tree move;
// otherwise the ghost flies back to its card.
std::optional<CardDrop> end_drag(HomeFolders& folders, bool droppable);

// One step of the ghost; its rectangle, or none when nothing is shown (a drag that has come
// home is removed). `moving` tells whether to ask for another frame.
std::optional<gui::Bounds> step_ghost(HomeFolders& folders, gui::Instant now, bool& moving);

// ---- outside files ----

// A drag move of outside files over the page at `position`.
void file_drag_move(HomeFolders& folders, const std::vector<std::filesystem::path>& paths, gui::Point position,
                    const home::EntryRefs& shown, gui::Instant now);

// What a drop imports: files (Markdown and ".xml"), then folders, into `destination`
// (none = the library's top level).
struct ImportPlan {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> folders;
  std::optional<std::string> destination;
};
// Splits paths into existing folders and importable files; other files are dropped.
ImportPlan file_drop_paths(const std::vector<std::filesystem::path>& paths);
// A drop on the page; `page_folder` is the folder whose page is shown (none on the home page).
// Nothing importable shakes the overlay and returns nothing.
std::optional<ImportPlan> file_dropped(HomeFolders& folders, const std::vector<std::filesystem::path>& paths,
                                       const std::optional<std::string>& page_folder, gui::Instant now);

// One frame of the file-drop overlay.
struct DropFrame {
  float vis = 0, over = 0, bounce = 0, landed = 0, shake = 0;
  float veil = 0;   // the veil fade's value
  float pulse = 0;  // sin(2πt / 1.8)
  float wobble = 0;
  float hover = 0;  // max(over, 0.35 vis)
  float lift = 0;
  std::vector<Sheet> sheets;  // one per dragged path, 1 to 3, front first; sheet k has seed k + 7
  bool importable = false;
};
// Steps the overlay; none once it has faded out (the record is then removed) or without one.
std::optional<DropFrame> step_file_drop(HomeFolders& folders, bool drag_in_progress, gui::Instant now);

// Title and subtitle of the overlay. `title_of` gives a folder's display title, if listed.
struct DropTexts {
  std::string title;
  std::string subtitle;
};
DropTexts drop_texts(const FileDrop& drop, const std::optional<std::string>& page_folder,
                     const std::function<std::optional<std::string>(const std::string&)>& title_of);

}  // namespace home_folder
