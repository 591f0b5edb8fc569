// The block menus: the slash filter and what the slash, insert and block menus offer in each
// context, running slash items, the keys of the slash and insert menus, block-menu actions,
// the code-language menu and the equation editor.
#include "base/localize.h"
#include "editor/overlay/layer.h"
#include "editor/overlay/slash_run.h"
#include "editor/view/probe.h"
#include "editor/view/slash.h"
#include "fixture.h"
#include "ui/text_field.h"

namespace ed_test {
namespace menus_test {

using editor::core::Pos;
using editor::menus::BlockMenuAction;
using editor::menus::SlashKind;
using editor::view::Menu;
namespace menus = editor::menus;

// Both ends are included, so range(6, 7) gives two rows. With from greater than to the result is
// empty.
std::vector<size_t> range(size_t from, size_t to) {
  std::vector<size_t> v;
  for (size_t i = from; i <= to; ++i) v.push_back(i);
  return v;
}

bool has(const std::vector<size_t>& v, size_t row) { return std::find(v.begin(), v.end(), row) != v.end(); }

// Folds neighbouring rows of one group into a single entry. A group that came back later would be
// listed twice, so the expected lists also check that each group stays together. The rows must be
// valid indexes into SLASH_ITEMS.
std::vector<uint8_t> groups(const std::vector<size_t>& rows) {
  std::vector<uint8_t> g;
  for (size_t r : rows)
    if (g.empty() || g.back() != menus::SLASH_ITEMS[r].group) g.push_back(menus::SLASH_ITEMS[r].group);
  return g;
}

TEST(SlashFilter, RanksNamesThenGroupWordsThenSubstrings) {
  struct Case {
    const char* query;
    std::vector<size_t> want;
  };
  // The expected order puts row 17 in front of the rows 1 to 7, although it comes later in the
  // table: the rank of a match goes before its position.
  std::vector<size_t> biao = {17};
  for (size_t r : range(1, 7)) biao.push_back(r);
  // Case does not matter, and blanks around the query are dropped, the wide one U+3000 included.
  // An empty query keeps all 24 rows in table order, while a query that matches nothing gives an
  // empty list.
  for (const Case& c : std::vector<Case>{{"H1", {1}},
                                         {"  h1\u3000", {1}},
                                         {"bg", {17}},
                                         {"lb", {6, 7}},
                                         {"common", range(14, 21)},
                                         {"jc", range(0, 13)},
                                         {"/", {}},
                                         {"zz", {}},
                                         {"", range(0, 23)},
                                         {"Duplicate", {}},
                                         {"Numbered", {6}}}) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(menus::filter_slash(c.query), c.want);
  }
  std::vector<size_t> got = menus::filter_slash("biao");
  // The size is checked first because the next line takes that many elements from the front.
  // Weaker matches may follow, so only the beginning is compared.
  ASSERT_GE(got.size(), biao.size());
  EXPECT_EQ(std::vector<size_t>(got.begin(), got.begin() + long(biao.size())), biao);
}

TEST(SlashFilter, LanguagesByPrefixThenSubstring) {
  EXPECT_EQ(menus::filter_languages(" Script "),
            (std::vector<std::string>{"CoffeeScript", "JavaScript", "TypeScript", "VBScript"}));
  // Names that begin with the query come first, and these seven must lead the list. Names that
  // merely contain a "c" may follow.
  std::vector<std::string> c = menus::filter_languages("c");
  ASSERT_GE(c.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 7),
            (std::vector<std::string>{"C#", "C++", "C", "CMake", "COBOL", "CSS", "CoffeeScript"}));
  EXPECT_EQ(menus::filter_languages("").front(), "Plain Text");
  EXPECT_TRUE(menus::filter_languages("zzzz").empty());
}

