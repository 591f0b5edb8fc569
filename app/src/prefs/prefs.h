#pragma once
// The preferences record, its file and the animation flag that hot paths read without a lock.
// Nothing here needs the gui layer; the reactions to a change (window refresh, appearance)
// are in settings/changes.h.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/guarded.h"
#include "result.h"

namespace settings {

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

// Publishes the flags of a record: the interface language, the base look and the motion level.
void apply_flags(const Preferences& prefs);

// ---- The published record ----

// The current record; empty until the first apply, never emptied again.
extern base::Guarded<std::optional<Preferences>> PREFS;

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

}  // namespace settings
