// Block drag and drop, gap clicks and the page scrollbar over fixed geometry: the block
// rectangles are set by hand as the page would record them, and the page's list is drawn in a
// window of its own so that its viewport and metrics are real.
#include "editor/view/gap.h"
#include "editor/view/scrollbar.h"
#include "editor/view/slash.h"
#include "fixture.h"
#include "editor/view/block_drag.h"

namespace ed_test {
namespace drag_test {

using editor::core::Pos;
using editor::drag::Place;
namespace drag = editor::drag;

// The page's list as the page draws it: rows of a fixed height, with the scrollbar over it.
struct ListHost {
  // ListState acts as a shared handle: the page scrolls and measures through this copy, and the
  // tests read the resulting offset back from the editor's own list.
  gui::ListState list;
  editor::scrollbar::Shared bar;
  float row = 20;
  gui::AnyElement render(gui::Window&, gui::EntityCx<ListHost>&) {
    float h = row;
    return gui::AnyElement(gui::div()
                               .id("page")
                               .size_full()
                               .child(gui::list(list, [h](size_t, gui::Window&, gui::App&) {
                                        return gui::AnyElement(gui::div().w_full().h(gui::px(h)));
                                      }).size_full())
                               .child(editor::scrollbar::page_scrollbar(list, bar)));
  }
};

class Geometry : public EditorTest {
 protected:
  // Holds the window open after show_list returns. A later call replaces it, so a test that
  // reopens its document can show the list again.
  std::optional<gui::testing::TestWindow> page;

  // Draws the editor's list (with `rows` rows) in a window of the given size at (0, 0).
  void show_list(size_t rows = 0, float row = 20, gui::Size size = {900, 700}) {
    // The list comes from the editor and is not made here, because drop targets, auto-scroll and
    // the scrollbar take their viewport and offset from that one. With zero rows there is nothing
    // to scroll, but the viewport still gets its real size once drawn.
    gui::ListState l = get().geometry().list;
    l.reset(rows);
    // This is the editor's own scrollbar state, which is why a test can press in the page window
    // and then read the mode through the editor.
    auto bar = editor::scrollbar::state(get());
    page.emplace(t.open_window<ListHost>(size, [l, bar, row](gui::Window&, gui::App& app) {
      return app.insert_entity(ListHost{l, bar, row});
    }));
  }
  // Block rectangles, left x, top y, width, height.
  void bounds(std::vector<std::pair<BlockId, gui::Bounds>> rects) {
    update([&](Editor& e, Editor::Cx&) {
      e.geometry().block_bounds->clear();
      for (auto& [id, b] : rects) (*e.geometry().block_bounds)[id] = b;
    });
  }
  // Runs f right after setting the rectangles: the placeholder page forgets them when it draws.
  template <class F>
  void with_bounds(const std::vector<std::pair<BlockId, gui::Bounds>>& rects, F&& f) {
    // The rectangles and f share one update, so no draw can come between them. A step that needs
    // rectangles in a later update has to call with_bounds again, as the press and release of a
    // gap click do.
    ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) {
      // Clearing first means that a block left out of rects has no rectangle at all, not one from
      // an earlier call.
      e.geometry().block_bounds->clear();
      for (auto& [id, b] : rects) (*e.geometry().block_bounds)[id] = b;
      f(e, w->window(), cx);
    });
    // Whatever f set going has settled by the time the caller makes its checks.
    t.run_until_parked();
  }
  static gui::Bounds rect(float x, float y, float w, float h) { return {gui::Point{x, y}, gui::Size{w, h}}; }
};

