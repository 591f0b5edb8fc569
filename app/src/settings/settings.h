#pragma once
// The preferences record, its file and the process-wide flags that hot paths read without a
// lock, and the interface-language lookup. Nothing here needs the gui layer; the reactions to
// a change (window refresh, appearance) are in settings/changes.h.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "themes/themes.h"

namespace settings {

// On while the English interface is chosen. Starts on: text produced before the
// preferences are applied is English.
extern std::atomic<bool> ENGLISH;
// On while the tovik block look and palette are in force. Starts off.
extern std::atomic<bool> TOVIK;
// On when the animation level is "high".
extern std::atomic<bool> MOTION_HIGH;

struct Preferences {
  std::string theme;    // chosen document theme id; empty: the base look's default
  bool tovik = true;    // the chosen theme's base look is tovik
  bool english = true;  // English interface (the default comes from the system languages)
  bool remote_images = true;
  bool quick_hotkey = true;
  bool auto_update = true;
  std::string appearance;  // "", "light" or "dark"; anything else follows the system
  std::string seen_version;
  std::string motion;  // "high" or restrained

  // The defaults, with the interface language chosen from the system's preferred
  // languages (locale ids such as "zh-Hans-CN" or "en_US", most preferred first).
  static Preferences defaults(const std::vector<std::string>& languages);
  // The defaults for this system: defaults(preferred_languages()).
  static Preferences system_default();

  // "theme" when set, else "tovik" or "varnel" after the base look flag.
  std::string theme_id() const;
  bool operator==(const Preferences&) const = default;
};

// English unless the first entry whose language part is "zh" or "en" says Chinese.
bool english_from_languages(const std::vector<std::string>& languages);

// The system's preferred languages, most preferred first: the entries of LANGUAGE (a colon
// list), then the first set one of LC_ALL, LC_MESSAGES and LANG without its codeset and
// modifier; when none of these is set, the desktop's UI languages.
std::vector<std::string> preferred_languages();
// The same from a given environment and fallback list.
std::vector<std::string> preferred_languages(
    const std::function<const char*(const char*)>& getenv,
    const std::function<std::vector<std::string>()>& fallback);
// Replaces where preferred_languages() comes from (tests); an empty function restores the system.
void set_languages_source(std::function<std::vector<std::string>()> source);

// Publishes the flags of a record.
void apply_flags(const Preferences& prefs);

// ---- The published record ----

// The current record; empty until the first apply, never emptied again.
extern themes::Guarded<std::optional<Preferences>> PREFS;

// Publishes a record: the flags, the theme selection, then the stored copy.
void apply(Preferences prefs);
// A copy of the published record; loads the file first when nothing is published yet.
Preferences prefs();

// ---- The file "preferences.json" in the library root ----

std::filesystem::path path();
// Reads the file (the default record when it is missing or rejected) and applies it.
void load();
// The record of a file's bytes; nothing when the file is rejected. Keys the file lacks take
// the values of `defaults`.
std::optional<Preferences> parse(std::string_view bytes, const Preferences& defaults);
// The file's bytes for a record: nine keys in record order, two-blank indent, no final line break.
std::string serialize(const Preferences& prefs);
// Writes the file atomically; on success publishes the record.
gui::Result<void> save(const Preferences& prefs);

// ---- Interface language ----

// The English counterpart of a Chinese interface text when `english` is on and the table
// holds the text exactly; otherwise the text itself. Never allocates.
std::string_view localize(std::string_view chinese, bool english);
// localize() under ENGLISH.
std::string_view localize(std::string_view chinese);
// An owned copy of localize() under ENGLISH.
std::string label(std::string_view text);
// The title trimmed of white space, or the localised "未命名文档" when that is empty.
std::string display_title(std::string_view title);
// A message of the library store in the interface language: its fixed parts translated,
// its fields (file names, ids, system messages) kept as they are, except a field that is
// itself a store message, which is translated too.
std::string diagnostic(std::string_view message);

// The lookup table and the store's message patterns, for checks of the data.
struct Pair {
  std::string_view chinese, english;
};
const std::vector<Pair>& lookup_table();
const std::vector<Pair>& message_patterns();

// ---- Dark mode ----

// Dark mode from the appearance preference: "dark" and "light" force it, anything else
// follows the system. Swaps the result into theme::DARK; when it changed, bumps
// themes::GENERATION and returns true.
bool sync_dark(std::string_view appearance, bool system_dark);

}  // namespace settings
