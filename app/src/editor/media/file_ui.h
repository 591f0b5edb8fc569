#pragma once
// Attachments: the kinds of attached files, storing a file in the library, thumbnails and
// the system preview, the audio players, and the editor's state of its file blocks.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/view/editor_fwd.h"
#include "div.h"
#include "element.h"
#include "executor.h"
#include "geometry.h"
#include "model/model.h"
#include "base/library_files.h"

namespace editor::file {

using model::BlockId;
namespace fs = std::filesystem;

enum class FileKind : uint8_t { Pdf, Word, Excel, Ppt, Video, Audio, Image, Zip, Text, Code, Other };

// The kind by the name's last extension (ASCII case ignored); Other without one.
FileKind kind_of(std::string_view name);
// The kind when the file can be shown in the preview view.
std::optional<FileKind> preview_of(std::string_view name);
// The view a newly attached file of that name and size starts in.
model::FileView first_view(std::string_view name, uint64_t size);

// The stored file of a record; none for a token. Existence is not tested.
std::optional<fs::path> local_path(const model::FileBlock& file);
// The path names a regular file inside the library's assets folder, written under the
// library's root and reached from it without a link or "..". Only such files are read for a
// card's size or a thumbnail, or handed to thumbnailers, players, Download and the system
// preview.
bool in_library(const fs::path& path);
// That file with the library it is in and its name there; none for any other path.
std::optional<library_files::Found> library_file(const fs::path& path);
// "512 B", "2.00KB", "1.50MB", "1.00GB".
std::string size_text(uint64_t bytes);
// "00:06 / 01:15": whole seconds, halves away from zero, minutes not limited to 59.
std::string time_text(double elapsed, double total);

// Copies an outside file into assets/files/<uuid>/ and builds its file block; none on any
// failure. Execute bits are not carried over.
std::optional<model::Block> file_block_from_path(const fs::path& path);

// The thumbnail folder of a file: assets/thumbs/<16 hex digits of path, size and mtime>.
fs::path thumb_dir(const fs::path& file);
// The first entry ending in ".png" (lower case) of a folder.
std::optional<fs::path> first_png(const fs::path& folder);
// Makes the thumbnail PNG of a file in its thumbnail folder and returns it: a picture (Qt,
// else a system thumbnailer), the first lines of a text or code file, a PDF's first page
// (pdftoppm), a video frame (ffmpegthumbnailer), other documents through the freedesktop
// thumbnailers installed; every tool is killed after `limit`. None for audio, archives and
// other files, or when nothing could draw it. Blocks.
std::optional<fs::path> make_thumb(const fs::path& file,
                                   std::chrono::milliseconds limit = std::chrono::seconds(10));
// The programs that render a PDF's first page and a video's frame; tests point them at
// stand-ins, an empty name restores "pdftoppm" and "ffmpegthumbnailer".
void set_pdf_tool(std::string program);
void set_video_tool(std::string program);

// Runs a program with arguments (no shell), standard streams on /dev/null; kills it after
// `limit`. True when it ran and exited with status 0. Blocks.
bool run_tool(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// Opens a library file in the desktop's viewer with "xdg-open" on a thread of its own.
// Refused (false) for a file with an execute bit, a ".desktop" name or a path outside the
// library; nothing is launched then.
bool quick_look(const fs::path& file);
// Who receives the path instead of xdg-open (tests); none restores xdg-open.
void set_previewer(std::function<void(const fs::path&)> previewer);

namespace player {

// One audio file opened for playing. Opening may fail later (`failed`), as the system
// player reads the file in the background.
class Player {
 public:
  virtual ~Player() = default;
  virtual bool failed() const = 0;
  virtual double time() const = 0;
  virtual double duration() const = 0;
  virtual bool playing() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(double seconds) = 0;
  virtual void set_volume(float volume) = 0;
};

// Makes a player for a file; `changed` is called on the main thread when its state changes
// by itself (opened, failed, ended). None: the file cannot be played.
using Opener = std::function<std::shared_ptr<Player>(const fs::path&, std::function<void()> changed)>;
// The program installs the system player; without one nothing plays.
void set_opener(Opener opener);
std::shared_ptr<Player> open(const fs::path& path, std::function<void()> changed);

}  // namespace player

struct Thumb {
  enum class Kind : uint8_t { Pending, Ready, Failed };
  Kind kind = Kind::Pending;
  fs::path png;  // Ready only
};

using BoundsMap = std::unordered_map<BlockId, gui::Bounds>;

// Where dragged files would land: before or after a block, and the line that shows it.
struct DropTarget {
  BlockId block = 0;
  uint8_t place = 1;  // before, after or inside, as the engine's drop places
  gui::Bounds line;
  bool operator==(const DropTarget&) const = default;
};

struct FileUi {
  std::vector<fs::path> queue;  // paths waiting for a thumbnail
  std::unordered_map<std::string, Thumb> thumbs;
  std::unordered_map<std::string, std::optional<uint64_t>> sizes;
  std::unordered_map<std::string, bool> inside;  // in_library, asked once per path
  // Null records a file that could not be opened; it is not tried again.
  std::unordered_map<std::string, std::shared_ptr<player::Player>> players;
  std::shared_ptr<BoundsMap> cards = std::make_shared<BoundsMap>();
  std::shared_ptr<BoundsMap> bars = std::make_shared<BoundsMap>();
  bool muted = false;
  bool ticking = false;  // the progress poll runs
  gui::Task tick;
  // Bumped when a thumbnail arrives: the rows are measured again.
  uint64_t layout_revision = 0;
  std::optional<DropTarget> drop_target;
  // The time limit of a thumbnail tool.
  std::chrono::milliseconds thumb_limit = std::chrono::seconds(10);

  // in_library of a path, remembered for the life of the editor.
  bool inside_library(const fs::path& path);
  // The player of a library audio file, opened on first use; none when it cannot play.
  std::shared_ptr<player::Player> player(const fs::path& path, std::function<void()> changed = {});
};

// This editor's attachment state.
FileUi& ui(view::Editor& e);
const FileUi& ui(const view::Editor& e);

// Asks the system's open panel for files to insert at the caret.
void pick_files(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// Copies the files in the background and inserts their blocks as one undo step, at the
// target (block, place) when it still exists, else at the caret.
void import_files(view::Editor& editor, std::vector<fs::path> paths,
                  std::optional<std::pair<BlockId, uint8_t>> target, gui::Window& window, view::EditorCx& cx);
// Copies an attachment of the library (in_library) to a file the person chose; false, having
// changed nothing there, for any other path or when the copy fails.
bool save_copy(const fs::path& attachment, const fs::path& dest);
// Saves a copy of an attachment where the user chooses.
void download_file(view::Editor& editor, const model::FileBlock& file, gui::Window& window, view::EditorCx& cx);
// Opens an attachment in the system preview, or says why not.
void open_file(view::Editor& editor, const std::optional<fs::path>& path, view::EditorCx& cx);

// Audio of file blocks.
void toggle_audio(view::Editor& editor, BlockId block, view::EditorCx& cx);
void toggle_mute(view::Editor& editor, view::EditorCx& cx);
void seek_audio(view::Editor& editor, BlockId block, float x, view::EditorCx& cx);
std::shared_ptr<player::Player> audio_player(view::Editor& editor, BlockId block, view::EditorCx& cx);

// After a frame: thumbnails for the queued paths.
void start_thumbs(view::Editor& editor, view::EditorCx& cx);

// Files dragged over and dropped on the page.
void file_drag_move(view::Editor& editor, gui::Point position, gui::Bounds element, view::EditorCx& cx);
void drop_files(view::Editor& editor, std::vector<fs::path> paths, gui::Window& window, view::EditorCx& cx);

// Start of the page's frame: a drag that ended leaves no drop line; after the frame the
// queued thumbnails start.
void page_frame(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// The page element's handlers of files dragged in from the desktop.
gui::Div accept_drops(gui::Div page, view::EditorCx& cx);

// The toolbar over the selected file block, placed from the last frame's card.
std::optional<gui::AnyElement> file_toolbar(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// The card over an inline file chip at (block, offset), placed above the chip as the last
// frame drew it; none without that box. The chip hover's owner passes how the card is
// hidden and is told when the pointer enters or leaves it.
struct ChipCardHooks {
  std::function<void(view::Editor&, view::EditorCx&)> dismiss;
  std::function<void(view::Editor&, bool, view::EditorCx&)> hovered;
};
std::optional<gui::AnyElement> file_card(view::Editor& editor, BlockId block, size_t offset,
                                         const model::FileBlock& file, ChipCardHooks hooks, gui::Window& window,
                                         view::EditorCx& cx);
// The page's layers of the file blocks: the drop line.
std::vector<gui::AnyElement> file_layers(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

// The coloured type icon, size × size.
gui::AnyElement type_icon(FileKind kind, float size);
// The 24 px square icon button of file cards and the file toolbar.
gui::Div shell_btn(gui::ElementId id);

}  // namespace editor::file

namespace editor::render {
struct R;
// A file block as one page row draws it: the card, preview or audio row.
gui::AnyElement file_block(R& r, const model::Block& b, float available);
}  // namespace editor::render