TEST_F(Geometry, DropTargetsOverAList) {
  // A paragraph, a bulleted item and a paragraph, each 30 px high with 10 px gaps.
  open(doc("T", {para("a"), of(K::Bulleted{}, "b"), para("c")}));
  // No rows are needed for hit testing, only the 900 by 700 viewport: it makes a pointer at y =
  // 400 count as below the blocks and one at y = 800 as outside.
  show_list();
  BlockId a = top(0), b = top(1), c = top(2);
  std::vector<std::pair<BlockId, gui::Bounds>> r = {
      {a, rect(100, 100, 600, 30)}, {b, rect(100, 140, 600, 30)}, {c, rect(100, 180, 600, 30)}};
  struct Case {
    const char* what;
    gui::Point p;
    std::vector<BlockId> ids;
    // The expected anchor and side; empty means that no drop is offered.
    std::optional<std::pair<BlockId, Place>> want;
  };
  // The item spans 140 to 170, so y = 160 is in its lower half. Its left edge is 100: x = 137 is
  // 37 px in and nests, x = 136 is one pixel short and lands after it. The last block spans 180 to
  // 210, so y = 185 is its upper half and resolves against the item above, unless that item is
  // itself being dragged; then the anchor is the last block, with Before.
  std::vector<Case> cases = {
      {"lower half of the item, 37 px in", {137, 160}, {c}, std::make_pair(b, Place::Inside)},
      {"lower half of the item, 36 px in", {136, 160}, {c}, std::make_pair(b, Place::After)},
      {"upper half of the last block, under the item", {137, 185}, {a}, std::make_pair(b, Place::Inside)},
      {"upper half of the first block", {300, 105}, {c}, std::make_pair(a, Place::Before)},
      {"over a dragged block", {300, 150}, {b}, std::nullopt},
      {"upper half under a dragged block", {300, 185}, {b}, std::make_pair(c, Place::Before)},
      {"below everything", {300, 400}, {a}, std::make_pair(c, Place::After)},
      {"outside the viewport", {300, 800}, {a}, std::nullopt},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    with_bounds(r, [&](Editor& e, gui::Window&, Editor::Cx&) {
      auto t = e.find_drop(cs.ids, cs.p);
      // An ASSERT inside the lambda leaves only the lambda, so the remaining cases still run after
      // a failure.
      ASSERT_EQ(t.has_value(), cs.want.has_value());
      if (!t) return;
      EXPECT_EQ(t->anchor, cs.want->first);
      EXPECT_EQ(t->place, cs.want->second);
      EXPECT_EQ(t->line.size.h, 2.f);
      EXPECT_EQ(t->inside, cs.want->second == Place::Inside);
      if (cs.want->second == Place::Inside) {
        // Nesting under a top-level item is one level deep.
        EXPECT_EQ(t->levels, 1u);
      }
    });
  }
}

TEST_F(Geometry, ContainersLimitWhatMayDrop) {
  model::Block co = of(editor::menus::callout("💡"), "", {para("in")});
  model::Block q = of(K::Quote{}, "", {para("q")});
  open(doc("T", {co, q, table(1, 1), para("p")}));
  show_list();
  // These references point into the engine's document, so nothing may edit it before their last
  // use. The callback below only asks for targets and drops nothing.
  const model::Block& callout = core().document().blocks[0];
  const model::Block& quote = core().document().blocks[1];
  BlockId tbl = top(2), p = top(3), cin = callout.children[0].id, qin = quote.children[0].id;
  // Each child's rectangle lies within its container's, so a point can hit both. At y = 140 the
  // callout's child (115 to 145) is hit in its lower half, and at y = 210 the quote's child (185
  // to 215) is too. The last paragraph spans 310 to 340, so y = 335 is a top-level target.
  std::vector<std::pair<BlockId, gui::Bounds>> r = {
      {callout.id, rect(100, 100, 600, 60)}, {cin, rect(130, 115, 540, 30)},
      {quote.id, rect(100, 170, 600, 60)},   {qin, rect(120, 185, 560, 30)},
      {tbl, rect(100, 240, 600, 60)},        {p, rect(100, 310, 600, 30)}};
  with_bounds(r, [&](Editor& e, gui::Window&, Editor::Cx&) {
    auto t = e.find_drop({p}, {300, 140});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->anchor, cin);
    EXPECT_EQ(t->place, Place::After);
    ASSERT_TRUE(t->container) << "a callout is tinted";
    // The callout's right edge is 100 + 600 = 700, so the line stops at 684, although the child it
    // follows ends at 670.
    EXPECT_EQ(t->line.right(), 700.f - 16.f) << "the line ends 16 px inside the callout";
    EXPECT_FALSE(e.find_drop({tbl}, {300, 140})) << "no table into a callout";
    EXPECT_TRUE(e.find_drop({quote.id}, {300, 140})) << "a quote may go into a callout";
    EXPECT_FALSE(e.find_drop({tbl}, {300, 210})) << "no table into a quote";
    EXPECT_FALSE(e.find_drop({callout.id}, {300, 210})) << "no callout into a quote";
    auto top_level = e.find_drop({tbl}, {300, 335});
    ASSERT_TRUE(top_level);
    EXPECT_FALSE(top_level->container) << "top-level targets draw no tint";
  });
}