TEST(SlashFilter, TurnItemsTipsAndShapes) {
  EXPECT_EQ(menus::turn_items(menus::MenuShape::Full).size(), 12u);
  EXPECT_EQ(menus::turn_items(menus::MenuShape::NoCallout).back()->label, std::string("引用"));
  EXPECT_EQ(menus::turn_items(menus::MenuShape::NoCodeQuote).size(), 10u);
  EXPECT_TRUE(menus::turn_items(menus::MenuShape::Empty).empty());
  EXPECT_EQ(menus::block_menu_shape(model::BlockKind::Code{}), menus::MenuShape::NoCallout);
  EXPECT_EQ(menus::block_menu_shape(model::BlockKind::Divider{}), menus::MenuShape::Empty);

  // Level 7 shows the key and the five hashes of level 5, and level 0 further down shows the key
  // of level 1, so a level outside 1 to 5 still gets a valid tip.
  auto h7 = menus::basic_tip(SlashKind::heading(7));
  ASSERT_TRUE(h7);
  EXPECT_EQ(h7->keys, "Ctrl + Alt + 5");
  EXPECT_EQ(h7->md_hint, std::optional<std::string>("##### 空格"));
  EXPECT_EQ(menus::basic_tip(SlashKind::heading(0))->keys, "Ctrl + Alt + 1");
  EXPECT_FALSE(menus::basic_tip(SlashKind::Todo));
  EXPECT_EQ(menus::basic_tip(SlashKind::Divider)->md_hint, std::optional<std::string>("---"));

  // Each callout is new; a given emoji is kept.
  EXPECT_EQ(menus::callout("🐵").get_if<model::BlockKind::Callout>()->emoji, "🐵");
  // With no emoji given the choice has to vary, so twenty callouts must show at least two
  // different ones.
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) seen.insert(menus::callout(std::nullopt).get_if<model::BlockKind::Callout>()->emoji);
  EXPECT_GT(seen.size(), 1u);
}

class Menus : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    input::bind_keys(t.app());
  }
  std::vector<size_t> results() { return menus::slash_results(get()); }
  // Builds the menu state directly, without the pointer that would normally open it. NO_ROW means
  // that nothing is highlighted yet, which the key handling treats as a case of its own.
  void open_insert_menu(BlockId b) {
    update([&](Editor& e, Editor::Cx& cx) {
      Menu m;
      m.kind = Menu::Kind::Insert;
      m.block = b;
      m.a = Menu::NO_ROW;
      e.menus().open_menu(m);
      cx.notify();
    });
  }
  // The popover fields are drawn by the overlays; here their keys and typing run directly.
  using Field = editor::overlays::PopoverField;
  // The two fields the floating layer keeps itself: the language filter and the equation.
  const gui::Entity<input::TextField>& field(Field f) {
    // Returns a reference into the editor's overlay state. Whatever is not Lang is answered with
    // the equation field, so this helper suits just those two.
    const editor::overlays::Ui& ui = editor::overlays::ui(get());
    return f == Field::Lang ? ui.lang_field : ui.equation_field;
  }
  // Runs the action on the field itself, with no need for focus or a drawn popover. The editor
  // reacts to the field's events, so pending work is finished before the caller looks at the menu.
  void field_key(Field f, input::Action a) {
    field(f).update(t.app(), [&](input::TextField& tf, input::TextField::Cx& fcx) { tf.run_action(a, w->window(), fcx); });
    t.run_until_parked();
  }
  void field_type(Field f, std::string_view text) {
    field(f).update(t.app(), [&](input::TextField& tf, input::TextField::Cx& fcx) {
      // Without a range the text goes in at the field's own caret or selection, so successive
      // calls append as typing does.
      tf.replace_text_in_range(std::nullopt, text, w->window(), fcx);
    });
    t.run_until_parked();
  }
  // For the insert menu, field a holds the highlighted row. The menu must be open, because it is
  // used here without a check.
  uint64_t insert_highlight() { return get().menus().menu()->a; }
  void set_insert_highlight(uint64_t h) {
    update([&](Editor& e, Editor::Cx&) { e.menus().highlight_menu_row(h); });
  }
};

