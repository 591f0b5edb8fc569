// Snapshot undo and redo.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "engine/core.h"
#include "engine/detail.h"

namespace editor::core {

using detail::MAX_DEPTH;
using detail::table_of;
using model::Block;

namespace {

uint64_t list_bytes(const std::vector<Block>& list, std::size_t depth);

// What a block holds apart from its table cells.
uint64_t own_bytes(const Block& b, std::size_t depth) {
  uint64_t n = 232 + b.text.text.size() + 200 * static_cast<uint64_t>(b.text.runs.size());
  if (const auto* raw = b.kind.get_if<model::BlockKind::Raw>()) n += raw->xml.size();
  return n + list_bytes(b.children, depth + 1);
}

uint64_t row_bytes(const model::TableRow& row, std::size_t depth) {
  uint64_t n = 0;
  for (const auto& cell : row) n += list_bytes(cell.blocks, depth + 1);
  return n;
}

uint64_t block_bytes(const Block& b, std::size_t depth) {
  uint64_t n = own_bytes(b, depth);
  if (const model::Table* t = table_of(b))
    for (const auto& row : t->rows) n += row_bytes(row, depth);
  return n;
}

// The size of `b`, a changed form of the top-level block `was` of `was_bytes`:
// a table counts again only the rows it no longer shares with the old one, so
// a letter typed in a long table does not walk all its cells.
uint64_t changed_bytes(const Block& was, uint64_t was_bytes, const Block& b) {
  const model::Table* t = table_of(b);
  const model::Table* old = table_of(was);
  if (!t || !old || t->rows.size() != old->rows.size()) return block_bytes(b, 0);
  uint64_t n = was_bytes - own_bytes(was, 0) + own_bytes(b, 0);
  for (std::size_t r = 0; r < t->rows.size(); ++r)
    if (!t->rows.same_row(r, old->rows, r)) n = n - row_bytes(old->rows[r], 0) + row_bytes(t->rows[r], 0);
  return n;
}

uint64_t list_bytes(const std::vector<Block>& list, std::size_t depth) {
  if (depth > MAX_DEPTH) return 0;
  uint64_t n = 0;
  for (const Block& b : list) n += block_bytes(b, depth);
  return n;
}

// The entries of `blocks`, reusing those of `known` that hold an equal block.
// Blocks are looked for at the next place first, then a few places on, then
// by identity; only an equal block is reused, so a repeated identity costs a
// copy, not a wrong entry. With `moves`, the blocks the told edits left alone
// are the known ones at their old places and need no comparing.
SharedBlocks share(const std::vector<Block>& blocks, const SharedBlocks& known, const SpliceMap* moves) {
  SharedBlocks out;
  out.reserve(blocks.size());
  std::optional<std::unordered_map<BlockId, std::size_t>> at;
  std::size_t next = 0;
  std::size_t misses = 0;
  auto fresh = [](const Block& b) { return std::make_shared<const SharedBlock>(SharedBlock{b, block_bytes(b, 0)}); };
  auto lookup = [&](const Block& b) {
    const std::shared_ptr<const SharedBlock>* hit = nullptr;
    if (next < known.size() && known[next]->block.id == b.id) {
      hit = &known[next++];
    } else if (!at) {
      // An inserted or removed block or two: look a little ahead before
      // indexing every known block.
      for (std::size_t k = next + 1; k < known.size() && k <= next + 4; ++k)
        if (known[k]->block.id == b.id) {
          hit = &known[k];
          next = k + 1;
          break;
        }
      if (!hit && ++misses > 4) {
        at.emplace();
        for (std::size_t k = 0; k < known.size(); ++k) at->emplace(known[k]->block.id, k);
      }
    }
    if (!hit && at) {
      if (auto it = at->find(b.id); it != at->end()) {
        hit = &known[it->second];
        next = it->second + 1;
      }
    }
    if (hit && (*hit)->block == b)
      out.push_back(*hit);
    else if (hit)
      out.push_back(std::make_shared<const SharedBlock>(SharedBlock{b, changed_bytes((*hit)->block, (*hit)->bytes, b)}));
    else
      out.push_back(fresh(b));
  };
  if (moves) {
    std::size_t i = 0;
    for (const SpliceMap::Kept& run : moves->kept()) {
      for (; i < run.from && i < blocks.size(); ++i) lookup(blocks[i]);
      for (; i < run.to && i < blocks.size(); ++i) {
        const std::size_t k = run.old + (i - run.from);
        if (k < known.size() && known[k]->block.id == blocks[i].id) {
          out.push_back(known[k]);
          next = k + 1;
        } else {
          lookup(blocks[i]);
        }
      }
    }
    for (; i < blocks.size(); ++i) lookup(blocks[i]);
    return out;
  }
  for (const Block& b : blocks) lookup(b);
  return out;
}

void note_folds(std::span<const Block> list, std::unordered_map<BlockId, bool>& out, std::size_t depth) {
  if (depth > MAX_DEPTH) return;
  for (const Block& b : list) {
    out.emplace(b.id, b.folded);
    note_folds(b.children, out, depth + 1);
    if (const model::Table* t = table_of(b))
      for (const auto& row : t->rows)
        for (const auto& cell : row) note_folds(cell.blocks, out, depth + 1);
  }
}

// Puts the fold states of `current` on `restored`. The two trees mostly
// agree, so a block is first matched with the one at the same place; only
// where they differ are the states looked up by identity.
class FoldCopier {
 public:
  // `known` holds every current block a restored block can be: the whole
  // document, or the top-level blocks an edit changed.
  explicit FoldCopier(std::span<const Block> known) : known_(known) {}

