/*
 * Decides when a document's miniature is out of date, keeps finished miniatures, and builds new
 * ones. A key hashes the document's modification time, the look flag and the neighbours in its
 * folder; the cache returns a record only when that key still matches. ThumbKeys gives the same
 * keys as content_key from hash chains kept per folder, and needs sync before key or others, since
 * sync supplies the folder listing. Building runs the other way, from a loaded document:
 * thumb_blocks copies a trimmed tree, thumb_subpages fills its sub-page lists, and both draw on
 * one shared block budget.
 */
#include "home/thumbs.h"

#include <algorithm>

#include "base/localize.h"

namespace home {

namespace {

// FNV-1a over the bytes, with a final avalanche so that near keys spread.
struct Hasher {
  uint64_t h = 0xCBF29CE484222325ull;
  void bytes(std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001B3ull;
    }
  }
  // Lengths go first, so that ("ab", "c") and ("a", "bc") differ.
  void text(std::string_view s) {
    number(s.size());
    bytes(s);
  }
  // Feeds eight bytes, lowest first, so the result does not depend on the machine's byte order.
  void number(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001B3ull;
    }
  }
  uint64_t finish() const {
    uint64_t x = h;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
  }
};

}  // namespace

namespace {

constexpr uint64_t CHAIN_SEED = 0x9E3779B97F4A7C15ull;

// What a neighbour contributes to a key. The flag before the icon keeps an entry with no icon
// apart from one whose icon is an empty string.
uint64_t member_hash(const store::Entry& e) {
  Hasher h;
  h.text(e.id);
  h.text(e.title);
  h.number(e.icon ? 1 : 0);
  if (e.icon) h.text(*e.icon);
  return h.finish();
}

// One step of an order-keeping chain of member hashes.
uint64_t chain(uint64_t acc, uint64_t member) {
  Hasher h;
  // Resuming from the accumulated hash instead of the usual start value makes order count: A then
  // B gives another result than B then A.
  h.h = acc;
  h.number(member);
  return h.finish();
}

// The two sides go in separately, so moving the document within its folder changes its key even
// when its neighbours stay the same.
uint64_t combine(const store::Entry& entry, bool tovik, uint64_t before, uint64_t after) {
  Hasher h;
  h.number(entry.meta.modified);
  h.number(tovik ? 1 : 0);
  h.number(before);
  h.number(after);
  return h.finish();
}

}  // namespace

uint64_t content_key(const store::Entry& entry, bool tovik, const std::vector<const store::Entry*>& folder) {
  const auto self = std::find_if(folder.begin(), folder.end(), [&](const store::Entry* e) { return e->id == entry.id; });
  uint64_t before = CHAIN_SEED, after = CHAIN_SEED;
  // When the entry is not in the folder, self is the end: every member lands in before, and after
  // keeps the seed. ThumbKeys::key repeats this case with before.back().
  for (auto it = folder.begin(); it != self; ++it) before = chain(before, member_hash(**it));
  if (self != folder.end())
    for (auto it = folder.end(); it-- != self + 1;) after = chain(after, member_hash(**it));
  return combine(entry, tovik, before, after);
}

void ThumbKeys::sync(Stamp stamp, bool tovik, Children children) {
  if (synced_ && stamp == stamp_ && tovik == tovik_) return;
  synced_ = true;
  stamp_ = stamp;
  tovik_ = tovik;
  children_ = std::move(children);
  // The cached folders hold spans and string views into the old listing, so they must go before
  // anything looks them up under the new one.
  folders_.clear();
}