TEST_F(Geometry, ContainerChainOfFifteenIsTheDeepest) {
  for (size_t depth : {15u, 16u}) {
    SCOPED_TRACE(depth);
    // depth nested bulleted items, the innermost holding one paragraph.
    model::Block inner = para("x");
    // The id is taken before the block is moved into its parent, since afterwards inner no longer
    // holds it.
    BlockId leaf = inner.id;
    std::vector<BlockId> chain;
    // The nest is built from the inside out, so chain starts with the innermost item and ends with
    // the outermost.
    model::Block cur = std::move(inner);
    for (size_t i = 0; i < depth; ++i) {
      model::Block item = of(K::Bulleted{}, "i", {std::move(cur)});
      chain.push_back(item.id);
      cur = std::move(item);
    }
    open(doc("T", {std::move(cur), para("moved")}));
    show_list();
    BlockId moved = top(1);
    std::vector<std::pair<BlockId, gui::Bounds>> r;
    float y = 100;
    // Walking the chain backwards puts the outermost item at the top, one row every 20 px. For
    // depth 15 the loop leaves y at 100 + 15 * 20 = 400, which becomes the leaf's row.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it, y += 20) r.push_back({*it, rect(100, y, 600, 18)});
    r.push_back({leaf, rect(100, y, 600, 18)});
    r.push_back({moved, rect(100, y + 40, 600, 18)});
    with_bounds(r, [&](Editor& e, gui::Window&, Editor::Cx&) {
      auto t = e.find_drop({moved}, {110, y + 12});  // lower half of the leaf, near its left edge
      // Landing beside the leaf would put the paragraph inside as many containers as the leaf has:
      // 15 are accepted, 16 refused. The refusal gives no target at all, not a shallower one.
      EXPECT_EQ(t.has_value(), depth == 15);
    });
  }
}