// slash_results reads the current state of the editor, so the same helper answers for whichever of
// the two menus is open. The steps below depend on each other: a menu must be closed before the
// next one is asked.
TEST_F(Menus, WhatTheMenusOfferInEachContext) {
  open(doc("T", {para(""), para("ab")}));
  caret(top(0), 0);
  type("/");
  std::vector<size_t> r = results();
  EXPECT_FALSE(has(r, 0)) << "no 文本 in an empty paragraph";
  EXPECT_TRUE(has(r, 8) && has(r, 14) && has(r, 11) && has(r, 19));

  caret(top(1), 2);
  // The space keeps the slash apart from "ab", so the menu opens at the end of a paragraph that
  // has text. There row 0 is offered and row 8 is not, the reverse of the empty paragraph.
  type(" ");
  type("/");
  r = results();
  EXPECT_TRUE(has(r, 0));
  EXPECT_FALSE(has(r, 8));
  EXPECT_TRUE(has(r, 11));

  type("c");
  // The groups come in the order of their best match, not in numeric order, so group 3 stands
  // before group 2.
  EXPECT_EQ(groups(results()), (std::vector<uint8_t>{0, 1, 3, 2}));
  // Deletes just the letter. The slash remains and the list stays open for the next query.
  keys("backspace");
  type("h");
  r = results();
  EXPECT_EQ(groups(r), (std::vector<uint8_t>{0, 1, 3}));
  EXPECT_EQ(r.front(), 1u);
  EXPECT_FALSE(has(r, 8)) << "a query drops the basic duplicates";
  EXPECT_FALSE(has(r, 11));

  // Closes the slash menu so that the results below come from the insert menu.
  keys("escape");
  open_insert_menu(top(0));
  r = results();
  EXPECT_FALSE(has(r, 0));
  EXPECT_TRUE(has(r, 8) && has(r, 14) && has(r, 11) && has(r, 19));

  // The insert menu is still open. The list is worked out anew at each call, so the setting takes
  // effect without opening the menu again.
  update([](Editor& e, Editor::Cx&) { e.settings().markdown = true; });
  for (size_t row : {11u, 16u, 18u, 19u, 20u, 21u, 22u, 23u}) EXPECT_FALSE(has(results(), row)) << row;
}

// Enter first removes the typed "/h1" and then turns the block, and these are two undo steps. The
// first undo gives an empty paragraph, and the second brings the typed text back.
TEST_F(Menus, SlashH1TurnsTheParagraphAndUndoesInTwoSteps) {
  open(doc("T", {para("")}));
  BlockId b = top(0);
  caret(b, 0);
  type("/");
  type("h1");
  ASSERT_TRUE(get().menus().slash());
  keys("enter");
  EXPECT_FALSE(get().menus().slash());
  ASSERT_EQ(core().document().blocks.size(), 1u);
  // The block is changed in place. A replacement with a new id would break whatever refers to the
  // old one, such as the caret.
  EXPECT_EQ(top(0), b) << "the block keeps its identity";
  EXPECT_EQ(block(b)->kind, model::BlockKind(model::BlockKind::Heading{1, false}));
  EXPECT_EQ(text_of(b), "");
  keys("cmd-z");
  EXPECT_EQ(block(b)->kind.tag(), model::BlockKind::Tag::Paragraph);
  EXPECT_EQ(text_of(b), "");
  keys("cmd-z");
  EXPECT_EQ(text_of(b), "/h1");
}

TEST_F(Menus, SlashItemsAfterTextOrOfContainersInsertNewBlocks) {
  struct Case {
    const char* what;
    SlashKind kind;
    model::BlockKind::Tag tag;
    bool caret_in_child;
  };
  // The heading is a plain text block and takes the caret itself. Quote and callout are containers
  // whose text lives in a child paragraph, so the caret has to go into that child.
  for (const Case& c : {Case{"heading", SlashKind::heading(1), model::BlockKind::Tag::Heading, false},
                        Case{"quote", SlashKind::Quote, model::BlockKind::Tag::Quote, true},
                        Case{"callout", SlashKind::Callout, model::BlockKind::Tag::Callout, true}}) {
    SCOPED_TRACE(c.what);
    open(doc("T", {para("text")}));
    BlockId b = top(0);
    caret(b, 4);
    // The paragraph becomes "text /". Running the item removes the slash but not the space typed
    // before it.
    type(" ");
    type("/");
    act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { menus::run_slash_with(e, c.kind, std::nullopt, 0, w, cx); });
    ASSERT_EQ(core().document().blocks.size(), 2u);
    EXPECT_EQ(text_of(b), "text ") << "the paragraph keeps its text, the slash is gone";
    const model::Block& nb = core().document().blocks[1];
    EXPECT_EQ(nb.kind.tag(), c.tag);
    BlockId want = c.caret_in_child ? nb.children.at(0).id : nb.id;
    EXPECT_EQ(core().selection().head, (Pos{want, 0}));
  }
}