// Builds a folder's chains on first use and reuses them until sync clears the map. The reference
// stays good while other folders are added, because unordered_map does not move its elements on a
// rehash.
ThumbKeys::Folder& ThumbKeys::folder(const store::Entry& entry) {
  const std::string name = entry.meta.parent ? *entry.meta.parent : std::string();
  auto it = folders_.find(name);
  if (it != folders_.end()) return it->second;
  Folder f;
  if (children_) f.members = children_(entry.meta.parent ? &*entry.meta.parent : nullptr);
  const size_t n = f.members.size();
  std::vector<uint64_t> hashes(n);
  for (size_t i = 0; i < n; ++i) {
    hashes[i] = member_hash(*f.members[i]);
    // The index views the entry's own id rather than copying it, and emplace keeps the first
    // position of a repeated id, as the find_if in content_key does.
    f.at.emplace(f.members[i]->id, i);
  }
  // For members A, B, C, before holds the seed, then A, A-B and A-B-C. The extra slot means
  // before.back() exists even for an empty folder.
  f.before.assign(n + 1, CHAIN_SEED);
  for (size_t i = 0; i < n; ++i) f.before[i + 1] = chain(f.before[i], hashes[i]);
  f.after.assign(n + 1, CHAIN_SEED);  // after[i]: members after i; after[n] unused
  uint64_t acc = CHAIN_SEED;
  // Runs from the back to match the direction of content_key. For A, B, C, after[2] is the seed,
  // after[1] covers C, and after[0] covers C then B.
  for (size_t i = n; i-- > 0;) {
    f.after[i] = acc;
    acc = chain(acc, hashes[i]);
  }
  return folders_.emplace(name, std::move(f)).first->second;
}

uint64_t ThumbKeys::key(const store::Entry& entry) {
  const Folder& f = folder(entry);
  const auto at = f.at.find(entry.id);
  if (at == f.at.end()) return combine(entry, tovik_, f.before.back(), CHAIN_SEED);
  return combine(entry, tovik_, f.before[at->second], f.after[at->second]);
}

std::vector<const store::Entry*> ThumbKeys::others(const store::Entry& entry, size_t limit) {
  const Folder& f = folder(entry);
  std::vector<const store::Entry*> out;
  for (const store::Entry* e : f.members) {
    if (out.size() >= limit) break;
    if (e->id != entry.id) out.push_back(e);
  }
  return out;
}

std::shared_ptr<const ThumbContent> ThumbCache::get(const std::string& id, uint64_t key, gui::Instant now) {
  const auto it = entries_.find(id);
  // A record under an outdated key counts as a miss but stays in place, its time of use untouched,
  // until put replaces it or it is evicted.
  if (it == entries_.end() || it->second.key != key) return nullptr;
  it->second.used = now;
  return it->second.record;
}

void ThumbCache::put(const std::string& id, uint64_t key, std::shared_ptr<const ThumbContent> record,
                     gui::Instant now) {
  // Replacing the record of a known id does not grow the map, so only a new id evicts. The scan
  // visits all entries, which is cheap at this capacity.
  if (entries_.size() >= CAPACITY && !entries_.count(id)) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    entries_.erase(oldest);
  }
  entries_[id] = Slot{key, std::move(record), now};
}

}  // namespace home

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/time.h"

