#include "editor/view/editor_keys.h"

#include <string>

namespace editor::keymap {

namespace {

using E = view::Editor;

struct Binding {
  std::string_view keys;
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

void append(std::vector<gui::KeyBinding>& out, const Binding* begin, const Binding* end, std::string_view context) {
  for (const Binding* b = begin; b != end; ++b) {
    auto kb = gui::KeyBinding::parse(b->keys, action_id(b->action), std::string(context));
    if (kb) out.push_back(std::move(*kb));
  }
}

}  // namespace

const std::vector<ActionRow>& actions() {
  static const std::vector<ActionRow> rows = {
      {"MoveLeft", &E::on_move_left},
      {"MoveRight", &E::on_move_right},
      {"MoveUp", &E::on_move_up},
      {"MoveDown", &E::on_move_down},
      {"SelectLeft", &E::on_select_left},
      {"SelectRight", &E::on_select_right},
      {"SelectUp", &E::on_select_up},
      {"SelectDown", &E::on_select_down},
      {"WordLeft", &E::on_word_left},
      {"WordRight", &E::on_word_right},
      {"SelectWordLeft", &E::on_select_word_left},
      {"SelectWordRight", &E::on_select_word_right},
      {"LineStart", &E::on_line_start},
      {"LineEnd", &E::on_line_end},
      {"SelectLineStart", &E::on_select_line_start},
      {"SelectLineEnd", &E::on_select_line_end},
      {"DocStart", &E::on_doc_start},
      {"DocEnd", &E::on_doc_end},
      {"SelectToDocStart", &E::on_select_to_doc_start},
      {"SelectToDocEnd", &E::on_select_to_doc_end},
      {"Escape", &E::on_escape},
      {"SelectAll", &E::on_select_all},
      {"Copy", &E::on_copy},
      {"Save", &E::on_save},
      {"PageUp", &E::on_page_up},
      {"PageDown", &E::on_page_down},
      {"SelectPageUp", &E::on_select_page_up},
      {"SelectPageDown", &E::on_select_page_down},
      {"Backspace", &E::on_backspace},
      {"Delete", &E::on_delete},
      {"DeleteWordBack", &E::on_delete_word_back},
      {"DeleteWordForward", &E::on_delete_word_forward},
      {"DeleteToLineStart", &E::on_delete_to_line_start},
      {"Enter", &E::on_enter},
      {"SoftBreak", &E::on_soft_break},
      {"ToggleTodo", &E::on_toggle_todo},
      {"Tab", &E::on_tab},
      {"ShiftTab", &E::on_shift_tab},
      {"Cut", &E::on_cut},
      {"Paste", &E::on_paste},
      {"PastePlain", &E::on_paste_plain},
      {"Undo", &E::on_undo},
      {"Redo", &E::on_redo},
      {"Bold", &E::on_bold},
      {"Italic", &E::on_italic},
      {"Underline", &E::on_underline},
      {"Strike", &E::on_strike},
      {"InlineCode", &E::on_inline_code},
      {"Link", &E::on_link},
      {"ApplyLastColor", &E::on_apply_last_color},
      {"InsertReminder", &E::on_insert_reminder},
      {"TurnText", &E::on_turn_text},
      {"TurnH1", &E::on_turn_h1},
      {"TurnH2", &E::on_turn_h2},
      {"TurnH3", &E::on_turn_h3},
      {"TurnH4", &E::on_turn_h4},
      {"TurnH5", &E::on_turn_h5},
      {"TurnH6", &E::on_turn_h6},
      {"TurnH7", &E::on_turn_h7},
      {"TurnH8", &E::on_turn_h8},
      {"TurnH9", &E::on_turn_h9},
      {"TurnOrdered", &E::on_turn_ordered},
      {"TurnBullet", &E::on_turn_bullet},
      {"TurnTodo", &E::on_turn_todo},
      {"TurnCode", &E::on_turn_code},
      {"TurnQuote", &E::on_turn_quote},
      {"InsertDivider", &E::on_insert_divider},
      {"InsertTable", &E::on_insert_table},
      {"AlignLeft", &E::on_align_left},
      {"AlignCenter", &E::on_align_center},
      {"AlignRight", &E::on_align_right},
      {"MoveBlockUp", &E::on_move_block_up},
      {"MoveBlockDown", &E::on_move_block_down},
  };
  return rows;
}

gui::ActionId action_id(std::string_view name) { return gui::action("editor::" + std::string(name)); }

void bind_keys(gui::App& app) {
  std::vector<gui::KeyBinding> out;
  append(out, std::begin(SHARED), std::end(SHARED), CONTEXT);
  append(out, std::begin(SHARED), std::end(SHARED), CONTEXT_RO);
  append(out, std::begin(EDITING), std::end(EDITING), CONTEXT);
  app.bind_keys(std::move(out));
}

gui::Div listen(gui::Div root, gui::WeakEntity<view::Editor> weak) {
  for (const ActionRow& row : actions()) {
    auto handler = row.handler;
    root = std::move(root).on_action(
        action_id(row.name), [weak, handler](const gui::ActionId& a, gui::Window& w, gui::App& app) {
          bool ran = weak.update(app, [&](E& e, E::Cx& c) {
            if (!e.guard(w)) {
              w.propagate();
              return;
            }
            (e.*handler)(a, w, c);
          });
          if (!ran) w.propagate();
        });
  }
  return root;
}

}  // namespace editor::keymap
