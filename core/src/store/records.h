#pragma once
// The records kept in the library's JSON files ("index.json",
// "trash/index.json", "settings.json", "format.json") and their exact text form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/result.h"

namespace store {

enum class PageWidth : std::uint8_t { Standard = 0, Wide = 1, Full = 2 };

struct InfoRow {
  bool hidden = false;
  bool created = false;
  bool modified = true;

  bool operator==(const InfoRow&) const = default;
};

// The index record of one document or folder.
struct Meta {
  std::optional<std::string> folder;
  std::optional<std::uint64_t> root_order;
  std::uint64_t created = 0;
  std::uint64_t modified = 0;
  bool pinned = false;
  std::uint64_t opened = 0;
  PageWidth width = PageWidth::Standard;
  bool catalogue_closed = true;
  std::optional<std::string> parent;
  std::uint64_t order = 0;
  std::uint64_t starred = 0;
  bool reading = false;
  InfoRow info;
  bool refs_hidden = false;
  bool markdown = false;
  std::optional<std::string> path;
  std::optional<std::string> name;

  // A new record as the store makes it for a document the index lacks.
  static Meta fresh(std::uint64_t time);

  bool operator==(const Meta&) const = default;
};

struct Trashed {
  Meta meta;
  std::uint64_t deleted = 0;
  std::optional<std::string> root;

  bool operator==(const Trashed&) const = default;
};

struct Settings {
  std::optional<std::array<float, 2>> quick_note_size;
  std::optional<float> sidebar_width;
  bool refs_hide_no_ask = false;
  bool home_list = false;
  std::optional<std::string> home_sort;
  bool home_folders_first = false;
  bool home_manual_initialized = false;
  std::optional<std::array<float, 2>> window_size;

  bool operator==(const Settings&) const = default;
};

struct FormatMarker {
  std::uint32_t format = 2;
};

// The most the program writes in each of its record files, with room to spare (an index
// holds a record of some hundred bytes per entry): a larger file is none the program wrote,
// and it is not read.
// The marker is a line, but one padded by hand or by a newer program is still read.
inline constexpr std::uint64_t kMarkerBound = std::uint64_t(1) << 20;
inline constexpr std::uint64_t kSettingsBound = std::uint64_t(1) << 20;
inline constexpr std::uint64_t kIndexBound = std::uint64_t(256) << 20;
// A document file: many times the largest document a person writes. A larger one is listed by
// its name, said once, and neither read nor opened.
inline constexpr std::uint64_t kDocumentBound = std::uint64_t(256) << 20;
// A record of intent: room for an operation on a few hundred thousand entries at once, the
// most any real operation of a large library moves. A larger plan is refused before anything
// moves (IntentFile::write), so a larger record is none the program wrote.
inline constexpr std::uint64_t kIntentBound = std::uint64_t(64) << 20;

using Index = std::unordered_map<std::string, Meta>;
using TrashIndex = std::unordered_map<std::string, Trashed>;

// Puts sibling ids in the manual order: no position first, then by position,
// later change first, then by id.
void sort_siblings(std::vector<std::string>& ids, const Index& index);

// Indented JSON (two blanks a level, no final newline). Maps are written
// sorted by id so that the same map always gives the same bytes.
std::string to_json(const Index& index);
std::string to_json(const TrashIndex& trash);
std::string to_json(const Settings& settings);
std::string to_json(const FormatMarker& marker);
std::string to_json(const Meta& meta);

// Strict readers: trailing data, a wrong type, a member repeated within a
// record or a missing required member make the whole text unreadable. In a map
// keyed by id a repeated id is taken once, the later value winning.
Result<Index> parse_index(std::string_view text);
Result<TrashIndex> parse_trash(std::string_view text);
Result<Settings> parse_settings(std::string_view text);
Result<FormatMarker> parse_format(std::string_view text);

// The page width's file text ("standard", "wide", "full").
std::string_view page_width_name(PageWidth width);

}  // namespace store