TEST_F(Geometry, DragThresholdsAndTheDrop) {
  open(doc("T", {para("a"), para("b"), para("c")}));
  show_list();
  BlockId a = top(0), b = top(1), c = top(2);
  std::vector<std::pair<BlockId, gui::Bounds>> r = {
      {a, rect(100, 100, 600, 30)}, {b, rect(100, 140, 600, 30)}, {c, rect(100, 180, 600, 30)}};
  struct Case {
    const char* what;
    gui::Point move, release;
    bool moves;
  };
  // The press is at y = 105. Moving to 107 is exactly 2 px and starts nothing. Moving to 113
  // starts a drag, but the release at 115 is just 10 px from the press and drops nothing. At 200
  // the pointer is in the lower half of the last block (180 to 210), so the first block goes to
  // the end. The real drop has to stay last, because the flash checks after the loop use what it
  // leaves behind.
  for (const Case& cs : {Case{"2 px starts nothing", {300, 107}, {300, 107}, false},
                         Case{"released within 10 px", {300, 113}, {300, 115}, false},
                         Case{"a real drop", {300, 200}, {300, 200}, true}}) {
    SCOPED_TRACE(cs.what);
    // Every case starts from a new document, so the ids and the rectangles keyed by them are taken
    // again.
    open(doc("T", {para("a"), para("b"), para("c")}));
    a = top(0), b = top(1), c = top(2);
    r = {{a, rect(100, 100, 600, 30)}, {b, rect(100, 140, 600, 30)}, {c, rect(100, 180, 600, 30)}};
    show_list();
    size_t before = changed_events();
    with_bounds(r, [&](Editor& e, gui::Window& win, Editor::Cx& cx) {
      e.press_handle(a, {300, 105});
      e.block_drag_move(true, cs.move, win, cx);
      // The drag state exists from the press on; moving turns true only once the pointer has gone
      // more than 2 px.
      EXPECT_EQ(editor::drag::ui(e)->moving, cs.move.y - 105 > 2);
      e.end_block_drag(cs.release, win, cx);
    });
    // Ending the drag discards its state whether or not anything was dropped.
    EXPECT_FALSE(editor::drag::ui(get()));
    EXPECT_EQ(top(2) == a, cs.moves);
    // A cancelled drag must not report a change.
    EXPECT_EQ(changed_events() > before, cs.moves);
    EXPECT_EQ(bool(get().geometry().drop_flash), cs.moves);
  }
  // The flash lasts 2 whole seconds.
  EXPECT_EQ(drag::flash_opacity(0.4), 1.f);
  // Full strength holds from 0.4 s to 1.6 s; the opacity is lower before that and has reached 0 at
  // 2 s.
  EXPECT_EQ(drag::flash_opacity(1.6), 1.f);
  EXPECT_LT(drag::flash_opacity(0.2), 1.f);
  EXPECT_EQ(drag::flash_opacity(2.0), 0.f);
  t.advance_clock(std::chrono::milliseconds(1999));
  // The flash is dropped by the frame step, not by the clock alone, so the step is run by hand
  // after each advance: at 1999 ms it keeps the flash, at 2000 ms it clears it.
  act([](Editor& e, gui::Window& win, Editor::Cx& cx) { e.block_drag_frame(win, cx); });
  EXPECT_TRUE(get().geometry().drop_flash);
  t.advance_clock(std::chrono::milliseconds(1));
  act([](Editor& e, gui::Window& win, Editor::Cx& cx) { e.block_drag_frame(win, cx); });
  EXPECT_FALSE(get().geometry().drop_flash);
}

TEST_F(Geometry, GhostAndAutoScroll) {
  // A block 600 px wide and 100 px high is dragged at 0.78, or 468 px wide. At 400 px high it
  // shrinks further, to 365 px wide, and at 70 px high it keeps its full size.
  EXPECT_FLOAT_EQ(drag::ghost_scale(600, 100), 0.78f);
  EXPECT_FLOAT_EQ(600 * drag::ghost_scale(600, 100), 468.f);
  EXPECT_FLOAT_EQ(drag::ghost_scale(600, 400), 365.f / 600.f);
  EXPECT_EQ(drag::ghost_scale(600, 70), 1.f);

  open(doc("T", {para("a"), para("b")}));
  show_list(200, 20);  // 4000 px of rows in a 700 px viewport
  BlockId a = top(0);
  std::vector<std::pair<BlockId, gui::Bounds>> r = {{a, rect(100, 100, 600, 30)}, {top(1), rect(100, 140, 600, 30)}};
  with_bounds(r, [&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    e.press_handle(a, {300, 105});
    // The button is never released here, so the drag is still going on when the frames below run.
    e.block_drag_move(true, {300, 690}, win, cx);  // within 20 px of the viewport's bottom
  });
  float last = get().geometry().list.metrics().offset;
  for (int frame = 0; frame < 4; ++frame) {
    // The third frame arrives half a second late. At 600 px/s that would be a jump of 300 px; the
    // step counts at most 0.05 s, which gives 30 px.
    t.advance_clock(std::chrono::milliseconds(frame == 2 ? 500 : 16));
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.block_drag_frame(win, cx); });
    const float now = get().geometry().list.metrics().offset;
    EXPECT_LE(now - last, 30.f) << "at most 600 px/s for 0.05 s";
    // A single frame may leave the offset where it was, so each is checked only for not going
    // back; the check after the loop proves that the list did scroll.
    EXPECT_GE(now, last);
    last = now;
  }
  EXPECT_GT(last, 0.f);
}

