#pragma once
// The built-in emoji table with its search, and the library's emoji record ("emoji.json"
// in the library root): the frequently used emoji and the remembered callout style.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editor/view/editor_fwd.h"
#include "store/result.h"

namespace editor::emoji {

// ---- the table ----

// One row of the table. The views point into the embedded text.
struct Emoji {
  std::string search;  // "," + the row's lower-case search keys joined with ","
  std::string_view id;
  std::string_view emoji;
  std::string_view name;  // the Chinese name
  unsigned category = 0;
};

struct Data {
  std::vector<Emoji> rows;
  // Half-open row ranges, one per category 0..6.
  std::array<std::pair<size_t, size_t>, 7> categories{};
  std::unordered_map<std::string_view, size_t> index;
};

// The table parsed from core's embedded text, once per process.
const Data& data();
// Parses a table text of seven tab-separated fields per line; other lines are skipped.
Data parse_table(std::string_view text);
// The row whose identifier is exactly `id`.
const Emoji* by_id(std::string_view id);
// Up to 90 rows, best first; nothing for a query without terms.
std::vector<const Emoji*> search(std::string_view query);
// A random row that is not on the negative list.
const Emoji& random_pick();
// The sort key of a text: (class, character) pairs; symbols < digits < letters.
std::vector<std::pair<uint8_t, char32_t>> locale_key(std::string_view text);
// The 11 default frequent identifiers with the counts 11 down to 1.
std::vector<std::pair<std::string, uint32_t>> default_frequent();
// True for the identifiers the random pick never gives.
bool is_negative(std::string_view id);

// ---- the usage record ----

struct CalloutSetting {
  std::optional<std::string> bg;
  std::optional<std::string> border;
  std::optional<std::string> emoji;
  bool operator==(const CalloutSetting&) const = default;
};

struct State {
  std::optional<std::map<std::string, uint32_t>> frequently;
  std::optional<std::string> last;
  CalloutSetting callout;
  bool operator==(const State&) const = default;
};

// The frequently used emoji, at most 11, best first; with more than 11 recorded the
// record keeps only those shown (and the last picked) and is saved.
std::vector<const Emoji*> frequent();
// Counts one use of the emoji, makes it the last one and saves; the record in memory keeps
// the change when the save fails.
store::Status add_frequent(std::string_view id);
// A copy of the whole record (tests and the picker).
State state();

// A copy of the remembered callout style.
CalloutSetting callout_setting();
// Stores background and border (absent clears), the emoji only when given, and saves.
store::Status save_callout(std::optional<std::string> bg, std::optional<std::string> border,
                           std::optional<std::string> emoji);

// The file's form: two-space indentation, no final line break. Reading refuses a
// repeated key, a wrong type or a "callout" that is no object.
std::string serialize(const State& state);
std::optional<State> parse(std::string_view bytes);
// Forgets the loaded record, so the next use reads the file again (tests).
void reset_for_tests();

// The editor's hooks into this feature.
view::Feature& feature();

}  // namespace editor::emoji
