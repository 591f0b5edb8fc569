// Snapshot undo and redo.

#include <algorithm>
#include <bit>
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

thread_local HistoryWork t_work;

// Edits of one burst told since the newest entry after which the entries of
// the document are made afresh, before the record of them runs out.
constexpr std::size_t kRebaseAfter = 24;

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

// ---- Long texts ----

// Texts from this size on are held in pieces; shorter ones are copied whole.
constexpr std::size_t kLongText = 16 * 1024;

// Pieces of a page, and never more than about 512 of them for one text.
std::size_t piece_size(std::size_t n) { return std::max<std::size_t>(4096, std::bit_ceil(n / 512)); }

using Piece = std::shared_ptr<const std::string>;

void chop(std::string_view s, std::size_t size, std::vector<Piece>& out) {
  for (std::size_t at = 0; at < s.size(); at += size)
    out.push_back(std::make_shared<const std::string>(s.substr(at, size)));
  t_work.text_bytes_copied += s.size();
}

bool same_bytes(const LongText& l, std::string_view s) {
  if (l.size != s.size()) return false;
  std::size_t at = 0;
  for (const Piece& p : l.pieces) {
    if (s.compare(at, p->size(), *p) != 0) return false;
    at += p->size();
  }
  return true;
}

// A long text of a live block.
struct Found {
  Path at;
  const model::RichText* text;
  BlockId block;
};

// The long texts of `b` in the order the walk meets them (own text, children,
// then cells row by row). `was` is the block's entry before, when known: a row
// the two share holds no long text, since an entry keeps such rows its own.
void find_long(const Block& b, const Block* was, Path& at, std::vector<Found>& out, std::size_t depth) {
  if (depth > MAX_DEPTH) return;
  if (b.text.text.size() >= kLongText) out.push_back(Found{at, &b.text, b.id});
  for (std::size_t k = 0; k < b.children.size(); ++k) {
    const Block* w = was && k < was->children.size() && was->children[k].id == b.children[k].id ? &was->children[k] : nullptr;
    at.push_back(Seg::Child(k));
    find_long(b.children[k], w, at, out, depth + 1);
    at.pop_back();
  }
  if (const model::Table* t = table_of(b)) {
    const model::Table* old = was ? table_of(*was) : nullptr;
    for (std::size_t r = 0; r < t->rows.size(); ++r) {
      if (old && r < old->rows.size() && t->rows.same_row(r, old->rows, r)) continue;
      const model::TableRow& row = t->rows[r];
      for (std::size_t c = 0; c < row.size(); ++c)
        for (std::size_t i = 0; i < row[c].blocks.size(); ++i) {
          at.push_back(Seg::Cell(r, c, i));
          find_long(row[c].blocks[i], nullptr, at, out, depth + 1);
          at.pop_back();
        }
    }
  }
}

// A copy of `b` without the long texts found[first, last), whose paths all
// pass through it (`depth` steps down); their runs stay. Rows that hold none
// stay shared with `b`.
Block copy_without(const Block& b, const std::vector<Found>& found, std::size_t first, std::size_t last,
                   std::size_t depth) {
  Block out(b.kind);
  out.id = b.id;
  out.align = b.align;
  out.folded = b.folded;
  out.set_bg(b.bg());
  std::size_t k = first;
  if (k < last && found[k].at.size() == depth) {
    out.text.runs = b.text.runs;
    ++k;
  } else {
    out.text = b.text;
  }
  // The found paths that take step `s` next.
  auto through = [&](const Seg& s) {
    std::size_t e = k;
    while (e < last && found[e].at[depth] == s) ++e;
    return e;
  };
  out.children.reserve(b.children.size());
  for (std::size_t c = 0; c < b.children.size(); ++c) {
    const std::size_t e = through(Seg::Child(c));
    out.children.push_back(e == k ? b.children[c] : copy_without(b.children[c], found, k, e, depth + 1));
    k = e;
  }
  const model::Table* from = table_of(b);
  model::Table* to = table_of(out);
  while (k < last && from && to && found[k].at[depth].is_cell()) {
    const std::size_t before = k;
    const std::size_t r = found[k].at[depth].row;
    const model::TableRow& old = from->rows[r];
    model::TableRow row;
    row.reserve(old.size());
    for (std::size_t c = 0; c < old.size(); ++c) {
      model::TableCell& cell = row.emplace_back();
      cell.bg = old[c].bg;
      cell.valign = old[c].valign;
      cell.colspan = old[c].colspan;
      cell.rowspan = old[c].rowspan;
      cell.blocks.reserve(old[c].blocks.size());
      for (std::size_t i = 0; i < old[c].blocks.size(); ++i) {
        const std::size_t e = through(Seg::Cell(r, c, i));
        cell.blocks.push_back(e == k ? old[c].blocks[i] : copy_without(old[c].blocks[i], found, k, e, depth + 1));
        k = e;
      }
    }
    to->rows.set(r, std::move(row));
    if (k == before) break;
  }
  return out;
}