TEST_F(Geometry, GapClicks) {
  open(doc("T", {image_block(), image_block()}));
  BlockId i1 = top(0), i2 = top(1);
  std::vector<std::pair<BlockId, gui::Bounds>> r = {{i1, rect(100, 100, 600, 200)}, {i2, rect(100, 316, 600, 200)}};
  struct Case {
    const char* what;
    gui::Point press, release;
    std::optional<size_t> new_at;  // index of the new paragraph
  };
  // The images span 100 to 300 and 316 to 516, so y = 308 is in the gap between them. Below the
  // last one, 526 still counts and 536 does not. A release may be up to 10 px from the press: x =
  // 310 inserts, x = 311 does not.
  for (const Case& cs : {Case{"between two images", {300, 308}, {300, 308}, 1},
                         Case{"10 px below the last image", {300, 526}, {300, 526}, 2},
                         Case{"20 px below the last image", {300, 536}, {300, 536}, std::nullopt},
                         Case{"released 11 px away", {300, 308}, {311, 308}, std::nullopt},
                         Case{"released 10 px away", {300, 308}, {310, 308}, 1},
                         Case{"on an image", {300, 200}, {300, 200}, std::nullopt}}) {
    SCOPED_TRACE(cs.what);
    open(doc("T", {image_block(), image_block()}));
    i1 = top(0), i2 = top(1);
    r = {{i1, rect(100, 100, 600, 200)}, {i2, rect(100, 316, 600, 200)}};
    with_bounds(r, [&](Editor& e, gui::Window& win, Editor::Cx& cx) {
      gui::MouseDownEvent down;
      down.position = cs.press;
      e.on_mouse_down(down, win, cx);
    });
    // The rectangles are set a second time because the draw after the press has forgotten them.
    with_bounds(r, [&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.gap_release(win, cx, cs.release); });
    // The remembered press is cleared by any release, also one that inserts nothing, so it can't
    // pair with a later one.
    EXPECT_FALSE(get().testing().gap_press);
    if (!cs.new_at) {
      EXPECT_EQ(core().document().blocks.size(), 2u);
      continue;
    }
    ASSERT_EQ(core().document().blocks.size(), 3u);
    const model::Block& p = core().document().blocks[*cs.new_at];
    EXPECT_EQ(p.kind.tag(), model::BlockKind::Tag::Paragraph);
    // The caret goes to the start of the new paragraph, ready for typing.
    EXPECT_EQ(core().selection().head, (Pos{p.id, 0}));
    EXPECT_FALSE(core().selection().block_sel);
  }
}

TEST_F(Geometry, GapsInsideContainersAndAfterListItems) {
  // A quote holding an image, then a bulleted item whose last child is a table, then a divider.
  model::Block q = of(K::Quote{}, "", {image_block()});
  model::Block item = of(K::Bulleted{}, "x", {table(1, 1)});
  open(doc("T", {q, item, of(K::Divider{})}));
  const model::Block& quote = core().document().blocks[0];
  const model::Block& li = core().document().blocks[1];
  BlockId img = quote.children[0].id, tbl = li.children[0].id, div = top(2);
  // The three points are y = 120, between the quote's top (100) and its image (130); y = 95, above
  // the quote; and y = 488, between the table's bottom (480) and the divider (496).
  std::vector<std::pair<BlockId, gui::Bounds>> r = {
      {quote.id, rect(100, 100, 600, 260)}, {img, rect(120, 130, 560, 200)},
      {li.id, rect(100, 380, 600, 30)},     {tbl, rect(130, 420, 570, 60)}, {div, rect(100, 496, 600, 10)}};
  with_bounds(r, [&](Editor& e, gui::Window&, Editor::Cx&) {
    auto inq = e.gap_at({300, 120});
    ASSERT_TRUE(inq) << "just above the first image inside a quote";
    EXPECT_EQ(*inq, std::make_pair(img, Place::Before));
    EXPECT_FALSE(e.gap_at({300, 95})) << "just above the first block of the document";
    auto after_item = e.gap_at({300, 488});
    ASSERT_TRUE(after_item);
    // The block directly above the gap is the table, but the anchor is the item that holds it, so
    // a paragraph put here becomes the item's sibling.
    EXPECT_EQ(*after_item, std::make_pair(li.id, Place::After)) << "at the item's level, not inside it";
  });
}

