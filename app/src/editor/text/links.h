#pragma once
// The references of the open document held by the editor: every document of the
// library listing, the documents linking here and the documents linked from here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/view/editor_fwd.h"
#include "element.h"
#include "model/model.h"
#include "richtext/inline_objects.h"

namespace store {
struct Entry;
}
namespace editor::core {
class Core;
}

namespace editor::view {
enum class ListKey : uint8_t;
}

namespace editor::links {

// One document of the library listing.
struct DocRef {
  std::string id;
  std::string title;
  std::optional<std::string> icon;
  uint64_t modified = 0;
  uint64_t opened = 0;

  bool operator==(const DocRef&) const = default;
};

// A document linking to the open one, with its links to it in document order.
struct Backlink {
  std::string source;
  std::vector<model::DocLink> links;

  bool operator==(const Backlink&) const = default;
};

using DocList = std::shared_ptr<const std::vector<DocRef>>;

struct Links {
  std::optional<uint64_t> refs_version;  // content version `outgoing` was computed for
  std::vector<std::string> outgoing;
  std::string doc_id;
  std::vector<Backlink> backlinks;
  DocList docs = std::make_shared<const std::vector<DocRef>>();
  // The titles of `docs` by id: what this editor's document links show and open.
  std::shared_ptr<const text::DocTitles> titles = std::make_shared<const text::DocTitles>();
  std::set<std::string> folded;
  uint64_t docs_version = 0;
  std::array<bool, 2> show_all{};  // 0 outgoing, 1 backlinks
  bool hidden = false;
  uint8_t tab = 2;                  // 0 outgoing, 1 backlinks, 2 not chosen yet
};

// This editor's document links.
Links& ui(view::Editor& e);
const Links& ui(const view::Editor& e);

// What the workspace hands the editor, built from its listing.
struct Listing {
  std::vector<DocRef> docs;
  std::vector<Backlink> backlinks;
  bool hidden = false;
};
// Every entry in listing order; backlinks from every other entry linking to `open_id`.
Listing from_listing(const std::vector<store::Entry>& listing, std::string_view open_id);

// Replaces the references of `links` for document `doc_id`; true when anything a
// reader shows may have changed. Replaces the titles, and counts a new `docs_version`, when the
// titles or icons changed.
bool set_links(Links& links, std::string_view doc_id, std::vector<DocRef> docs, std::vector<Backlink> backlinks,
               bool hidden);
// The workspace hands the editor the library's documents and the backlinks of its document.
void set_links(view::Editor& e, std::string_view doc_id, std::vector<DocRef> docs, std::vector<Backlink> backlinks,
               bool hidden, view::EditorCx& cx);

// The distinct target ids of a document's links, in order of first appearance.
std::vector<std::string> doc_refs(const model::Document& doc);

// Recomputes the outgoing references when the document changed since the last time.
void update_outgoing(Links& links, const core::Core& core);
// The tab shown: 1 backlinks, 0 outgoing references (a tab not chosen yet follows the lists).
uint8_t current_tab(const Links& links);
// The references area below the last block; none when hidden or when both lists are empty.
std::optional<gui::AnyElement> refs_list(view::Editor& editor, view::EditorCx& cx);

// The query typed after the trigger, trimmed; empty while the list is closed.
std::string mention_query(const view::Editor& editor);
// The documents the mention list offers for the query (never the open one), at most 20.
std::vector<DocRef> mention_results(const view::Editor& editor);
// Up, Down or Enter in the open mention list; true when the list used the key.
bool mention_key(view::Editor& editor, view::ListKey key, gui::Window& window, view::EditorCx& cx);
// Replaces "@query" by a link to the document, or closes the list leaving the text
// where no object fits.
void pick_mention(view::Editor& editor, const DocRef& doc, gui::Window& window, view::EditorCx& cx);
// The list under (or above) the trigger's line; none while closed or not laid out yet.
// Built before the frame's layouts are cleared.
std::optional<gui::AnyElement> mention_box(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

// The editor's hooks into this feature.
view::Feature& feature();

}  // namespace editor::links
