// Carrying out what the block menus choose: slash items, the keys of the slash and insert
// menus, the block menu's actions, and opening the code-language menu and equation editor.
#include <cmath>
#include <limits>

#include "base/localize.h"
#include "editor/blocks/button_ui.h"
#include "editor/blocks/countdown_ui.h"
#include "editor/blocks/link_ui.h"
#include "editor/blocks/reminder_ui.h"
#include "editor/media/file_ui.h"
#include "editor/overlay/slash_run.h"
#include "editor/view/editor.h"
#include "editor/view/probe.h"
#include "editor/view/slash.h"
#include "model/time.h"
#include "ui/text_field.h"

namespace editor::menus {

using view::Editor;
using view::ListKey;
using view::Menu;
using K = model::BlockKind;

namespace {

// A null block answers false, so a caller can pass the result of a lookup straight in. Children
// are checked as well as text, so an empty paragraph with nested blocks is not turned but gets a
// new block after it.
bool is_empty_plain_paragraph(const model::Block* b) {
  return b && b->kind.tag() == K::Tag::Paragraph && b->text.text.empty() && b->children.empty();
}

// Turns T when it is an empty paragraph, else puts a new block of the kind after it and
// moves the caret there (into the one paragraph of a new quote or callout).
void turn_or_insert(Editor& e, std::optional<model::BlockId> target, const model::BlockKind& kind) {
  auto& c = e.edit();
  // Reusing the empty paragraph keeps a blank line from being left above the new block.
  if (target && is_empty_plain_paragraph(c.block(*target))) {
    c.turn_into({*target}, kind);
    return;
  }
  model::Block b(kind);
  model::BlockId caret = b.id;
  // These two kinds keep their text in child blocks, so the caret id becomes that of the inner
  // paragraph. It is read before the move, since inner must not be used afterwards.
  if (kind.tag() == K::Tag::Quote || kind.tag() == K::Tag::Callout) {
    model::Block inner = model::Block::paragraph("");
    caret = inner.id;
    b.children.push_back(std::move(inner));
  }
  // insert_block is given no position, so the selection is first collapsed inside the target. A
  // caret already in the target keeps its offset; coming from another block it starts at 0.
  if (target) c.collapse(core::Pos{*target, c.selection().head.block == target ? c.selection().head.offset : 0});
  c.insert_block(std::move(b));
  // The lookup confirms that the block really went into the document; if it did not, the caret
  // stays where it was.
  if (c.block(caret)) c.collapse(core::Pos{caret, 0});
}

const char* button_name(uint8_t action) {
  switch (action) {
    case 1: return "创建副本";
    case 2: return "关注文档更新";
    default: return "打开超链接";
  }
}

}  // namespace

void run_slash_with(Editor& e, SlashKind kind, std::optional<std::pair<size_t, size_t>> size, uint8_t button_action,
                    gui::Window& window, view::EditorCx& cx) {
  auto& c = e.edit();
  // The trigger and the typed query go first.
  if (e.menus().slash()) {
    // Taken as a copy because the block and offsets are still needed after close_slash.
    view::TriggerMenu m = *e.menus().slash();
    e.menus().close_slash();
    // The typed query ends at the caret, but only while the caret is still in the trigger's block.
    // With trigger 4, query 5 and caret 8, the range 4 to 8 goes; with the caret in another block
    // the end falls back to 5.
    size_t end = std::max<size_t>(m.query, c.selection().head.block == m.block ? c.selection().head.offset : 0);
    // The range is checked against the text as it is now, so a vanished block or shortened text
    // leaves the document untouched instead of deleting out of bounds.
    if (const model::RichText* t = c.text_of(m.block); t && m.trigger <= end && end <= t->text.size()) {
      c.clear_block_sel();
      // delete_selection works on the selection, so the range is selected first; the collapse
      // afterwards leaves the caret where the trigger stood, ready for the insert below.
      c.set_anchor(core::Pos{m.block, m.trigger});
      c.set_head(core::Pos{m.block, end});
      c.delete_selection();
      c.collapse(core::Pos{m.block, m.trigger});
    }
  }
  // The target block.
  std::optional<model::BlockId> target = c.selection().head.block;
  // The insert menu belongs to a block of its own, which replaces the caret's block as the target.
  // This must be read before close_menu below.
  if (e.menus().menu() && e.menus().menu()->is(Menu::Kind::Insert)) {
    target = e.menus().menu()->block;
    c.clear_block_sel();
    c.collapse(core::Pos{target, 0});
  } else if (e.menus().menu() && e.menus().menu()->is(Menu::Kind::Block) && e.menus().menu()->sub == Menu::ADD_BELOW) {
    c.clear_block_sel();
    c.checkpoint(core::EditKind::Structural);
    // The new paragraph is empty, so turn_or_insert later turns it into the chosen kind rather
    // than adding a second block. Its id is read before the paragraph is moved into the document.
    model::Block p = model::Block::paragraph("");
    target = p.id;
    c.insert_after(e.menus().menu()->block, std::move(p));
    c.collapse(core::Pos{target, 0});
  }
  // The menu closes before the block is made.
  e.menus().close_menu();
  e.interaction_writer().hovered.reset();

  switch (kind.tag) {
    case SlashKind::Text: turn_or_insert(e, target, K::Paragraph{}); break;
    case SlashKind::Heading:
      // A level of 0 is raised to 1, so a heading item without a level gives a first-level
      // heading.
      turn_or_insert(e, target, K::Heading{std::max<uint8_t>(kind.level, 1), false});
      break;
    case SlashKind::Ordered: turn_or_insert(e, target, K::Numbered{}); break;
    case SlashKind::Bullet: turn_or_insert(e, target, K::Bulleted{}); break;
    case SlashKind::Todo: turn_or_insert(e, target, K::Checkbox{false}); break;
    case SlashKind::Quote: turn_or_insert(e, target, K::Quote{}); break;
    case SlashKind::Code: turn_or_insert(e, target, code_block(e.last_lang())); break;
    case SlashKind::Callout: turn_or_insert(e, target, e.new_callout_kind()); break;
    case SlashKind::Divider: {
      // This goes straight to insert_block, so an empty target paragraph is not turned. The caret
      // then moves to a paragraph after the divider, which ensure_paragraph_after provides.
      model::BlockId id = c.insert_block(model::Block(K::Divider{}));
      if (c.block(id)) c.collapse(core::Pos{c.ensure_paragraph_after(id), 0});
      break;
    }
    case SlashKind::Table: {
      // Without a chosen size the table is 3 by 3. The case returns rather than breaks, so the
      // shared changed call at the end is not made here.
      auto [rows, cols] = size.value_or(std::pair<size_t, size_t>{3, 3});
      e.insert_table(rows, cols, window, cx);
      return;
    }
    case SlashKind::Columns: {
      // Only the column half of the size counts. The default is 2, and a size of 0 is raised to 1,
      // which keeps the width below from dividing by zero; 4 columns get 0.25 each.
      size_t n = std::max<size_t>(size ? size->second : 2, 1);
      model::Block grid(K::Grid{});
      model::BlockId first = 0;
      for (size_t i = 0; i < n; ++i) {
        model::Block col(K::Column{1.f / float(n)});
        model::Block p = model::Block::paragraph("");
        // The first column's paragraph is remembered before it is moved into the grid, because the
        // caret goes there once the grid is in the document.
        if (i == 0) first = p.id;
        col.children.push_back(std::move(p));
        grid.children.push_back(std::move(col));
      }
      model::BlockId id = c.insert_block(std::move(grid));
      if (c.block(id)) {
        c.ensure_paragraph_after(id);
        c.collapse(core::Pos{first, 0});
      }
      break;
    }
    case SlashKind::Countdown: {
      model::BlockId id = c.insert_block(model::Block(K(model::Countdown{})));
      if (c.block(id)) c.collapse(core::Pos{c.ensure_paragraph_after(id), 0});
      e.changed(window, cx);
      if (c.block(id)) countdown::open_countdown(e, id, window, cx);
      return;
    }
    case SlashKind::Link: {
      // The selection is reduced to its head, and the link panel opens on an empty range: the same
      // offset is passed as start and end.
      const core::Pos at = c.selection().head;
      c.set_anchor(at);
      e.changed(window, cx);
      if (at.block) link::open_link_panel(e, *at.block, at.offset, at.offset, false, window, cx);
      return;
    }
    case SlashKind::Image:
      e.pick_image(window, cx);
      break;
    case SlashKind::File:
      file::pick_files(e, window, cx);
      break;
    case SlashKind::Equation: {
      // The formula starts empty and its editor opens on the position that insert_equation
      // returned. Without a position the change is still reported, but no editor opens.
      auto at = c.insert_equation("");
      e.changed(window, cx);
      if (at) open_equation_editor(e, at->first, at->second, window, cx);
      return;
    }
    case SlashKind::Reminder: {
      model::InlineReminder r;
      // Both times start out equal; without an insert position the case returns before anything is
      // reported as changed.
      r.expire_time = r.notify_time = reminder::tomorrow_half_hour();
      r.should_notify = true;
      r.is_whole_day = false;
      auto at = c.insert_reminder(r);
      if (!at) return;
      e.changed(window, cx);
      reminder::open_reminder(e, at->first, at->second, cx);
      return;
    }
    case SlashKind::Button: {
      // The cast to the enum is limited to 0 through 2, the range button_name has labels for.
      model::InlineButton b = model::InlineButton::make(model::ButtonAction(std::min<uint8_t>(button_action, 2)));
      b.label = std::string(settings::localize(button_name(button_action)));
      auto at = c.insert_button(b);
      if (!at) return;
      e.changed(window, cx);
      button::open_button_panel(e, at->first, at->second, window, cx);
      return;
    }
  }
  // Reached only by the cases that break. Those that open a panel report the change themselves
  // first, so that the panel opens on the updated document, and then return.
  e.changed(window, cx);
}

bool list_menu_key(Editor& e, ListKey key, gui::Window& window, view::EditorCx& cx) {
  // An open mention menu is served before the other two. Its features are asked in turn until one
  // takes the key; Left and Right pass through with the menu still open, so the caret can move.
  if (e.menus().mention()) {
    switch (key) {
      case ListKey::Up:
      case ListKey::Down:
      case ListKey::Enter:
        for (view::Feature* f : e.features())
          if (f->mention_key(e, key, window, cx)) return true;
        return false;
      case ListKey::Left:
      case ListKey::Right: return false;
      default: e.menus().close_mention(); return false;
    }
  }
  const bool insert = e.menus().menu() && e.menus().menu()->is(Menu::Kind::Insert);
  if (!e.menus().slash() && !insert) return false;

  // True when the basic items are laid out as a grid: in the insert menu, and in the slash menu
  // until a query is typed. It decides whether Left and Right move the highlight or close the
  // menu.
  const bool a = insert || slash_query(e).empty();
  const std::vector<size_t> r = slash_results(e);
  const uint64_t n = r.size();
  const uint64_t h = e.menus().slash() ? e.menus().slash()->highlight : e.menus().menu()->a;
  // Counts the leading results that are basic items: cells 0 to g - 1 form the grid, six to a row,
  // and the results from g on are list rows. Without a grid g stays 0, so each result counts as a
  // list row.
  uint64_t g = 0;
  if (a)
    while (g < n && r[g] < BASIC_COUNT) ++g;
  // Both steps wrap: with 5 results, up from 0 gives 4 and down from 4 gives 0. A highlight beyond
  // the results enters at the last or first one, and the h < n test also keeps the modulo from
  // dividing by zero.
  const uint64_t prev = h < n ? (h + n - 1) % n : (n ? n - 1 : 0);
  const uint64_t next = h < n ? (h + 1) % n : 0;

  auto close = [&] {
    e.menus().close_slash();
    if (insert) e.menus().close_menu();
    cx.notify();
  };
  if ((key == ListKey::Left || key == ListKey::Right) && !a) {
    close();
    return true;
  }
  // False hands the key back to the caller after the menus are closed.
  if (key == ListKey::Other) {
    close();
    return false;
  }
  if (key == ListKey::Enter) {
    // With no result under the highlight, Enter only closes the menus. It still counts as taken,
    // so it does not also reach the text.
    if (h >= n) {
      e.menus().close_slash();
      e.menus().close_menu();
      cx.notify();
      return true;
    }
    // run_slash_with closes the menus itself, and it must, since it first reads the trigger and
    // the target block from them. No size is given, so tables and columns get their defaults.
    run_slash_with(e, SLASH_ITEMS[r[h]].kind, std::nullopt, 0, window, cx);
    return true;
  }
  // This has to come before the moves below: with no results, n - 1 would wrap round and r[i]
  // would read past the end.
  if (n == 0) {
    cx.notify();
    return true;
  }
  uint64_t to = next;
  switch (key) {
    case ListKey::Up:
      // Up moves one grid row, or from the top row to the last result. From the first list row it
      // goes to the start of the last grid row: with g = 10 that is 6 * (9 / 6) = 6.
      if (h < g) to = h < 6 ? n - 1 : h - 6;
      else if (h == g && g > 0) to = 6 * ((g - 1) / 6);
      else to = prev;
      break;
    case ListKey::Down:
      // With g = 10, down from 3 lands on 9, while from 4 the cell below would be 10, outside the
      // grid, so the highlight goes to the first list row, or to 0 when there is no list.
      if (h < g) to = h + 6 < g ? h + 6 : (g < n ? g : 0);
      else to = next;
      break;
    case ListKey::Left: to = prev; break;
    default: to = next; break;
  }
  if (e.menus().slash()) e.menus().highlight_slash_row(to);
  else e.menus().highlight_menu_row(to);
  // The menu's elements: per group a title, then the grid (basic rows) or one element per row.
  size_t titles = 0, list_before = 0;
  std::optional<uint8_t> group;
  for (uint64_t i = 0; i <= to; ++i) {
    if (SLASH_ITEMS[r[i]].group != group) {
      group = SLASH_ITEMS[r[i]].group;
      ++titles;
    }
    if (i < to && i >= g) ++list_before;
  }
  const size_t element = titles + list_before + (a && to >= g ? 1 : 0);
  e.menus().scroll_menu_to_item(element);
  cx.notify();
  return true;
}

void block_menu_action(Editor& e, model::BlockId b, const BlockMenuAction& action, gui::Window& window,
                       view::EditorCx& cx) {
  auto& c = e.edit();
  using AK = BlockMenuAction::Kind;
  // The header toggles return early and leave the menu open, so both can be switched in one visit;
  // the other actions close it first.
  if (action.kind == AK::HeaderRow || action.kind == AK::HeaderCol) {
    if (action.kind == AK::HeaderRow) c.table_toggle_header_row(b);
    else c.table_toggle_header_col(b);
    window.focus(e.focus_handle());
    e.changed(window, cx);
    return;
  }
  e.menus().close_menu();
  switch (action.kind) {
    case AK::Cut:
      c.select_block(b);
      // Copy works on the selection, so the block is selected before it and deleted only after it.
      e.run(view::Action::of(view::Action::Id::Copy), window, cx);
      c.delete_selected_blocks();
      break;
    case AK::Copy:
      c.select_block(b);
      e.run(view::Action::of(view::Action::Id::Copy), window, cx);
      break;
    case AK::Delete:
      c.select_block(b);
      c.delete_selected_blocks();
      break;
    case AK::Indent:
    case AK::Outdent:
      c.select_block(b);
      if (action.kind == AK::Indent) c.indent();
      else c.outdent();
      break;
    case AK::Align:
      c.set_align({b}, action.align);
      break;
    case AK::Turn: {
      model::BlockKind kind = action.turn;
      // The menu's kind says only which type was chosen. Code takes the last used language and a
      // callout takes the editor's current callout kind in its place.
      if (kind.tag() == K::Tag::Code) kind = code_block(e.last_lang());
      else if (kind.tag() == K::Tag::Callout) kind = e.new_callout_kind();
      const model::Block* blk = c.block(b);
      if (blk && blk->kind.tag() == K::Tag::Callout) {
        // A callout's children are turned, not the callout itself, and choosing callout again
        // unwraps it. The ids are gathered first because these edits change the tree that blk
        // points into.
        std::vector<model::BlockId> kids;
        for (const model::Block& k : blk->children) kids.push_back(k.id);
        if (kind.tag() == K::Tag::Callout) c.unwrap_container(kids);
        else c.turn_into(kids, kind);
      } else {
        c.turn_into({b}, kind);
      }
      c.clear_block_sel();
      // The caret is left alone when both ends are already in the block. Otherwise it goes to the
      // end of the text, provided the block still exists; unwrapping may have removed it.
      if (!(c.selection().anchor.block == b && c.selection().head.block == b) && c.block(b)) {
        const model::RichText* t = c.text_of(b);
        c.collapse(core::Pos{b, t ? t->text.size() : 0});
      }
      break;
    }
    case AK::Distribute: c.table_distribute(b); break;
    default: break;
  }
  window.focus(e.focus_handle());
  e.changed(window, cx);
}

void open_lang_menu(Editor& e, model::BlockId block, gui::Window& window, view::EditorCx& cx) {
  overlays::ui(e).lang_field.update(cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) { f.clear(fcx); });
  Menu m;
  m.kind = Menu::Kind::Lang;
  m.block = block;
  m.a = 0;
  e.menus().open_menu(m);
  // Focus moves last, once the menu is open, so that typing goes to the language field rather than
  // into the code block.
  window.focus(overlays::ui(e).lang_field.read(cx.app()).focus_handle);
  cx.notify();
}

