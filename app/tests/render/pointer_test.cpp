// The pointer in the real page: presses, drags, double presses and Shift reach the caret
// through the page's own listeners; the page scrollbar; a block moved by its grip with the
// drag layer, the ghost and the flash; a press on a list number; the space below the blocks.
#include <chrono>

#include "editor/view/scrollbar.h"
#include "render/fixture.h"
#include "ui/text_field.h"
#include "editor/view/captions.h"

namespace render_test {
namespace pointer_test {

using ed_test::doc;
using ed_test::Editor;
using ed_test::heading;
using ed_test::para;
using editor::core::Pos;
using gui::MouseButton;
using model::BlockId;

class PagePointer : public PageTest {
 protected:
  // The window point in the middle of the character at a byte offset, from the last frame.
  gui::Point at(std::optional<BlockId> b, size_t offset) {
    const auto& lay = get().geometry().layouts->at(b.value_or(0));
    gui::Point p0 = lay.position_for(offset), p1 = lay.position_for(offset + 1);
    return {(p0.x + p1.x) / 2, p0.y + lay.line_height / 2};
  }
  // Lets the double-press interval pass, so the next press counts as a first one.
  void pause() {
    t.advance_clock(std::chrono::seconds(2));
    draw();
  }
  void click(gui::Point p, gui::Modifiers m = {}) {
    w->click_at(p, MouseButton::Left, m);
    t.run_until_parked();
  }
  std::vector<std::string> block_texts() {
    std::vector<std::string> out;
    for (const auto& b : core().document().blocks) out.push_back(b.text.text);
    return out;
  }
};

TEST_F(PagePointer, PressesDragsAndShiftSelectInTheWindow) {
  open(doc("T", {para("hello brave world"), para("second line")}));
  draw();
  const BlockId a = top(0), b = top(1);
  w->window().blur();

  click(at(a, 8));
  EXPECT_TRUE(get().focused(w->window())) << "a press gives the editor the focus";
  EXPECT_EQ(core().selection().anchor, (Pos{a, 8}));
  EXPECT_EQ(core().selection().head, (Pos{a, 8}));

  pause();
  w->mouse_down_at(at(a, 2));
  w->move_mouse_to(at(b, 3));
  t.run_until_parked();
  EXPECT_EQ(core().selection().head, (Pos{b, 3})) << "a held move extends the selection across blocks";
  w->mouse_up_at(at(a, 14));
  t.run_until_parked();
  EXPECT_EQ(core().selection().anchor, (Pos{a, 2}));
  EXPECT_EQ(core().selection().head, (Pos{a, 14})) << "the release point ends the selection";
  EXPECT_FALSE(get().interaction().selecting);

  pause();
  click(at(a, 8));
  click(at(a, 8));
  EXPECT_EQ(core().selection().anchor, (Pos{a, 6}));
  EXPECT_EQ(core().selection().head, (Pos{a, 11})) << "a double press selects the word";

  pause();
  gui::Modifiers shift;
  shift.shift = true;
  click(at(b, 3), shift);
  EXPECT_EQ(core().selection().anchor, (Pos{a, 6})) << "Shift keeps the anchor";
  EXPECT_EQ(core().selection().head, (Pos{b, 3}));

  pause();
  click(at(std::nullopt, 0));
  EXPECT_EQ(core().selection().head, (Pos{std::nullopt, 0})) << "the title takes the caret too";
}

TEST_F(PagePointer, TheSpaceBelowTheBlocksAppendsOneEmptyParagraph) {
  open(doc("T", {heading(1, "Last")}));
  draw();
  ASSERT_TRUE(w->exists("below"));
  w->click("below");
  t.run_until_parked();
  ASSERT_EQ(core().document().blocks.size(), 2u);
  const BlockId added = top(1);
  EXPECT_EQ(core().selection().head, (Pos{added, 0}));
  pause();
  w->click("below");
  t.run_until_parked();
  EXPECT_EQ(core().document().blocks.size(), 2u) << "a second press reuses the empty paragraph";
}

TEST_F(PagePointer, TheScrollbarShowsWidensAndDrags) {
  open(doc("T", paragraphs(300)));
  draw();
  const gui::ScrollMetrics m = get().geometry().list.metrics();
  ASSERT_GT(m.content_height, m.viewport_height + 1);
  const gui::Bounds track = viewport();
  auto thumb = editor::scrollbar::thumb_for(m, track, *editor::scrollbar::state(get()));
  ASSERT_TRUE(thumb);
  const gui::Point grip{track.right() - 4, thumb->top + 10};

  w->move_mouse_to(grip);
  draw();
  EXPECT_TRUE(editor::scrollbar::state(get())->hovered) << "the thumb notices the pointer";

  w->mouse_down_at(grip);
  w->move_mouse_to({grip.x, grip.y + 200});
  t.run_until_parked();
  draw();
  EXPECT_GT(get().geometry().list.metrics().offset, 0) << "dragging the thumb scrolls the page";
  const auto caret_before = core().selection().head;
  w->mouse_up_at({grip.x, grip.y + 200});
  t.run_until_parked();
  EXPECT_EQ(editor::scrollbar::state(get())->mode, editor::scrollbar::Mode::Idle);
  EXPECT_EQ(core().selection().head, caret_before) << "a press on the thumb places no caret";
}

TEST_F(PagePointer, ABlockMovedByItsGripShowsTheLayerAndFlashes) {
  open(doc("T", {para("p0"), para("p1"), para("p2"), para("p3")}));
  draw();
  const BlockId moved = top(0);
  const gui::Bounds from = *bounds_of(moved);
  const gui::Bounds onto = *bounds_of(top(2));
  const gui::Point press{from.left() + 4, from.top() + from.size.h / 2};

  // The grip's press, which the page's own press does not see.
  w->mouse_down_at(press);
  act([&](Editor& e, gui::Window&, Editor::Cx&) {
    e.interaction_writer().selecting = false;
    e.press_handle(moved, press);
  });
  w->move_mouse_to({press.x + 1, press.y + 1});
  draw();
  EXPECT_FALSE(w->exists("block-drag-overlay")) << "a move within 2 px starts nothing";

  const gui::Point drop{onto.left() + 4, onto.top() + onto.size.h * 0.75f};
  w->move_mouse_to(drop);
  draw();
  ASSERT_TRUE(w->exists("block-drag-overlay"));
  EXPECT_TRUE(w->exists("drop-line"));
  auto ghost = w->bounds("block-drag-ghost-blocks");
  ASSERT_TRUE(ghost);
  EXPECT_GT(ghost->size.h, 0) << "the ghost holds the dragged paragraph";
  EXPECT_EQ(get().geometry().block_bounds->size(), 4u) << "the ghost records nothing into the page's geometry";

  w->mouse_up_at(drop);
  t.run_until_parked();
  EXPECT_EQ(block_texts(), (std::vector<std::string>{"p1", "p2", "p0", "p3"}));
  ASSERT_TRUE(get().geometry().drop_flash);
  draw();
  EXPECT_FALSE(w->exists("block-drag-overlay"));
  t.advance_clock(std::chrono::milliseconds(1900));
  draw();
  EXPECT_TRUE(get().geometry().drop_flash) << "the flash lasts 2 s";
  t.advance_clock(std::chrono::milliseconds(200));
  draw();
  EXPECT_FALSE(get().geometry().drop_flash);
}

// A list item carried a few rows down by its own grip, in a long document scrolled far from
// the caret: the view stays where the item lands instead of going back to the caret.
TEST_F(PagePointer, ADroppedBlockStaysInView) {
  std::vector<ed_test::Block> blocks = paragraphs(90);
  for (size_t i = 50; i < 56; ++i) blocks[i] = ed_test::of(ed_test::K::Bulleted{}, "item " + std::to_string(i));
  open(doc("T", std::move(blocks)), {900, 500});
  caret(top(0), 0);
  act([](Editor& e, gui::Window& win, Editor::Cx& cx) { e.changed(win, cx); });
  update([](Editor& e, Editor::Cx& cx) {
    e.page_writer().list.scroll_to({46, 0});
    cx.notify();
  });
  draw();
  const gui::ListOffset scrolled = top_row();
  ASSERT_GE(scrolled.item_ix, 40u);
  const BlockId moved = top(50);
  const gui::Bounds from = *bounds_of(moved);
  const gui::Bounds onto = *bounds_of(top(53));

  // The pointer in the block's gutter shows its handle; the drag starts on its grip.
  w->move_mouse_to({from.left() - 20, from.top() + from.size.h / 2});
  draw();
  const auto grip = w->bounds(gui::ElementId("handle", int64_t(moved)));
  ASSERT_TRUE(grip) << "the hovered item shows its handle";
  const gui::Point press = grip->center();
  w->mouse_down_at(press);
  t.run_until_parked();
  const gui::Point drop{onto.left() + 4, onto.top() + onto.size.h * 0.75f};
  w->move_mouse_to({press.x, press.y + 20});
  draw();
  w->move_mouse_to(drop);
  draw();
  w->mouse_up_at(drop);
  t.run_until_parked();
  t.advance_clock(std::chrono::milliseconds(100));
  draw();

  EXPECT_EQ(text_of(top(53)), "item 50") << "the item moved below the one it was dropped on";
  EXPECT_EQ(top_row().item_ix, scrolled.item_ix) << "the view did not go back to the caret";
  EXPECT_FLOAT_EQ(top_row().offset_in_item, scrolled.offset_in_item);
  const auto landed = bounds_of(moved);
  ASSERT_TRUE(landed) << "the dropped item is drawn";
  EXPECT_GE(landed->top(), viewport().top());
  EXPECT_LE(landed->bottom(), viewport().bottom());
}

// The handle follows the pointer over the blocks, stays on the way onto it and between
// blocks, and goes when the pointer leaves for the margin or off the page.
TEST_F(PagePointer, TheHandleGoesWhenThePointerLeavesTheBlocks) {
  open(doc("T", {para("first"), para("second"), para("third")}), {900, 500});
  draw();
  const BlockId a = top(0), b = top(1);
  const gui::Bounds ra = *bounds_of(a), rb = *bounds_of(b);
  auto handle_of = [&](BlockId id) { return w->bounds(gui::ElementId("handle", int64_t(id))); };
  auto move = [&](gui::Point p) {
    w->move_mouse_to(p);
    draw();
  };
  struct Step {
    const char* what;
    gui::Point to;
    std::optional<BlockId> shown;
  };
  const float mid_b = rb.top() + rb.size.h / 2;
  const auto on_handle = [&] { return handle_of(b)->center(); };
  move({rb.left() + 10, mid_b});
  ASSERT_TRUE(handle_of(b)) << "the hovered block shows its handle";
  const Step steps[] = {
      {"onto the handle", on_handle(), b},
      {"into the gap above", {rb.left() + 10, (ra.bottom() + rb.top()) / 2}, b},
      {"into the right margin", {rb.right() + 40, mid_b}, std::nullopt},
      {"back over the first block", {ra.left() + 10, ra.top() + ra.size.h / 2}, a},
      {"into the left margin", {ra.left() - Editor::HANDLE_REACH - 20, ra.top() + ra.size.h / 2}, std::nullopt},
      {"back over the second block", {rb.left() + 10, mid_b}, b},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    move(s.to);
    for (BlockId id : {a, b}) EXPECT_EQ(handle_of(id).has_value(), s.shown == id);
  }
  // Off the page (to the sidebar, or out of the window) no move reaches the page at all.
  w->mouse_exit();
  draw();
  EXPECT_FALSE(handle_of(b)) << "leaving the page takes the handle away";
}

// A table carried by its grip shows in the ghost as its grid of cells, not an empty frame.
TEST_F(PagePointer, ADraggedTableShowsItsCellsInTheGhost) {
  open(doc("T", {para("p0"), ed_test::table(3, 2), para("p2")}));
  draw();
  const BlockId moved = top(1);
  const gui::Bounds from = *bounds_of(moved);
  const gui::Point press{from.left() + 4, from.top() + 4};
  w->mouse_down_at(press);
  act([&](Editor& e, gui::Window&, Editor::Cx&) {
    e.interaction_writer().selecting = false;
    e.press_handle(moved, press);
  });
  w->move_mouse_to({press.x + 40, press.y + 120});
  draw();
  auto ghost = w->bounds("block-drag-ghost-blocks");
  ASSERT_TRUE(ghost);
  EXPECT_GT(ghost->size.h, 3 * 20.f) << "three rows of cells";
  w->mouse_up_at({press.x + 40, press.y + 120});
  t.run_until_parked();
}

// The ghost follows the pointer but stays inside the window, also with the pointer at its
// right edge.
TEST_F(PagePointer, TheDragGhostStaysInsideTheWindow) {
  open(doc("T", {para("a wide paragraph that makes a wide ghost"), para("p1"), para("p2")}), {900, 600});
  draw();
  const BlockId moved = top(0);
  const gui::Bounds from = *bounds_of(moved);
  const gui::Point press{from.left() + 4, from.top() + from.size.h / 2};
  w->mouse_down_at(press);
  act([&](Editor& e, gui::Window&, Editor::Cx&) {
    e.interaction_writer().selecting = false;
    e.press_handle(moved, press);
  });
  for (float x : {press.x + 40, 700.f, 880.f, 899.f}) {
    SCOPED_TRACE(x);
    w->move_mouse_to({x, press.y + 80});
    draw();
    auto ghost = w->bounds("block-drag-ghost");
    ASSERT_TRUE(ghost);
    EXPECT_LE(ghost->right(), 900.f);
    EXPECT_GE(ghost->left(), 0.f);
  }
  w->mouse_up_at({899, press.y + 80});
  t.run_until_parked();
}

TEST_F(PagePointer, APressOnANumberOpensItsMenuAtItsDepth) {
  auto item = [](const std::string& s, std::vector<ed_test::Block> kids = {}) {
    return ed_test::of(ed_test::K::Numbered{}, s, std::move(kids));
  };
  open(doc("T", {item("one", {item("a"), item("b")})}));
  draw();
  const BlockId nested = core().document().blocks[0].children[1].id;
  w->mouse_down(gui::ElementId("ordered-number", int64_t(nested)));
  t.run_until_parked();
  ASSERT_TRUE(get().menus().menu());
  EXPECT_TRUE(get().menus().menu()->is(editor::view::Menu::Kind::Numbering));
  EXPECT_EQ(get().menus().menu()->block, nested);
  EXPECT_EQ(get().menus().menu()->b, 1u) << "the menu knows the item's depth";
  EXPECT_TRUE(get().interaction().toolbar_hidden);
}

TEST_F(PagePointer, CodeRowsGetTheirCaptionFieldsWhenDrawn) {
  open(doc("T", {para("x"), ed_test::code("int a;")}));
  draw();
  const BlockId c = top(1);
  ASSERT_EQ(editor::caption::ui(get()).fields.count(c), 1u);
  EXPECT_EQ(editor::caption::ui(get()).fields.at(c).field.read(t.app()).text, "代码块");
}

}  // namespace pointer_test
}  // namespace render_test
