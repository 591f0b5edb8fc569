// What the edits changed: the top-level reach of the edits that can tell it,
// so that whoever keeps something derived from the blocks (the page rows)
// can redo the blocks an edit touched instead of walking the whole document.

#include <algorithm>

#include "engine/core.h"

namespace editor::core {

namespace {

// Enough for the edits of the frames a page may fall behind by.
constexpr std::size_t KEPT_REACHES = 64;

}  // namespace

SpliceMap::SpliceMap(const std::vector<TopSplice>& splices, std::size_t count) : splices_(splices) {
  using Span = std::pair<std::size_t, std::size_t>;
  std::vector<Span> spans;
  for (const TopSplice& s : splices_) {
    const std::size_t end = s.at + s.removed;
    std::vector<Span> next;
    next.reserve(spans.size() + 1);
    std::size_t lo = s.at, hi = end;
    bool placed = false;
    auto place = [&] {
      if (placed) return;
      placed = true;
      // Kept even when empty: the places after it moved.
      next.emplace_back(lo, hi - s.removed + s.inserted);
    };
    for (const Span& t : spans) {
      if (t.first < end && t.second > s.at) {
        lo = std::min(lo, t.first);
        hi = std::max(hi, t.second);
      } else if (t.second <= s.at) {
        next.push_back(t);
      } else {
        place();
        next.emplace_back(t.first - s.removed + s.inserted, t.second - s.removed + s.inserted);
      }
    }
    place();
    spans = std::move(next);
  }
  for (const Span& t : spans)
    if (t.second > t.first) touched_.push_back(t);
  // The untouched runs between, each traced back through the splices.
  auto before = [&](std::size_t i) {
    for (auto it = splices_.rbegin(); it != splices_.rend(); ++it)
      if (i >= it->at + it->inserted) i = i - it->inserted + it->removed;
    return i;
  };
  std::size_t from = 0;
  for (const Span& t : spans) {
    if (t.first > from) kept_.push_back(Kept{from, std::min(t.first, count), before(from)});
    from = t.second;
  }
  if (count > from) kept_.push_back(Kept{from, count, before(from)});
}

std::optional<std::size_t> SpliceMap::after(std::size_t i) const {
  for (const TopSplice& s : splices_) {
    if (i < s.at) continue;
    if (i < s.at + s.removed) return std::nullopt;
    i = i - s.removed + s.inserted;
  }
  return i;
}

std::optional<SpliceMap> Core::moves_since(uint64_t since) const {
  auto splices = splices_since(since);
  if (!splices) return std::nullopt;
  return SpliceMap(*splices, doc_.blocks.size());
}

void Core::forget_reach() {
  reaches_.clear();
  shared_version_.reset();
  visibility_ = {};
  early_.clear();
  path_cache_.clear();
  path_cache_version_ = UINT64_MAX;
  settled_version_ = UINT64_MAX;
  path_moves_.reset();
  path_moves_version_ = UINT64_MAX;
}

std::optional<std::vector<TopSplice>> Core::splices_since(uint64_t since) const {
  std::vector<TopSplice> out;
  if (!each_reach_since(since, [&](const Reach& r) {
        out.push_back(r.splice);
        return true;
      }))
    return std::nullopt;
  return std::vector<TopSplice>(out.rbegin(), out.rend());
}

std::optional<std::vector<BlockId>> Core::text_edits_since(uint64_t since) const {
  std::vector<BlockId> out;
  if (!each_reach_since(since, [&](const Reach& r) {
        if (r.text_only) out.push_back(*r.text_only);
        return r.text_only.has_value();
      }))
    return std::nullopt;
  return std::vector<BlockId>(out.rbegin(), out.rend());
}

std::optional<std::unordered_map<BlockId, TextWindow>> Core::text_windows_since(uint64_t since) const {
  std::vector<const Reach*> run;
  if (!each_reach_since(since, [&](const Reach& r) {
        if (r.bytes) run.push_back(&r);
        return r.bytes.has_value();
      }))
    return std::nullopt;
  std::unordered_map<BlockId, TextWindow> out;
  for (auto it = run.rbegin(); it != run.rend(); ++it) {
    const TopSplice& b = *(*it)->bytes;
    const auto grown = static_cast<std::ptrdiff_t>(b.inserted) - static_cast<std::ptrdiff_t>(b.removed);
    auto [w, fresh] = out.try_emplace(*(*it)->text_only, TextWindow{b.at, b.at + b.inserted, grown});
    if (fresh) continue;
    // The earlier window's end, carried past this edit.
    TextWindow& was = w->second;
    was.to = std::max(was.to, b.at + b.removed) + b.inserted - b.removed;
    was.from = std::min(was.from, b.at);
    was.grown += grown;
  }
  return out;
}

void Core::note_reach(uint64_t since, TopSplice s, std::optional<BlockId> text_only, std::optional<TopSplice> bytes) {
  if (since >= version_) return;
  if (!text_only) bytes.reset();
  reaches_.push_back(Reach{since, version_, s, text_only, bytes});
  if (reaches_.size() > KEPT_REACHES) reaches_.erase(reaches_.begin(), reaches_.end() - KEPT_REACHES / 2);
}

bool Core::end_tell(const Cleaned& outer, const std::optional<TopSplice>& reach) {
  const Cleaned mine = std::exchange(cleaned_, outer);
  cleaned_.count += mine.count;
  if (mine.span)
    cleaned_.span = cleaned_.span ? std::pair(std::min(cleaned_.span->first, mine.span->first),
                                              std::max(cleaned_.span->second, mine.span->second))
                                  : mine.span;
  if (mine.count == 0) return true;
  // One clean-up, inside the places the edit put in: its places are those
  // of the document as the edit left it.
  return reach && mine.count == 1 && mine.span && mine.span->first >= reach->at &&
         mine.span->second <= reach->at + reach->inserted;
}

void Core::retell_reach(uint64_t since, const Cleaned& outer, const std::optional<TopSplice>& reach) {
  if (!end_tell(outer, reach)) {
    // No record reaches the version the clean-up left.
    ++version_;
  } else if (reach && version_ != since && !reaches_.empty() && reaches_.back().to == version_) {
    reaches_.back().splice = *reach;
  }
}

std::optional<std::size_t> Core::top_index(BlockId id) const {
  auto p = path(id);
  if (!p || p->empty() || !p->front().is_child()) return std::nullopt;
  return p->front().index;
}

}  // namespace editor::core
