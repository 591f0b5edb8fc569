#pragma once
// The emoji picker: the popover in which the emoji of the document icon or of a callout is
// chosen. It keeps no record of its own: while open, the editor's open menu is the Emoji case
// (sub = target kind, block = callout, a = highlighted search result); the search field, the
// grid's scroll handle and the field's hidden caret (the search is not yet active) are the
// editor's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "div.h"
#include "editor/emoji/emoji.h"
#include "editor/view/editor_fwd.h"
#include "geometry.h"
#include "model/model.h"

namespace input {
class TextField;
enum class TextFieldEvent : uint8_t;
}

namespace editor::emoji_picker {

// What the picker chooses for.
struct EmojiTarget {
  enum class Kind : uint8_t { Callout = 0, DocIcon = 1 };
  Kind kind = Kind::DocIcon;
  model::BlockId block = 0;  // the callout

  static EmojiTarget callout(model::BlockId b) { return {Kind::Callout, b}; }
  static EmojiTarget doc_icon() { return {Kind::DocIcon, 0}; }
  bool operator==(const EmojiTarget& o) const {
    return kind == o.kind && (kind != Kind::Callout || block == o.block);
  }
};

// Opens the picker for `target`, or closes it when it is open for the same target.
// The document header's icon and a callout's emoji call this on a left press.
void toggle_emoji_picker(view::Editor& e, EmojiTarget target, gui::Window& w, view::EditorCx& cx);
// The target of the open picker.
std::optional<EmojiTarget> open_target(const view::Editor& e);
// The placed picker for the overlay layer; none while closed or without anchor geometry.
std::optional<gui::AnyElement> emoji_picker(view::Editor& e, gui::Window& w, view::EditorCx& cx);
// An event of the search field.
void on_emoji_field(view::Editor& e, input::TextFieldEvent ev, gui::Window& w, view::EditorCx& cx);
// Applies an emoji to the target (recording its use when asked) and closes the picker.
void pick_emoji(view::Editor& e, EmojiTarget target, const emoji::Emoji& row, bool record, gui::Window& w,
                view::EditorCx& cx);
void set_emoji_search_active(view::Editor& e, bool on, view::EditorCx& cx);
bool search_active(const view::Editor& e, const gui::App& app);

// ---- the grid ----

inline constexpr float WIDTH = 456, HEIGHT_ICON = 434, HEIGHT_CALLOUT = 390, CELL = 36, VIEWPORT = 262,
                       HEADER = 32.5f, SEARCH_HEADER = 16, INSET = 23;
inline constexpr size_t COLUMNS = 11;

struct Section {
  std::vector<const emoji::Emoji*> items;
  std::string title;  // Chinese; shown through the interface language
  float top = 0;
  float header = 0;
  size_t rows() const { return (items.size() + COLUMNS - 1) / COLUMNS; }
  float bottom() const { return top + header + float(rows()) * CELL; }
};

// Search mode for a non-empty (trimmed) query, else the eight browsing sections.
std::vector<Section> sections(std::string_view query);
float content_height(const std::vector<Section>& s);
// A section header: the title in the interface language, 12 px, weight 600.
gui::Div title_el(std::string_view title, float height);

// What one frame builds for a scrolled distance: the headers (section index) and the rows
// (section index, row index) that meet the viewport, edges included.
struct Visible {
  size_t current = 0;  // the section the viewport is in
  std::vector<size_t> headers;
  std::vector<std::pair<size_t, size_t>> rows;
};
Visible visible(const std::vector<Section>& s, float scroll, bool browsing);
// The scrolled distance that keeps highlighted result k's row in view from distance v.
float scroll_for_highlight(uint64_t k, float v);
// The picker's top-left corner in window coordinates for an anchor box.
gui::Point place(gui::Bounds anchor, float height, gui::Size window);

// The picker's search field.
gui::Entity<input::TextField>& search_field(view::Editor& e);
const gui::Entity<input::TextField>& search_field(const view::Editor& e);

}  // namespace editor::emoji_picker
