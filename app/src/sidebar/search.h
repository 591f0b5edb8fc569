#pragma once
// The library search: the query, ranking over the window's cached listing, the excerpt around
// the first match and its fit into two lines, and the small element builders other pages reuse
// (an entry's icon, a named icon in a 24 px box, the search field's icon button).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fwd.h"
#include "store/store.h"
#include "ui/ui_text.h"

namespace search {

// Full Unicode lower case.
std::string lower(std::string_view text);
// The field text with Unicode white space trimmed from both ends, then lower-cased.
std::string query_of(std::string_view field_text);
// The first case-insensitive occurrence of an already lower-cased needle, as a byte range.
std::optional<ui::Range> find_ci(std::string_view haystack, std::string_view needle);

struct Snippet {
  std::string text;
  std::vector<ui::Range> ranges;
  bool operator==(const Snippet&) const = default;
};
// The excerpt around the first occurrence of the lower-cased query, with every occurrence in it.
std::optional<Snippet> snippet(std::string_view text, std::string_view query);
// Cuts a snippet to the longest prefix that, with "…" appended, takes fewer than three lines
// by `lines` (the number of visual lines a text takes); unchanged when it already does.
Snippet fit_lines(Snippet s, const std::function<size_t(std::string_view)>& lines);

// Ranks the listing for a query: for an empty query every entry by max(modified, opened),
// newest first; else title matches, then text matches, each in listing order.
std::vector<size_t> rank(std::span<const store::Entry> listing, std::string_view query);

// Keeps the lower-cased titles and texts of a listing and the last ranking, so that typing
// and scrolling do not lower-case and scan the whole library again.
class Cache {
 public:
  const std::vector<size_t>& results(std::span<const store::Entry> listing, const std::string& query);

 private:
  struct Lowered {
    std::string id, title;
    std::shared_ptr<const std::string> text;  // held, so its address is not reused
    std::string title_lc, text_lc;
  };
  std::vector<Lowered> lowered_;
  std::string query_;
  uint64_t fingerprint_ = 0;
  bool valid_ = false;
  std::vector<size_t> results_;
};

// ---- elements ----

// A 24 × 24 box holding the named icon at 18 px.
gui::Div doc_icon_named(std::string_view name);
// The entry's emoji, or its Markdown or document icon.
gui::Div entry_icon(const store::Entry& entry);
// A 24 × 24 icon button of the search field.
gui::Div input_button(gui::ElementId id, std::string_view icon_name, gui::Hsla colour, float size);
// One segment of a result's detail line.
gui::Div extra_segment(std::optional<std::string_view> icon_name, std::string text);
gui::Div extra_line(std::vector<gui::Div> segments);
// The text column of one result row; `width` is the wrap width of the excerpt.
gui::Div result_info(const store::Entry& entry, std::string_view query, const std::optional<Snippet>& snip,
                     gui::Window& window, gui::App& app, float width);

}  // namespace search