Block* step_into(Block& b, const Seg& s) {
  if (s.is_child()) return s.index < b.children.size() ? &b.children[s.index] : nullptr;
  model::Table* t = table_of(b);
  if (!t || s.row >= t->rows.size() || s.col >= t->rows[s.row].size()) return nullptr;
  auto& blocks = t->rows[s.row][s.col].blocks;
  return s.index < blocks.size() ? &blocks[s.index] : nullptr;
}

// What is known of how a long text changed since the entry before.
struct Change {
  enum Kind { Unknown, None, Within } kind = Unknown;
  std::size_t from = 0, to = 0;
  std::ptrdiff_t grown = 0;
};

// The pieces of `now`, sharing those of `old` that still hold the same bytes.
std::vector<Piece> pieces_of(std::string_view now, const LongText* old, Change change) {
  std::vector<Piece> out;
  const std::size_t size = piece_size(now.size());
  if (!old || old->pieces.empty()) {
    chop(now, size, out);
    return out;
  }
  const std::vector<Piece>& was = old->pieces;
  if (change.kind == Change::None && old->size == now.size()) return was;
  if (change.kind == Change::Within &&
      (static_cast<std::ptrdiff_t>(old->size) + change.grown != static_cast<std::ptrdiff_t>(now.size()) ||
       change.to > now.size()))
    change.kind = Change::Unknown;

  // Pieces [keep_front, keep_back) of the old ones give way to new ones made
  // from now[from, until).
  std::size_t keep_front = 0, keep_back = was.size(), from = 0, until = now.size();
  if (change.kind == Change::Within) {
    const std::size_t old_from = change.from;
    const std::size_t old_to = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(change.to) - change.grown);
    std::size_t off = 0, a = 0;
    while (a + 1 < was.size() && off + was[a]->size() <= old_from) off += was[a++]->size();
    std::size_t z = a, end = off + was[a]->size();
    while (z + 1 < was.size() && end < old_to) end += was[++z]->size();
    keep_front = a;
    keep_back = z + 1;
    from = off;
    until = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(end) + change.grown);
  } else {
    // Not told: the bytes that still agree, from either end.
    while (keep_front < was.size() && from + was[keep_front]->size() <= now.size() &&
           now.compare(from, was[keep_front]->size(), *was[keep_front]) == 0)
      from += was[keep_front++]->size();
    while (keep_back > keep_front && was[keep_back - 1]->size() <= until - from &&
           now.compare(until - was[keep_back - 1]->size(), was[keep_back - 1]->size(), *was[keep_back - 1]) == 0)
      until -= was[--keep_back]->size();
  }
  out.reserve(keep_front + (was.size() - keep_back) + (until - from) / size + 1);
  out.insert(out.end(), was.begin(), was.begin() + static_cast<std::ptrdiff_t>(keep_front));
  chop(now.substr(from, until - from), size, out);
  out.insert(out.end(), was.begin() + static_cast<std::ptrdiff_t>(keep_back), was.end());
  return out;
}

using Windows = std::unordered_map<BlockId, TextWindow>;

// A new entry for the live block `b`; `was` is its entry before (same
// identity), whose pieces and sizes it reuses where it can. With `windows`,
// every text change since `was` was told there.
BlockEntry make_entry(const Block& b, const SharedBlock* was, const Windows* windows) {
  ++t_work.blocks_copied;
  std::vector<Found> found;
  Path at;
  const Block* was_block = was ? was->full() : nullptr;
  find_long(b, was_block, at, found, 0);
  const uint64_t bytes =
      was_block && was->long_texts().empty() ? changed_bytes(*was_block, was->bytes, b) : block_bytes(b, 0);
  if (found.empty()) {
    t_work.text_bytes_copied += bytes;
    return std::make_shared<const SharedBlock>(b, std::vector<LongText>{}, bytes);
  }
  std::vector<LongText> long_texts;
  uint64_t long_bytes = 0;
  for (const Found& f : found) {
    const LongText* old = nullptr;
    if (was)
      for (const LongText& l : was->long_texts())
        if (l.block == f.block) old = &l;
    Change change;
    if (windows) {
      if (auto it = windows->find(f.block); it != windows->end())
        change = Change{Change::Within, it->second.from, it->second.to, it->second.grown};
      else
        change.kind = Change::None;
    }
    const std::string& text = f.text->text;
    long_texts.push_back(LongText{f.at, f.block, text.size(), pieces_of(text, old, change)});
    long_bytes += text.size();
  }
  t_work.text_bytes_copied += bytes - long_bytes;
  return std::make_shared<const SharedBlock>(copy_without(b, found, 0, found.size(), 0), std::move(long_texts), bytes);
}