namespace home {

namespace {

constexpr size_t TEXT_CHARS = 600;
constexpr size_t LABEL_CHARS = 160;
constexpr unsigned MAX_DEPTH = 8;
constexpr size_t TABLE_MAX = 6;

// Byte length of the first `n` characters of UTF-8 text.
size_t prefix_bytes(std::string_view s, size_t n) {
  // Each step takes one lead byte and the continuation bytes after it, so a cut never splits a
  // character: two characters of "aé b" are three bytes.
  size_t i = 0;
  for (size_t c = 0; c < n && i < s.size(); ++c) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

std::string remove_objects(std::string_view s) {
  static constexpr std::string_view OBJ = "\xEF\xBF\xBC";  // U+FFFC
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, OBJ.size(), OBJ) == 0) {
      i += OBJ.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::string reminder_label(const model::InlineReminder& r) {
  // In Chinese the reminder's own label (model::InlineReminder::label).
  const timeutil::Civil c = timeutil::civil(std::max<int64_t>(r.expire_time, 0) / 1000);
  return settings::dated(r.is_whole_day ? "y年M月d日" : "y年M月d日 HH:mm", c);
}

// Text of one run with its object turned into text, and the marks that go with it.
void push_run(model::RichText& out, std::string_view text, const model::Marks& marks) {
  // A formula keeps its object and placeholder character, to be drawn later; other objects lose
  // the mark and become a short label in place of each placeholder.
  const model::Inline* obj = marks.object();
  if (!obj) {
    out.push(remove_objects(text), marks);
    return;
  }
  if (obj->kind.tag() == model::InlineKind::Tag::Math) {
    out.push(text, marks);
    return;
  }
  model::Marks m = marks;
  m.set_object(std::nullopt);
  std::string label;
  if (const auto* f = obj->kind.get_if<model::InlineKind::File>()) {
    label = f->name;
    m.set_link(std::string());
  } else if (const auto* b = obj->kind.get_if<model::InlineKind::Button>()) {
    label = b->label;
    m.bold = true;
  } else if (const auto* r = obj->kind.get_if<model::InlineKind::Reminder>()) {
    label = reminder_label(*r);
  } else if (const auto* d = obj->kind.get_if<model::InlineKind::DocLink>()) {
    label = settings::display_title(d->title);
    m.set_link(std::string());
  } else {
    label = remove_objects(obj->xml);
  }
  label.resize(prefix_bytes(label, LABEL_CHARS));
  std::string piece;
  static constexpr std::string_view OBJ = "\xEF\xBF\xBC";
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, OBJ.size(), OBJ) == 0) {
      piece += label;
      i += OBJ.size();
    } else {
      piece += text[i++];
    }
  }
  out.push(piece, m);
}

// Settles both sides so that the miniature needs no later lookup. A missing side follows the
// natural proportions: a 1200 by 800 image set to width 300 gets height 200. If the natural size
// is unknown, 690 by 460 stands in.
void size_image(model::kind::Image& img, const ImageSizer& size_of) {
  float W = 690, H = 460;
  if (auto natural = size_of(img.src)) {
    W = static_cast<float>(std::max<uint32_t>(natural->w, 1));
    H = static_cast<float>(std::max<uint32_t>(natural->h, 1));
  }
  float w, h;
  if (img.width) {
    w = std::max(*img.width, 1.0f);
    h = img.height ? *img.height : H * w / W;
  } else if (img.height) {
    h = *img.height;
    w = std::max(W * h / H, 1.0f);
  } else {
    w = std::max(W, 1.0f);
    h = H * w / W;
  }
  img.width = w;
  img.height = std::max(h, 1.0f);
}

}  // namespace

