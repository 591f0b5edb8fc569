/*
 * Searches the library's entries and builds the pieces of a result row. The text of the search
 * field is trimmed and lowered once, and that form is what the ranking, the snippet and the
 * highlight compare with. Ranking yields indices into the listing, and a cache keeps lowered
 * copies of titles and texts between calls. For a text hit, a snippet is cut around the first
 * match, shortened until it fits two lines, and drawn between the title and the line of visit
 * times.
 */
#include "sidebar/search.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "base/localize.h"
#include "base/utf8.h"
#include "text/text_element.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/chrome.h"
#include "ui/time_text.h"

namespace search {

using gui::px;
using namespace sidebar::chrome;

namespace {

constexpr std::string_view ELLIPSIS = "…";
constexpr std::string_view NBSP3 = "\u00A0\u00A0\u00A0";

// The end of the string counts as a character boundary, so a match that runs up to it passes.
bool continuation(std::string_view s, size_t at) { return at < s.size() && (uint8_t(s[at]) & 0xC0) == 0x80; }

// The code point at i and the index after it; malformed bytes count as one character each.
UChar32 next_cp(std::string_view s, size_t& i) {
  UChar32 c;
  int32_t at = int32_t(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), at, int32_t(s.size()), c);
  i = size_t(at);
  return c;
}

using settings::localized;

}  // namespace

// Pure ASCII text skips ICU. Other text is lowered by the root locale, so the result does not
// depend on the user's language. The byte length can change: the two bytes of "İ" become three, an
// i and a combining dot.
std::string lower(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0x80) == 0; });
  if (ascii) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
  }
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string query_of(std::string_view field_text) { return lower(ui::utf8::trim_white(field_text)); }

// Returns byte offsets into the haystack as given, not into its lowered copy. The needle must
// already be lower case, since only the haystack is lowered here.
std::optional<ui::Range> find_ci(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return std::nullopt;
  const std::string lc = lower(haystack);
  // Offsets found in the lowered copy are used for the original only when both have the same byte
  // length; the boundary check then refuses a range that would split a character.
  if (lc.size() == haystack.size()) {
    const size_t at = lc.find(needle);
    if (at == std::string::npos) return std::nullopt;
    const size_t end = at + needle.size();
    if (continuation(haystack, at) || continuation(haystack, end)) return std::nullopt;
    return ui::Range{at, end};
  }
  // With lengths that differ, offsets no longer carry over, so the original is searched as it
  // stands and only text already in lower case matches.
  const size_t at = haystack.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return ui::Range{at, at + needle.size()};
}

std::optional<Snippet> snippet(std::string_view text, std::string_view query) {
  const auto first = find_ci(text, query);
  if (!first) return std::nullopt;
  // A match at 0 is handled apart because first - 1 would wrap around and search the whole text
  // for a line break.
  const size_t line_start = first->first == 0 ? 0 : [&] {
    const size_t nl = text.rfind('\n', first->first - 1);
    return nl == std::string_view::npos ? size_t(0) : nl + 1;
  }();
  // Character starts between the line start and the match.
  std::vector<size_t> starts;
  for (size_t i = line_start; i < first->first;) {
    starts.push_back(i);
    next_cp(text, i);
  }
  Snippet out;
  size_t from = line_start;
  // At most 16 characters of the line are kept before the match. With 40 characters in front of
  // it, the snippet starts at starts[24] and opens with an ellipsis.
  if (starts.size() > 16) {
    from = starts[starts.size() - 16];
    out.text = ELLIPSIS;
  }
  size_t copied = 0;
  std::string_view rest = text.substr(from);
  // The budget is 160 characters, not bytes; the ellipsis and the gaps between joined lines are
  // not counted. Blank lines are dropped without using it up.
  while (copied < 160) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = ui::utf8::trim_white_end(line);
    if (!ui::utf8::trim_white_start(line).empty()) {
      // No gap goes before the first piece of text, whether or not an ellipsis stands there.
      if (!out.text.empty() && out.text != ELLIPSIS) out.text += NBSP3;
      for (size_t i = 0; i < line.size() && copied < 160; ++copied) {
        const size_t at = i;
        next_cp(line, i);
        out.text.append(line.substr(at, i - at));
      }
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  // Trimming and joining have moved the text, so matches are located again in the finished
  // snippet. Each hit is relative to the remaining part, hence the added offset. The loop always
  // advances because find_ci finds nothing for an empty query.
  for (size_t at = 0; at < out.text.size();) {
    const auto hit = find_ci(std::string_view(out.text).substr(at), query);
    if (!hit) break;
    out.ranges.push_back({at + hit->first, at + hit->second});
    at += hit->second;
  }
  return out;
}

// Cuts the snippet to the longest start that, with an ellipsis added, stays below three lines. The
// callback gives the line count of a text, and the search relies on that count not falling as the
// text grows.
Snippet fit_lines(Snippet s, const std::function<size_t(std::string_view)>& lines) {
  if (lines(s.text) < 3) return s;
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.text.size();) {
    starts.push_back(i);
    next_cp(s.text, i);
  }
  // Here low is a number of characters taken to fit and high one that does not, or the full
  // length. With 100 characters the first try keeps 50, and if that fits the next keeps 75. If
  // nothing fits, low stays 0 and only the ellipsis is left.
  size_t low = 0, high = starts.size();
  while (low + 1 < high) {
    const size_t mid = (low + high) / 2;
    std::string candidate = s.text.substr(0, starts[mid]);
    candidate += ELLIPSIS;
    if (lines(candidate) < 3) low = mid;
    else high = mid;
  }
  const size_t cut = starts.empty() ? 0 : starts[low];
  s.text.resize(cut);
  s.text += ELLIPSIS;
  // A match that reaches past the cut loses its highlight entirely, since its range would cover
  // the ellipsis or run off the end; one ending exactly at the cut stays.
  std::erase_if(s.ranges, [&](const ui::Range& r) { return r.second > cut; });
  return s;
}

