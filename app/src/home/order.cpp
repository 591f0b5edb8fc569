/*
 * Turns the library listing into the ordered pointer lists that the home and folder pages show,
 * and holds the rules that go with them. Both list builders filter the listing and then pass
 * through one sort, whose comparator ends on the entry id so that the result does not depend on
 * listing order. Orders travel as small codes that index one table of stored texts and labels. The
 * rest is arithmetic and lookups on plain arguments: header and grid sizes, list columns and batch
 * selection. No state is kept between calls.
 */
#include "base/localize.h"
#include "home/order.h"

#include <algorithm>
#include <cmath>


namespace home {

namespace {

// One row of the table below. The SORT_ code is the index, so rows must stay in the order of the
// codes.
struct SortInfo {
  std::string_view stored;
  std::string_view label;
};
constexpr SortInfo SORTS[SORT_COUNT] = {
    {"manual", "手动排序"},
    {"visited", "最近访问时间"},
    {"modified", "最近修改时间"},
    {"created", "创建时间（最新优先）"},
    {"title", "标题（升序）"},
};

// A child is placed by its order within the parent, a top-level entry by its root order. A missing
// root order counts as 0, which means not placed yet.
uint64_t position_key(const store::Entry& e) {
  if (e.meta.parent) return e.meta.order;
  return e.meta.root_order.value_or(0);
}

// An entry with no opening time falls back to its modification time, so opened 0 and modified 500
// ranks above opened 400.
uint64_t visited_key(const store::Entry& e) { return e.meta.opened != 0 ? e.meta.opened : e.meta.modified; }

// a before b under the home comparator.
bool before(const store::Entry& a, const store::Entry& b, uint8_t sort, bool folders_first) {
  // Manual order returns from this branch, so folders_first has no effect on it.
  if (sort == SORT_MANUAL) {
    const uint64_t ka = position_key(a), kb = position_key(b);
    // Entries without a position come before placed ones, newest change first: keys 3, 0, 7, 0
    // give the two zeros, then 3, then 7.
    if ((ka == 0) != (kb == 0)) return ka == 0;
    if (ka != kb) return ka < kb;
    if (a.meta.modified != b.meta.modified) return a.meta.modified > b.meta.modified;
    return a.id < b.id;
  }
  if (folders_first) {
    const bool fa = a.meta.folder.has_value(), fb = b.meta.folder.has_value();
    if (fa != fb) return fa;
  }
  // Times run newest first. Equal keys leave the switch and are settled by id.
  switch (sort) {
    case SORT_VISITED:
      if (visited_key(a) != visited_key(b)) return visited_key(a) > visited_key(b);
      break;
    case SORT_MODIFIED:
      if (a.meta.modified != b.meta.modified) return a.meta.modified > b.meta.modified;
      break;
    case SORT_CREATED:
      if (a.meta.created != b.meta.created) return a.meta.created > b.meta.created;
      break;
    // Title order, and any code without a case of its own. An empty title sorts first.
    default:
      if (a.title != b.title) return a.title < b.title;
      break;
  }
  return a.id < b.id;
}

}  // namespace

std::string sort_label(uint8_t sort) {
  if (sort >= SORT_COUNT) sort = SORT_MANUAL;
  return settings::label(SORTS[sort].label);
}

std::string_view sort_stored(uint8_t sort) { return SORTS[sort < SORT_COUNT ? sort : SORT_MANUAL].stored; }

uint8_t sort_from_setting(const std::optional<std::string>& stored) {
  if (!stored || *stored == "manual") return SORT_MANUAL;
  if (*stored == "modified") return SORT_MODIFIED;
  if (*stored == "created") return SORT_CREATED;
  if (*stored == "title") return SORT_TITLE;
  // Covers "visited" and any text not recognised, whereas an absent setting gives manual order.
  return SORT_VISITED;
}

ViewSettings view_from(const store::Settings& s) {
  // The setting stores "list" while the view holds "grid", hence the negation here and in
  // write_view.
  return ViewSettings{!s.home_list, s.home_folders_first, sort_from_setting(s.home_sort)};
}

void write_view(store::Settings& s, const ViewSettings& view) {
  s.home_folders_first = view.folders_first;
  s.home_list = !view.grid;
  s.home_sort = std::string(sort_stored(view.sort));
}

void sorted_entries(EntryRefs& entries, uint8_t sort, bool folders_first) {
  std::stable_sort(entries.begin(), entries.end(), [&](const store::Entry* a, const store::Entry* b) {
    return before(*a, *b, sort, folders_first);
  });
}

EntryRefs level_entries(const std::vector<store::Entry>& listing, const std::optional<std::string>& parent,
                        uint8_t sort, bool folders_first) {
  EntryRefs out;
  for (const store::Entry& e : listing)
    if (e.meta.parent == parent) out.push_back(&e);
  sorted_entries(out, sort, folders_first);
  return out;
}

EntryRefs home_entries(const std::vector<store::Entry>& listing, uint8_t tab, uint8_t sort, bool folders_first) {
  // Any tab but 1 shows the top level. Tab 1 gathers starred documents from all folders and leaves
  // out folders themselves.
  if (tab != 1) return level_entries(listing, std::nullopt, sort, folders_first);
  EntryRefs out;
  for (const store::Entry& e : listing)
    if (!e.meta.folder && e.meta.starred != 0) out.push_back(&e);
  sorted_entries(out, sort, folders_first);
  return out;
}

float search_width(float W, float S, bool sidebar_shown, float title_width) {
  const float A = W - S;
  // Space taken on the left by the title, the inset before it and a 16 px gap. The inset is wider
  // when the sidebar is hidden.
  const float L = title_width + (sidebar_shown ? 26.0f : 136.0f) + 16.0f;
  // Half the width of a box centred in the page that clears both sides. With A = 500 and L = 142
  // it is min(194, 108) = 108, so the result is min(216, 180, 360) = 180. A narrow page can give a
  // negative width.
  const float inner = std::fmin(0.5f * A - 56.0f, 0.5f * A - L);
  return std::fmin(std::fmin(2.0f * inner, A - 320.0f), 360.0f);
}

GridMetrics grid_metrics(float W, float S, size_t count, bool any_folder) {
  GridMetrics g;
  g.w = std::fmax(W - S - 48.0f, 1.0f);
  g.gap = any_folder ? 24.0f : 16.0f;
  auto columns = [&](float width) -> size_t {
    // n columns need n widths and n - 1 gaps, so one gap is added to the available width before
    // dividing.
    const float n = std::floor((g.w + g.gap) / (width + g.gap));
    return n > 0 && std::isfinite(n) ? static_cast<size_t>(n) : 0;
  };
  // Four columns are used once four 200 px cards fit, and more only when 240 px cards allow it.
  // With w = 912 and gap 16, columns(200) is 4 and columns(240) is 3, so cols is 4 and cw is 216.
  // Below that, 160 px cards decide, between 1 and 3 columns.
  if (columns(200) >= 4) {
    g.cols = std::max<size_t>(columns(240), 4);
  } else {
    g.cols = std::clamp<size_t>(columns(160), 1, 3);
  }
  g.cw = (g.w - static_cast<float>(g.cols - 1) * g.gap) / static_cast<float>(g.cols);
  g.ch = g.cw * 1.1186441f;
  // Rounds up, so 9 cards in 4 columns take 3 rows and no cards take none. cols is at least 1
  // here.
  g.rows = (count + g.cols - 1) / g.cols;
  return g;
}

std::vector<uint8_t> list_columns(uint8_t tab) {
  if (tab == 1) return {0, 1, 2, 3};
  return {0, 1, 2};
}

// Manual and title order have no time column to mark.
std::optional<uint8_t> active_column(uint8_t sort) {
  switch (sort) {
    case SORT_VISITED:
      return 2;
    case SORT_MODIFIED:
      return 0;
    case SORT_CREATED:
      return 1;
    default:
      return std::nullopt;
  }
}

std::string_view column_name(uint8_t kind) {
  constexpr std::string_view names[4] = {"修改时间", "创建时间", "最近访问", "收藏时间"};
  return names[kind < 4 ? kind : 0];
}

uint64_t column_value(const store::Entry& e, uint8_t kind) {
  switch (kind) {
    case 0:
      return e.meta.modified;
    case 1:
      return e.meta.created;
    case 2:
      // Uses the sort's own key, so the time shown agrees with the visited order.
      return visited_key(e);
    default:
      return e.meta.starred;
  }
}

bool all_checked(const std::vector<std::string>& batch, const std::vector<std::string>& first) {
  // Without this, an empty selection would count as complete when no entries are shown.
  if (batch.empty()) return false;
  return std::all_of(first.begin(), first.end(),
                     [&](const std::string& id) { return std::find(batch.begin(), batch.end(), id) != batch.end(); });
}

std::vector<std::string> select_all(const std::vector<std::string>& batch, const std::vector<std::string>& first) {
  // The result replaces the selection, so checked ids outside `first` are dropped in either case.
  if (all_checked(batch, first)) return {};
  return first;
}

std::string count_text(size_t n) {
  if (n == 1) return settings::localized("1 项");
  return std::to_string(n) + settings::localized(" 项");
}

}  // namespace home
