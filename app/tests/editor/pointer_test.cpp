// The pointer on the page: word and paragraph presses, Shift, links opened by a click only,
// the press below the last block and the hovered block's handle.
#include "fixture.h"
#include "editor/render/reading.h"

namespace ed_test {
namespace pointer_test {

using editor::core::Pos;

// Calls the editor's mouse handlers with hand-made events, so click counts and the held button are
// set outright and do not depend on timing. Points come from the layouts of a drawn frame, so a
// document must be open before one is asked for.
class Pointer : public EditorTest {
 protected:
  // The window point in the middle of the character at a byte offset, from the last frame.
  gui::Point at(std::optional<BlockId> b, size_t offset) {
    const auto& lay = get().geometry().layouts->at(b.value_or(0));
    // Averaging the x of two neighbouring offsets needs both on the same line and offset + 1 still
    // inside the text. The height is taken from the first one alone.
    gui::Point p0 = lay.position_for(offset), p1 = lay.position_for(offset + 1);
    return {(p0.x + p1.x) / 2, p0.y + lay.line_height / 2};
  }
  void press(gui::Point p, int clicks = 1, bool shift = false) {
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
      gui::MouseDownEvent ev;
      ev.position = p;
      ev.click_count = clicks;
      ev.modifiers.shift = shift;
      e.on_mouse_down(ev, win, cx);
    });
  }
  // Without a held button the same handler only tracks the hovered block; with the left one held
  // it may extend a selection.
  void move(gui::Point p, bool held) {
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
      gui::MouseMoveEvent ev;
      ev.position = p;
      if (held) ev.pressed_button = gui::MouseButton::Left;
      e.on_hover_move(ev, win, cx);
    });
  }
  void release(gui::Point p) {
    act([&](Editor& e, gui::Window&, Editor::Cx& cx) { e.end_drag(p, cx); });
  }
  // A reference to the platform's own record, so clearing it here resets what later checks see.
  std::vector<std::string>& opened() { return t.platform().opened_urls_; }
};

TEST_F(Pointer, PressesSelectCaretWordOrParagraph) {
  open(doc("T", {para("hello brave world"), para("next")}));
  BlockId b = top(0);
  struct Case {
    const char* what;
    size_t offset;
    int clicks;
    size_t a, h;
    bool selecting;
  };
  // In "hello brave world" byte 8 lies in "brave", which spans 6 to 11, so a double press selects
  // just that. Byte 5 is the space, selected alone as 5 to 6, and a triple press takes all 17
  // bytes.
  for (const Case& c : {Case{"single", 8, 1, 8, 8, true}, Case{"double on a word", 8, 2, 6, 11, false},
                        Case{"double on the space", 5, 2, 5, 6, false}, Case{"triple", 8, 3, 0, 17, false}}) {
    SCOPED_TRACE(c.what);
    // Each case starts with the caret in the other block and the slash menu open, so both results
    // must come from the press itself.
    caret(top(1), 0);
    update([](Editor& e, Editor::Cx&) { e.menus().open_slash(editor::view::TriggerMenu{}); });
    // Counted after the setup, so that the caret and menu changes above do not mix with what the
    // press emits.
    size_t before = changed_events();
    press(at(b, c.offset), c.clicks);
    EXPECT_EQ(core().selection().anchor, (Pos{b, c.a}));
    EXPECT_EQ(core().selection().head, (Pos{b, c.h}));
    EXPECT_EQ(get().interaction().selecting, c.selecting);
    EXPECT_FALSE(get().menus().slash()) << "a press closes the slash menu";
    EXPECT_EQ(changed_events(), before) << "a press emits nothing";
    move(at(b, 14), true);
    const size_t head = c.selecting ? 14 : c.h;  // dragging after a double press changes nothing
    EXPECT_EQ(core().selection().head, (Pos{b, head}));
    release(at(b, 14));
    EXPECT_FALSE(get().interaction().selecting);
  }
  // Shift extends from the old anchor into another block.
  caret(b, 2);
  // The anchor stays at byte 2 of the first block and only the head moves, so one selection spans
  // both blocks.
  press(at(top(1), 2), 1, true);
  EXPECT_EQ(core().selection().anchor, (Pos{b, 2}));
  EXPECT_EQ(core().selection().head, (Pos{top(1), 2}));
}

TEST_F(Pointer, LinksOpenOnAClickOnly) {
  struct Case {
    std::string address;
    bool drag;
    std::vector<std::string> want;
  };
  for (const Case& c : {Case{"https://example.com/a", false, {"https://example.com/a"}},
                        Case{"example.com", false, {"http://example.com"}},
                        Case{"https://example.com/a", true, {}},
                        Case{"localhost:8080/a", false, {"http://localhost:8080/a"}},
                        Case{"me@mail.com", false, {"mailto:me@mail.com"}},
                        Case{"git://host/repo", false, {"git://host/repo"}},
                        // Addresses with a scheme of their own, or paths, are never made web
                        // addresses: nothing opens.
                        Case{"file:///etc/passwd", false, {}},
                        Case{"FILE:/etc/passwd", false, {}},
                        Case{"file:///home/u/x#git://a", false, {}},
                        Case{"smb://server/share", false, {}},
                        Case{"javascript:alert(1)", false, {}},
                        Case{"data:text/html,x", false, {}},
                        Case{"nfs://h/x", false, {}},
                        Case{"/etc/passwd", false, {}},
                        Case{"~/notes", false, {}},
                        Case{"../x.md", false, {}},
                        Case{"\\\\server\\share", false, {}},
                        Case{"C:\\Windows", false, {}}}) {
    SCOPED_TRACE(c.address);
    model::Block p = para("");
    model::Marks linked;
    linked.set_link(c.address);
    p.text = model::RichText();
    // These four bytes put the link at 4 to 13, so offsets 6 and 9 used below both fall inside it.
    p.text.push("see ", model::Marks());
    p.text.push("this link", linked);
    open(doc("T", {p}));
    BlockId b = top(0);
    opened().clear();
    press(at(b, 6));
    // The drag ends inside the same link, so it is the movement that stops the opening, not
    // leaving the link.
    if (c.drag) move(at(b, 9), true);
    release(c.drag ? at(b, 9) : at(b, 6));
    EXPECT_EQ(opened(), c.want);
    // A scheme that is never opened tells the user so.
    const bool refused = !c.drag && c.want.empty();
    EXPECT_EQ(get().toast() && get().toast()->message == "此类链接不会被打开，只打开网页、邮件和代码仓库地址", refused);
    // Click, drag and refusal alike must leave no pressed link behind for the next release.
    EXPECT_FALSE(get().testing().pressed_link);
  }
}