TEST_F(Geometry, ScrollbarThumb) {
  using editor::scrollbar::State;
  using editor::scrollbar::thumb_for;
  const gui::Bounds track = rect(888, 0, 12, 700);
  struct Case {
    float offset, content, viewport;
    // Both are empty when no thumb is to be drawn.
    std::optional<float> top, height;
  };
  // An overflow of 1 px shows no thumb, one of 2 px does. The height is viewport * track /
  // content, so 1400 px of content gives 700 * 700 / 1400 = 350. For 100,000 px that would be 4.9,
  // and the minimum of 32 applies; at the greatest offset, 99,300, the thumb's top is then 700 -
  // 32 = 668.
  for (const Case& c : {Case{0, 700, 700, {}, {}}, Case{0, 701, 700, {}, {}}, Case{0, 0, 0, {}, {}},
                        Case{0, 702, 700, 0.f, 700.f * 700.f / 702.f}, Case{0, 100000, 700, 0.f, 32.f},
                        Case{99300, 100000, 700, 668.f, 32.f}, Case{0, 1400, 700, 0.f, 350.f}}) {
    SCOPED_TRACE(c.content);
    auto th = thumb_for({c.offset, c.content, c.viewport}, track, State{});
    ASSERT_EQ(th.has_value(), c.top.has_value());
    if (!th) continue;
    EXPECT_NEAR(th->top, *c.top, 0.01);
    EXPECT_NEAR(th->height, *c.height, 0.01);
  }
  // While dragging the thumb keeps the size it had at the press.
  State dragging;
  dragging.mode = editor::scrollbar::Mode::Dragging;
  // 98 is what 5000 px of content gives: 700 * 700 / 5000. The 9000 px passed below would give
  // about 54, so a thumb sized afresh would fail the check.
  dragging.frozen_content = 5000;
  dragging.frozen_thumb = 98;
  auto th = thumb_for({0, 9000, 700}, track, dragging);
  ASSERT_TRUE(th);
  EXPECT_EQ(th->height, 98.f);
}

TEST_F(Geometry, ScrollbarDragAndHover) {
  open(doc("T", {para("a")}));
  show_list(500, 20);  // 10,000 px
  page->draw();
  const float right = 900;
  // The thumb is recognised in the painted scene by its place alone: a quad ending exactly 2 px
  // from the window's right edge and less than 10 px wide. Without one the width is 0, which fails
  // every check.
  auto thumb_width = [&] {
    for (const gui::PaintItem& it : page->window().scene().items)
      if (const auto* q = std::get_if<gui::Quad>(&it.prim))
        if (q->bounds.right() == right - 2 && q->bounds.left() > right - 12) return q->bounds.size.w;
    return 0.f;
  };
  EXPECT_EQ(thumb_width(), 4.f);
  // With 10,000 px of rows the thumb is 700 * 700 / 10,000 = 49 px high and starts at the top, so
  // y = 10 is on it.
  page->move_mouse_to({right - 4, 10});
  EXPECT_EQ(thumb_width(), 6.f) << "under the pointer the thumb widens";
  page->mouse_down_at({right - 4, 10});
  EXPECT_EQ(editor::scrollbar::state(get())->mode, editor::scrollbar::Mode::Dragging);
  // The pointer goes 100 px below the window, yet the offset must stop at the greatest one, 10,000
  // - 700 = 9300.
  page->move_mouse_to({right - 4, 800}, {});
  page->mouse_up_at({right - 4, 800});
  const auto m = get().geometry().list.metrics();
  EXPECT_NEAR(m.offset, m.content_height - m.viewport_height, 1) << "dragged to the bottom: the very end";
  EXPECT_EQ(editor::scrollbar::state(get())->mode, editor::scrollbar::Mode::Idle);
  page->move_mouse_to({100, 100});
  EXPECT_EQ(thumb_width(), 4.f);

  // A press on the track away from the thumb does nothing.
  page->mouse_down_at({right - 4, 10});
  // After the drag the thumb covers about 651 to 700, so this press at y = 10 met bare track.
  EXPECT_EQ(editor::scrollbar::state(get())->mode, editor::scrollbar::Mode::Idle);
}

}  // namespace drag_test
}  // namespace ed_test
