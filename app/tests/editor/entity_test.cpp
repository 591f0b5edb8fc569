// The editor entity: construction, the change step's menu upkeep and events, Escape,
// taking over another window's engine, titles and sub-pages.
#include "engine/test_access.h"
#include "editor/view/slash.h"
#include "editor/render/reading.h"
#include "fixture.h"
#include "editor/media/image_ui.h"
#include "editor/view/slots.h"

namespace ed_test {
namespace {

using editor::view::Marked;
using editor::view::Menu;
using editor::view::SubPage;
using editor::view::TriggerMenu;

TEST_F(EditorTest, OpensWithTheCaretInTheTitleOnlyWhenItIsEmpty) {
  struct Case {
    std::string title;
    bool caret_in_title;
  };
  for (const Case& c : {Case{"", true}, Case{"Notes", false}}) {
    // Declared before the app and so destroyed after it: the library outlives everything the app
    // holds.
    TempLibrary lib;
    gui::testing::TestApp app;
    model::Document d = doc(c.title, {para("first"), para("second")});
    // Taken now because the expected caret is given by block id.
    BlockId first = d.blocks[0].id;
    gui::Entity<Editor> e;
    app.open_window<Editor>({400, 300}, [&](gui::Window& win, gui::App& a) {
      e = a.new_entity<Editor>([&](Editor::Cx& cx) { return Editor(d, store::PageWidth::Wide, editor::render::all_features(), win, cx); });
      return e;
    });
    const Editor& r = e.read(app.app());
    SCOPED_TRACE(c.title);
    // A position without a block means the title.
    EXPECT_EQ(r.engine().selection().head, (editor::core::Pos{c.caret_in_title ? std::nullopt : std::optional(first), 0}));
    EXPECT_EQ(r.settings().page_width, store::PageWidth::Wide);
    EXPECT_TRUE(r.interaction().caret_visible);
    EXPECT_EQ(r.last_lang(), "Plain Text");
    EXPECT_EQ(r.last_colors().first, std::nullopt);
    // The second colour has a value before the user has picked one; the first has none.
    EXPECT_EQ(r.last_colors().second, std::optional<std::string>("light-yellow"));
    EXPECT_FALSE(r.testing().reading_copy);
  }
}

TEST_F(EditorTest, ChangedEventOncePerEngineChange) {
  open(doc("T", {para("abc")}));
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.changed(win, cx); });
  EXPECT_EQ(changed_events(), 0u) << "a change step without an engine change emits nothing";
  // Placing the caret is not a change: the count below is still 1 after the key.
  caret(top(0), 3);
  type("d");
  EXPECT_EQ(text_of(top(0)), "abcd");
  EXPECT_EQ(changed_events(), 1u);
  EXPECT_TRUE(get().interaction().handles_hidden);
  // The change step consumes the engine's flag; if it stayed set, the next step would report the
  // same edit again.
  EXPECT_FALSE(core().changed());
}

TEST_F(EditorTest, SlashMenuStaysWhileTheCaretFollowsItsQuery) {
  open(doc("T", {para(""), para("other")}));
  BlockId b = top(0);
  caret(b, 0);
  type("/");
  ASSERT_TRUE(get().menus().slash());
  // The fields are the block, the offset of the trigger, the offset just past it and the
  // highlighted row.
  EXPECT_EQ(*get().menus().slash(), (TriggerMenu{b, 0, 1, 0}));
  type("t");
  type("a");
  ASSERT_TRUE(get().menus().slash()) << "a query keeps it open (even with no matching item)";
  EXPECT_EQ(get().menus().slash()->highlight, 0u);

  // Each case puts the menu back over "/ta" with the caret after it, then changes the
  // caret or the text and runs the change step.
  struct Case {
    const char* what;
    std::function<void(Editor&)> step;
  };
  std::vector<Case> closing = {
      {"two spaces", [](Editor& e) { editor::core::TestAccess::blocks(e.edit())[0].text = model::RichText::plain("/ta  "), e.edit().set_head({e.engine().selection().head.block, 5}); }},
      {"a web address", [](Editor& e) { editor::core::TestAccess::blocks(e.edit())[0].text = model::RichText::plain("/www.x"), e.edit().set_head({e.engine().selection().head.block, 6}); }},
      {"caret before the slash", [](Editor& e) { e.edit().set_head({e.engine().selection().head.block, 0}); }},
      {"a selection", [](Editor& e) { e.edit().set_anchor({e.engine().selection().anchor.block, 2}); }},
      {"another block", [&](Editor& e) { e.edit().collapse({top(1), 0}); }},
      {"a block selection", [](Editor& e) { e.edit().select_block(e.edit().document().blocks[0].id); }},
  };
  for (const Case& c : closing) {
    SCOPED_TRACE(c.what);
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
      // The previous case may have left other text, a range or a block selection behind, so all
      // three are put back first. Otherwise a menu could close for the earlier case's reason.
      editor::core::TestAccess::blocks(e.edit())[0].text = model::RichText::plain("/ta");
      e.edit().clear_block_sel();
      e.edit().collapse({b, 3});
      e.menus().open_slash(TriggerMenu{b, 0, 1, 0});
      c.step(e);
      // Opening the menu and changing the state decide nothing by themselves; it is this step that
      // compares the two and closes the menu.
      e.changed(win, cx);
    });
    EXPECT_FALSE(get().menus().slash());
  }
}

