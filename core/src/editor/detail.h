#pragma once
// Helpers shared by the engine's source files. Not part of the interface
// the editor view uses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "docxml/docxml.h"
#include "docxml/xml_tokenizer.h"
#include "editor/core.h"

namespace editor::core::detail {

using Tag = model::BlockKind::Tag;

// Walks over the block tree stop descending below the reader's nesting
// limit, so that no document can overflow the stack; documents read from
// files never nest deeper.
inline constexpr std::size_t MAX_DEPTH = docxml::kMaxDepth;

inline Tag tag_of(const model::Block& b) { return b.kind.tag(); }

inline std::optional<uint8_t> heading_level(const model::Block& b) {
  if (const auto* h = b.kind.get_if<model::BlockKind::Heading>()) return h->level;
  return std::nullopt;
}

inline const model::Table* table_of(const model::Block& b) { return b.kind.get_if<model::Table>(); }
inline model::Table* table_of(model::Block& b) { return b.kind.get_if<model::Table>(); }

// Kinds that take indented blocks as children.
inline bool is_nestable(Tag t) { return static_cast<uint8_t>(t) <= static_cast<uint8_t>(Tag::Checkbox); }
inline bool is_container(Tag t) { return t == Tag::Quote || t == Tag::Callout; }

// True when `prefix` is a prefix of `path` (equal paths included).
inline bool starts_with(const Path& path, const Path& prefix) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (!(path[i] == prefix[i])) return false;
  return true;
}

// Takes the block at the path out of its list; none when the path is stale.
std::optional<model::Block> take_at(std::vector<model::Block>& blocks, const Path& path);

// Whether an edit took the document where saving would not keep it: its
// written form, with room for formatting, nests deeper than the reader
// accepts (or deeper still, for a document read that deep), or its shape is
// one the written form cannot hold (a column outside a grid, something else
// inside one, children under a block that does not write them) when it was
// not so before.
bool lost_in_saving(const std::vector<model::Block>& after, const std::vector<model::Block>& before);
// The same, against an undo entry (its blocks are put together only when needed).
bool lost_in_saving(const std::vector<model::Block>& after, const Snapshot& before);

// Runs an edit and takes its checkpoint only when the document changed, so
// that an edit that changes nothing leaves the history (and redo) alone. An
// edit that saving would not keep is undone: no change, no undo step.
template <class F>
bool edit_if_changed(Core& core, EditKind kind, F&& edit) {
  SnapshotPtr before = core.snapshot();
  edit();
  if (before->holds(core.doc)) return false;
  if (lost_in_saving(core.doc.blocks, *before)) {
    core.doc = before->document();
    core.anchor = before->anchor;
    core.head = before->head;
    return false;
  }
  core.checkpoint_from(kind, std::move(before));
  return true;
}

// Number of Child steps at the end of the path, back to the last Cell step.
inline std::size_t depth_of(const Path& p) {
  std::size_t n = 0;
  for (std::size_t i = p.size(); i-- > 0 && p[i].is_child();) ++n;
  return n;
}

}  // namespace editor::core::detail
