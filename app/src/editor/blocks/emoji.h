#pragma once
// The library's emoji record ("emoji.json" in the library root): the frequently used
// emoji and the remembered callout style. The picker's part is filled in by the emoji code.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace editor::emoji {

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

// A copy of the remembered callout style.
CalloutSetting callout_setting();
// Stores background and border (absent clears), the emoji only when given, and saves.
void save_callout(std::optional<std::string> bg, std::optional<std::string> border,
                  std::optional<std::string> emoji);

// The file's form: two-space indentation, no final line break. Reading refuses a
// repeated key, a wrong type or a "callout" that is no object.
std::string serialize(const State& state);
std::optional<State> parse(std::string_view bytes);
// Forgets the loaded record, so the next use reads the file again (tests).
void reset_for_tests();

}  // namespace editor::emoji