TEST_F(Menus, TablesColumnsAndButtons) {
  open(doc("T", {para("")}));
  caret(top(0), 0);
  type("/");
  type("table");
  keys("enter");
  // The empty paragraph itself became the table, so it is found at the first position. The default
  // size is three by three, with the caret in the first cell.
  const model::Table* t = core().table(top(0));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rows.size(), 3u);
  EXPECT_EQ(t->rows[0].size(), 3u);
  EXPECT_EQ(core().selection().head, (Pos{t->rows[0][0].blocks[0].id, 0}));

  for (size_t n : {2u, 3u}) {
    open(doc("T", {para("")}));
    caret(top(0), 0);
    act([&](Editor& e, gui::Window& w, Editor::Cx& cx) {
      // Two columns come from passing no size at all, which checks the default. Three are asked
      // for explicitly as one row of three.
      auto size = n == 2 ? std::nullopt : std::optional<std::pair<size_t, size_t>>({1, n});
      menus::run_slash_with(e, SlashKind::Columns, size, 0, w, cx);
    });
    const model::Block& grid = core().document().blocks.at(0);
    ASSERT_EQ(grid.kind.tag(), model::BlockKind::Tag::Grid);
    ASSERT_EQ(grid.children.size(), n);
    for (const model::Block& col : grid.children)
      EXPECT_EQ(col.kind.get_if<model::BlockKind::Column>()->ratio, 1.f / float(n));
    EXPECT_EQ(core().selection().head, (Pos{grid.children[0].children.at(0).id, 0}));
  }

  // The language is a global switch, and it is set back right after the insertion so that later
  // tests see the usual labels. The label is made when the button is inserted, so it stays
  // English.
  settings::ENGLISH.store(true);
  open(doc("T", {para("x")}));
  caret(top(0), 1);
  // The last number picks the variant of the item; 1 stands for the button that duplicates the
  // page.
  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { menus::run_slash_with(e, SlashKind::Button, std::nullopt, 1, w, cx); });
  settings::ENGLISH.store(false);
  // The button comes after the "x", so it is found at offset 1, and its own menu opens at once.
  auto button = core().button_at(top(0), 1);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->label, "Duplicate");
  EXPECT_EQ(button->action, model::ButtonAction::DuplicatePage);
  ASSERT_TRUE(get().menus().menu());
  EXPECT_TRUE(get().menus().menu()->is(Menu::Kind::Button));
}

TEST_F(Menus, InsertMenuGridKeys) {
  open(doc("T", {para("a")}));
  open_insert_menu(top(0));
  ASSERT_EQ(results().size(), 23u) << "13 basic entries and 10 list rows";
  struct Case {
    const char* key;
    uint64_t from, to;
  };
  // The 13 basic entries, 0 to 12, lie in rows of six, and the list entries 13 to 22 follow one
  // below the other. Down from 1 goes to 7, but below 7 the grid has no cell, so Down moves on to
  // 13, the first list entry. Up from 13 returns to 12, and both ends wrap. With nothing
  // highlighted, Down begins at 0 and Up at 22.
  for (const Case& c : {Case{"up", 2, 22}, Case{"down", 7, 13}, Case{"up", 13, 12}, Case{"down", 1, 7},
                        Case{"up", 8, 2}, Case{"down", 22, 0}, Case{"left", 0, 22}, Case{"right", 22, 0},
                        Case{"down", Menu::NO_ROW, 0}, Case{"up", Menu::NO_ROW, 22}}) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.from));
    set_insert_highlight(c.from);
    keys(c.key);
    ASSERT_TRUE(get().menus().menu());
    EXPECT_EQ(insert_highlight(), c.to);
  }
  set_insert_highlight(Menu::NO_ROW);
  keys("enter");
  EXPECT_FALSE(get().menus().menu()) << "Enter with nothing highlighted closes the menu";
  EXPECT_EQ(core().document().blocks.size(), 1u);
}

