#pragma once
// The document's cover and icon: the editor's cover state, the operations behind the
// document header, the cover menu and panel, and moving the picture inside the cover.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "div.h"
#include "editor/view/editor_fwd.h"
#include "executor.h"
#include "geometry.h"
#include "model/model.h"
#include "scroll.h"

namespace editor::cover {

// The picture's pixel size and the cover box's size of the last drawn cover.
struct Geometry {
  float image_w = 0, image_h = 0, box_w = 0, box_h = 0;
};

struct Reposition {
  enum class Mode : uint8_t { Off, Adjusting, Dragging };
  Mode mode = Mode::Off;
  gui::Point drag_start;   // the press that started the drag
  float drag_offset = 0;   // the picture's offset along its free axis then, px
  std::pair<float, float> start_focal{0, 0};
  std::pair<float, float> live_focal{0, 0};
};

using AnchorCell = std::shared_ptr<std::optional<gui::Bounds>>;

struct CoverUi {
  gui::Task icon_task;
  AnchorCell cover_anchor = std::make_shared<std::optional<gui::Bounds>>();
  gui::ScrollHandle gallery_scroll;
  std::optional<Geometry> geometry;
  Reposition reposition;
  bool moved = false;  // the picture was dragged since repositioning began
};

// This editor's cover state.
CoverUi& ui(view::Editor& e);
const CoverUi& ui(const view::Editor& e);

// One gallery group: its label, the word of its preset names and how many it has.
struct Group {
  const char* label;
  const char* word;
  int count;
};
inline constexpr Group GROUPS[4] = {{"渐变", "gradient", 8}, {"极光", "aurora", 6}, {"山峦", "landscape", 6}, {"几何", "geometry", 6}};

// The free axis of a picture covering a box: (true for x, drawn length L, overflow E).
struct Axis {
  bool x = true;
  float length = 0, overflow = 0;
};
Axis axis_of(const Geometry& g);
// The leading edge of the picture for a focal offset, within [-max(E, 0), 0].
float offset_px(const Axis& a, float focal);

// Operations behind the header, the cover's toolbar, the cover menu and the panel.
void set_cover(view::Editor& e, std::optional<model::Cover> cover, gui::Window& window, view::EditorCx& cx);
void add_doc_icon(view::Editor& e, gui::Window& window, view::EditorCx& cx);
// Stores the embedded preset picture and makes it the cover; an unknown name does nothing.
void apply_preset(view::Editor& e, std::string_view name, gui::Window& window, view::EditorCx& cx);
void random_cover(view::Editor& e, gui::Window& window, view::EditorCx& cx);
// Asks for a picture file and makes it the cover; the size is checked before reading, and
// the read runs off the main thread.
void upload_cover(view::Editor& e, gui::Window& window, view::EditorCx& cx);
void show_doc_info(view::Editor& e, view::EditorCx& cx);
// Hides the information row; the header's "show document information" entry brings it back.
void hide_doc_info(view::Editor& e, view::EditorCx& cx);
// The information row's text: the created and the modified date as the flags ask, in the
// interface language; empty when the row is hidden or shows neither.
std::string info_row_text(const view::Editor& e);

// Moving the picture inside the cover.
void start_reposition(view::Editor& e, view::EditorCx& cx);
void press_cover(view::Editor& e, gui::Point at, view::EditorCx& cx);
void drag_cover(view::Editor& e, bool held, gui::Point at, view::EditorCx& cx);
void release_cover(view::Editor& e, view::EditorCx& cx);
void cancel_reposition(view::Editor& e, view::EditorCx& cx);
void confirm_reposition(view::Editor& e, gui::Window& window, view::EditorCx& cx);

// Opens or closes the emoji picker on the document icon.
void toggle_icon_picker(view::Editor& e, gui::Window& window, view::EditorCx& cx);

// Pieces of the document header, built by the page's header row.
std::optional<gui::AnyElement> cover_el(view::Editor& e, gui::Window& window, view::EditorCx& cx);
std::optional<gui::AnyElement> header_entries(view::Editor& e, gui::Window& window, view::EditorCx& cx);
std::optional<gui::AnyElement> doc_icon_el(view::Editor& e, float font_size, gui::Window& window, view::EditorCx& cx);
// The information row under the title, with its hide control on hover; none when its text is empty.
std::optional<gui::AnyElement> info_row_el(view::Editor& e, gui::Window& window, view::EditorCx& cx);
// The cover menu and the cover panel, placed at the cover anchor; none while closed.
std::optional<gui::AnyElement> cover_popover(view::Editor& e, gui::Window& window, view::EditorCx& cx);
// The layer that follows a cover drag over the whole editor.
std::optional<gui::AnyElement> drag_layer(view::Editor& e, view::EditorCx& cx);

}  // namespace editor::cover