  void apply(const std::vector<Block>* current, std::vector<Block>& restored, std::size_t depth) {
    if (depth > MAX_DEPTH) return;
    for (std::size_t i = 0; i < restored.size(); ++i) apply_at(current, i, restored[i], depth);
  }
  // One restored block standing at place `i` of a list whose current form is `current`.
  void apply_at(const std::vector<Block>* current, std::size_t i, Block& b, std::size_t depth) {
    const Block* same = current && i < current->size() && (*current)[i].id == b.id ? &(*current)[i] : nullptr;
    if (same) {
      b.folded = same->folded;
    } else {
      const auto& folds = by_id();
      if (auto it = folds.find(b.id); it != folds.end()) b.folded = it->second;
    }
    apply(same ? &same->children : nullptr, b.children, depth + 1);
  }

 private:
  const std::unordered_map<BlockId, bool>& by_id() {
    if (!folds_) note_folds(known_, folds_.emplace(), 0);
    return *folds_;
  }
  std::span<const Block> known_;
  std::optional<std::unordered_map<BlockId, bool>> folds_;
};

// Moves a title offset to the largest grapheme boundary not above it.
std::size_t snap_offset(const std::vector<std::size_t>& bounds, std::size_t offset) {
  auto it = std::upper_bound(bounds.begin(), bounds.end(), offset);
  return it == bounds.begin() ? 0 : *(it - 1);
}

}  // namespace

uint64_t doc_bytes(const model::Document& doc) { return doc.title.text.size() + list_bytes(doc.blocks, 0); }

model::Document Snapshot::document() const {
  model::Document d = doc;
  d.blocks.clear();
  d.blocks.reserve(blocks.size());
  for (const auto& b : blocks) d.blocks.push_back(b->block);
  return d;
}

bool Snapshot::holds(const model::Document& d) const {
  if (!(d.title == doc.title && d.icon == doc.icon && d.cover == doc.cover)) return false;
  if (d.blocks.size() != blocks.size()) return false;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (!(blocks[i]->block == d.blocks[i])) return false;
  return true;
}

uint64_t Snapshot::measure() const {
  uint64_t n = doc.title.text.size();
  for (const auto& b : blocks) n += b->bytes;
  return n;
}

SnapshotPtr Core::copy_now() const {
  auto s = std::make_shared<Snapshot>();
  s->doc.title = doc_.title;
  s->doc.icon = doc_.icon;
  s->doc.cover = doc_.cover;
  // Outside an edit, the told edits since the newest entry say which blocks
  // it still shares.
  std::optional<SpliceMap> moves =
      shared_version_ && editing_ == 0 ? moves_since(*shared_version_) : std::nullopt;
  s->blocks = share(doc_.blocks, shared_blocks_, moves ? &*moves : nullptr);
  s->anchor = sel_.anchor;
  s->head = sel_.head;
  s->bytes = s->measure();
  return s;
}

SnapshotPtr Core::snapshot() {
  auto s = std::make_shared<Snapshot>();
  s->doc.title = doc_.title;
  s->doc.icon = doc_.icon;
  s->doc.cover = doc_.cover;
  std::optional<SpliceMap> moves = shared_version_ ? moves_since(*shared_version_) : std::nullopt;
  s->blocks = share(doc_.blocks, shared_blocks_, moves ? &*moves : nullptr);
  s->anchor = sel_.anchor;
  s->head = sel_.head;
  s->bytes = s->measure();
  shared_blocks_ = s->blocks;
  // Inside an edit the document is half-way between versions.
  if (editing_ == 0) shared_version_ = version_;
  else shared_version_.reset();
  return s;
}

void keep_outside_history(const model::Document& current, model::Document& restored) {
  restored.icon = current.icon;
  FoldCopier(current.blocks).apply(&current.blocks, restored.blocks, 0);
}

void Core::checkpoint(EditKind kind) { checkpoint_from(kind, nullptr); }

void Core::checkpoint_from(EditKind kind, SnapshotPtr before) {
  ++version_;
  Instant t = now();
  std::optional<BlockId> b = before ? before->head.block : sel_.head.block;
  bool continues = false;
  if (last_checkpoint_ && kind != EditKind::Structural && kind == last_checkpoint_->kind &&
      b == last_checkpoint_->block) {
    // A clock that went backwards counts as no time at all.
    auto elapsed = t > last_checkpoint_->at ? t - last_checkpoint_->at : Instant::duration::zero();
    continues = kind == EditKind::ObjectEdit || elapsed < COALESCE;
  }
  if (!continues) {
    if (!before) {
      // Taken after the version was raised and before the edit: it holds
      // the document of the version before, and is made as of that version
      // (the edit's reach is recorded only after this).
      --version_;
      before = snapshot();
      ++version_;
    }
    push_undo(std::move(before));
  }
  last_checkpoint_ = LastCheckpoint{t, kind, b};
  redo_stack_.clear();
  changed_ = true;
}

void Core::push_undo(SnapshotPtr snap) {
  undo_stack_.push_back(std::move(snap));
  uint64_t total = 0;
  for (const SnapshotPtr& s : undo_stack_) total += s->bytes;
  while (undo_stack_.size() > MAX_UNDO || (total > MAX_UNDO_BYTES && undo_stack_.size() > MIN_UNDO_KEPT)) {
    total -= undo_stack_.front()->bytes;
    undo_stack_.pop_front();
  }
}

// Undo and redo alike: puts the snapshot's document and caret in place and
// returns a snapshot of what was there, for the opposite list.
//
// The current document and the entry share the blocks no edit between them
// touched: those stay where they are (with their folds, which undo never
// changes), and only the run between the shared head and tail is replaced.
SnapshotPtr Core::swap_in(SnapshotPtr& s) {
  const uint64_t since = version_;
  SnapshotPtr prev = snapshot();
  ++version_;
  const SharedBlocks& now = prev->blocks;
  const SharedBlocks& then = s->blocks;
  std::vector<Block>& blocks = doc_.blocks;
  const std::size_t n = now.size(), m = then.size();
  std::size_t head = 0, tail = 0;
  while (head < n && head < m && now[head] == then[head]) ++head;
  while (tail < n - head && tail < m - head && now[n - 1 - tail] == then[m - 1 - tail]) ++tail;
  const std::size_t removed = n - head - tail, inserted = m - head - tail;

  // The entry's blocks in the run: current blocks where an entry is shared
  // (a block moved by the edit), copies with the current folds elsewhere.
  std::unordered_map<const SharedBlock*, std::size_t> here;
  if (removed && inserted)
    for (std::size_t k = head; k < head + removed; ++k) here.emplace(now[k].get(), k);
  constexpr std::size_t kCopied = SIZE_MAX;
  std::vector<std::size_t> source(inserted, kCopied);
  std::vector<Block> copies;
  std::vector<std::pair<std::size_t, std::shared_ptr<const SharedBlock>>> renewed;
  // A restored block that is in the document at all is among the blocks the
  // run replaces: every other one is shared, with all it holds.
  FoldCopier folds(std::span<const Block>(blocks).subspan(head, removed));
  for (std::size_t j = 0; j < inserted; ++j) {
    const std::size_t at = head + j;
    if (auto it = here.find(then[at].get()); it != here.end()) {
      source[j] = it->second;
      here.erase(it);
      continue;
    }
    Block& b = copies.emplace_back(then[at]->block);
    folds.apply_at(&blocks, at, b, 0);
    // The entry is the block as the history holds it; the document's
    // differs only in folds, and the next entry compares against this one.
    if (!(b == then[at]->block))
      renewed.emplace_back(at, std::make_shared<const SharedBlock>(SharedBlock{b, then[at]->bytes}));
  }
  std::vector<Block> run;
  run.reserve(inserted);
  for (std::size_t j = 0, copied = 0; j < inserted; ++j)
    run.push_back(std::move(source[j] == kCopied ? copies[copied++] : blocks[source[j]]));
  if (removed == inserted) {
    std::move(run.begin(), run.end(), blocks.begin() + static_cast<std::ptrdiff_t>(head));
  } else {
    auto first = blocks.begin() + static_cast<std::ptrdiff_t>(head);
    blocks.erase(first, first + static_cast<std::ptrdiff_t>(removed));
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(head), std::make_move_iterator(run.begin()),
                  std::make_move_iterator(run.end()));
  }
  // The entry's list, taken over when nothing else holds the entry.
  SharedBlocks entries = s.use_count() == 1 ? std::move(s->blocks) : s->blocks;
  for (auto& [at, entry] : renewed) entries[at] = std::move(entry);

