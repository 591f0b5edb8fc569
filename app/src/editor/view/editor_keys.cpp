/*
 * Turns key chords into editor actions in two steps that meet only through an action id built from
 * a short name. At start-up bind_keys walks two constant tables of chord and name and hands the
 * parsed bindings to the app. While a page is built, listen hangs one handler per row of the
 * action table on the root element, and that handler passes its row's stored action to the
 * editor's run. The short names are the sole link between the tables, so a new shortcut needs the
 * same spelling in a binding and in a row.
 */
#include "editor/view/editor_keys.h"

#include <string>

namespace editor::keymap {

namespace {

using E = view::Editor;

// One chord for one action, held as views of string literals so that the tables can be constexpr.
// Several entries may share an action: cmd-shift-7 and cmd-& both lead to TurnOrdered, as Shift
// and 7 type & on a US keyboard.
struct Binding {
  std::string_view keys;
  // Must equal the name of a row in actions(), letter for letter: a name without a row still makes
  // an id, but listen attaches no handler to it.
  std::string_view action;
};

// Navigation, selection, copy, save and Escape: both contexts.
constexpr Binding SHARED[] = {
    {"left", "MoveLeft"},
    {"right", "MoveRight"},
    {"up", "MoveUp"},
    {"down", "MoveDown"},
    {"ctrl-b", "MoveLeft"},
    {"ctrl-f", "MoveRight"},
    {"ctrl-p", "MoveUp"},
    {"ctrl-n", "MoveDown"},
    {"shift-left", "SelectLeft"},
    {"shift-right", "SelectRight"},
    {"shift-up", "SelectUp"},
    {"shift-down", "SelectDown"},
    {"alt-left", "WordLeft"},
    {"alt-right", "WordRight"},
    {"alt-shift-left", "SelectWordLeft"},
    {"alt-shift-right", "SelectWordRight"},
    {"cmd-left", "LineStart"},
    {"cmd-right", "LineEnd"},
    {"home", "LineStart"},
    {"end", "LineEnd"},
    {"ctrl-a", "LineStart"},
    {"ctrl-e", "LineEnd"},
    {"cmd-shift-left", "SelectLineStart"},
    {"cmd-shift-right", "SelectLineEnd"},
    {"shift-home", "SelectLineStart"},
    {"shift-end", "SelectLineEnd"},
    {"cmd-up", "DocStart"},
    {"cmd-down", "DocEnd"},
    {"cmd-shift-up", "SelectToDocStart"},
    {"cmd-shift-down", "SelectToDocEnd"},
    {"escape", "Escape"},
    {"cmd-a", "SelectAll"},
    {"cmd-c", "Copy"},
    {"cmd-s", "Save"},
    // Linux habits beside the table above, on keys it leaves free: Ctrl+Home / Ctrl+End for
    // the document's ends, PageUp / PageDown by a screen.
    {"cmd-home", "DocStart"},
    {"cmd-end", "DocEnd"},
    {"cmd-shift-home", "SelectToDocStart"},
    {"cmd-shift-end", "SelectToDocEnd"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"shift-pageup", "SelectPageUp"},
    {"shift-pagedown", "SelectPageDown"},
};

// Editing: "Editor" only.
constexpr Binding EDITING[] = {
    {"backspace", "Backspace"},
    {"shift-backspace", "Backspace"},
    {"ctrl-backspace", "Backspace"},
    {"ctrl-h", "Backspace"},
    {"delete", "Delete"},
    {"ctrl-d", "Delete"},
    {"alt-backspace", "DeleteWordBack"},
    {"alt-delete", "DeleteWordForward"},
    {"cmd-backspace", "DeleteToLineStart"},
    {"enter", "Enter"},
    {"shift-enter", "SoftBreak"},
    {"cmd-enter", "ToggleTodo"},
    {"tab", "Tab"},
    {"shift-tab", "ShiftTab"},
    {"cmd-x", "Cut"},
    {"cmd-v", "Paste"},
    {"cmd-shift-v", "PastePlain"},
    {"cmd-z", "Undo"},
    {"cmd-shift-z", "Redo"},
    {"cmd-y", "Redo"},
    {"cmd-b", "Bold"},
    {"cmd-i", "Italic"},
    {"cmd-u", "Underline"},
    {"cmd-shift-x", "Strike"},
    {"cmd-ctrl-c", "InlineCode"},
    {"cmd-k", "Link"},
    {"cmd-alt-h", "ApplyLastColor"},
    {"cmd-alt-w", "InsertReminder"},
    {"cmd-alt-0", "TurnText"},
    {"cmd-alt-1", "TurnH1"},
    {"cmd-alt-2", "TurnH2"},
    {"cmd-alt-3", "TurnH3"},
    {"cmd-alt-4", "TurnH4"},
    {"cmd-alt-5", "TurnH5"},
    {"cmd-alt-6", "TurnH6"},
    {"cmd-alt-7", "TurnH7"},
    {"cmd-alt-8", "TurnH8"},
    {"cmd-alt-9", "TurnH9"},
    {"cmd-shift-7", "TurnOrdered"},
    {"cmd-&", "TurnOrdered"},
    {"cmd-shift-8", "TurnBullet"},
    {"cmd-*", "TurnBullet"},
    {"cmd-alt-t", "TurnTodo"},
    {"cmd-alt-c", "TurnCode"},
    {"cmd-shift-.", "TurnQuote"},
    {"cmd->", "TurnQuote"},
    {"cmd-alt-s", "InsertDivider"},
    {"cmd-alt-a", "InsertTable"},
    {"cmd-shift-l", "AlignLeft"},
    {"cmd-shift-e", "AlignCenter"},
    {"cmd-shift-r", "AlignRight"},
    {"ctrl-shift-up", "MoveBlockUp"},
    {"ctrl-shift-down", "MoveBlockDown"},
};

// Adds the entries from begin up to, but not including, end to what out already holds, so
// bind_keys can gather several tables in one list. One call gives all its entries the same
// context.
void append(std::vector<gui::KeyBinding>& out, const Binding* begin, const Binding* end, std::string_view context) {
  for (const Binding* b = begin; b != end; ++b) {
    auto kb = gui::KeyBinding::parse(b->keys, action_id(b->action), std::string(context));
    // A chord that parse returns nothing for is left out, and the entries after it are still
    // added.
    if (kb) out.push_back(std::move(*kb));
  }
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid and the
// rows keep their order, which listen needs to pair ids with rows. In A::move the first flag means
// forward and the second extends the selection: MoveRight is (Char, true, false), SelectLeft is
// (Char, false, true).
const std::vector<ActionRow>& actions() {
  using A = view::Action;
  using Id = A::Id;
  using S = view::Step;
  using Tag = model::BlockKind::Tag;
  // For headings the second argument of turn is the level, so TurnH3 passes 3; align takes 0 for
  // left, 1 for centre and 2 for right.
  static const std::vector<ActionRow> rows = {
      {"MoveLeft", A::move(S::Char, false, false)},
      {"MoveRight", A::move(S::Char, true, false)},
      {"MoveUp", A::move(S::Row, false, false)},
      {"MoveDown", A::move(S::Row, true, false)},
      {"SelectLeft", A::move(S::Char, false, true)},
      {"SelectRight", A::move(S::Char, true, true)},
      {"SelectUp", A::move(S::Row, false, true)},
      {"SelectDown", A::move(S::Row, true, true)},
      {"WordLeft", A::move(S::Word, false, false)},
      {"WordRight", A::move(S::Word, true, false)},
      {"SelectWordLeft", A::move(S::Word, false, true)},
      {"SelectWordRight", A::move(S::Word, true, true)},
      {"LineStart", A::move(S::LineEdge, false, false)},
      {"LineEnd", A::move(S::LineEdge, true, false)},
      {"SelectLineStart", A::move(S::LineEdge, false, true)},
      {"SelectLineEnd", A::move(S::LineEdge, true, true)},
      {"DocStart", A::move(S::DocEdge, false, false)},
      {"DocEnd", A::move(S::DocEdge, true, false)},
      {"SelectToDocStart", A::move(S::DocEdge, false, true)},
      {"SelectToDocEnd", A::move(S::DocEdge, true, true)},
      {"Escape", A::of(Id::Escape)},
      {"SelectAll", A::of(Id::SelectAll)},
      {"Copy", A::of(Id::Copy)},
      {"Save", A::of(Id::Save)},
      {"PageUp", A::move(S::Page, false, false)},
      {"PageDown", A::move(S::Page, true, false)},
      {"SelectPageUp", A::move(S::Page, false, true)},
      {"SelectPageDown", A::move(S::Page, true, true)},
      {"Backspace", A::del(view::Erase::Back)},
      {"Delete", A::del(view::Erase::Forward)},
      {"DeleteWordBack", A::del(view::Erase::WordBack)},
      {"DeleteWordForward", A::del(view::Erase::WordForward)},
      {"DeleteToLineStart", A::del(view::Erase::ToLineStart)},
      {"Enter", A::of(Id::Enter)},
      {"SoftBreak", A::of(Id::SoftBreak)},
      {"ToggleTodo", A::of(Id::ToggleTodo)},
      {"Tab", A::of(Id::Tab)},
      {"ShiftTab", A::of(Id::ShiftTab)},
      {"Cut", A::of(Id::Cut)},
      {"Paste", A::of(Id::Paste)},
      {"PastePlain", A::of(Id::PastePlain)},
      {"Undo", A::of(Id::Undo)},
      {"Redo", A::of(Id::Redo)},
      {"Bold", A::mark(view::MARK_BOLD)},
      {"Italic", A::mark(view::MARK_ITALIC)},
      {"Underline", A::mark(view::MARK_UNDERLINE)},
      {"Strike", A::mark(view::MARK_STRIKE)},
      {"InlineCode", A::mark(view::MARK_CODE)},
      {"Link", A::of(Id::Link)},
      {"ApplyLastColor", A::of(Id::ApplyLastColor)},
      {"InsertReminder", A::of(Id::InsertReminder)},
      {"TurnText", A::turn(Tag::Paragraph)},
      {"TurnH1", A::turn(Tag::Heading, 1)},
      {"TurnH2", A::turn(Tag::Heading, 2)},
      {"TurnH3", A::turn(Tag::Heading, 3)},
      {"TurnH4", A::turn(Tag::Heading, 4)},
      {"TurnH5", A::turn(Tag::Heading, 5)},
      {"TurnH6", A::turn(Tag::Heading, 6)},
      {"TurnH7", A::turn(Tag::Heading, 7)},
      {"TurnH8", A::turn(Tag::Heading, 8)},
      {"TurnH9", A::turn(Tag::Heading, 9)},
      {"TurnOrdered", A::turn(Tag::Numbered)},
      {"TurnBullet", A::turn(Tag::Bulleted)},
      {"TurnTodo", A::turn(Tag::Checkbox)},
      {"TurnCode", A::turn(Tag::Code)},
      {"TurnQuote", A::turn(Tag::Quote)},
      {"InsertDivider", A::of(Id::InsertDivider)},
      {"InsertTable", A::of(Id::InsertTable)},
      {"AlignLeft", A::align(0)},
      {"AlignCenter", A::align(1)},
      {"AlignRight", A::align(2)},
      {"MoveBlockUp", A::move_block(false)},
      {"MoveBlockDown", A::move_block(true)},
  };
  return rows;
}

// Scans the rows for an exact, case-sensitive match and returns a copy of the action. The name
// comes without its prefix: "MoveLeft" is found, "editor::MoveLeft" is not.
std::optional<view::Action> find(std::string_view name) {
  for (const ActionRow& row : actions())
    if (row.name == name) return row.action;
  return std::nullopt;
}

// Bindings and listeners both get their ids here, which is what lets a pressed chord reach its
// handler; an id spelled out by hand elsewhere would have to follow the same prefix.
gui::ActionId action_id(std::string_view name) { return gui::action("editor::" + std::string(name)); }

void bind_keys(gui::App& app) {
  std::vector<gui::KeyBinding> out;
  // A binding carries a single context, so the shared table is added twice, once for each.
  append(out, std::begin(SHARED), std::end(SHARED), CONTEXT);
  append(out, std::begin(SHARED), std::end(SHARED), CONTEXT_RO);
  // Under "EditorRO" this code binds no editing chord, such as cmd-v. The split exists only here:
  // listen attaches the editing actions whatever the context.
  append(out, std::begin(EDITING), std::end(EDITING), CONTEXT);
  app.bind_keys(std::move(out));
}

// Takes the element by value, moves it through one on_action call per row and hands it back, so
// the caller must go on with the returned one. The handlers hold the editor weakly and do not keep
// it alive.
gui::Div listen(gui::Div root, gui::WeakEntity<view::Editor> weak) {
  // Every frame attaches every action: their ids are looked up once.
  static const std::vector<gui::ActionId> ids = [] {
    std::vector<gui::ActionId> out;
    // Filled in row order, so ids[0] belongs to MoveLeft, the first row; the loop below counts k
    // along the same rows to match them up.
    for (const ActionRow& row : actions()) out.push_back(action_id(row.name));
    return out;
  }();
  size_t k = 0;
  for (const ActionRow& row : actions()) {
    // Copied, because the handler runs long after this loop has ended.
    const view::Action action = row.action;
    root = std::move(root).on_action(
        ids[k++], [weak, action](const gui::ActionId&, gui::Window& w, gui::App& app) {
          // The result tells only whether the editor could be reached, not whether the action was
          // carried out; a refusal by the guard is handled inside the callback.
          bool ran = weak.update(app, [&](E& e, E::Cx& c) {
            if (!e.guard(w)) {
              w.propagate();
              return;
            }
            e.run(action, w, c);
          });
          // With the editor gone the callback never ran, so the action is passed on from here
          // instead.
          if (!ran) w.propagate();
        });
  }
  return root;
}

}  // namespace editor::keymap