std::vector<size_t> rank(std::span<const store::Entry> listing, std::string_view query) {
  std::vector<size_t> out;
  out.reserve(listing.size());
  // Without a query each entry is listed, the latest opened or modified first, and the stable sort
  // keeps listing order for equal times.
  if (query.empty()) {
    for (size_t i = 0; i < listing.size(); ++i) out.push_back(i);
    auto key = [&](size_t i) { return std::max(listing[i].meta.modified, listing[i].meta.opened); };
    std::stable_sort(out.begin(), out.end(), [&](size_t a, size_t b) { return key(a) > key(b); });
    return out;
  }
  std::vector<size_t> text_hits;
  for (size_t i = 0; i < listing.size(); ++i) {
    const store::Entry& e = listing[i];
    // An entry whose title matches is not looked up in its text, so it appears once and ahead of
    // all text hits. Both groups keep listing order.
    if (lower(e.title).find(query) != std::string::npos) out.push_back(i);
    else if (e.text && lower(*e.text).find(query) != std::string::npos) text_hits.push_back(i);
  }
  out.insert(out.end(), text_hits.begin(), text_hits.end());
  return out;
}

// Gives the same order as rank without lowering unchanged entries again. The returned reference is
// to the cache's own vector, which a later call may refill, and its indices fit only the listing
// passed in.
const std::vector<size_t>& Cache::results(std::span<const store::Entry> listing, const std::string& query) {
  bool changed = lowered_.size() != listing.size();
  lowered_.resize(listing.size());
  uint64_t fingerprint = listing.size();
  for (size_t i = 0; i < listing.size(); ++i) {
    const store::Entry& e = listing[i];
    Lowered& l = lowered_[i];
    // The times decide the order for an empty query but are not among the fields compared below,
    // so they go into the fingerprint. Its unsigned arithmetic may wrap.
    fingerprint = fingerprint * 1099511628211ull + (std::max(e.meta.modified, e.meta.opened) ^ (uint64_t(i) << 40));
    // Entries are compared by position: one inserted at the front shifts the rest, which are then
    // lowered again.
    if (l.text == e.text && l.id == e.id && l.title == e.title) continue;
    changed = true;
    l.id = e.id;
    l.title = e.title;
    l.text = e.text;
    l.title_lc = lower(e.title);
    l.text_lc = e.text ? lower(*e.text) : std::string();
  }
  if (valid_ && !changed && fingerprint == fingerprint_ && query == query_) return results_;
  valid_ = true;
  fingerprint_ = fingerprint;
  query_ = query;
  results_.clear();
  if (query.empty()) {
    results_ = rank(listing, query);
    return results_;
  }
  // This must keep to the matching rules of rank, which does the same on text lowered on the spot.
  std::vector<size_t> text_hits;
  for (size_t i = 0; i < lowered_.size(); ++i) {
    if (lowered_[i].title_lc.find(query) != std::string::npos) results_.push_back(i);
    else if (lowered_[i].text && lowered_[i].text_lc.find(query) != std::string::npos) text_hits.push_back(i);
  }
  results_.insert(results_.end(), text_hits.begin(), text_hits.end());
  return results_;
}

// ---- elements ----

gui::Div doc_icon_named(std::string_view name) {
  return gui::div().id("result-icon-" + std::string(name)).size(px(24)).flex_none().mr(10).flex_row().items_center().justify_center().child(
      icon(name, icon_colour(), 18));
}

