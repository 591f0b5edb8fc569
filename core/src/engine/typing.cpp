// Typing, Enter, Backspace, forward Delete and deleting the selection.

#include <algorithm>
#include <utility>

#include "engine/core.h"
#include "engine/detail.h"
#include "engine/segment.h"

namespace editor::core {

using detail::edit_if_changed;
using detail::is_container;
using detail::is_nestable;
using detail::Tag;
using model::Block;
using model::BlockKind;
using model::RichText;

namespace {

// Edits the document at the caret by replacing text and by splitting, joining, lifting and
// removing blocks. delete_selection_inner does the bare deletion and returns the position where
// the edit goes on; insert_text and enter run it first, under their own checkpoint. Where the
// touched top-level blocks can be told, they are worked out before the change and passed on
// through edit_if_changed, note_reach or tell_reach. Backspace and forward Delete share
// merge_into_previous, which needs the list of caret stops as it was before the edit. A position
// without a block stands for the document title.
bool is_list_item(Tag t) { return t == Tag::Bulleted || t == Tag::Numbered || t == Tag::Checkbox; }

// The kind of a block split off another: an explicit item number and a done
// mark belong to the one item only.
BlockKind continued_kind(const BlockKind& k) {
  BlockKind out = k;
  if (auto* n = out.get_if<BlockKind::Numbered>()) n->seq.reset();
  if (auto* c = out.get_if<BlockKind::Checkbox>()) c->done = false;
  return out;
}

// Row and column of the innermost cell on the path.
std::optional<std::pair<std::size_t, std::size_t>> innermost_cell(const Path& p) {
  // The table itself is not part of the result, so two results can be compared just for blocks
  // known to lie in the same table.
  for (std::size_t k = p.size(); k-- > 0;)
    if (p[k].is_cell()) return std::make_pair(p[k].row, p[k].col);
  return std::nullopt;
}

// The table a caret step into another table context selects: the table
// lying directly in a cell of `outer` that holds the block, or, without
// `outer`, the outermost table that holds it. None when `outer` does not
// enclose the block.
std::optional<BlockId> table_toward(const Core& c, BlockId inner, std::optional<BlockId> outer) {
  auto p = c.path(inner);
  if (!p) return std::nullopt;
  std::size_t from = 1;
  if (outer) {
    auto op = c.path(*outer);
    // The path of the block must run through `outer` and go on with a cell step. If `outer` has a
    // path of 2 steps, step 2 is that cell, and the search for the next table starts at step 3.
    if (!op || p->size() <= op->size() || !detail::starts_with(*p, *op) || !(*p)[op->size()].is_cell())
      return std::nullopt;
    from = op->size() + 1;
  }
  for (std::size_t k = from; k < p->size(); ++k) {
    if (!(*p)[k].is_cell()) continue;
    const Block* t = block_at(c.blocks(), Path(p->begin(), p->begin() + static_cast<std::ptrdiff_t>(k)));
    if (t) return t->id;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// ---- Deleting the selection ----

Pos Core::delete_selection_inner() {
  // Takes no checkpoint and tells no reach; both are up to the caller. With an empty selection it
  // just returns the position.
  auto [s, e] = ordered();
  if (s.block == e.block) {
    if (s.offset == e.offset) return s;
    if (RichText* t = text_mut(s.block)) {
      auto [a, b] = t->clamp(s.offset, e.offset);
      t->replace(a, b, RichText{});
      collapse(Pos{s.block, a});
      return sel_.head;
    }
    // Different offsets in a block without text mean that the block as a whole is selected.
    if (s.block && block(*s.block)) return delete_atomic(*s.block);
    return s;
  }

  std::vector<Unit> stops = units();
  auto i = stop_index(stops, s.block);
  auto j = stop_index(stops, e.block);
  if (!i || !j || *i >= *j || !e.block) {
    // An end that names no caret stop any more: nothing sound to delete.
    fix_selection();
    collapse(sel_.head);
    return sel_.head;
  }
  const Unit first = stops[*i];
  const Unit last = stops[*j];
  RichText tail;
  // What remains of the last block is copied now, before the blocks are taken apart.
  if (const RichText* et = last.is_text ? text_of(last.block) : nullptr) tail = et->slice(e.offset, et->size());
  // Removes the blocks strictly between the two ends, last first: for stops 2 and 5 these are 4
  // and 3. The blocks are lifted out rather than removed with their subtrees, because the last
  // block may itself be a child of one of them.
  for (std::size_t k = *j; k-- > *i + 1;)
    if (stops[k].block) remove_lift(*stops[k].block);

  if (first.is_text) {
    RichText* st = text_mut(first.block);
    if (!st) {
      collapse(sel_.head);
      return sel_.head;
    }
    std::size_t so = model::clamp_offset(st->text, s.offset);
    bool code = first.block && is_code(*first.block);
    // A code block holds no marks, so the joined text is reduced to plain text.
    if (code) tail = RichText::plain(tail.plain_text());
    // Keeps the start of the first block and adds the rest of the last one: "Hello" cut at 2 and
    // "world" from 3 give "Held", with the caret at 2.
    st->split_off(so);
    st->append(tail);
    std::vector<Block> kids;
    // The last block goes, but its children were not selected and need a new home: as first
    // children of the first block if it can nest, at the top of the document if that is the title,
    // otherwise right after it.
    if (auto eb = remove_subtree(*last.block)) kids = std::move(eb->children);
    if (!kids.empty()) {
      const Block* sb = first.block ? block(*first.block) : nullptr;
      if (sb && is_nestable(sb->kind.tag())) {
        Block* m = block_mut(*first.block);
        m->children.insert(m->children.begin(), std::make_move_iterator(kids.begin()),
                           std::make_move_iterator(kids.end()));
      } else if (!first.block) {
        doc_.blocks.insert(doc_.blocks.begin(), std::make_move_iterator(kids.begin()),
                          std::make_move_iterator(kids.end()));
      } else {
        // Each one is inserted directly after the same block, so going backwards keeps their
        // order.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) insert_after(first.block, std::move(*it));
      }
    }
    normalize();
    collapse(Pos{first.block, so});
    return sel_.head;
  }

  // The first end is a block without text and cannot take in the rest. The text block survives
  // instead, without its selected part, and the caret goes to its start.
  if (last.is_text) {
    if (RichText* et = text_mut(last.block)) et->replace(0, e.offset, RichText{});
    if (first.block) remove_subtree(*first.block);
    normalize();
    collapse(Pos{last.block, 0});
    return sel_.head;
  }
  // Neither end has text, so both go. The first is removed last because delete_atomic also decides
  // where the caret ends up.
  remove_subtree(*last.block);
  if (!first.block) return sel_.head;
  return delete_atomic(*first.block);
}

void Core::delete_selection() {
  if (sel_.anchor == sel_.head) return;
  // The edit stays in the top-level blocks from one end to the other.
  const auto span = detail::top_span(*this, sel_.anchor.block, sel_.head.block);
  edit_if_changed(*this, EditKind::Structural, [&] { delete_selection_inner(); }, detail::reach_over(*this, span));
}

void Core::delete_selection_told(EditKind kind) {
  const uint64_t since = version_;
  std::optional<std::size_t> top;
  std::pair<std::size_t, std::size_t> range;
  std::optional<std::pair<std::size_t, std::size_t>> span;
  if (const RichText* t = sel_.anchor.block == sel_.head.block ? text_of(sel_.head.block) : nullptr;
      t && sel_.head.block) {
    top = top_index(*sel_.head.block);
    // Within one text the reach is given in bytes as start, removed and added: a selection from 3
    // to 7 is told as 3, 4, 0. It has to be read before the deletion collapses the selection.
    range = t->clamp(std::min(sel_.anchor.offset, sel_.head.offset), std::max(sel_.anchor.offset, sel_.head.offset));
  } else {
    span = detail::top_span(*this, sel_.anchor.block, sel_.head.block);
  }
  const BlockId text_block = sel_.head.block.value_or(0);
  const auto reach = detail::reach_over(*this, span);
  checkpoint(kind);
  if (top) {
    // Bytes of one text.
    note_reach(since, TopSplice{*top, 1, 1}, text_block, TopSplice{range.first, range.second - range.first, 0});
    delete_selection_inner();
    return;
  }
  // For a selection over several blocks the reach is worked out after the deletion, when it shows
  // how many top-level blocks are left.
  const Cleaned outer = begin_tell();
  delete_selection_inner();
  tell_reach(since, outer, reach());
}

// The target must be a text and `from` must not exceed `to`: nothing is checked here. Both callers
// pass the borders of one grapheme. For the title there is no top-level block, so no reach is
// noted.
void Core::delete_text_told(std::optional<BlockId> target, std::size_t from, std::size_t to) {
  const uint64_t since = version_;
  const auto top = target ? top_index(*target) : std::nullopt;
  checkpoint(EditKind::Deleting);
  if (top) note_reach(since, TopSplice{*top, 1, 1}, target, TopSplice{from, to - from, 0});
  text_mut(target)->replace(from, to, RichText{});
  collapse(Pos{target, from});
}

// ---- Typing ----

void Core::insert_text(std::string_view text) {
  // Pending marks serve one insertion and are taken even if the function returns early below.
  std::optional<model::Marks> pending = std::exchange(pending_marks_, std::nullopt);
  // Empty text still has work to do when there is a selection, which it deletes. At a mere caret
  // in a text it returns before an undo step is taken.
  if (text.empty() && sel_.anchor == sel_.head && text_of(sel_.head.block)) return;
  // Within one text block only that block's text changes, and only the bytes
  // selected; a selection over several blocks stays in the top-level blocks
  // from one end to the other.
  const uint64_t since = version_;
  std::optional<std::size_t> top;
  std::pair<std::size_t, std::size_t> range;
  std::optional<std::pair<std::size_t, std::size_t>> span;
  if (const RichText* t = sel_.anchor.block == sel_.head.block ? text_of(sel_.head.block) : nullptr; t && sel_.head.block) {
    top = top_index(*sel_.head.block);
    range = t->clamp(std::min(sel_.anchor.offset, sel_.head.offset), std::max(sel_.anchor.offset, sel_.head.offset));
  } else if (sel_.anchor.block != sel_.head.block) {
    span = detail::top_span(*this, sel_.anchor.block, sel_.head.block);
  }
  const auto reach = detail::reach_over(*this, span);
  checkpoint(EditKind::Typing);
  if (top)
    note_reach(since, TopSplice{*top, 1, 1}, sel_.head.block,
               TopSplice{range.first, range.second - range.first, text.size()});
  const Cleaned outer = begin_tell();
  // The edit runs in a lambda so that its early returns still lead to tell_reach below.
  [&] {
    Pos at = delete_selection_inner();
    // The deletion can leave the caret on a block without text, such as a table. A new paragraph
    // after it then takes the typed text.
    if (at.block && !text_of(at.block)) {
      if (!block(*at.block)) return;
      Block para = new_paragraph();
      BlockId id = para.id;
      insert_after(at.block, std::move(para));
      at = Pos{id, 0};
    }
    // The title and code blocks take text without marks. Elsewhere pending marks win over those
    // found at the caret.
    bool plain = !at.block || is_code(*at.block);
    RichText* t = text_mut(at.block);
    if (!t) return;
    const std::size_t o = model::clamp_offset(t->text, at.offset);
    model::Marks marks;
    if (!plain) {
      marks = pending ? *pending : t->marks_at(o);
      // Typed characters never stand for an object.
      marks.set_object(std::nullopt);
    }
    RichText piece;
    piece.push(text, marks);
    t->replace(o, o, piece);
    collapse(Pos{at.block, o + text.size()});
  }();
  tell_reach(since, outer, reach());
}

void Core::replace_in_block(std::optional<BlockId> target, std::size_t start, std::size_t end,
                            std::string_view text) {
  const RichText* cur = text_of(target);
  if (!cur) return;
  // An `end` past the text is cut to its length, so callers need not know the exact size.
  auto [s, e] = cur->clamp(start, std::min(end, cur->size()));
  model::Marks marks = cur->marks_at(s);
  if (pending_marks_) marks = *pending_marks_;
  pending_marks_.reset();
  if (!target || is_code(*target)) marks = model::Marks{};
  marks.set_object(std::nullopt);
  RichText with;
  with.push(text, marks);
  RichText next = *cur;
  next.replace(s, e, with);
  // The result is built on a copy and compared, so replacing text by the same text takes no undo
  // step. The caret moves to the end of the replacement in both cases.
  if (next != *cur) {
    checkpoint(EditKind::Typing);
    *text_mut(target) = std::move(next);
  }
  collapse(Pos{target, s + text.size()});
}

// ---- Enter ----

void Core::enter() {
  // A collapsed caret in a top-level text block without children splits that
  // block or adds one right before or after it: the edit's reach is known.
  const std::size_t count = doc_.blocks.size();
  std::optional<std::size_t> top;
  if (sel_.anchor == sel_.head && sel_.head.block && !sel_.block_sel && !sel_.cell_sel)
    if (auto p = path(*sel_.head.block); p && p->size() == 1) {
      const Block& b = doc_.blocks[p->front().index];
      // With children or a fold, the new block may land inside the block or far behind it, which
      // the simple reach below does not describe.
      if (b.kind.is_text() && b.children.empty() && !b.folded) top = p->front().index;
    }
  const std::optional<BlockId> was = sel_.head.block;
  edit_if_changed(*this, EditKind::Structural, [&] {
    Pos at = delete_selection_inner();
    if (!at.block) {
      RichText& title = doc_.title;
      std::size_t o = model::clamp_offset(title.text, at.offset);
      // At the end of the title an empty first paragraph is used as it is, rather than putting a
      // second one above it. Elsewhere the title is split: "My notes" cut at 2 leaves "My" and a
      // first paragraph " notes".
      if (o >= title.size() && !doc_.blocks.empty() && is_empty_paragraph(doc_.blocks.front())) {
        collapse(Pos{doc_.blocks.front().id, 0});
        return;
      }
      Block para = new_paragraph();
      para.text = title.split_off(o);
      BlockId id = para.id;
      doc_.blocks.insert(doc_.blocks.begin(), std::move(para));
      collapse(Pos{id, 0});
      return;
    }
    const BlockId id = *at.block;
    auto p = path(id);
    if (!p) return;
    Block* b = block_at_mut(doc_.blocks, *p);
    if (!b->kind.is_text()) {
      Block para = new_paragraph();
      BlockId pid = para.id;
      insert_after(id, std::move(para));
      collapse(Pos{pid, 0});
      return;
    }
    const Tag t = b->kind.tag();
    const std::size_t o = model::clamp_offset(b->text.text, at.offset);
    if (t == Tag::Code) {
      std::string_view s = b->text.text;
      // Finds the start of the caret's line and repeats its leading blanks, counting just those
      // before the caret. In "if x\n  y" with the caret at 8, the newline is at 4, the line starts
      // at 5, and a newline with two spaces is inserted, leaving the caret at 11.
      std::size_t line = o == 0 ? 0 : s.rfind('\n', o - 1);
      line = line == std::string_view::npos || o == 0 ? 0 : line + 1;
      std::size_t k = line;
      while (k < o && (s[k] == ' ' || s[k] == '\t')) ++k;
      std::string ins = "\n" + std::string(s.substr(line, k - line));
      b->text.replace(o, o, RichText::plain(ins));
      collapse(Pos{id, o + ins.size()});
      return;
    }

    // Enter in an empty block leads out of a structure instead of adding another empty block:
    // nested items move one level out, and other list items become paragraphs.
    if (b->text.empty()) {
      const Block* parent = parent_of(id);
      const bool parent_text = parent && parent->kind.is_text() && p->back().is_child();
      if (is_list_item(t)) {
        if (parent_text) outdent_one(id);
        else turn_one(id, BlockKind::Paragraph{});
        collapse(Pos{id, 0});
        return;
      }
      if (t == Tag::Paragraph && b->children.empty()) {
        // An empty last paragraph leaves its container and goes right after it. At least two
        // children are required, so the container is not left empty.
        if (parent && is_container(parent->kind.tag()) && p->back().is_child() && parent->children.size() >= 2 &&
            p->back().index + 1 == parent->children.size()) {
          BlockId box = parent->id;
          if (auto moved = detail::take_at(doc_.blocks, *p)) insert_after(box, std::move(*moved));
          collapse(Pos{id, 0});
          return;
        }
        if (parent_text) {
          outdent_one(id);
          collapse(Pos{id, 0});
          return;
        }
      }
    }

    BlockKind next = b->kind;
    if (const auto* h = b->kind.get_if<BlockKind::Heading>()) {
      // This kind is for a new block without text. After a folded heading comes an open heading of
      // the same level; after an open one comes a paragraph.
      if (b->folded) next = BlockKind::Heading{h->level, false};
      else next = BlockKind::Paragraph{};
    } else {
      next = continued_kind(b->kind);
    }

    // At the start of a text the new empty block goes above, so the old block keeps its id, its
    // children and the caret. Above a heading it is a paragraph.
    if (o == 0 && !b->text.empty()) {
      Block nb(t == Tag::Heading ? BlockKind{BlockKind::Paragraph{}} : next);
      nb.align = b->align;
      insert_before(id, std::move(nb));
      collapse(Pos{id, 0});
      return;
    }

    // Visible children follow directly after the text, so the split-off part must become the first
    // child to stay in reading order. With a fold or no children it goes behind everything the
    // fold covers.
    const bool into_children = !b->children.empty() && !b->folded;
    const BlockId after = into_children ? id : fold_end(id);
    b = block_at_mut(doc_.blocks, *p);
    RichText moved = b->text.split_off(o);
    // Text that moves keeps its kind and background, while an empty new block gets the follow-up
    // kind. A heading "Alpha beta" split at 5 gives two headings; Enter at its end gives a
    // paragraph.
    Block nb(moved.empty() ? next : continued_kind(b->kind));
    if (!moved.empty()) nb.set_bg(b->bg());
    nb.align = b->align;
    nb.text = std::move(moved);
    const BlockId nid = nb.id;
    if (into_children) b->children.insert(b->children.begin(), std::move(nb));
    else insert_after(after, std::move(nb));
    collapse(Pos{nid, 0});
  }, [&]() -> std::optional<TopSplice> {
    if (!top) return std::nullopt;
    const std::size_t i = *top;
    // Runs after the edit and checks what really happened by looking for the old block. If it was
    // block 2 and now stands at 3 with one block more, the new one went above it and the splice is
    // 2, 1, 2. Any other outcome gives no known reach.
    const auto id_at = [&](std::size_t k) { return k < doc_.blocks.size() ? std::optional(doc_.blocks[k].id) : std::nullopt; };
    if (doc_.blocks.size() == count && id_at(i) == was) return TopSplice{i, 1, 1};
    if (doc_.blocks.size() == count + 1 && (id_at(i) == was || id_at(i + 1) == was)) return TopSplice{i, 1, 2};
    return std::nullopt;
  });
  last_checkpoint_.reset();
}

// ---- Backspace ----

void Core::backspace() {
  if (sel_.anchor != sel_.head) {
    delete_selection_told(EditKind::Deleting);
    return;
  }
  const Pos at = sel_.head;
  if (const RichText* t = text_of(at.block); t && at.offset > 0) {
    std::size_t o = model::clamp_offset(t->text, at.offset);
    // Steps back over a whole grapheme, so a character of several bytes or code points goes in one
    // piece.
    std::size_t from = prev_grapheme(t->text, o);
    if (from >= o) return;
    delete_text_told(at.block, from, o);
    return;
  }
  if (!at.block) return;
  const BlockId id = *at.block;
  const Block* b = block(id);
  if (!b) return;
  if (!b->kind.is_text()) {
    checkpoint(EditKind::Structural);
    delete_atomic(id);
    return;
  }
  const Tag t = b->kind.tag();
  // A non-empty code block keeps its place: nothing to change, no undo step.
  if (t == Tag::Code && !b->text.empty()) return;
  // The edit stays in the top-level blocks from the caret stop before this
  // block (which it may join) to this one.
  const std::vector<Unit> stops = units();
  std::optional<std::pair<std::size_t, std::size_t>> span;
  if (auto i = stop_index(stops, id); i && *i > 0) span = detail::top_span(*this, stops[*i - 1].block, id);
  edit_if_changed(*this, EditKind::Structural, [&] {
    // At the start of a block Backspace first takes away its kind, so a heading becomes a
    // paragraph. Joining with the block before needs another press.
    if (t != Tag::Paragraph) {
      turn_one(id, BlockKind::Paragraph{});
      return;
    }
    auto p = path(id);
    const Block* parent = parent_of(id);
    if (parent && p->back().is_child() && parent->kind.is_text()) {
      outdent_one(id);
    } else if (parent && p->back().is_child() && is_container(parent->kind.tag()) && p->back().index == 0) {
      // The id is kept because taking the paragraph out changes the lists that `parent` points
      // into.
      BlockId box = parent->id;
      if (auto moved = detail::take_at(doc_.blocks, *p)) insert_before(box, std::move(*moved));
      normalize();
    } else {
      merge_into_previous(id, stops);
    }
  }, detail::reach_over(*this, span));
  last_checkpoint_.reset();
}

void Core::delete_to_start() {
  // Stretches the selection back to the start of the text, and backspace then deletes it like any
  // other. At offset 0 nothing is stretched and it acts as a plain Backspace.
  if (sel_.anchor == sel_.head && sel_.head.offset > 0) sel_.anchor.offset = 0;
  backspace();
}

void Core::delete_word_back() {
  if (sel_.anchor == sel_.head && sel_.head.offset > 0)
    if (const RichText* t = text_of(sel_.head.block))
      sel_.anchor.offset = prev_word(t->text, model::clamp_offset(t->text, sel_.head.offset));
  backspace();
}

// ---- Forward Delete ----

void Core::delete_forward() {
  if (sel_.anchor != sel_.head) {
    delete_selection_told(EditKind::Deleting);
    return;
  }
  const Pos at = sel_.head;
  if (at.block) {
    const Block* b = block(*at.block);
    if (!b) return;
    if (!b->kind.is_text()) {
      checkpoint(EditKind::Structural);
      delete_atomic(*at.block);
      return;
    }
  }
  const RichText* t = text_of(at.block);
  if (!t) return;
  const std::size_t o = model::clamp_offset(t->text, at.offset);
  if (o < t->size()) {
    std::size_t to = next_grapheme(t->text, o);
    if (to <= o) return;
    delete_text_told(at.block, o, to);
    return;
  }

  std::vector<Unit> stops = units();
  auto i = stop_index(stops, at.block);
  // The caret is at the end of a text here, and after the last caret stop there is nothing to
  // join.
  if (!i || *i + 1 >= stops.size()) return;
  const Unit here = stops[*i];
  const Unit next = stops[*i + 1];
  const BlockId n = *next.block;
  if (here.table == next.table) {
    if (here.table) {
      // Delete never joins two cells.
      auto hp = at.block ? path(*at.block) : std::nullopt;
      auto np = path(n);
      if (!hp || !np || innermost_cell(*hp) != innermost_cell(*np)) return;
    }
    // The edit stays in the top-level blocks from this one to the next stop.
    const auto reach = detail::reach_over(*this, detail::top_span(*this, at.block, n));
    if (next.is_text) {
      // Code blocks do not join with their neighbours in either direction.
      if (is_code(n) || (at.block && is_code(*at.block))) return;
      edit_if_changed(*this, EditKind::Structural, [&] {
        // Joining the next block backwards gives the same document as joining it forwards, so the
        // code for Backspace is used. The caret is then put back where it was.
        merge_into_previous(n, stops);
        collapse(Pos{at.block, o});
      }, reach);
      return;
    }
    const uint64_t since = version_;
    checkpoint(EditKind::Structural);
    const Cleaned outer = begin_tell();
    // The next block has no text to join, so it is removed whole and the caret stays.
    remove_subtree(n);
    normalize();
    collapse(at);
    tell_reach(since, outer, reach());
    return;
  }

  // The next stop lies in another table context. Stepping into a table selects that table as a
  // block; stepping out of the last cell finds none, and nothing happens.
  auto table = table_toward(*this, n, here.table);
  if (!table) return;
  const auto span = detail::top_span(*this, at.block, n);
  edit_if_changed(*this, EditKind::Structural, [&] {
    if (at.block) {
      const Block* b = block(*at.block);
      // An empty paragraph before the table is removed on the way. The caret must then move to the
      // next stop, since its own block is gone.
      if (b && is_empty_paragraph(*b)) {
        remove_subtree(*at.block);
        normalize();
        collapse(Pos{n, 0});
      }
    }
    sel_.block_sel = BlockSel{*table, *table};
    sel_.cell_sel.reset();
  }, detail::reach_over(*this, span));
}

// ---- Joining a block to the caret stop before it ----

void Core::merge_into_previous(BlockId id, const std::vector<Unit>& stops) {
  // `stops` must describe the document as it is at this call, or the neighbour found here would be
  // the wrong one.
  auto m = stop_index(stops, id);
  if (!m || *m == 0) return;
  const Unit prev = stops[*m - 1];
  const Unit self = stops[*m];
  auto mp = path(id);
  if (!mp) return;
  const Block* mb = block_at(doc_.blocks, *mp);
  const bool empty_para = is_empty_paragraph(*mb);

  // The first block of a cell never joins the cell before.
  if (mp->back().is_cell() && mp->back().index == 0) {
    if (!empty_para) return;
    auto list = siblings_at(doc_.blocks, *mp);
    // An empty first paragraph can give way to a text block after it in the same cell. If the next
    // block has no text, nothing changes.
    if (list->first->size() >= 2) {
      const Block& second = (*list->first)[1];
      if (!second.kind.is_text()) return;
      BlockId s = second.id;
      remove_subtree(id);
      normalize();
      collapse(Pos{s, 0});
      return;
    }
    // The empty paragraph is the only block of its cell and has to stay, so the table around it is
    // selected instead.
    if (self.table) {
      sel_.block_sel = BlockSel{*self.table, *self.table};
      sel_.cell_sel.reset();
    }
    return;
  }

  // The block before ends inside a table that this block is not part of. Text is not joined into
  // its last cell: the table is selected, and an empty paragraph after it is removed.
  if (prev.table && prev.table != self.table) {
    auto table = table_toward(*this, *prev.block, self.table);
    if (!table) return;
    if (empty_para) {
      remove_subtree(id);
      normalize();
      collapse(Pos{prev.block, len_of(prev.block)});
    } else {
      collapse(Pos{id, 0});
    }
    sel_.block_sel = BlockSel{*table, *table};
    sel_.cell_sel.reset();
    return;
  }
  // What is left here is a block inside a table with the previous stop outside it, and nothing
  // joins across that border.
  if (prev.table != self.table) return;

  if (prev.is_text) {
    if (prev.block && is_code(*prev.block)) {
      collapse(Pos{prev.block, len_of(prev.block)});
      return;
    }
    RichText* pt = text_mut(prev.block);
    if (!pt) return;
    // The old length is where the two texts meet and where the caret goes: "foo" and "bar" become
    // "foobar" with the caret at 3.
    const std::size_t old = pt->size();
    RichText moved = mb->text;
    pt->append(moved);
    const Block* parent = parent_of(id);
    if (prev.block && parent && parent->id == *prev.block) {
      // A child joining its parent: its own children keep their place
      // among the parent's children.
      remove_lift(id);
    } else {
      // The text has been appended already, so the block can go with its subtree; its children are
      // then placed again near the block that took the text.
      std::optional<Block> taken = remove_subtree(id);
      std::vector<Block> kids = taken ? std::move(taken->children) : std::vector<Block>{};
      if (!kids.empty()) {
        if (!prev.block) {
          doc_.blocks.insert(doc_.blocks.begin(), std::make_move_iterator(kids.begin()),
                            std::make_move_iterator(kids.end()));
        } else if (Block* pb = block_mut(*prev.block); pb && is_nestable(pb->kind.tag())) {
          pb->children.insert(pb->children.end(), std::make_move_iterator(kids.begin()),
                              std::make_move_iterator(kids.end()));
        } else {
          for (auto it = kids.rbegin(); it != kids.rend(); ++it) insert_after(prev.block, std::move(*it));
        }
      }
    }
    normalize();
    collapse(Pos{prev.block, old});
    return;
  }

  // The previous block has no text. An empty block without children gives way and the caret goes
  // to that previous block; otherwise the previous block is deleted and this one stays.
  if (mb->text.empty() && mb->children.empty()) {
    remove_subtree(id);
    normalize();
    collapse(Pos{prev.block, 0});
  } else {
    remove_subtree(*prev.block);
    normalize();
    collapse(Pos{id, 0});
  }
}

}  // namespace editor::core