TEST_F(Menus, InsertMenuRunsOnItsBlock) {
  open(doc("T", {para("a"), para("b")}));
  open_insert_menu(top(0));
  // The highlight counts the entries on offer, not the rows of the slash table. Entry 0 is
  // therefore the first heading, because the menu leaves out row 0 of the table.
  set_insert_highlight(0);  // 一级标题
  keys("enter");
  EXPECT_FALSE(get().menus().menu());
  // The block has text, so the heading is added below it and "a" remains a paragraph.
  ASSERT_EQ(core().document().blocks.size(), 3u);
  EXPECT_EQ(core().document().blocks[1].kind, model::BlockKind(model::BlockKind::Heading{1, false}));
  EXPECT_EQ(core().selection().head, (Pos{top(1), 0}));
}

TEST_F(Menus, LeftAndRightInTheSlashMenu) {
  open(doc("T", {para("")}));
  caret(top(0), 0);
  type("/");
  keys("right");
  ASSERT_TRUE(get().menus().slash());
  EXPECT_EQ(get().menus().slash()->highlight, 1u) << "with no query the arrows move the highlight";
  // Now there is a query, and the arrow keys change their meaning from moving the highlight to
  // closing the list.
  type("ta");
  keys("left");
  EXPECT_FALSE(get().menus().slash()) << "a filtered list closes";
  // The text "/ta" has three bytes, so offset 3 is still its end: the key that closed the list did
  // not also move the caret.
  EXPECT_EQ(core().selection().head.offset, 3u) << "and the caret stays";
}

// The menu is opened for adding below, so the item does not touch the block "keep" but first
// inserts an empty paragraph under it and then turns that one. Undo goes back through the same two
// steps, so the paragraph is still there after the first.
TEST_F(Menus, AddBelowTurnsANewParagraphAndUndoesInTwoSteps) {
  open(doc("T", {para("keep")}));
  BlockId b = top(0);
  // The caret stands in the middle of the word to show that the text is not split there.
  caret(b, 2);
  update([&](Editor& e, Editor::Cx&) {
    Menu m;
    m.kind = Menu::Kind::Block;
    m.sub = Menu::ADD_BELOW;
    m.block = b;
    e.menus().open_menu(m);
  });
  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { menus::run_slash_with(e, SlashKind::Bullet, std::nullopt, 0, w, cx); });
  ASSERT_EQ(core().document().blocks.size(), 2u);
  EXPECT_EQ(text_of(b), "keep");
  EXPECT_EQ(core().document().blocks[1].kind.tag(), model::BlockKind::Tag::Bulleted);
  keys("cmd-z");
  ASSERT_EQ(core().document().blocks.size(), 2u);
  EXPECT_EQ(core().document().blocks[1].kind.tag(), model::BlockKind::Tag::Paragraph);
  keys("cmd-z");
  EXPECT_EQ(core().document().blocks.size(), 1u);
}

