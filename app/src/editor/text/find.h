#pragma once
// The find bar's state held by the editor while it is open, the matching of one
// block's text, and the bar's operations.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app.h"
#include "editor/view/editor_fwd.h"
#include "element.h"
#include "geometry.h"
#include "model/model.h"

namespace editor::core {
class Core;
}
namespace editor::text {
struct FindHit;
}

namespace input {
class TextField;
enum class TextFieldEvent : uint8_t;
}

namespace editor::find {

// One match: a block's text (0 for the title) and a byte range of it.
struct Hit {
  model::BlockId block = 0;
  size_t start = 0;
  size_t end = 0;
  bool operator==(const Hit&) const = default;
};

struct Find {
  std::optional<size_t> current;  // index into hits
  std::vector<Hit> hits;          // document order
  bool replace_shown = false;
  // The bar's place in the window as last laid out, written by its drawing.
  std::shared_ptr<gui::Bounds> bar = std::make_shared<gui::Bounds>();
  // Room above the page's first row while the bar is open: a match at the very top of the page,
  // which no scroll can move, comes out from under the bar.
  float room = 0;
};

// This editor's find bar; none while it is closed.
std::optional<Find>& ui(view::Editor& e);
const std::optional<Find>& ui(const view::Editor& e);

// The find bar's fields, kept while it is closed.
struct Fields {
  gui::Entity<input::TextField> find, replace;
};
Fields& fields(view::Editor& e);
const Fields& fields(const view::Editor& e);

// Non-overlapping case-folded matches of `query` in one text; none touches an
// inline object.
std::vector<std::pair<size_t, size_t>> find_in(const model::RichText& text, std::string_view query);
// The matches in every searchable text of the document (title first; folded
// sections left out).
std::vector<Hit> search(const core::Core& core, std::string_view query);

// Recomputes the hits of an open find bar; nothing while it is closed.
void refresh_find(view::Editor& editor, bool from_caret, gui::App& app);
// Opens (or resets) the bar; the selected word, if any, becomes the query.
void open_find(view::Editor& editor, bool replace, gui::Window& window, view::EditorCx& cx);
// Next (forward) or previous hit, wrapping.
void step(view::Editor& editor, bool forward, gui::Window& window, view::EditorCx& cx);
// The replacement of the current hit, and of every hit as one undo step.
void replace_one(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
void replace_all(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// Closes an open find bar, selecting its current hit, and focuses the editor.
void close_find(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// The find field's changes, Enter, Shift+Enter and Escape.
void on_find_event(view::Editor& editor, input::TextFieldEvent event, gui::Window& window, view::EditorCx& cx);
// Creates the find and replace fields of a new editor and listens to them.
void make_fields(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// The bar over the page while it is open.
std::optional<gui::AnyElement> find_box(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// The hits of one block in hit order, the current one flagged.
std::vector<text::FindHit> find_hits(const view::Editor& editor, model::BlockId block);

// The editor's hooks into this feature.
view::Feature& feature();

}  // namespace editor::find
