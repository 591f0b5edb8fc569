#pragma once
// The editor's key actions as values: what an action does and its parameters. The key table
// (editor_keys.cpp) names them; Editor::run (actions.cpp) carries them out.
#include <cstdint>

#include "model/model.h"

namespace editor::view {

// What a caret move steps over.
enum class Step : uint8_t {
  Char,      // a character left or right (an arrow)
  Row,       // a row up or down (an arrow)
  Word,      // a word left or right
  LineEdge,  // the row's start or end
  DocEdge,   // the document's start or end
  Page,      // a screen up or down
};

// The deleting keys.
enum class Erase : uint8_t { Back, Forward, WordBack, ToLineStart, WordForward };

struct Action {
  enum class Id : uint8_t {
    Move,  // by `step`, `forward` (right, down, to the end), `extend`ing the selection
    SelectAll,
    Escape,
    Copy,
    Save,
    Delete,  // `erase`
    Enter,
    SoftBreak,
    ToggleTodo,
    Tab,
    ShiftTab,
    Cut,
    Paste,
    PastePlain,
    Undo,
    Redo,
    Mark,  // toggles the inline mark `level` (MARK_BOLD ... MARK_CODE)
    Link,
    ApplyLastColor,
    InsertReminder,
    Turn,  // turns the selected blocks into `kind` (a heading of `level`) or back into text
    InsertDivider,
    InsertTable,
    Align,      // `level`: 0 left, 1 centre, 2 right
    MoveBlock,  // one place down when `forward`, else up
  };

  Id id = Id::Escape;
  Step step = Step::Char;
  bool forward = false;
  bool extend = false;
  Erase erase = Erase::Back;
  model::BlockKind::Tag kind = model::BlockKind::Tag::Paragraph;
  uint8_t level = 0;

  bool operator==(const Action&) const = default;

  static constexpr Action of(Id id) { return Action{.id = id}; }
  static constexpr Action move(Step step, bool forward, bool extend) {
    return Action{.id = Id::Move, .step = step, .forward = forward, .extend = extend};
  }
  static constexpr Action del(Erase erase) { return Action{.id = Id::Delete, .erase = erase}; }
  static constexpr Action mark(uint8_t index) { return Action{.id = Id::Mark, .level = index}; }
  static constexpr Action turn(model::BlockKind::Tag kind, uint8_t level = 0) {
    return Action{.id = Id::Turn, .kind = kind, .level = level};
  }
  static constexpr Action align(uint8_t alignment) { return Action{.id = Id::Align, .level = alignment}; }
  static constexpr Action move_block(bool down) { return Action{.id = Id::MoveBlock, .forward = down}; }
};

}  // namespace editor::view
