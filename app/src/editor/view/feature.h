#pragma once
// What a feature plugs into the editor. The editor calls these hooks where its own code meets a
// feature (construction, the change step, Escape, the pointer, a few commands and pictures) and
// knows nothing else of it; the feature keeps its state in its slot. Every hook does nothing by
// default. The list is put together above the features and handed to the editor at construction;
// its order is the order of the calls (Escape: the first taker wins).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/view/editor_fwd.h"
#include "element.h"
#include "events.h"
#include "geometry.h"
#include "model/model.h"
#include "result.h"

namespace editor::overlays {
struct Probe;
}

namespace editor::view {

enum class ListKey : uint8_t;

// The editor's keys and commands a feature may act on before the editor does.
enum class FeatureKey : uint8_t {
  Enter,           // taken: the editor does nothing more
  Delete,          // a deleting key; taken: the editor does nothing more
  History,         // undo or redo, which go on
  SelectAll,       // goes on
  Link,            // the link command
  InsertReminder,  // the reminder command
  InsertDivider,   // the divider command
  InsertTable,     // the table command
};

// The style the next callout takes: the last one chosen.
struct CalloutStyle {
  std::optional<std::string> bg;
  std::optional<std::string> border;
  std::optional<std::string> emoji;
};

class Feature {
 public:
  virtual ~Feature() = default;

  // Construction: the fields and timers the feature keeps on this editor.
  virtual void start(Editor&, gui::Window&, EditorCx&) {}
  // The document changed (an edit, undo or redo), after the change was reported.
  virtual void changed(Editor&, EditorCx&) {}
  // The engine was replaced by another window's copy of the same document.
  virtual void received(Editor&, EditorCx&) {}
  // A change is on its way out of the change step; true when the feature undid it (reading
  // mode), so that it is not reported.
  virtual bool refuse_change(Editor&, EditorCx&) { return false; }
  // The title was changed from outside the editor's commands (a rename, its undo or redo).
  virtual void retitled(Editor&) {}
  // The entity's render: the page, from the first feature that draws it.
  virtual std::optional<gui::AnyElement> render(Editor&, gui::Window&, EditorCx&) { return std::nullopt; }
  // Escape; `menu_open`: the editor would close one of its menus. True when taken.
  virtual bool escape(Editor&, bool, gui::Window&, EditorCx&) { return false; }
  // A key or command of the editor; true when taken.
  virtual bool key(Editor&, FeatureKey, gui::Window&, EditorCx&) { return false; }
  // True while the feature keeps the keys from the editor's key table (a drop-down is open).
  virtual bool holds_keys(const Editor&) const { return false; }

  // A left press on the page, before the editor drops its menus and places the caret. Every
  // feature sees it; true when one took it (the editor then places no caret).
  virtual bool press(Editor&, const gui::MouseDownEvent&, gui::Window&, EditorCx&) { return false; }
  // The pointer moves over the page with no button held.
  virtual void hover(Editor&, gui::Point, EditorCx&) {}
  // The table whose pinned header row covers a window point.
  virtual std::optional<model::BlockId> pinned_header_at(const Editor&, gui::Point) const { return std::nullopt; }
  // The spans (start, end) of a table's row or column bars as the last frame recorded them,
  // from the first up to the first gap; empty when the feature records none.
  virtual std::vector<std::pair<float, float>> bars(const Editor&, model::BlockId, bool) const { return {}; }
  // The pointer selection is dragged to a window point; true when the feature took the move
  // (a range of table cells).
  virtual bool drag_select(Editor&, gui::Point, EditorCx&) { return false; }
  // The address of a link at a text position, which a click opens on its release.
  virtual std::optional<std::string> link_at(const model::RichText&, size_t) const { return std::nullopt; }
  // Opens a clicked address; true when taken.
  virtual bool open_address(Editor&, std::string_view, EditorCx&) { return false; }

  // The documents the mention menu's query matches; none when the feature lists none.
  virtual std::optional<size_t> mention_matches(const Editor&) const { return std::nullopt; }
  // A key for the open mention menu; true when taken.
  virtual bool mention_key(Editor&, ListKey, gui::Window&, EditorCx&) { return false; }
  // A navigation key for an open slash, mention or insert menu; true when taken. Other closes
  // the menus and is not taken.
  virtual bool list_key(Editor&, ListKey, gui::Window&, EditorCx&) { return false; }
  // A press on the formula at (block, offset); true when the feature opened its editor.
  virtual bool open_formula(Editor&, model::BlockId, size_t, gui::Window&, EditorCx&) { return false; }

  // The rectangle a probe names in the last frame's geometry, from the feature that places the
  // floating panels, which logs it for the paint's check; none from the others.
  virtual std::optional<gui::Bounds> probed(Editor&, const overlays::Probe&) { return std::nullopt; }

  // Pictures: the largest one stored (0 when the feature stores none), the image block of a
  // picture's bytes or the message why not, and a pasted block whose pictures are stored first
  // (false: leave it out; `why`, when still empty, gets the message of the first refusal).
  virtual size_t picture_limit() const { return 0; }
  virtual std::optional<gui::Result<model::Block>> picture_block(std::string_view, std::string_view) {
    return std::nullopt;
  }
  virtual bool keep_pasted(model::Block&, std::string&) { return true; }

  // Callouts: the remembered style of a new callout, and a newly chosen background and border
  // (what to tell the person when it could not be kept, in the interface language).
  virtual std::optional<CalloutStyle> callout_style() const { return std::nullopt; }
  virtual std::optional<std::string> keep_callout_style(const std::optional<std::string>&,
                                                        const std::optional<std::string>&) {
    return std::nullopt;
  }
};

// In call order; the features live as long as the program.
using Features = std::span<Feature* const>;

}  // namespace editor::view
