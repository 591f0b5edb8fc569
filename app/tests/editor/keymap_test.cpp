// The key table: the default bindings per context, reading mode, and the guard that
// passes actions on while the editor lacks the focus or a countdown drop-down is open.
#include <map>
#include <set>

#include "fixture.h"
#include "editor/blocks/countdown_ui.h"
#include "editor/render/reading.h"

namespace ed_test {
namespace {

namespace keymap = editor::keymap;

// The checks go by position in the binding list, so they also fix the order in which bind_keys
// registers: entries 0 to 41 for "Editor", 42 to 83 the same for "EditorRO", 84 to 136 the editing
// keys, again for "Editor". A binding added elsewhere shifts the slices and fails the context
// check.
TEST(EditorKeymap, DefaultTableCountsPerContext) {
  gui::testing::TestApp t;
  keymap::bind_keys(t.app());
  const auto& all = t.app().key_bindings();
  // 137 is 42 + 42 + 53. It is an ASSERT because the slices below mean nothing once the total is
  // off.
  ASSERT_EQ(all.size(), 137u);
  std::vector<std::string> shared_editor, shared_ro, editing;
  for (size_t i = 0; i < all.size(); ++i) {
    std::string line = all[i].sequence() + " " + all[i].action.name();
    if (i < 42) shared_editor.push_back(line);
    else if (i < 84) shared_ro.push_back(line);
    else editing.push_back(line);
    EXPECT_EQ(*all[i].context, i >= 42 && i < 84 ? "EditorRO" : "Editor") << line;
  }
  // Vectors compare in order, so the shared rows must be registered in the same sequence for both
  // contexts, not merely be the same set.
  EXPECT_EQ(shared_editor, shared_ro) << "the same 42 bindings in both contexts";
  EXPECT_EQ(editing.size(), 53u);

  // Actions are fewer than bindings because several strokes may lead to one action, as "cmd-&" and
  // "cmd-shift-7" both do for TurnOrdered.
  std::set<std::string> actions;
  std::set<std::pair<std::string, std::string>> strokes;
  for (const auto& b : all) {
    actions.insert(b.action.name());
    // The context is part of the key, so one stroke may stand in "Editor" and in "EditorRO", but
    // not twice in the same one.
    EXPECT_TRUE(strokes.insert({*b.context, b.sequence()}).second)
        << "bound twice in " << *b.context << ": " << b.sequence();
  }
  EXPECT_EQ(actions.size(), 73u);
  // An action row added without a key raises this count but not the one above, so the two
  // expectations together show it.
  EXPECT_EQ(keymap::actions().size(), 73u);

  // A few rows: Ctrl keeps the command role, Super the control role.
  std::map<std::string, std::string> want = {{"ctrl-b", "editor::MoveLeft"}, {"cmd-b", "editor::Bold"},
                                             {"cmd-&", "editor::TurnOrdered"}, {"cmd-shift-7", "editor::TurnOrdered"},
                                             {"cmd-ctrl-c", "editor::InlineCode"}, {"cmd->", "editor::TurnQuote"},
                                             // Linux habits on the keys the table leaves free.
                                             {"cmd-home", "editor::DocStart"}, {"cmd-end", "editor::DocEnd"},
                                             {"cmd-shift-end", "editor::SelectToDocEnd"}, {"pagedown", "editor::PageDown"},
                                             {"shift-pageup", "editor::SelectPageUp"}};
  for (const auto& [keys, action] : want) {
    // The expected keys go through the same parser as a binding does, so both sides are compared
    // in the spelling that sequence() gives, not in the one written above.
    auto k = gui::KeyBinding::parse(keys, gui::action(action), std::string("Editor"));
    ASSERT_TRUE(k) << keys;
    bool found = false;
    for (const auto& b : all)
      if (b.sequence() == k->sequence() && b.action == k->action) found = true;
    EXPECT_TRUE(found) << keys;
  }
}

// Each name of the table stands for an action of its own: a row copied from its neighbour
// (Shift lost, a direction or a level left as it was) would make two keys do one thing.
TEST(EditorKeymap, EveryNameHasItsOwnAction) {
  using A = editor::view::Action;
  // Seven fields are joined with "/" so that neighbouring numbers cannot run together: 1 and 12
  // stay apart from 11 and 2. A field added to the action has to be added here too, or two rows
  // that differ in that field alone are reported as copies.
  std::map<std::string, std::string> seen;  // the action's fields -> the first name
  for (const keymap::ActionRow& row : keymap::actions()) {
    const A& a = row.action;
    const std::string fields = std::to_string(int(a.id)) + "/" + std::to_string(int(a.step)) + "/" +
                               std::to_string(a.forward) + "/" + std::to_string(a.extend) + "/" +
                               std::to_string(int(a.erase)) + "/" + std::to_string(int(a.kind)) + "/" +
                               std::to_string(a.level);
    // On a collision emplace keeps the earlier entry, so the message can name both rows.
    auto [at, fresh] = seen.emplace(fields, std::string(row.name));
    EXPECT_TRUE(fresh) << row.name << " does what " << at->second << " does";
    ASSERT_TRUE(keymap::find(row.name)) << row.name;
    // Since the fields differ between rows, a name used for two rows would fail here: the lookup
    // can give back just one of the two actions.
    EXPECT_EQ(*keymap::find(row.name), a) << row.name;
  }
  EXPECT_FALSE(keymap::find("TurnH10"));
  EXPECT_FALSE(keymap::find(""));
}

// A few rows by their parameters: the table's words and what the editor runs agree.
TEST(EditorKeymap, RowsCarryTheirParameters) {
  using A = editor::view::Action;
  using S = editor::view::Step;
  using Tag = model::BlockKind::Tag;
  // Names in this table have no "editor::" prefix, unlike the bound action names. The arguments of
  // move are the step, then forward, then extend: SelectWordRight is forward and extending,
  // PageDown forward without extending.
  const std::pair<const char*, A> cases[] = {
      {"SelectWordRight", A::move(S::Word, true, true)},
      {"SelectToDocStart", A::move(S::DocEdge, false, true)},
      {"PageDown", A::move(S::Page, true, false)},
      {"MoveUp", A::move(S::Row, false, false)},
      {"DeleteToLineStart", A::del(editor::view::Erase::ToLineStart)},
      {"TurnH7", A::turn(Tag::Heading, 7)},
      {"TurnTodo", A::turn(Tag::Checkbox)},
      {"Strike", A::mark(editor::view::MARK_STRIKE)},
      {"AlignRight", A::align(2)},
      {"MoveBlockUp", A::move_block(false)},
      {"PastePlain", A::of(A::Id::PastePlain)},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(keymap::find(name));
    EXPECT_EQ(*keymap::find(name), want);
  }
}

// Keys that edit in the normal mode are pressed first, and the document must stay as it was; then
// copying, moving, selecting, saving and Escape must still work on the same text.
TEST_F(EditorTest, ReadingModeKeepsOnlyTheSharedKeys) {
  open(doc("T", {para("abc"), para("def")}));
  update([&](Editor& e, Editor::Cx& cx) {
    editor::reading::set_read_only(e, true, cx);
  });
  BlockId b = top(0);
  // The range covers "ab", so bold and Backspace would have something to change if they got
  // through. The copy further down relies on this selection having survived.
  select(b, 0, b, 2);
  keys("cmd-b");
  keys("enter");
  keys("backspace");
  EXPECT_EQ(text_of(b), "abc");
  EXPECT_EQ(core().document().blocks.size(), 2u);
  EXPECT_FALSE(core().document().blocks[0].text.marks_at(1).bold);
  // Comparing the text alone would miss an edit that ended up equal, so the count of change events
  // is checked as well.
  EXPECT_EQ(changed_events(), 0u);

  keys("cmd-c");
  ASSERT_TRUE(t.clipboard().contents());
  EXPECT_EQ(t.clipboard().contents()->text(), std::optional<std::string>("ab"));
  // The selection runs from 0 to 2, and the first Right only drops it at its far end, offset 2.
  // The second Right then takes a real step to 3.
  keys("right");
  EXPECT_EQ(core().selection().head, (editor::core::Pos{b, 2})) << "an arrow collapses the selection";
  keys("right");
  EXPECT_EQ(core().selection().head, (editor::core::Pos{b, 3}));
  // The caret stood at 3, so an anchor at 0 shows that the key did something.
  keys("cmd-a");
  EXPECT_EQ(core().selection().anchor, (editor::core::Pos{b, 0}));
  keys("cmd-s");
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.back().is<EditorEvent::Save>());
  keys("escape");
  EXPECT_EQ(core().selection().anchor, core().selection().head);
}

// The editor inside a workspace-like root, with a text field of its own inside the
// editor's element, as the popovers have.
struct Host {
  // The log is behind a shared pointer because the handlers made in render keep their own copy of
  // it; the test reads through the host what they append.
  gui::Entity<Editor> editor;
  gui::FocusHandle field;
  std::shared_ptr<std::vector<std::string>> seen = std::make_shared<std::vector<std::string>>();
  // The page with the editor's key context lies inside an element that handles two of the same
  // actions. An action that the inner handlers pass on therefore ends up in the log, and one that
  // the editor consumes does not.
  gui::AnyElement render(gui::Window&, gui::EntityCx<Host>& cx) {
    const Editor& e = editor.read(cx.app());
    auto seen_log = seen;
    gui::Div page = gui::div()
                        .size_full()
                        .key_context(std::string(keymap::CONTEXT))
                        .track_focus(e.focus_handle())
                        .child(gui::AnyElement(gui::div().w(gui::px(10)).h(gui::px(10)).track_focus(field)));
    page = keymap::listen(std::move(page), editor.downgrade());
    return gui::AnyElement(std::move(gui::div()
                                         .size_full()
                                         .key_context("Workspace")
                                         .on_action(gui::action("editor::Bold"),
                                                    [seen_log](const gui::ActionId& a, gui::Window&, gui::App&) {
                                                      seen_log->push_back(a.name());
                                                    })
                                         .on_action(gui::action("editor::MoveDown"),
                                                    [seen_log](const gui::ActionId& a, gui::Window&, gui::App&) {
                                                      seen_log->push_back(a.name());
                                                    }))
                                .child(gui::AnyElement(std::move(page))));
  }
};

// Three situations run in sequence on one window: focus in the inner field, focus in the editor,
// then an open drop-down. The log carries over between them, so its length and last entry tell who
// took each action.
TEST(EditorGuard, ActionsGoOnWhileTheEditorLacksTheFocusOrADropDownIsOpen) {
  TempLibrary lib;
  gui::testing::TestApp t;
  keymap::bind_keys(t.app());
  model::Document d = doc("T", {para("abc"), para("def")});
  BlockId first = d.blocks[0].id;
  gui::Entity<Host> host;
  auto win = t.open_window<Host>({600, 400}, [&](gui::Window& w, gui::App& app) {
    Host h;
    h.editor = app.new_entity<Editor>([&](Editor::Cx& cx) { return Editor(d, store::PageWidth::Standard, editor::render::all_features(), w, cx); });
    h.field = app.focus_handle();
    host = app.insert_entity(std::move(h));
    return host;
  });
  const Host& h = host.read(t.app());
  auto ed = h.editor;
  // Selects the whole of "abc", so that Bold has text to act on and marks_at(1) looks inside it.
  ed.update(t.app(), [&](Editor& e, Editor::Cx&) { e.edit().set_anchor({first, 0}), e.edit().set_head({first, 3}); });

  // A field of a popover holds the focus: the document stays as it is.
  win.window().focus(h.field);
  t.run_until_parked();
  // The field sits inside the element that has the editor's key context, so the stroke still
  // resolves to editor::Bold. Only the check for focus keeps the editor from acting.
  win.simulate_keystrokes("cmd-b");
  t.run_until_parked();
  EXPECT_FALSE(ed.read(t.app()).engine().document().blocks[0].text.marks_at(1).bold);
  EXPECT_EQ(*h.seen, std::vector<std::string>{"editor::Bold"}) << "the workspace sees the action";

  // The editor focused: it acts and the action stops there.
  win.window().focus(ed.read(t.app()).focus_handle());
  t.run_until_parked();
  win.simulate_keystrokes("cmd-b");
  t.run_until_parked();
  EXPECT_TRUE(ed.read(t.app()).engine().document().blocks[0].text.marks_at(1).bold);
  EXPECT_EQ(h.seen->size(), 1u);

  // A countdown drop-down is open: Down does not move the caret.
  ed.update(t.app(), [&](Editor& e, Editor::Cx&) {
    // The dialog has to exist before its drop-down can be set, since the next line reaches through
    // the optional.
    editor::countdown::ui(e).dialog.emplace();
    editor::countdown::ui(e).dialog->drop = editor::countdown::CdDrop::of_field(0);
    // A second paragraph lies below, so a caret that stays at offset 1 is not simply stuck at the
    // end of the document.
    e.edit().collapse({first, 1});
  });
  win.simulate_keystrokes("down");
  t.run_until_parked();
  EXPECT_EQ(ed.read(t.app()).engine().selection().head, (editor::core::Pos{first, 1}));
  // The action must be handed on rather than swallowed, which the new last entry of the log shows.
  EXPECT_EQ(h.seen->back(), "editor::MoveDown");
}

}  // namespace
}  // namespace ed_test
