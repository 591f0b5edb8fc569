#pragma once
// Helpers shared by the engine's source files. Not part of the interface
// the editor view uses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "docxml/docxml.h"
#include "docxml/xml_tokenizer.h"
#include "engine/core.h"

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

// With the top-level splice an edit made, whether it changed nothing and
// whether saving would lose what it put in; none when the splice does not fit
// the documents, so the whole documents have to be compared.
std::optional<bool> unchanged_within(const Snapshot& before, const model::Document& after, const TopSplice& s);
std::optional<bool> lost_within(const std::vector<model::Block>& after, const Snapshot& before, const TopSplice& s);

// Runs an edit and takes its checkpoint only when the document changed, so
// that an edit that changes nothing leaves the history (and redo) alone. An
// edit that saving would not keep is undone: no change, no undo step.
// `tell`, when given, is asked after the edit for the top-level splice it
// made (none when it cannot tell); a told splice limits the comparing to the
// blocks it names and is recorded as the edit's reach.
template <class F, class T>
bool edit_if_changed(Core& core, EditKind kind, F&& edit, T&& tell) {
  const uint64_t since = core.version_;
  SnapshotPtr before = core.snapshot();
  const Core::Cleaned outer = core.begin_tell();
  {
    struct Nest {
      uint32_t& n;
      explicit Nest(uint32_t& editing) : n(editing) { ++n; }
      ~Nest() { --n; }
    } nest(core.editing_);
    edit();
  }
  std::optional<TopSplice> reach;
  if constexpr (!std::is_null_pointer_v<std::decay_t<T>>) reach = tell();
  if (!core.end_tell(outer, reach)) reach.reset();
  std::optional<bool> same = reach ? unchanged_within(*before, core.doc_, *reach) : std::nullopt;
  if (!same) reach.reset();
  if (same ? *same : before->holds(core.doc_)) return false;
  std::optional<bool> lost = reach ? lost_within(core.doc_.blocks, *before, *reach) : std::nullopt;
  if (lost ? *lost : lost_in_saving(core.doc_.blocks, *before)) {
    core.doc_ = before->document();
    core.sel_.anchor = before->anchor;
    core.sel_.head = before->head;
    return false;
  }
  core.checkpoint_from(kind, std::move(before));
  if (reach) core.note_reach(since, *reach);
  return true;
}

// The top-level places from the block holding `a` to the one holding `b`
// (either may come first), both included, as [from, to); none when either is
// the title or names no block.
inline std::optional<std::pair<std::size_t, std::size_t>> top_span(const Core& c, std::optional<BlockId> a,
                                                                   std::optional<BlockId> b) {
  if (!a || !b) return std::nullopt;
  const auto i = c.top_index(*a), j = c.top_index(*b);
  if (!i || !j) return std::nullopt;
  return std::pair(std::min(*i, *j), std::max(*i, *j) + 1);
}

// The splice of an edit that changed the top-level places [from, to) of
// `before` blocks alone and left `after` blocks.
inline std::optional<TopSplice> splice_over(std::optional<std::pair<std::size_t, std::size_t>> span,
                                            std::size_t before, std::size_t after) {
  if (!span || span->second > before) return std::nullopt;
  const std::size_t removed = span->second - span->first;
  if (after + removed < before) return std::nullopt;
  return TopSplice{span->first, removed, after + removed - before};
}

// What an edit that stays in the top-level places `span` of the blocks as they
// are now reached: asked for once the edit is done, the splice it made.
inline auto reach_over(const Core& c, std::optional<std::pair<std::size_t, std::size_t>> span) {
  return [&c, span, count = c.blocks().size()] { return splice_over(span, count, c.blocks().size()); };
}

// Number of Child steps at the end of the path, back to the last Cell step.
inline std::size_t depth_of(const Path& p) {
  std::size_t n = 0;
  for (std::size_t i = p.size(); i-- > 0 && p[i].is_child();) ++n;
  return n;
}

}  // namespace editor::core::detail
