#pragma once
// The outline: the title and headings of the open document as a panel in the left margin,
// the entry whose section is being read, folding inside the panel, and jumping to a heading.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/view/editor_fwd.h"
#include "element.h"
#include "list.h"
#include "model/model.h"
#include "uniform_list.h"

namespace editor::catalogue {

// One entry of the outline.
struct CatEntry {
  std::shared_ptr<const std::string> text;
  std::optional<model::BlockId> block;  // none: the title
  uint32_t depth = 1;
  size_t row = 0;  // the page row showing the heading, or holding it
  bool top_level = false;
};

using Entries = std::shared_ptr<const std::vector<CatEntry>>;

// Which entry: none is the title.
using EntryKey = std::optional<model::BlockId>;

struct Outline {
  // Engine version the entries were built for; none marks them stale.
  std::optional<uint64_t> version;
  Entries entries = std::make_shared<const std::vector<CatEntry>>();
  std::set<model::BlockId> folded;  // entries whose deeper entries the panel hides
  std::optional<EntryKey> active;
  std::optional<EntryKey> pending;  // a clicked entry waiting for its scroll
  std::optional<gui::ListOffset> last_top;
  std::optional<EntryKey> last_caret;
  std::optional<EntryKey> scrolled_to;  // the entry the panel list last scrolled to
  gui::UniformListScrollHandle scroll;
};

// This editor's outline.
Outline& ui(view::Editor& e);
const Outline& ui(const view::Editor& e);

// The entries of a document: none without headings, else the title and every heading
// outside callouts and tables, with depths by the levels present and numbered texts.
std::vector<CatEntry> entries(const model::Document& doc);
// The same without the title's entry, the headings numbered by `numbers` (heading_orders of
// the document): it reads the document alone, so another thread may make it.
std::vector<CatEntry> heading_entries(const model::Document& doc, const std::unordered_map<model::BlockId, std::string>& numbers);
// The entries of the headings, with the title's put before them (none without headings).
std::vector<CatEntry> with_title(const model::Document& doc, std::vector<CatEntry> headings);
// Takes heading entries made for the editor's document as it is now.
void take_headings(view::Editor& editor, std::vector<CatEntry> headings);
// Renews the editor's entries when the document changed since they were built.
const std::vector<CatEntry>& refresh(view::Editor& editor);
// Indices of the entries the panel lists (none below a folded entry).
std::vector<size_t> visible_entries(const std::vector<CatEntry>& entries, const std::set<model::BlockId>& folded);
// After a frame: chooses the active entry from the caret and the scroll; true when it changed.
bool update_active(view::Editor& editor);
// A click on an entry's row: makes it active, unfolds the document to it and scrolls there.
void jump_to(view::Editor& editor, size_t entry, gui::Window& window, view::EditorCx& cx);
// The panel beside the page; none in a document without entries.
std::optional<gui::AnyElement> outline_panel(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

// The editor's hooks into this feature.
view::Feature& feature();

}  // namespace editor::catalogue