  // The icon is kept as it is; the title and cover are the entry's.
  const bool same_head = doc_.title == s->doc.title && doc_.cover == s->doc.cover;
  if (!same_head) {
    doc_.title = s->doc.title;
    doc_.cover = s->doc.cover;
  }
  shared_blocks_ = std::move(entries);
  shared_version_ = version_;
  // Only the run changed: whoever keeps rows of the blocks redoes those.
  // A changed title is not a block, so then nothing is told.
  if (same_head) note_reach(since, TopSplice{head, removed, inserted});
  sel_.anchor = s->anchor;
  sel_.head = s->head;
  sel_.block_sel.reset();
  sel_.cell_sel.reset();
  last_checkpoint_.reset();
  changed_ = true;
  return prev;
}

bool Core::undo() {
  if (undo_stack_.empty()) return false;
  SnapshotPtr s = std::move(undo_stack_.back());
  undo_stack_.pop_back();
  redo_stack_.push_back(swap_in(s));
  fix_selection();
  return true;
}

bool Core::redo() {
  if (redo_stack_.empty()) return false;
  SnapshotPtr s = std::move(redo_stack_.back());
  redo_stack_.pop_back();
  push_undo(swap_in(s));
  fix_selection();
  return true;
}

void Core::restore(model::Document d) {
  ++version_;
  doc_ = std::move(d);
  sel_.block_sel.reset();
  sel_.cell_sel.reset();
  last_checkpoint_.reset();
  changed_ = false;
  fix_selection();
}