TEST_F(EditorTest, MentionMenuRules) {
  open(doc("T", {para("")}));
  BlockId b = top(0);
  caret(b, 0);
  type("a@");
  ASSERT_TRUE(get().menus().mention()) << "no white-space rule for @";
  // The trigger is at offset 1, right after a letter.
  EXPECT_EQ(get().menus().mention()->trigger, 1u);
  type(std::string(40, 'x'));
  EXPECT_TRUE(get().menus().mention()) << "40 characters stay";
  type("y");
  EXPECT_FALSE(get().menus().mention()) << "41 characters close it";

  update([&](Editor& e, Editor::Cx&) {
    // Offsets count UTF-8 bytes: this full-width sign takes three, so the caret after it is at 3
    // and the query starts there.
    editor::core::TestAccess::blocks(e.edit())[0].text = model::RichText::plain("＠");
    e.edit().collapse({b, 3});
    e.menus().open_mention(TriggerMenu{b, 0, 3, 5});
  });
  type("a ");
  EXPECT_FALSE(get().menus().mention()) << "a query ending in a space closes without matching documents";
}

TEST_F(EditorTest, EscapeClosesOneThingAtATime) {
  open(doc("T", {para("/@c"), para("def")}));
  BlockId b = top(0);
  // Offset 2 is past both triggers, the slash at 0 and the at sign at 1, so both menus can be open
  // over the same caret.
  caret(b, 2);
  // Everything is opened directly, without a change step, so that all four are up together when
  // the first Escape arrives.
  update([&](Editor& e, Editor::Cx&) {
    editor::image::ui(e).crop_edit = editor::image::CropEdit{};
    editor::image::ui(e).crop_edit->block = b;
    e.menus().open_slash(TriggerMenu{b, 0, 1, 0});
    e.menus().open_mention(TriggerMenu{b, 1, 2, 0});
    e.menus().open_menu(Menu{Menu::Kind::Color, 0, 0, 0, 0, {}});
  });
  // The presses peel off, in order: the crop, the mention menu, the slash menu together with the
  // other open menu, and then nothing is left to close, so the fourth selects the block and the
  // fifth lets it go.
  keys("escape");
  EXPECT_FALSE(editor::image::ui(get()).crop_edit);
  EXPECT_TRUE(get().menus().mention());
  keys("escape");
  EXPECT_FALSE(get().menus().mention());
  EXPECT_TRUE(get().menus().slash());
  EXPECT_TRUE(get().menus().menu());
  EXPECT_TRUE(get().interaction().toolbar_hidden);
  keys("escape");
  EXPECT_FALSE(get().menus().slash());
  EXPECT_FALSE(get().menus().menu());
  keys("escape");
  ASSERT_TRUE(core().selection().block_sel) << "the caret's block is selected";
  EXPECT_EQ(core().selection().block_sel->anchor, b);
  keys("escape");
  EXPECT_FALSE(core().selection().block_sel);

  caret(std::nullopt, 0);
  keys("escape");
  EXPECT_FALSE(core().selection().block_sel) << "a caret in the title selects nothing";
  EXPECT_TRUE(get().interaction().toolbar_hidden);
}

