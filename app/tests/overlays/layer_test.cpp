// The floating layer on a real editor page: where the handle, the menus and the toolbar go,
// the one-frame settle, the window margin, and the panels' actions.
#include <gtest/gtest.h>

#include "overlays/fixture.h"
#include "editor/render/reading.h"

namespace layer_test {

using namespace ov_test;
using ed_test::Block;
using ed_test::K;
using ed_test::para;

class Layer : public OverlayTest {};

// The handle's rectangle against the block's, for each kind of block the rule tells apart.
TEST_F(Layer, HandleSitsBesideItsBlockByKind) {
  Block foldable = ed_test::heading(2, "h");
  foldable.children.push_back(para("under"));
  Block quote = ed_test::of(K::Quote{}, "", {});
  quote.children.push_back(std::move(foldable));
  open(ed_test::doc("T", {para(""), para("text"), ed_test::code("x = 1"), ed_test::table(2, 2), std::move(quote)}));
  draw();
  const BlockId in_quote = core().document().blocks[4].children[0].id;
  struct Case {
    const char* name;
    BlockId id;
    float width, dx;
    std::optional<float> dy;  // from the block's top; none: centred on the first line
  };
  const Case cases[] = {
      {"empty paragraph: a plus", top(0), 28, -34, std::nullopt},
      {"paragraph: a grip", top(1), 42, -48, std::nullopt},
      {"code: 3 px below the top", top(2), 42, -48, 3.f},
      {"table", top(3), 42, -44.5f, -29.5f},
      {"foldable heading in a quote", in_quote, 42, -76, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hover(c.id);
    auto B = bounds_of(c.id);
    auto h = el({"handle", int64_t(c.id)});
    ASSERT_TRUE(B && h);
    EXPECT_FLOAT_EQ(h->size.w, c.width);
    EXPECT_FLOAT_EQ(h->size.h, 26);
    EXPECT_FLOAT_EQ(h->left(), B->left() + c.dx);
    if (c.dy) {
      EXPECT_FLOAT_EQ(h->top(), B->top() + *c.dy);
    } else {
      const auto& lay = get().geometry().layouts->at(c.id);
      const gui::Point first = lay.position_for(0);
      EXPECT_FLOAT_EQ(h->top(), first.y + (lay.line_height - 26) / 2);
    }
  }
}

TEST_F(Layer, TypingHidesTheHandleUntilThePointerMovesAndTurnsThePlusIntoAGrip) {
  open(ed_test::doc("T", {para("")}));
  caret(top(0), 0);
  hover(top(0));
  ASSERT_TRUE(el({"handle", int64_t(top(0))}));
  EXPECT_FLOAT_EQ(el({"handle", int64_t(top(0))})->size.w, 28);
  type("a");
  draw();
  EXPECT_FALSE(shown({"handle", int64_t(top(0))})) << "edited since the pointer moved";
  hover(top(0));
  EXPECT_FLOAT_EQ(el({"handle", int64_t(top(0))})->size.w, 42);
}

TEST_F(Layer, APanelWaitsOneFrameForItsGeometry) {
  open(ed_test::doc("T", {para("one"), para("two")}));
  // A page whose geometry was never recorded, as on the frame a document opens.
  ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) {
    e.geometry().layouts->clear();
    e.geometry().block_bounds->clear();
    e.edit().select_block(top(1));
    Menu m;
    m.kind = Menu::Kind::Block;
    m.block = top(1);
    e.menus().open_menu(m);
    cx.notify();
  });
  const uint64_t frames = w->frame_count();
  w->draw();
  EXPECT_FALSE(shown("block-menu")) << "the first frame has no geometry to anchor to";
  t.run_until_parked();
  EXPECT_TRUE(shown("block-menu"));
  EXPECT_EQ(w->frame_count(), frames + 2) << "exactly one extra frame";
  t.run_until_parked();
  EXPECT_EQ(w->frame_count(), frames + 2) << "and then the page is idle";
}

TEST_F(Layer, APanelNearTheBottomRightKeepsEightPixelsFromBothEdges) {
  open(ed_test::doc("T", {ed_test::of(K::Numbered{}, "item")}), {500, 400});
  update([&](Editor& e, Editor::Cx& cx) {
    Menu m;
    m.kind = Menu::Kind::Numbering;
    m.block = top(0);
    m.at = gui::Point{490, 390};
    e.menus().open_menu(m);
    cx.notify();
  });
  draw();
  auto menu = el("ordered-number-menu");
  ASSERT_TRUE(menu);
  EXPECT_FLOAT_EQ(menu->right(), 500 - 8);
  EXPECT_FLOAT_EQ(menu->bottom(), 400 - 8);
}

TEST_F(Layer, BadStateDrawsNothing) {
  open(ed_test::doc("T", {para("one"), para("two")}));
  // The block menu of a block that undo removed.
  open_menu(Menu::Kind::Block, 987654321);
  EXPECT_FALSE(shown("block-menu"));
  // Reading mode shows no overlay at all, open panels included.
  open_menu(Menu::Kind::Block, top(1));
  ASSERT_TRUE(shown("block-menu"));
  update([&](Editor& e, Editor::Cx& cx) {
    // The switch closes menus; this one stays open to show the layer hides it.
    std::optional<Menu> open = e.menus().menu();
    editor::reading::set_read_only(e, true, cx);
    e.menus().open_menu(*open);
  });
  draw();
  EXPECT_FALSE(shown("block-menu"));
  EXPECT_FALSE(shown({"handle", int64_t(top(1))}));
}

// The add-below list sits beside its row whether or not the block menu has a colour row.
TEST_F(Layer, AddBelowListStaysBesideItsRowWithoutTheColourRow) {
  for (bool markdown : {false, true}) {
    SCOPED_TRACE(markdown ? "Markdown document" : "document");
    // Tall enough that the window margin never moves the list.
    open(ed_test::doc("T", {para("one"), para("two")}), {900, 1200});
    update([&](Editor& e, Editor::Cx& cx) {
      e.settings().markdown = markdown;
      cx.notify();
    });
    open_menu(Menu::Kind::Block, top(1), Menu::ADD_BELOW);
    EXPECT_EQ(shown("bm-color"), !markdown);
    auto row = el("bm-add");
    auto list = el("slash-menu");
    ASSERT_TRUE(row && list);
    // The list starts 8 px above the row (the menu's 1 px border aside).
    EXPECT_NEAR(list->top(), row->top() - 8, 1.5f);
  }
}

}  // namespace layer_test