TEST_F(Menus, BlockMenuActions) {
  // Turning a callout into a callout lifts its children out.
  model::Block co = of(menus::callout("💡"), "", {para("x"), para("y")});
  open(doc("T", {co, para("z")}));
  BlockId cid = top(0);
  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) {
    menus::block_menu_action(e, cid, BlockMenuAction::turn_into(menus::callout(std::nullopt)), w, cx);
  });
  // The callout is gone and its two children stand in its place, which makes three blocks together
  // with "z".
  ASSERT_EQ(core().document().blocks.size(), 3u);
  EXPECT_EQ(text_of(top(0)), "x");
  EXPECT_EQ(text_of(top(1)), "y");

  // Turn puts the caret at the end of the block; copy keeps the block selected.
  open(doc("T", {para("abc"), para("d")}));
  caret(top(1), 0);
  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) {
    // The action names its block by id, and the caret is in the other one, so the menu does not
    // depend on where the caret is.
    menus::block_menu_action(e, e.engine().document().blocks[0].id, BlockMenuAction::turn_into(model::BlockKind::Quote{}), w, cx);
  });
  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) {
    menus::block_menu_action(e, e.engine().document().blocks[1].id, BlockMenuAction::of(BlockMenuAction::Kind::Copy), w, cx);
  });
  EXPECT_TRUE(core().selection().block_sel);
  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) {
    menus::block_menu_action(e, e.engine().document().blocks[1].id, BlockMenuAction::of(BlockMenuAction::Kind::Delete), w, cx);
  });
  EXPECT_EQ(core().document().blocks.size(), 1u);
}

TEST_F(Menus, CodeLanguageMenuKeys) {
  using input::Action;
  const Field lang = Field::Lang;
  open(doc("T", {code("x")}));
  BlockId b = top(0);
  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { menus::open_lang_menu(e, b, w, cx); });
  ASSERT_TRUE(get().menus().menu() && get().menus().menu()->is(Menu::Kind::Lang));
  // The filter field takes the focus, so that typing goes to the filter and not into the code.
  EXPECT_TRUE(editor::overlays::ui(get()).lang_field.read(t.app()).focus_handle.is_focused(w->window()));
  EXPECT_EQ(get().menus().menu()->a, 0u);
  field_key(lang, Action::Up);
  EXPECT_EQ(get().menus().menu()->a, menus::filter_languages("").size() - 1) << "the first row wraps to the last";
  field_key(lang, Action::Down);
  EXPECT_EQ(get().menus().menu()->a, 0u);
  // Moves off the first row, so that the return to 0 after typing can be seen.
  field_key(lang, Action::Down);
  field_type(lang, "scri");
  EXPECT_EQ(get().menus().menu()->a, 0u) << "typing goes back to the first row";
  // The filtered list begins with CoffeeScript and JavaScript. One step down reaches the second,
  // which Submit then stores in the block.
  field_key(lang, Action::Down);
  field_key(lang, Action::Submit);
  EXPECT_EQ(block(b)->kind.get_if<model::BlockKind::Code>()->lang, "JavaScript");
  EXPECT_FALSE(get().menus().menu());

  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { menus::open_lang_menu(e, b, w, cx); });
  EXPECT_EQ(editor::overlays::ui(get()).lang_field.read(t.app()).text, "") << "each opening empties the filter";
  field_type(lang, "zzzz");
  // The list is empty here, so there is no last row to wrap to. Submit has to cope with a
  // highlight that points at nothing.
  field_key(lang, Action::Up);
  field_key(lang, Action::Submit);
  EXPECT_TRUE(get().menus().menu()) << "nothing matches: Enter does nothing";
  field_key(lang, Action::Cancel);
  EXPECT_FALSE(get().menus().menu());
  EXPECT_TRUE(get().focused(w->window()));
  field_key(lang, Action::Cancel);  // closed: the field's events change nothing
  EXPECT_TRUE(get().focused(w->window()));
}