BlockEntry fresh_entry(const Block& b) { return make_entry(b, nullptr, nullptr); }

bool entry_holds(const SharedBlock& e, const Block& b) {
  ++t_work.blocks_compared;
  return e.holds(b);
}

// The entries of `blocks`, reusing those of `known` that hold an equal block.
// Blocks are looked for at the next place first, then a few places on, then
// by identity; only an equal block is reused, so a repeated identity costs a
// copy, not a wrong entry. The list shares every node of `known` outside the
// run between the entries that stayed in place at either end.
SharedBlocks share(const std::vector<Block>& blocks, const SharedBlocks& known_list) {
  std::vector<const BlockEntry*> known;
  known.reserve(known_list.size());
  for (const BlockEntry& e : known_list) known.push_back(&e);
  // For each block: the known entry it keeps, or (when none) a new one.
  std::vector<const BlockEntry*> kept(blocks.size(), nullptr);
  std::unordered_map<std::size_t, BlockEntry> made;
  std::optional<std::unordered_map<BlockId, std::size_t>> at;
  std::size_t next = 0;
  std::size_t misses = 0;
  auto lookup = [&](std::size_t i) {
    const Block& b = blocks[i];
    const BlockEntry* hit = nullptr;
    if (next < known.size() && (*known[next])->id() == b.id) {
      hit = known[next++];
    } else if (!at) {
      // An inserted or removed block or two: look a little ahead before
      // indexing every known block.
      for (std::size_t k = next + 1; k < known.size() && k <= next + 4; ++k)
        if ((*known[k])->id() == b.id) {
          hit = known[k];
          next = k + 1;
          break;
        }
      if (!hit && ++misses > 4) {
        at.emplace();
        for (std::size_t k = 0; k < known.size(); ++k) at->emplace((*known[k])->id(), k);
      }
    }
    if (!hit && at) {
      if (auto it = at->find(b.id); it != at->end()) {
        hit = known[it->second];
        next = it->second + 1;
      }
    }
    if (hit && entry_holds(**hit, b)) kept[i] = hit;
    else made.emplace(i, make_entry(b, hit ? hit->get() : nullptr, nullptr));
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) lookup(i);
  const std::size_t n = blocks.size(), m = known.size();
  std::size_t head = 0, tail = 0;
  while (head < n && head < m && kept[head] == known[head]) ++head;
  while (tail < n - head && tail < m - head && kept[n - 1 - tail] == known[m - 1 - tail]) ++tail;
  std::vector<BlockEntry> run;
  run.reserve(n - head - tail);
  for (std::size_t i = head; i < n - tail; ++i) run.push_back(kept[i] ? *kept[i] : made.at(i));
  return known_list.spliced(head, m - head - tail, run);
}

// One run of places the told edits replaced: [old_from, old_to) of the
// entries before gave way to [from, to) of the blocks now.
struct Hunk {
  std::size_t old_from, old_to, from, to;
};

