#pragma once
// The preferences record and the process-wide flags that hot paths read without a lock,
// plus the interface-language lookup. Only what the theme and colour code needs so far;
// the file, the shortcuts and the settings pages build on this.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// On while the English interface is chosen. Starts on: text produced before the
// preferences are applied is English.
extern std::atomic<bool> ENGLISH;
// On while the tovik block look and palette are in force. Starts off.
extern std::atomic<bool> TOVIK;
// On when the animation level is "high".
extern std::atomic<bool> MOTION_HIGH;

struct Preferences {
  std::string theme;          // chosen document theme id; empty: the base look's default
  bool tovik = true;          // the chosen theme's base look is tovik
  bool english = true;        // English interface (the default comes from the system languages)
  bool remote_images = true;
  bool quick_hotkey = true;
  bool auto_update = true;
  std::string appearance;     // "", "light" or "dark"; anything else follows the system
  std::string seen_version;
  std::string motion;         // "high" or restrained

  // The defaults, with the interface language chosen from the system's preferred
  // languages (locale ids such as "zh-Hans-CN" or "en_US", most preferred first).
  static Preferences defaults(const std::vector<std::string>& languages);

  // "theme" when set, else "tovik" or "varnel" after the base look flag.
  std::string theme_id() const;
};

// English unless the first entry whose language part is "zh" or "en" says Chinese.
bool english_from_languages(const std::vector<std::string>& languages);

// Publishes the flags of a record (the theme selection and the stored record come with
// the settings subsystem proper).
void apply_flags(const Preferences& prefs);

// The English counterpart of a Chinese interface text while the English interface is on;
// otherwise, or when the table lacks it, the text unchanged.
std::string_view localize(std::string_view chinese);
// The title trimmed of white space, or the localised "未命名文档" when that is empty.
std::string display_title(std::string_view title);

// Dark mode from the appearance preference: "dark" and "light" force it, anything else
// follows the system. Swaps the result into theme::DARK; when it changed, bumps
// themes::GENERATION and returns true.
bool sync_dark(std::string_view appearance, bool system_dark);

}  // namespace settings