TEST_F(EditorTest, EscapeInReadingModeCollapsesOntoTheHead) {
  open(doc("T", {para("abcdef")}));
  select(top(0), 1, top(0), 4);
  update([&](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
  // In reading mode Escape gives up the range and does not go on to select the block. The range 1
  // to 4 was made forwards, so its head is 4.
  keys("escape");
  EXPECT_EQ(core().selection().anchor, core().selection().head);
  EXPECT_EQ(core().selection().head.offset, 4u);
}

TEST_F(EditorTest, SetTitleEmitsOneChangeAndKeepsTheCaretInside) {
  open(doc("Long title", {para("x")}));
  // Offset 10 is the end of "Long title"; it would lie outside the five characters of "Short" if
  // the caret were left alone.
  caret(std::nullopt, 10);
  // Setting the title it already has must leave no trace, neither an event nor an undo step.
  update([&](Editor& e, Editor::Cx& cx) { e.set_title("Long title", cx); });
  EXPECT_EQ(changed_events(), 0u);
  EXPECT_TRUE(core().undo_stack().empty());

  update([&](Editor& e, Editor::Cx& cx) {
    // A reading copy is put in place by hand, to show that the rename reaches it as well as the
    // engine's document.
    e.testing().read_only_doc = e.engine().document();
    e.set_title("Short", cx);
  });
  EXPECT_EQ(text_of(std::nullopt), "Short");
  EXPECT_EQ(core().selection().head.offset, 5u);
  EXPECT_EQ(get().testing().reading_copy->title.text, "Short");
  EXPECT_EQ(changed_events(), 1u);
  // set_title has already emitted its event, so it must also leave the engine marked as unchanged,
  // or this step would count the rename twice.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.changed(win, cx); });
  EXPECT_EQ(changed_events(), 1u) << "the following change step reports nothing more";
  keys("cmd-z");
  EXPECT_EQ(text_of(std::nullopt), "Long title") << "the rename is one undo step";
}

TEST_F(EditorTest, ReceivingAnotherWindowsEngine) {
  open(doc("T", {para("a long paragraph"), para("second one")}));
  BlockId second = top(1);
  caret(second, 9);
  // Sets up everything that could refer to the old document: the reading mode's copy, a block
  // selection, three menus and a marked range, all but the third menu naming the paragraph about
  // to vanish.
  update([&](Editor& e, Editor::Cx& cx) {
    editor::reading::set_read_only(e, true, cx);
    e.edit().select_block(second);
    e.menus().open_slash(TriggerMenu{second, 0, 1, 0});
    e.menus().open_mention(TriggerMenu{second, 0, 1, 0});
    e.menus().open_menu(Menu{Menu::Kind::More, 0, 0, 0, 0, {}});
    e.testing().marked = Marked{second, 0, 1};
  });
  // The other window deleted the second paragraph and shortened the first.
  editor::core::Core other = core();
  editor::core::TestAccess::blocks(other).pop_back();
  editor::core::TestAccess::blocks(other)[0].text = model::RichText::plain("a");
  other.checkpoint(editor::core::EditKind::Structural);
  // The version must go on from this editor's own count, not take over the other engine's, so it
  // is read before the handover.
  uint64_t version = core().version();
  update([&](Editor& e, Editor::Cx& cx) { e.receive_document(other, cx); });

  EXPECT_EQ(core().document(), other.document());
  EXPECT_EQ(core().undo_stack().size(), other.undo_stack().size());
  EXPECT_FALSE(core().selection().block_sel);
  EXPECT_FALSE(get().menus().slash());
  EXPECT_FALSE(get().menus().menu());
  EXPECT_FALSE(get().interaction().marked);
  EXPECT_TRUE(get().menus().mention()) << "the mention menu stays";
  EXPECT_EQ(core().version(), version + 1);
  EXPECT_FALSE(core().last_checkpoint());
  // The caret was in the deleted paragraph, so its block has to be replaced by one that exists
  // before its offset can be checked.
  ASSERT_TRUE(core().text_of(core().selection().head.block)) << "the caret is clamped into the new document";
  EXPECT_LE(core().selection().head.offset, core().len_of(core().selection().head.block));
  ASSERT_TRUE(get().testing().reading_copy);
  EXPECT_EQ(*get().testing().reading_copy, other.document());
  // The edit was made in the other window; an event here would report it as this one's.
  EXPECT_EQ(changed_events(), 0u);
}

TEST_F(EditorTest, FileTitleReachesTheHistoryAndTheReadingCopy) {
  open(doc("Old", {para("x")}));
  caret(top(0), 1);
  // This key leaves an undo entry from the time when the title was "Old". If the new title went
  // only into the current document, undoing the key would bring the old one back.
  type("y");
  update([&](Editor& e, Editor::Cx& cx) {
    e.testing().read_only_doc = e.engine().document();
    e.receive_file_title("New", cx);
  });
  EXPECT_EQ(text_of(std::nullopt), "New");
  EXPECT_EQ(get().testing().reading_copy->title.text, "New");
  keys("cmd-z");
  EXPECT_EQ(text_of(std::nullopt), "New") << "undo keeps the title the library holds";
  EXPECT_EQ(changed_events(), 2u) << "typing and undo only";
}

TEST_F(EditorTest, EqualSubPagesDoNotRepaint) {
  open(doc("T", {para("x")}));
  std::vector<SubPage> pages = {{"a", "A", std::nullopt}, {"b", "B", std::string("😀")}};
  update([&](Editor& e, Editor::Cx& cx) { e.set_sub_pages(pages, cx); });
  // Counted after the first call, whose repaint is expected.
  uint64_t frames = w->frame_count();
  update([&](Editor& e, Editor::Cx& cx) { e.set_sub_pages(pages, cx); });
  EXPECT_EQ(w->frame_count(), frames);
  // Only an icon differs now, which is enough to repaint: the comparison covers every part of a
  // page, not just its title.
  pages[1].icon.reset();
  update([&](Editor& e, Editor::Cx& cx) { e.set_sub_pages(pages, cx); });
  EXPECT_GT(w->frame_count(), frames);
  EXPECT_EQ(get().sub_pages(), pages);
}

TEST_F(EditorTest, UrlTest) {
  struct Case {
    const char* text;
    bool url;
  };
  for (const Case& c : {Case{"a@b.c", true}, Case{"www.", true}, Case{"x://", true}, Case{"a@b", false},
                        Case{"a.b", false}, Case{"", false}, Case{"wwww.", false}}) {
    EXPECT_EQ(editor::view::looks_like_url(c.text), c.url) << c.text;
  }
}

// Feature state lives in slots: one value per type, made on first use, and a reference taken
// before the editor moves still names the same value after.
TEST(EditorSlots, OneValuePerTypeMadeOnFirstUseKeptAcrossMoves) {
  struct Pictures {
    int hovered = 7;
  };
  struct Tables {
    std::string drag = "none";
  };
  editor::view::Slots slots;
  // find only looks, while get makes the value when it is missing.
  EXPECT_EQ(slots.find<Pictures>(), nullptr) << "nothing is made before a feature asks";
  slots.get<Pictures>().hovered = 1;
  EXPECT_EQ(slots.get<Tables>().drag, "none") << "another type gets a fresh value of its own";
  EXPECT_EQ(slots.get<Pictures>().hovered, 1);
  Pictures* before = &slots.get<Pictures>();

  editor::view::Slots moved = std::move(slots);
  // The address itself is compared, not just the value: moving the slots must leave the values
  // where they are, or references held by features would dangle.
  EXPECT_EQ(&moved.get<Pictures>(), before);
  EXPECT_EQ(moved.find<Pictures>(), before);
  // Reading through a const reference reaches the same values.
  const editor::view::Slots& reader = moved;
  EXPECT_EQ(reader.get<Pictures>().hovered, 1);
  EXPECT_EQ(reader.get<Tables>().drag, "none");
}

// A large document's undo entries are made in the moments after it opens, so that the first
// key copies the block it changes, not the document; a key before then, or after reading mode
// kept them from being made, copies the document once.
TEST_F(EditorTest, ALargeDocumentsFirstKeyCopiesOnlyWhatItChanged) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::chrono::milliseconds wait;
    bool reading;
    bool whole;  // the first key copies every block
  };
  const Case cases[] = {
      {"a second after the open", 1000ms, false, false},
      {"at once", 0ms, false, true},
      {"after a second in reading mode", 1000ms, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<model::Block> blocks;
    for (int i = 0; i < 6000; ++i) blocks.push_back(para("a paragraph of a long document"));
    open(doc("T", std::move(blocks)));
    // Reading mode is entered before the clock moves, so the whole second passes in it.
    if (k.reading) act([](Editor& e, gui::Window&, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
    t.advance_clock(k.wait);
    // No time passes between leaving reading mode and the key, so the entries still have had no
    // chance to be made.
    if (k.reading) act([](Editor& e, gui::Window&, Editor::Cx& cx) { editor::reading::set_read_only(e, false, cx); });
    caret(top(5000), 3);
    // The counter keeps running across cases, so only the difference over the one key is
    // meaningful.
    const uint64_t before = editor::core::history_work().blocks_copied;
    type("x");
    const uint64_t copied = editor::core::history_work().blocks_copied - before;
    // Copying the whole document means at least its 6000 blocks; a prepared history allows 2 at
    // most.
    if (k.whole) EXPECT_GE(copied, 6000u);
    else EXPECT_LE(copied, 2u);
    // The caret was after "a p", so the x lands at offset 3 and the rest follows; the saving must
    // not change the result of typing.
    EXPECT_EQ(text_of(top(5000)), "a pxaragraph of a long document");
  }
}

}  // namespace
}  // namespace ed_test
