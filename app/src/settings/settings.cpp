/*
 * Turns a preferences record into process-wide flags and answers language, title and dark-mode
 * questions from them. apply_flags() publishes the flags, localize() reads ENGLISH on each call,
 * and display_title() builds on localize(). Until a record is applied, the initial values below
 * hold.
 */
#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <utility>

#include "themes/theme.h"
#include "themes/themes.h"

namespace settings {

std::atomic<bool> ENGLISH{true};
std::atomic<bool> TOVIK{false};
std::atomic<bool> MOTION_HIGH{false};

namespace {

// Chinese interface text -> English. Kept sorted by key (byte order) for binary search;
// the settings subsystem extends it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kTable{{
    {"未命名文档", "Untitled"},
    {"空白文档", "Untitled"},
}};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Other languages are skipped: "fr-FR", "zh-Hans-CN", "en" gives false at the second entry. An
// empty list gives true.
bool english_from_languages(const std::vector<std::string>& languages) {
  for (const auto& entry : languages) {
    std::string lang = entry.substr(0, entry.find_first_of("-_"));
    for (char& c : lang)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lang == "zh") return false;
    if (lang == "en") return true;
  }
  return true;
}

Preferences Preferences::defaults(const std::vector<std::string>& languages) {
  Preferences p;
  p.english = english_from_languages(languages);
  return p;
}

std::string Preferences::theme_id() const {
  if (!theme.empty()) return theme;
  return tovik ? "tovik" : "varnel";
}

// Three separate stores, so a concurrent reader may briefly see flags of two records.
void apply_flags(const Preferences& prefs) {
  TOVIK.store(prefs.tovik);
  ENGLISH.store(prefs.english);
  MOTION_HIGH.store(prefs.motion == "high");
}

std::string_view localize(std::string_view chinese) {
  if (!ENGLISH.load(std::memory_order_relaxed)) return chinese;
  // Sorted once on first use, as lower_bound needs order. An unmatched text is returned as the
  // caller's own view, valid only as long as its storage.
  static const auto sorted = [] {
    auto t = kTable;
    std::sort(t.begin(), t.end());
    return t;
  }();
  auto it = std::lower_bound(sorted.begin(), sorted.end(), chinese,
                             [](const auto& row, std::string_view key) { return row.first < key; });
  if (it != sorted.end() && it->first == chinese) return it->second;
  return chinese;
}

// Trims ASCII white space only; inner blanks stay.
std::string display_title(std::string_view title) {
  size_t b = 0, e = title.size();
  while (b < e && is_space(title[b])) ++b;
  while (e > b && is_space(title[e - 1])) --e;
  if (b == e) return std::string(localize("未命名文档"));
  return std::string(title.substr(b, e - b));
}

bool sync_dark(std::string_view appearance, bool system_dark) {
  bool dark = appearance == "dark" ? true : appearance == "light" ? false : system_dark;
  // The exchange yields the old value in the same atomic step, so concurrent calls cannot both
  // report one change.
  bool old = theme::DARK.exchange(dark);
  if (old == dark) return false;
  themes::GENERATION.fetch_add(1);
  return true;
}

}  // namespace settings
