/*
 * Derives the interface language and the theme id from a preferences record, and copies the
 * settings needed without a lock into separate atomics.
 */
#include "prefs/prefs.h"

#include "base/localize.h"
#include "themes/look.h"

namespace settings {

std::atomic<bool> MOTION_HIGH{false};

bool english_from_languages(const std::vector<std::string>& languages) {
  for (const auto& entry : languages) {
    // Cuts at the first hyphen or underscore: "zh-Hans-CN" gives "zh". An entry with neither is
    // kept whole.
    std::string lang = entry.substr(0, entry.find_first_of("-_"));
    for (char& c : lang)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lang == "zh") return false;
    if (lang == "en") return true;
  }
  // Other languages are passed over, so "fr" followed by "zh" still selects Chinese.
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

void apply_flags(const Preferences& prefs) {
  themes::TOVIK.store(prefs.tovik);
  ENGLISH.store(prefs.english);
  MOTION_HIGH.store(prefs.motion == "high");
}

}  // namespace settings
