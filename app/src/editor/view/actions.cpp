// Carries out the key table's actions; the table's listeners run them behind the guard.
#include "editor/view/editor.h"
#include "editor/view/slash.h"

namespace editor::view {

namespace {

// The kind a turn-into action names; the level is a heading's.
model::BlockKind kind_of(model::BlockKind::Tag tag, uint8_t level) {
  using Tag = model::BlockKind::Tag;
  // Any tag without a case of its own, Paragraph included, becomes a paragraph, so the result is a
  // usable kind for each tag. The level is read for headings alone: turn(Tag::Heading, 2) gives
  // Heading{2, false}.
  switch (tag) {
    case Tag::Heading: return model::BlockKind::Heading{level, false};
    case Tag::Numbered: return model::BlockKind::Numbered{};
    case Tag::Bulleted: return model::BlockKind::Bulleted{};
    case Tag::Checkbox: return model::BlockKind::Checkbox{false};
    case Tag::Code: return model::BlockKind::Code{};
    case Tag::Quote: return model::BlockKind::Quote{};
    default: return model::BlockKind::Paragraph{};
  }
}

}  // namespace

// Hands the action to one method of the editor, passing on just the fields its id uses. The switch
// has no default, so an id added without a case here would do nothing when its key is pressed.
void Editor::run(const Action& a, gui::Window& w, Cx& cx) {
  using Id = Action::Id;
  switch (a.id) {
    case Id::Move:
      // Steps share methods through flags: arrow's first flag means vertical, while text_move's
      // first means by word and its third to the row's edge. So move(Step::LineEdge, true, true)
      // becomes text_move(false, true, true, true): to the row's end, extending the selection.
      switch (a.step) {
        case Step::Char: arrow(false, a.forward, a.extend, w, cx); break;
        case Step::Row: arrow(true, a.forward, a.extend, w, cx); break;
        case Step::Word: text_move(true, a.forward, false, a.extend, w, cx); break;
        case Step::LineEdge: text_move(false, a.forward, true, a.extend, w, cx); break;
        case Step::DocEdge: doc_edge(a.forward, a.extend, w, cx); break;
        case Step::Page: page_move(a.forward, a.extend, w, cx); break;
      }
      break;
    case Id::SelectAll: select_all(w, cx); break;
    case Id::Escape: escape(w, cx); break;
    case Id::Copy: copy_selection(cx); break;
    case Id::Save: save(cx); break;
    case Id::Delete: delete_keys(a.erase, w, cx); break;
    case Id::Enter: enter(w, cx); break;
    case Id::SoftBreak: soft_break(w, cx); break;
    case Id::ToggleTodo: toggle_todo(w, cx); break;
    case Id::Tab: tab(w, cx); break;
    case Id::ShiftTab: shift_tab(w, cx); break;
    case Id::Cut: cut(w, cx); break;
    case Id::Paste: paste(false, w, cx); break;
    case Id::PastePlain: paste(true, w, cx); break;
    case Id::Undo: history(false, w, cx); break;
    case Id::Redo: history(true, w, cx); break;
    case Id::Mark: toggle_mark(a.level, w, cx); break;
    case Id::Link: feature_key(FeatureKey::Link, w, cx); break;
    case Id::ApplyLastColor: apply_last_color(w, cx); break;
    case Id::InsertReminder: feature_key(FeatureKey::InsertReminder, w, cx); break;
    case Id::Turn: turn(kind_of(a.kind, a.level), true, w, cx); break;
    case Id::InsertDivider:
    case Id::InsertTable:
      // Both inserts drop the block selection first, so the feature that handles the key starts
      // without one.
      core_.clear_block_sel();
      feature_key(a.id == Id::InsertTable ? FeatureKey::InsertTable : FeatureKey::InsertDivider, w, cx);
      break;
    case Id::Align: align(a.level, w, cx); break;
    case Id::MoveBlock: move_block_by(a.forward, w, cx); break;
  }
}

}  // namespace editor::view