void open_equation_editor(Editor& e, model::BlockId block, size_t offset, gui::Window& window, view::EditorCx& cx) {
  auto& c = e.edit();
  // Read before anything is changed: when there is no formula here, selection, menus and focus all
  // stay as they were.
  std::optional<std::string> source = c.equation_source(block, offset);
  if (!source) return;
  overlays::ui(e).equation_field.update(cx.app(), [&](input::TextField& f, input::TextField::Cx& fcx) {
    f.set_text(*source, fcx);
    // With the whole source selected, the first typed character replaces it.
    f.select_all(fcx);
  });
  c.clear_block_sel();
  c.stop_coalescing();
  c.set_anchor(core::Pos{block, offset});
  // A formula stands in the text as one object character, so the selection spans exactly the
  // length of that character's encoding.
  c.set_head(core::Pos{block, offset + model::OBJECT_CHAR.size()});
  e.interaction_writer().selecting = false;
  Menu m;
  m.kind = Menu::Kind::Equation;
  m.block = block;
  // Together with the block, the offset tells the open menu which formula it edits, since one
  // block can hold several.
  m.a = offset;
  e.menus().open_menu(m);
  window.focus(overlays::ui(e).equation_field.read(cx.app()).focus_handle);
  cx.notify();
}

}  // namespace editor::menus