std::vector<model::Block> thumb_blocks(const std::vector<model::Block>& blocks, size_t& budget, unsigned depth,
                                       const NumberMap& numbers, NumberMap& out, const ImageSizer& size_of) {
  std::vector<model::Block> result;
  if (depth > MAX_DEPTH) return result;
  uint32_t previous = 0;  // number of the previous numbered item at this level
  for (const model::Block& src : blocks) {
    // The budget is shared by reference and spent depth first: with 3 left, a block with two
    // children uses it up and its next sibling is dropped.
    if (budget == 0) break;
    --budget;
    // The cut comes before objects turn into labels, each placeholder counting as one character,
    // so the final text can be longer than the limit.
    const model::RichText cut = src.text.slice(0, prefix_bytes(src.text.text, TEXT_CHARS));

    model::BlockKind kind = src.kind;
    if (auto* img = kind.get_if<model::BlockKind::Image>()) {
      size_image(*img, size_of);
    } else if (auto* raw = kind.get_if<model::BlockKind::Raw>()) {
      raw->xml.clear();
    } else if (const auto* table = src.kind.get_if<model::BlockKind::Table>()) {
      model::Table t;
      const size_t cols = std::min(TABLE_MAX, table->widths.size());
      const size_t rows = std::min(TABLE_MAX, table->rows.size());
      t.widths.assign(table->widths.begin(), table->widths.begin() + static_cast<ptrdiff_t>(cols));
      for (size_t r = 0; r < rows; ++r) {
        std::vector<model::TableCell> row;
        for (size_t c = 0; c < cols && c < table->rows[r].size(); ++c) {
          const model::TableCell& cell = table->rows[r][c];
          model::TableCell kept;
          kept.blocks = thumb_blocks(cell.blocks, budget, depth + 1, numbers, out, size_of);
          kept.bg = cell.bg;
          kept.valign = cell.valign;
          // Spans are trimmed to the kept grid: a cell at column 4 of 6 with colspan 5 keeps 2.
          kept.colspan = std::min<uint32_t>(cell.colspan, static_cast<uint32_t>(cols - c));
          kept.rowspan = std::min<uint32_t>(cell.rowspan, static_cast<uint32_t>(rows - r));
          row.push_back(std::move(kept));
        }
        t.rows.push_back(std::move(row));
      }
      t.header_rows = std::min(table->header_rows, rows);
      t.header_col = table->header_col;
      kind = std::move(t);
    }

    model::RichText text;
    for (const model::Span& s : cut.spans()) push_run(text, std::string_view(cut.text).substr(s.start, s.end - s.start), s.marks);

    if (auto* n = kind.get_if<model::BlockKind::Numbered>()) {
      // An explicit number restarts the count: items with none, none, 7, none become 1, 2, 7, 8.
      // Any other kind of block resets it, and nested lists count on their own.
      const uint32_t number = n->seq ? *n->seq : previous + 1;
      n->seq = number;
      previous = number;
    } else {
      previous = 0;
    }

    model::Block b(std::move(kind), std::move(text));
    b.set_bg(src.bg());
    b.align = src.align;
    b.folded = false;
    // The copy has a new id, so the number must be filed again under it for the formulas to be
    // found.
    if (const auto it = numbers.find(src.id); it != numbers.end()) out[b.id] = it->second;
    b.children = thumb_blocks(src.children, budget, depth + 1, numbers, out, size_of);
    result.push_back(std::move(b));
  }
  return result;
}

}  // namespace home

#include "base/localize.h"
#include "math/numbers.h"

namespace home {

// Lists are filled in tree order, so an early list may use up the budget and leave later ones
// empty.
void thumb_subpages(std::vector<model::Block>& blocks, const std::vector<const store::Entry*>& others, size_t& budget) {
  for (model::Block& b : blocks) {
    if (b.kind.is<model::BlockKind::SubPageList>()) {
      b.children.clear();
      for (const store::Entry* e : others) {
        if (budget == 0) break;
        --budget;
        std::string row = e->icon ? *e->icon + " " : std::string();
        row += settings::display_title(e->title);
        b.children.push_back(model::Block::paragraph(row));
      }
      continue;
    }
    thumb_subpages(b.children, others, budget);
    if (auto* t = b.kind.get_if<model::BlockKind::Table>())
      for (auto& row : t->rows)
        for (auto& cell : row) thumb_subpages(cell.blocks, others, budget);
  }
}

namespace {

bool holds_countdown(const std::vector<model::Block>& blocks) {
  for (const model::Block& b : blocks) {
    if (b.kind.is<model::BlockKind::Countdown>() || holds_countdown(b.children)) return true;
    if (const auto* t = b.kind.get_if<model::BlockKind::Table>())
      for (const auto& row : t->rows)
        for (const auto& cell : row)
          if (holds_countdown(cell.blocks)) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<const ThumbContent> build_thumb(const model::Document* doc, const std::vector<const store::Entry*>& others,
                                                const ImageSizer& size_of) {
  auto record = std::make_shared<ThumbContent>();
  if (!doc) return record;
  size_t budget = THUMB_BUDGET;
  // Numbers come from the whole document before trimming, so a formula keeps the number it has
  // there.
  const editor::render::EquationNumbers numbers = editor::render::equation_numbers(*doc);
  NumberMap in(numbers.begin(), numbers.end());
  record->blocks = thumb_blocks(doc->blocks, budget, 0, in, record->equation_numbers, size_of);
  // Rows get only what the blocks left over: after 60 blocks, at most 4 rows fit.
  thumb_subpages(record->blocks, others, budget);
  record->cover = doc->cover;
  // Looks at the trimmed blocks, so a countdown that was cut away does not mark the record.
  record->countdown = holds_countdown(record->blocks);
  return record;
}

}  // namespace home
