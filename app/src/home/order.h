#pragma once
// The five orders of the home page and of folder pages with the folders-first option, the
// entry lists they show, the view settings kept in the library settings, and the geometry of
// the page header, the card grid and the list columns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

namespace home {

// Order codes.
inline constexpr uint8_t SORT_MANUAL = 0;
inline constexpr uint8_t SORT_VISITED = 1;
inline constexpr uint8_t SORT_MODIFIED = 2;
inline constexpr uint8_t SORT_CREATED = 3;
inline constexpr uint8_t SORT_TITLE = 4;
inline constexpr uint8_t SORT_COUNT = 5;

// Entries shown on a page, pointing into the window's listing; valid until it changes.
using EntryRefs = std::vector<const store::Entry*>;

// The label of an order in the interface language.
std::string sort_label(uint8_t sort);
// The text an order is stored as ("manual", "visited", ...).
std::string_view sort_stored(uint8_t sort);
// The order a stored text names: absent and "manual" 0, "modified" 2, "created" 3, "title" 4,
// anything else 1.
uint8_t sort_from_setting(const std::optional<std::string>& stored);

// The view settings a window starts with and stores.
struct ViewSettings {
  bool grid = true;
  bool folders_first = false;
  uint8_t sort = SORT_MANUAL;
  bool operator==(const ViewSettings&) const = default;
};
ViewSettings view_from(const store::Settings& settings);
// Writes the three home keys into a settings record, leaving the others alone.
void write_view(store::Settings& settings, const ViewSettings& view);

// Stable sort with the home comparator.
void sorted_entries(EntryRefs& entries, uint8_t sort, bool folders_first);
// Listing entries whose parent equals `parent` (absent matches absent), in home order.
EntryRefs level_entries(const std::vector<store::Entry>& listing, const std::optional<std::string>& parent,
                        uint8_t sort, bool folders_first);
// The entries of a tab: 0 the top level, 1 the starred documents; in home order.
EntryRefs home_entries(const std::vector<store::Entry>& listing, uint8_t tab, uint8_t sort, bool folders_first);

// ---- page geometry ----

// Width of the header's search box for viewport width W, shown sidebar width S (0 when
// hidden) and the page title's width; shown at 120 and more, with its hint at 200 and more.
float search_width(float W, float S, bool sidebar_shown, float title_width);

struct GridMetrics {
  float w = 0;    // usable width
  float gap = 0;  // 24 with a folder among the entries, else 16
  size_t cols = 1;
  float cw = 0, ch = 0;  // card size
  size_t rows = 0;
};
GridMetrics grid_metrics(float W, float S, size_t count, bool any_folder);

// List column kinds: 0 modified, 1 created, 2 visited, 3 starred.
std::vector<uint8_t> list_columns(uint8_t tab);
// The column that shows the key of an order, if any.
std::optional<uint8_t> active_column(uint8_t sort);
// The Chinese name of a column kind (its id suffix and, localised, its label).
std::string_view column_name(uint8_t kind);
// The time a column shows for an entry.
uint64_t column_value(const store::Entry& entry, uint8_t kind);

// ---- batch selection ----

// Whether every id of the first 50 shown entries is checked (true for no entries and a
// non-empty selection); `first` holds those ids.
bool all_checked(const std::vector<std::string>& batch, const std::vector<std::string>& first);
// The selection after "select all": cleared when all were checked, else exactly `first`.
std::vector<std::string> select_all(const std::vector<std::string>& batch, const std::vector<std::string>& first);

// "1 项" / "1 item", "{} 项" / "{} items".
std::string count_text(size_t n);

}  // namespace home