// Folder comes before markdown, and both before the entry's own icon; an empty icon string counts
// as none.
gui::Div entry_icon(const store::Entry& entry) {
  if (entry.meta.folder) return doc_icon_named("folder");
  if (entry.meta.markdown) return doc_icon_named("doc-md");
  if (!entry.icon || entry.icon->empty()) return doc_icon_named("doc");
  return gui::div().size(px(24)).flex_none().mr(10).flex_row().items_center().justify_center().text_size(20).child(
      *entry.icon);
}

gui::Div input_button(gui::ElementId id, std::string_view icon_name, gui::Hsla colour, float size) {
  return gui::div()
      .id(std::move(id))
      .size(px(24))
      .flex_none()
      .flex_row()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .rounded(6)
      .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
      .child(icon(icon_name, colour, size));
}

gui::Div extra_segment(std::optional<std::string_view> icon_name, std::string text) {
  gui::Div seg = gui::div().flex_none().flex_row().items_center();
  if (icon_name) seg = std::move(seg).child(icon(*icon_name, icon_colour(), 12).mr(4));
  return std::move(seg).child(gui::AnyElement(ui::UiText(std::move(text))));
}

gui::Div extra_line(std::vector<gui::Div> segments) {
  gui::Div line = gui::div()
                      .mt(2)
                      .h(px(20))
                      .flex_row()
                      .items_center()
                      .overflow_hidden()
                      .whitespace_nowrap()
                      .truncate()
                      .text_size(12)
                      .line_height(20)
                      .text_color(colors::text_secondary());
  for (size_t i = 0; i < segments.size(); ++i) {
    // No-break spaces: a plain one at the end of its own box would hang and take no room.
    if (i > 0) line = std::move(line).child(gui::div().flex_none().child(std::string("\u00A0·\u00A0")));
    gui::Div seg = std::move(segments[i]);
    // Only the last segment may shrink, so a narrow row cuts the end of the line and leaves the
    // earlier segments whole.
    if (i + 1 == segments.size()) seg = std::move(seg).flex_shrink().min_w(px(0)).overflow_hidden();
    line = std::move(line).child(std::move(seg));
  }
  return line;
}

gui::Div result_info(const store::Entry& entry, std::string_view query, const std::optional<Snippet>& snip,
                     gui::Window&, gui::App& app, float width) {
  const gui::Hsla highlight = colors::search_match();
  const std::string title = settings::display_title(entry.title);
  gui::AnyElement title_text = [&]() -> gui::AnyElement {
    if (auto r = find_ci(title, query)) return gui::AnyElement(ui::UiText(title, *r, highlight));
    return gui::AnyElement(ui::UiText(title));
  }();
  gui::Div col = gui::div()
                     .flex_1()
                     .min_w(px(0))
                     .flex_col()
                     .overflow_hidden()
                     .child(gui::div()
                                .text_size(13)
                                .line_height(20)
                                .font_weight(600)
                                .text_color(theme::ink())
                                .whitespace_nowrap()
                                .overflow_hidden()
                                .truncate()
                                .child(std::move(title_text)));
  if (snip) {
    // The font and size here must equal those of the element drawn below, and width its real
    // width, or the lines counted would not be the lines shown.
    gui::TextStyle style;
    style.font_family = ".SystemUIFont";
    style.font_size = 12;
    style.color = colors::text_secondary();
    gui::TextSystem& ts = gui::text_system(app);
    auto measure = [&](std::string_view text) -> size_t {
      // An empty text still counts as one line.
      if (text.empty()) return 1;
      auto runs = ui::ui_runs(text, style, {}, style.color);
      auto lines = ts.shape_text(std::string(text), 12, runs, width);
      size_t n = 0;
      for (const gui::WrappedLine& l : lines) n += l.row_count();
      return n == 0 ? 1 : n;
    };
    Snippet fitted = fit_lines(*snip, measure);
    auto runs = ui::ui_runs(fitted.text, style, fitted.ranges, highlight);
    col = std::move(col).child(gui::div()
                                   .text_size(12)
                                   .line_height(20)
                                   .font_family(".SystemUIFont")
                                   .text_color(colors::text_secondary())
                                   .child(gui::styled_text(std::move(fitted.text)).runs(std::move(runs))));
  }
  std::vector<gui::Div> segments;
  segments.push_back(extra_segment(std::nullopt, std::string(localized("所有者：我"))));
  // A zero opened time leaves the visit out, while the modified time is always shown.
  if (entry.meta.opened != 0) {
    segments.push_back(
        extra_segment("eye", settings::filled("你在 {}打开过", {ui::format_visit(entry.meta.opened)})));
  }
  segments.push_back(
      extra_segment("pen-line", settings::filled("我在 {}修改过", {ui::format_visit(entry.meta.modified)})));
  return std::move(col).child(extra_line(std::move(segments)));
}

}  // namespace search