// A link no program on the computer takes (no browser, no opener) says so, and only then.
TEST_F(Pointer, ALinkNoProgramTakesShowsAToast) {
  // The working pass runs first, so a toast from the failing one cannot be mistaken for its own.
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "no program" : "a browser");
    model::Block p = para("");
    model::Marks linked;
    linked.set_link("https://example.com/a");
    p.text = model::RichText();
    p.text.push("see ", model::Marks());
    p.text.push("this link", linked);
    open(doc("T", {p}));
    t.platform().open_url_fails_ = fails;
    opened().clear();
    press(at(top(0), 6));
    release(at(top(0), 6));
    t.run_until_parked();
    // The platform records the address even when opening fails, so the toast is the only
    // difference between the two passes.
    EXPECT_EQ(opened(), std::vector<std::string>{"https://example.com/a"});
    EXPECT_EQ(get().toast() && get().toast()->message == "没有可以打开这个链接的程序", fails);
  }
  t.platform().open_url_fails_ = false;
}

TEST_F(Pointer, PressBelowTheLastBlockAppendsOneParagraph) {
  // The page ends in a heading, so the first press has to add a paragraph. The second finds that
  // empty paragraph last and only puts the caret in it.
  open(doc("T", {heading(1, "Head")}));
  for (int i = 0; i < 2; ++i) {
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.on_click_below(gui::MouseDownEvent{}, win, cx); });
    ASSERT_EQ(core().document().blocks.size(), 2u) << "the second press reuses the paragraph";
    EXPECT_EQ(core().selection().head, (Pos{top(1), 0}));
  }
  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.on_click_below(gui::MouseDownEvent{}, win, cx); });
  EXPECT_EQ(core().document().blocks.size(), 2u);
}

TEST_F(Pointer, HoverPicksTheInnermostBlockWithItsGutter) {
  open(doc("T", {of(K::Quote{}, "", {para("inner")}), para("after")}));
  BlockId q = top(0), inner = core().document().blocks[0].children[0].id, after = top(1);
  auto hover = [&](gui::Point p) {
    // The bounds are set in the same step as the move, so the handler reads these and not those of
    // a drawn frame. As origin and size they make the quote cover y 100 to 200, the inner
    // paragraph 120 to 160 and the last block 220 to 250.
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
      (*e.geometry().block_bounds)[q] = {{100, 100}, {600, 100}};
      (*e.geometry().block_bounds)[inner] = {{130, 120}, {560, 40}};
      (*e.geometry().block_bounds)[after] = {{100, 220}, {600, 30}};
      gui::MouseMoveEvent ev;
      ev.position = p;
      e.on_hover_move(ev, win, cx);
    });
    return get().interaction().hovered;
  };
  // y = 130 lies in both the quote and its child, and the child wins. At 180 the child has ended
  // and only the quote is left.
  EXPECT_EQ(hover({300, 130}), std::optional<BlockId>(inner));
  EXPECT_EQ(hover({300, 180}), std::optional<BlockId>(q));
  // The block starts at x = 100, so its gutter reaches left to 40 and 45 is still inside.
  EXPECT_EQ(hover({45, 230}), std::optional<BlockId>(after)) << "the 60 px gutter holds the handle";
  // This relies on the hover before it: no block lies at y = 400, and the last hovered one is kept
  // because x is within 100 to 700.
  EXPECT_EQ(hover({300, 400}), std::optional<BlockId>(after)) << "below every block, in their column, it stays";
  update([&](Editor& e, Editor::Cx&) {
    e.menus().open_menu(editor::view::Menu{editor::view::Menu::Kind::Block, 0, after, 0, 0, {}});
  });
  // The same point gave the inner paragraph earlier; now the block that the menu belongs to holds
  // on.
  EXPECT_EQ(hover({300, 130}), std::optional<BlockId>(after)) << "an open block menu keeps the handle";
  EXPECT_EQ(hover({10, 400}), std::optional<BlockId>(after)) << "also in the margin";
  update([&](Editor& e, Editor::Cx&) { e.menus().close_menu(); });
  // x = 10 is left of the gutter's edge at 40. With the menu closed nothing keeps the block,
  // although the point is the same as before.
  EXPECT_EQ(hover({10, 400}), std::nullopt) << "the margin beside the blocks takes the handle away";
}

}  // namespace pointer_test
}  // namespace ed_test