TEST_F(Menus, EquationEditorOpensEditsAndCloses) {
  using input::Action;
  const Field eq = Field::Equation;
  open(doc("T", {para("ab")}));
  BlockId b = top(0);
  // Offset 1 lies between two letters, so the request finds no formula and opens nothing.
  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { menus::open_equation_editor(e, b, 1, w, cx); });
  EXPECT_FALSE(get().menus().menu()) << "no formula there";

  caret(b, 1);
  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { menus::run_slash_with(e, SlashKind::Equation, std::nullopt, 0, w, cx); });
  ASSERT_TRUE(get().menus().menu() && get().menus().menu()->is(Menu::Kind::Equation));
  // The menu keeps the offset of the formula in its block. The formula went in at the caret, so
  // this is 1, and the later steps find it by this number.
  const size_t p = get().menus().menu()->a;
  EXPECT_EQ(p, 1u);
  field_type(eq, "y_1");
  // Lets enough time pass that a grouping of edits by typing pauses would split them. The undo at
  // the end must still take both back at once.
  advance_typing_clock(5000);
  field_type(eq, "+k");
  EXPECT_EQ(core().equation_source(b, p), std::optional<std::string>("y_1+k"));
  field_key(eq, Action::Cancel);
  EXPECT_FALSE(get().menus().menu());
  // The formula takes three bytes in the paragraph's text, whatever the length of its source, so
  // the position behind it is p + 3.
  EXPECT_EQ(core().selection().head, (Pos{b, p + 3}));
  EXPECT_EQ(core().selection().anchor, core().selection().head);
  EXPECT_TRUE(get().focused(w->window()));

  act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { menus::open_equation_editor(e, b, p, w, cx); });
  const input::TextField& f = editor::overlays::ui(get()).equation_field.read(t.app());
  EXPECT_EQ(f.text, "y_1+k");
  EXPECT_EQ(f.selection, (input::ByteRange{0, 5})) << "the whole source selected";
  field_key(eq, Action::Left);  // collapses to the start
  field_key(eq, Action::Left);  // at the start: closes before the formula
  EXPECT_FALSE(get().menus().menu());
  EXPECT_EQ(core().selection().head, (Pos{b, p}));

  keys("cmd-z");
  // The formula itself is still there with an empty source: its insertion is a separate step from
  // what was typed in the editor.
  EXPECT_EQ(core().equation_source(b, p), std::optional<std::string>("")) << "one opening's edits are one step";
}

// A formula inserted near the window's foot: the page scrolls so that its editor opens whole
// below it, never pushed up over the formula by the window's edge.
TEST_F(Menus, AnEquationEditorNearTheFootOpensInViewBelowItsFormula) {
  // Sixty lines make the page taller than the window of 700, so there is a line close to the foot
  // and room to scroll.
  std::vector<model::Block> blocks;
  for (int i = 0; i < 60; ++i) blocks.push_back(para("line " + std::to_string(i)));
  open(doc("T", std::move(blocks)), {900, 700});
  // Block positions are known only after a draw, and the search below reads them.
  w->draw();
  // The last paragraph whose line lies wholly in the window.
  std::optional<BlockId> low;
  // Later matches overwrite earlier ones, so the lowest fitting block remains. Blocks without
  // recorded bounds are passed over.
  for (const auto& b : core().document().blocks) {
    auto it = get().geometry().block_bounds->find(b.id);
    if (it != get().geometry().block_bounds->end() && it->second.bottom() <= 700) low = b.id;
  }
  ASSERT_TRUE(low);
  // Makes sure that the case is the intended one: the line ends between 600 and 700, where an
  // editor placed below it would not fit without scrolling.
  ASSERT_GT(get().geometry().block_bounds->at(*low).bottom(), 600) << "near the foot";
  caret(*low, 2);
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { menus::run_slash_with(e, SlashKind::Equation, std::nullopt, 0, win, cx); });
  // Scrolling and placing the editor depend on measurements from a previous frame, so a few frames
  // are drawn until the positions settle.
  for (int i = 0; i < 4; ++i) {
    w->draw();
    t.run_until_parked();
  }
  ASSERT_TRUE(get().menus().menu() && get().menus().menu()->is(Menu::Kind::Equation));
  const auto panel = w->bounds("equation-editor");
  ASSERT_TRUE(panel);
  std::optional<gui::Bounds> formula;
  // The block has a single formula, so the last rectangle is the one wanted. It is read after the
  // scrolling, in the same frame as the panel.
  for (const auto& eq : get().geometry().layouts->at(*low).eqs) formula = eq.rect;
  ASSERT_TRUE(formula);
  // The panel keeps at least 8 pixels clear of the window's lower edge.
  EXPECT_LE(panel->bottom(), 700 - 8);
  EXPECT_GE(panel->top(), formula->bottom()) << "the editor lies below its formula, not over it";
}

}  // namespace menus_test
}  // namespace ed_test