void Core::receive_file_title(std::string_view title) {
  if (doc_.title.text == title) return;
  std::vector<std::size_t> bounds = grapheme_boundaries(title);
  auto retitle = [&](model::Document& d, Pos& a, Pos& h) {
    d.title = model::RichText::plain(title);
    if (!a.block) a.offset = snap_offset(bounds, a.offset);
    if (!h.block) h.offset = snap_offset(bounds, h.offset);
  };
  retitle(doc_, sel_.anchor, sel_.head);
  auto fix_list = [&](auto& list) {
    for (SnapshotPtr& s : list) {
      // Another engine copy may hold this entry; it keeps the old one.
      if (s.use_count() > 1) s = std::make_shared<Snapshot>(*s);
      retitle(s->doc, s->anchor, s->head);
      s->bytes = s->measure();
    }
  };
  fix_list(undo_stack_);
  fix_list(redo_stack_);
  last_checkpoint_.reset();
  ++version_;
}

void Core::restore_history(std::deque<SnapshotPtr> undo, std::vector<SnapshotPtr> redo) {
  undo_stack_ = std::move(undo);
  redo_stack_ = std::move(redo);
}

void Core::receive(const Core& source) {
  Selection keep = sel_;
  const uint64_t v = version_;
  Clock own_clock = std::move(clock_);
  *this = source;
  clock_ = std::move(own_clock);
  sel_ = Selection{keep.anchor, keep.head, std::nullopt, std::nullopt};
  pending_marks_.reset();
  notice_.reset();
  version_ = v + 1;
  // The other engine's record of edits speaks of its own versions.
  forget_reach();
  last_checkpoint_.reset();
  fix_selection();
}

bool Core::set_title(std::string_view title) {
  if (doc_.title.text == title) return false;
  checkpoint(EditKind::Structural);
  doc_.title = model::RichText::plain(title);
  for (Pos* p : {&sel_.anchor, &sel_.head})
    if (!p->block) p->offset = model::clamp_offset(doc_.title.text, p->offset);
  return true;
}

void Core::set_icon(std::optional<std::string> icon) {
  doc_.icon = std::move(icon);
  ++version_;
  changed_ = true;
}

void Core::set_cover(std::optional<model::Cover> cover) {
  checkpoint(EditKind::Structural);
  last_checkpoint_.reset();
  doc_.cover = std::move(cover);
}

}  // namespace editor::core