// The runs between the blocks the edits left alone; none when the splices do
// not fit the two counts.
std::optional<std::vector<Hunk>> hunks_of(const SpliceMap& moves, std::size_t old_count, std::size_t count) {
  std::vector<Hunk> out;
  std::size_t from = 0, old_from = 0;
  auto add = [&](std::size_t to, std::size_t old_to) {
    if (to < from || old_to < old_from || to > count || old_to > old_count) return false;
    if (to > from || old_to > old_from) out.push_back(Hunk{old_from, old_to, from, to});
    return true;
  };
  for (const SpliceMap::Kept& k : moves.kept()) {
    if (!add(k.from, k.old)) return std::nullopt;
    from = k.to;
    old_from = k.old + (k.to - k.from);
  }
  if (!add(count, old_count)) return std::nullopt;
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

HistoryWork history_work() {
  HistoryWork w = t_work;
  w.nodes_made = SharedBlocks::nodes_made();
  return w;
}

uint64_t doc_bytes(const model::Document& doc) { return doc.title.text.size() + list_bytes(doc.blocks, 0); }

std::string LongText::joined() const {
  std::string out;
  out.reserve(size);
  for (const auto& p : pieces) out += *p;
  return out;
}

bool SharedBlock::plain_fits(const Block& b) {
  using Tag = model::BlockKind::Tag;
  switch (b.kind.tag()) {
    case Tag::Paragraph:
    case Tag::Heading:
    case Tag::Bulleted:
    case Tag::Numbered:
    case Tag::Checkbox:
    case Tag::Quote:
    case Tag::Divider:
    case Tag::Grid:
    case Tag::Column:
    case Tag::SubPageList:
      break;
    default:
      return false;  // a kind held out of line
  }
  if (!b.children.empty() || b.bg() || b.text.size() >= kLongText) return false;
  // What RichText::plain makes of the text: one run without marks, none for no text.
  if (b.text.empty()) return b.text.runs.empty();
  return b.text.runs.size() == 1 && b.text.runs[0].len == b.text.size() && b.text.runs[0].marks == model::Marks{};
}

SharedBlock::SharedBlock(const Block& b, std::vector<LongText> long_texts, uint64_t bytes) : bytes(bytes) {
  if (long_texts.empty() && plain_fits(b)) {
    id_ = b.id;
    kind_ = b.kind;
    align_ = b.align;
    folded_ = b.folded;
    text_ = b.text.text;
    return;
  }
  full_ = std::make_shared<const Full>(b, std::move(long_texts));
}

const std::vector<LongText>& SharedBlock::long_texts() const {
  static const std::vector<LongText> none;
  return full_ ? full_->long_texts : none;
}

model::Block SharedBlock::joined(Block out, const std::vector<LongText>& long_texts) {
  for (const LongText& l : long_texts) {
    Block* b = &out;
    for (const Seg& s : l.at)
      if (b) b = step_into(*b, s);
    if (b) b->text.text = l.joined();
  }
  return out;
}

model::Block SharedBlock::whole() const {
  if (full_) return joined(full_->block, full_->long_texts);
  Block out(kind_, model::RichText::plain(text_));
  out.id = id_;
  out.align = align_;
  out.folded = folded_;
  return out;
}

bool SharedBlock::holds(const Block& b) const {
  if (!full_)
    return b.id == id_ && b.align == align_ && b.folded == folded_ && b.text.text == text_ && plain_fits(b) &&
           b.kind == kind_;
  const Block& block = full_->block;
  const std::vector<LongText>& long_texts = full_->long_texts;
  if (long_texts.empty()) return block == b;
  std::vector<Found> found;
  Path at;
  find_long(b, &block, at, found, 0);
  if (found.size() != long_texts.size()) return false;
  for (std::size_t k = 0; k < found.size(); ++k)
    if (found[k].at != long_texts[k].at || !same_bytes(long_texts[k], found[k].text->text)) return false;
  return copy_without(b, found, 0, found.size(), 0) == block;
}

BlockEntry entry_of(const Block& b) { return fresh_entry(b); }

model::Document Snapshot::document() const {
  model::Document d = doc;
  d.blocks.clear();
  d.blocks.reserve(blocks.size());
  for (const BlockEntry& b : blocks) d.blocks.push_back(b->whole());
  return d;
}

bool Snapshot::holds(const model::Document& d) const {
  if (!(d.title == doc.title && d.icon == doc.icon && d.cover == doc.cover)) return false;
  if (d.blocks.size() != blocks.size()) return false;
  std::size_t i = 0;
  for (const BlockEntry& b : blocks)
    if (!entry_holds(*b, d.blocks[i++])) return false;
  return true;
}

uint64_t Snapshot::measure() const { return doc.title.text.size() + blocks.bytes(); }

SharedBlocks Core::entries_now(bool within_edit) const {
  if (shared_blocks_.empty()) {
    std::vector<BlockEntry> out;
    out.reserve(doc_.blocks.size());
    // The entries made ahead hold the blocks of this version, unless an edit
    // is under way.
    if (!within_edit && editing_ == 0 && early_version_ == version_ && early_.size() <= doc_.blocks.size())
      out = early_;
    for (std::size_t i = out.size(); i < doc_.blocks.size(); ++i) out.push_back(fresh_entry(doc_.blocks[i]));
    return SharedBlocks(std::move(out));
  }
  // The told edits since the newest entry say which blocks it still shares.
  std::optional<SpliceMap> moves = shared_version_ && !within_edit ? moves_since(*shared_version_) : std::nullopt;
  std::optional<std::vector<Hunk>> hunks =
      moves ? hunks_of(*moves, shared_blocks_.size(), doc_.blocks.size()) : std::nullopt;
  if (!hunks) return share(doc_.blocks, shared_blocks_);
  // Edits of text alone tell where in the text: a block they changed is not
  // compared first, and its long texts copy only the pieces they touched.
  const std::optional<Windows> windows = text_windows_since(*shared_version_);
  SharedBlocks out = shared_blocks_;
  for (auto h = hunks->rbegin(); h != hunks->rend(); ++h) {
    std::vector<BlockEntry> gone;
    gone.reserve(h->old_to - h->old_from);
    for (auto it = shared_blocks_.at(h->old_from); gone.size() < h->old_to - h->old_from; ++it) gone.push_back(*it);
    // A long run (a paste, a move far away) looks its entries up by identity.
    std::unordered_map<BlockId, const BlockEntry*> by_id;
    if (gone.size() > 16)
      for (const BlockEntry& g : gone) by_id.try_emplace(g->id(), &g);
    std::vector<BlockEntry> made;
    made.reserve(h->to - h->from);
    for (std::size_t k = h->from; k < h->to; ++k) {
      const Block& b = doc_.blocks[k];
      const BlockEntry* was = nullptr;
      if (gone.size() > 16) {
        if (auto it = by_id.find(b.id); it != by_id.end()) was = it->second;
      } else {
        for (const BlockEntry& g : gone)
          if (g->id() == b.id) {
            was = &g;
            break;
          }
      }
      if (was && !windows && entry_holds(**was, b)) made.push_back(*was);
      else made.push_back(make_entry(b, was ? was->get() : nullptr, windows ? &*windows : nullptr));
    }
    out = out.spliced(h->old_from, h->old_to - h->old_from, made);
  }
  // The blocks next to each run are the ones the edits said they left there.
  const std::size_t n = doc_.blocks.size();
  bool fits = out.size() == n;
  for (const Hunk& h : *hunks) {
    if (!fits) break;
    if (h.from > 0) fits = out[h.from - 1]->id() == doc_.blocks[h.from - 1].id;
    if (fits && h.to < n) fits = out[h.to]->id() == doc_.blocks[h.to].id;
  }
  if (!fits) return share(doc_.blocks, shared_blocks_);
  return out;
}

bool Core::prepare_history(uint64_t budget) {
  if (!shared_blocks_.empty() || editing_ != 0) {
    early_.clear();
    return true;
  }
  // Any change since the last part may have reached the blocks made then.
  if (early_version_ != version_ || early_.size() > doc_.blocks.size()) {
    early_.clear();
    early_version_ = version_;
  }
  uint64_t spent = 0;
  while (early_.size() < doc_.blocks.size() && spent < budget) {
    early_.push_back(fresh_entry(doc_.blocks[early_.size()]));
    spent += early_.back()->bytes;
  }
  if (early_.size() < doc_.blocks.size()) return false;
  shared_blocks_ = SharedBlocks(std::move(early_));
  early_.clear();
  shared_version_ = version_;
  return true;
}

SnapshotPtr Core::copy_now() const {
  auto s = std::make_shared<Snapshot>();
  s->doc.title = doc_.title;
  s->doc.icon = doc_.icon;
  s->doc.cover = doc_.cover;
  s->blocks = entries_now(editing_ != 0);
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
  s->blocks = entries_now(false);
  s->anchor = sel_.anchor;
  s->head = sel_.head;
  s->bytes = s->measure();
  shared_blocks_ = s->blocks;
  early_.clear();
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
  Instant t = now();
  std::optional<BlockId> b = before ? before->head.block : sel_.head.block;
  bool continues = false;
  if (last_checkpoint_ && kind != EditKind::Structural && kind == last_checkpoint_->kind &&
      b == last_checkpoint_->block) {
    // A clock that went backwards counts as no time at all.
    auto elapsed = t > last_checkpoint_->at ? t - last_checkpoint_->at : Instant::duration::zero();
    continues = kind == EditKind::ObjectEdit || elapsed < COALESCE;
  }
  if (continues && !before && editing_ == 0 && shared_version_) {
    // A long burst would outrun the record of edits the next entry is made
    // from: the entries of now are made on the way, as that entry would.
    std::size_t told = 0;
    for (auto it = reaches_.rbegin(); it != reaches_.rend() && it->to > *shared_version_; ++it) ++told;
    if (told >= kRebaseAfter) {
      shared_blocks_ = entries_now(false);
      shared_version_ = version_;
    }
  }
  ++version_;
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
  undo_bytes_ += snap->bytes;
  undo_stack_.push_back(std::move(snap));
  while (undo_stack_.size() > MAX_UNDO || (undo_bytes_ > MAX_UNDO_BYTES && undo_stack_.size() > MIN_UNDO_KEPT)) {
    undo_bytes_ -= undo_stack_.front()->bytes;
    undo_stack_.pop_front();
  }
}

void Core::recount_undo_bytes() {
  undo_bytes_ = 0;
  for (const SnapshotPtr& s : undo_stack_) undo_bytes_ += s->bytes;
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
  const std::size_t head = SharedBlocks::common_prefix(now, then, std::min(n, m));
  const std::size_t tail = SharedBlocks::common_suffix(now, then, std::min(n, m) - head);
  const std::size_t removed = n - head - tail, inserted = m - head - tail;
  std::vector<BlockEntry> was, put;
  was.reserve(removed);
  put.reserve(inserted);
  for (auto it = now.at(head); was.size() < removed; ++it) was.push_back(*it);
  for (auto it = then.at(head); put.size() < inserted; ++it) put.push_back(*it);

  // The entry's blocks in the run: current blocks where an entry is shared
  // (a block moved by the edit), copies with the current folds elsewhere.
  std::unordered_map<const SharedBlock*, std::size_t> here;
  if (removed && inserted)
    for (std::size_t k = 0; k < removed; ++k) here.emplace(was[k].get(), head + k);
  constexpr std::size_t kCopied = SIZE_MAX;
  std::vector<std::size_t> source(inserted, kCopied);
  std::vector<Block> copies;
  bool renewed = false;
  // A restored block that is in the document at all is among the blocks the
  // run replaces: every other one is shared, with all it holds.
  FoldCopier folds(std::span<const Block>(blocks).subspan(head, removed));
  for (std::size_t j = 0; j < inserted; ++j) {
    const std::size_t at = head + j;
    if (auto it = here.find(put[j].get()); it != here.end()) {
      source[j] = it->second;
      here.erase(it);
      continue;
    }
    // The entry is the block as the history holds it; the document's
    // differs only in folds, and the next entry compares against this one.
    const SharedBlock& held = *put[j];
    const Block* full = held.full();
    Block block = full ? *full : held.whole();
    folds.apply_at(&blocks, at, block, 0);
    const bool refolded = full ? !(block == *full) : !held.holds(block);
    copies.push_back(full ? SharedBlock::joined(block, held.long_texts()) : block);
    if (refolded) {
      put[j] = std::make_shared<const SharedBlock>(block, held.long_texts(), held.bytes);
      renewed = true;
    }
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
  SharedBlocks entries = renewed ? then.spliced(head, inserted, put) : then;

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
  undo_bytes_ -= s->bytes;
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
  recount_undo_bytes();
  last_checkpoint_.reset();
  ++version_;
}

void Core::restore_history(std::deque<SnapshotPtr> undo, std::vector<SnapshotPtr> redo) {
  undo_stack_ = std::move(undo);
  redo_stack_ = std::move(redo);
  recount_undo_bytes();
}

void Core::receive(Core source) {
  Selection keep = sel_;
  const uint64_t v = version_;
  // Versions are the other engine's: the entries it made at its present one hold the
  // document received, and go on being shared here.
  const bool shared_now = source.shared_version_ == source.version_ && source.editing_ == 0;
  // A path cache the other engine built for its document goes on serving this one.
  const bool paths_now = source.path_cache_version_ == source.version_ && source.editing_ == 0;
  Clock own_clock = std::move(clock_);
  *this = std::move(source);
  clock_ = std::move(own_clock);
  sel_ = Selection{keep.anchor, keep.head, std::nullopt, std::nullopt};
  pending_marks_.reset();
  notice_.reset();
  version_ = v + 1;
  // The other engine's record of edits speaks of its own versions.
  PathCache paths = paths_now ? std::move(path_cache_) : PathCache{};
  forget_reach();
  if (shared_now && !shared_blocks_.empty()) shared_version_ = version_;
  if (paths_now) {
    path_cache_ = std::move(paths);
    path_cache_version_ = version_;
  }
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
