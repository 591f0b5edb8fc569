#pragma once
// The data behind the editor's block menus: the slash items and their groups, the turn-into
// items and the shapes that choose among them, the filters of the slash and code-language
// menus; editor/overlay/slash_run.h runs what the menus choose.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/view/editor_fwd.h"
#include "model/model.h"
#include "themes/colors.h"

namespace editor::menus {

// What a slash item does (18 kinds); a heading carries its level.
struct SlashKind {
  enum Tag : uint8_t {
    Text, Heading, Ordered, Bullet, Code, Quote, Divider, Link, Todo, Image, Table, Columns,
    Callout, Equation, Countdown, Button, File, Reminder,
  };
  Tag tag = Text;
  uint8_t level = 0;

  constexpr SlashKind(Tag t, uint8_t l = 0) : tag(t), level(l) {}
  static constexpr SlashKind heading(uint8_t l) { return {Heading, l}; }
  bool operator==(const SlashKind&) const = default;
};

struct SlashItem {
  const char* label;  // Chinese; shown through settings::localize
  const char* icon;   // editor icon name
  std::vector<const char*> keywords;
  uint8_t group = 0;
  const colors::Token* colour = nullptr;
  SlashKind kind = SlashKind::Text;
};

struct SlashGroup {
  const char* label;
  const char* keywords[4];
};

inline constexpr size_t SLASH_COUNT = 24;
// Rows 0 to 13 are the basic items, drawn as a grid when no query is typed.
inline constexpr size_t BASIC_COUNT = 14;
extern const std::vector<SlashItem> SLASH_ITEMS;
extern const SlashGroup SLASH_GROUPS[4];

// One entry of the turn-into menus.
struct TurnItem {
  const char* label;
  const char* action;  // "" for the callout, which has no action
  const char* icon;
  const char* tip;
  std::function<model::BlockKind()> make;
  std::optional<const char*> key;
  std::optional<const char*> md_hint;
};
inline constexpr size_t TURN_COUNT = 12;
extern const std::vector<TurnItem> TURN_ITEMS;

// Which turn items a block menu offers.
enum class MenuShape : uint8_t { Full = 0, NoCallout = 1, NoCodeQuote = 2, Empty = 3 };
std::vector<const TurnItem*> turn_items(MenuShape shape);
// The shape of a block handle's block menu for a block of this kind; tables have their own menu.
MenuShape block_menu_shape(const model::BlockKind& kind);
// Two kinds count as the same turn item: headings by level, the rest by kind.
bool same_turn_kind(const model::BlockKind& a, const model::BlockKind& b);

// The 30 emoji a new callout picks from.
extern const char* const CALLOUT_EMOJI[30];

// The default callout: background "light-orange", border "orange", no text colour, the
// given emoji or a random one of CALLOUT_EMOJI.
model::BlockKind callout(std::optional<std::string> emoji);
// A code block with wrap off, no caption and this language.
model::BlockKind code_block(std::string language);

// Lower-cased (Unicode) with white space trimmed from both ends.
std::string fold_query(std::string_view s);
// Rows of SLASH_ITEMS matching the query, best first.
std::vector<size_t> filter_slash(std::string_view query);
// Display names of the code languages matching the query: prefixes first, then the rest.
std::vector<std::string> filter_languages(std::string_view query);

// Tooltip of a basic item: the action's key text and an optional Markdown hint.
struct Tip {
  std::string keys;
  std::optional<std::string> md_hint;
};
std::optional<Tip> basic_tip(SlashKind kind);

// The text typed after the open slash menu's trigger; empty when none.
std::string slash_query(const view::Editor& editor);
// Rows of the slash items the open menu offers now, in display order.
std::vector<size_t> slash_results(const view::Editor& editor);

}  // namespace editor::menus
