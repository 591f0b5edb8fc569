// What the edits changed: the top-level reach of the edits that can tell it,
// so that whoever keeps something derived from the blocks (the page rows)
// can redo the blocks an edit touched instead of walking the whole document.

#include "editor/core.h"

namespace editor::core {

namespace {

// Enough for the edits of the frames a page may fall behind by.
constexpr std::size_t KEPT_REACHES = 64;

}  // namespace

std::optional<std::vector<TopSplice>> Core::splices_since(uint64_t since) const {
  if (since > version) return std::nullopt;
  std::vector<TopSplice> out;
  uint64_t at = version;
  // Back from now: each entry has to take up exactly where the one after it began.
  for (auto it = reaches.rbegin(); at != since; ++it) {
    if (it == reaches.rend() || it->to != at || it->from >= it->to || it->from < since) return std::nullopt;
    out.push_back(it->splice);
    at = it->from;
  }
  return std::vector<TopSplice>(out.rbegin(), out.rend());
}

void Core::note_reach(uint64_t since, TopSplice s) {
  if (since >= version) return;
  reaches.push_back(Reach{since, version, s});
  if (reaches.size() > KEPT_REACHES) reaches.erase(reaches.begin(), reaches.end() - KEPT_REACHES / 2);
}

std::optional<std::size_t> Core::top_index(BlockId id) const {
  auto p = path(id);
  if (!p || p->empty() || !p->front().is_child()) return std::nullopt;
  return p->front().index;
}

}  // namespace editor::core
