// Painting, read back from the frame's primitives: selection bands, object looks, chips,
// strikethrough, find hits and the caret, and the pressed look of objects.
#include "fixture.h"
#include <QColor>
#include <QGlyphRun>
#include <QImage>

namespace rt_test {
namespace {

// The elements of an initializer list are const and would have to be copied, so the element is
// moved in with push_back.
std::vector<RichTextElement> one(RichTextElement e) {
  std::vector<RichTextElement> v;
  v.push_back(std::move(e));
  return v;
}

// Compares the components one by one, so a failure shows which of them is off. The tolerance of
// 1e-3 absorbs float rounding in positions that the tests recompute by hand.
void expect_near(const gui::Bounds& a, const gui::Bounds& b, const char* what) {
  EXPECT_NEAR(a.origin.x, b.origin.x, 1e-3) << what;
  EXPECT_NEAR(a.origin.y, b.origin.y, 1e-3) << what;
  EXPECT_NEAR(a.size.w, b.size.w, 1e-3) << what;
  EXPECT_NEAR(a.size.h, b.size.h, 1e-3) << what;
}

// Draws a block under id 1 and reads it back in two ways: primitives from the frame, and rects
// from the layout kept in s.layouts. element() passes that map in and layout() reads entry 1 of
// it, so s.show has to run before layout(). Tests that make a Shown per case build the element
// with that Shown's layouts and read them there.
class Painting : public RichTextTest {
 protected:
  Shown s;
  void SetUp() override {
    RichTextTest::SetUp();
    use_style(false);
  }
  RichTextElement element(model::RichText t, TextSpec spec = plain_spec()) {
    return RichTextElement(std::move(t), 1, spec, s.layouts);
  }
  const TextLayout& layout() { return s.layouts->at(1); }
};

// In bytes, "ab" is 0 to 2, the object character takes three, 2 to 5, and "cd" is 5 to 7. The
// selection covers 0 to 7, so the expected bands are the text rects on either side, and the
// formula gets one quad of its own in another colour.
TEST_F(Painting, SelectionSkipsAFormulaWhichLooksSelected) {
  math->known["x"] = {20, 10, 3};
  model::RichText t;
  t.push("ab", {});
  t.push(OBJ, math_marks("x"));
  t.push("cd", {});
  s.show([&] {
    auto e = element(t);
    e.selection = ByteRange{0, t.size()};
    return one(std::move(e));
  });
  const TextLayout& L = layout();
  std::vector<gui::Bounds> want = L.rects_for(0, 2);
  for (auto r : L.rects_for(5, 7)) want.push_back(r);
  auto bands = s.quads_of(Tokens::selection());
  // Fatal on a mismatch, because the loop below indexes bands by the size of want.
  ASSERT_EQ(bands.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) expect_near(bands[i].bounds, want[i], "band");
  auto selected = s.quads_of(Tokens::block_selected());
  ASSERT_EQ(selected.size(), 1u);
  ASSERT_EQ(L.eqs.size(), 1u);
  EXPECT_EQ(selected[0].bounds, L.eqs[0].rect);
  EXPECT_EQ(selected[0].radii, gui::Corners<float>::all(4));
}

// There is no glyph to cover, so the range 0 to 0 has to leave something visible by itself: a band
// 5 wide and as tall as the line height in the spec, 26.
TEST_F(Painting, SelectedEmptyBlockShowsANarrowBand) {
  s.show([&] {
    auto e = element(model::RichText{}, plain_spec(16, 26));
    e.selection = ByteRange{0, 0};
    return one(std::move(e));
  });
  auto bands = s.quads_of(Tokens::selection());
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].bounds, (gui::Bounds{0, 0, 5, 26}));
}

TEST_F(Painting, FormulaPlaceholderBackgroundFollowsHover) {
  model::RichText t;
  t.push("a", {});
  t.push(OBJ, math_marks(""));
  s.show([&] { return one(element(t)); });
  ASSERT_EQ(layout().eqs.size(), 1u);
  const gui::Bounds rect = layout().eqs[0].rect;
  ASSERT_EQ(s.quads_of(theme::c(0xF7F7F7)).size(), 1u);
  EXPECT_EQ(s.quads_of(theme::c(0xF7F7F7))[0].bounds, rect);
  // quads_of reads the last drawn frame, so the hover shows only after a redraw. The background
  // has to be swapped, not painted over: the first grey is gone and the second occurs once.
  s.window->move_mouse_to(rect.center());
  s.redraw();
  EXPECT_TRUE(s.quads_of(theme::c(0xF7F7F7)).empty());
  EXPECT_EQ(s.quads_of(theme::c(0xDEDFE0)).size(), 1u);
  EXPECT_EQ(s.window->cursor(), gui::CursorStyle::PointingHand);
}

TEST_F(Painting, FindHitsOverTheText) {
  const std::string text = "find me find";
  s.show([&] {
    auto e = element(model::RichText::plain(text), plain_spec(16, 30));
    // The flag picks the colour: true gives the orange expected for bytes 0 to 4, false the yellow
    // for 8 to 12.
    e.find_hits = {FindHit{{0, 4}, true}, FindHit{{8, 12}, false}};
    return one(std::move(e));
  });
  const TextLayout& L = layout();
  // A hit is 1.4 times the font size high, 22.4 for 16, and centred in the line of 30, which
  // leaves (30 - 22.4) / 2 = 3.8 above it.
  const float hh = 1.4f * 16;
  struct Want {
    gui::Hsla color;
    ByteRange range;
  };
  size_t last_glyphs = 0;
  const auto& items = s.scene().items;
  for (size_t i = 0; i < items.size(); ++i)
    if (std::holds_alternative<gui::GlyphRunPrim>(items[i].prim)) last_glyphs = i;
  for (const Want& w : {Want{theme::ca(0xFF9200, 0.45f), {0, 4}}, Want{theme::ca(0xFFF100, 0.35f), {8, 12}}}) {
    auto quads = s.quads_of(w.color);
    ASSERT_EQ(quads.size(), 1u);
    gui::Bounds r = L.rects_for(w.range.first, w.range.second)[0];
    expect_near(quads[0].bounds, gui::Bounds{r.left(), r.top() + (30 - hh) / 2, r.size.w, hh}, "hit");
  }
  // Both are painted after the text.
  size_t first_hit = items.size();
  // first_hit starts past the end, which would pass the comparison by itself; the count asserted
  // above has already shown that a quad of this colour exists. A quad may have no background, so
  // that is tested before it is dereferenced.
  for (size_t i = 0; i < items.size(); ++i)
    if (const auto* q = std::get_if<gui::Quad>(&items[i].prim))
      if (q->background && std::get<gui::Hsla>(*q->background) == theme::ca(0xFFF100, 0.35f)) first_hit = i;
  EXPECT_GT(first_hit, last_glyphs);
}

TEST_F(Painting, Caret) {
  struct Case {
    const char* name;
    std::string text;
    uint8_t align;
    size_t caret;
  };
  for (const auto& c : std::vector<Case>{{"in text", "abc", 0, 1}, {"empty, right-aligned", "", 2, 0},
                                         {"empty, centred", "", 1, 0}}) {
    // A new Shown per case, so that the counted caret belongs to this case alone.
    Shown shown;
    shown.show([&] {
      RichTextElement e(model::RichText::plain(c.text), 1, plain_spec(20, 30), shown.layouts);
      e.align = c.align;
      e.caret = c.caret;
      e.caret_collapsed = true;
      e.caret_shown = true;
      return one(std::move(e));
    });
    auto carets = shown.quads_of(Tokens::caret());
    ASSERT_EQ(carets.size(), 1u) << c.name;
    // 1.18 times the font size is 23.6, so the caret starts (30 - 23.6) / 2 = 3.2 below the top of
    // the line.
    const float h = 1.18f * 20;
    // Empty text has no glyph to take a position from, so x follows from the block width of 300.
    // Right-aligned, the caret of width 2 has to stay inside, 300 - 2 = 298; centred, its left
    // edge is at 150.
    float x = c.text.empty() ? (c.align == 2 ? 298.f : 150.f) : shown.layouts->at(1).position_for(c.caret).x;
    expect_near(carets[0].bounds, gui::Bounds{x, (30 - h) / 2, 2, h}, c.name);
    EXPECT_EQ(carets[0].radii, gui::Corners<float>::all(1)) << c.name;
  }
}

TEST_F(Painting, CentredRowsArePaintedWhereTheCaretGoes) {
  s.show([&] {
    auto e = element(model::RichText::plain("centre"));
    e.align = 1;
    return one(std::move(e));
  });
  const gui::GlyphRunPrim* run = nullptr;
  for (const auto& item : s.scene().items)
    if (const auto* g = std::get_if<gui::GlyphRunPrim>(&item.prim)) run = g;
  ASSERT_NE(run, nullptr);
  EXPECT_NEAR(run->run->positions()[0].x(), layout().position_for(0).x, 1e-3);
  // Without a real shift, the check above could pass with both sides near zero.
  EXPECT_GT(layout().rows[0].dx, 100);
}

// A chip is the rect of the code, bytes 4 to 8, widened by pad on both sides and cut by inset at
// top and bottom. Under tovik the inset is a flat 3; in the other look the chip is 1.32 times the
// font size, 21.12 in a row of 22, so the inset is 0.44.
TEST_F(Painting, InlineCodeChipsPerLook) {
  model::RichText t;
  t.push("use ", {});
  t.push("code", marks([](auto& m) { m.code = true; }));
  struct Case {
    bool tovik;
    float pad, radius, inset;
    // Functions, so that a token is looked up after use_style has set the look for the case and
    // not while the table is built.
    std::function<gui::Hsla()> bg, border;
  };
  std::vector<Case> cases = {
      {true, 2, 4, 3, [] { return Tokens::bg_overlay(); }, [] { return Tokens::line_border(); }},
      {false, 4, 3, (22 - 1.32f * 16) / 2, [] { return Tokens::code_chip(); }, [] { return Tokens::code_chip_border(); }},
  };
  for (const auto& c : cases) {
    use_style(c.tovik);
    Shown shown;
    shown.show([&] { return one(RichTextElement(t, 1, plain_spec(), shown.layouts)); });
    auto chips = shown.quads_of(c.bg());
    ASSERT_EQ(chips.size(), 1u) << c.tovik;
    gui::Bounds r = shown.layouts->at(1).rects_for(4, 8)[0];
    expect_near(chips[0].bounds,
                gui::Bounds{r.left() - c.pad, r.top() + c.inset, r.size.w + 2 * c.pad, r.size.h - 2 * c.inset}, "chip");
    EXPECT_EQ(chips[0].radii, gui::Corners<float>::all(c.radius));
    EXPECT_EQ(chips[0].border_widths, gui::Edges<float>::all(1));
    EXPECT_EQ(chips[0].border_color, c.border());
  }
}

TEST_F(Painting, StrikethroughAndTheDoneLook) {
  model::RichText t;
  t.push("done", marks([](auto& m) { m.strike = true; }));
  t.push(OBJ, with_object(model::InlineKind::Button{"Run", "", "blue", model::ButtonAction::OpenLink}));
  for (bool struck : {false, true}) {
    Shown shown;
    TextSpec spec = plain_spec();
    spec.struck = struck;
    shown.show([&] { return one(RichTextElement(t, 1, spec, shown.layouts)); });
    const TextLayout& L = shown.layouts->at(1);
    // The line sits in a box of 1.3 times the font size, 20.8, centred in the row. Normally it is
    // 1 thick with its middle at half the box, so yo = 10.4 - 0.5 = 9.9. In the done look it is
    // 1.6 thick with its middle at 56 %, so yo = 11.648 - 0.8 = 10.848.
    const float t_ = struck ? 1.6f : 1.f, h13 = 1.3f * 16, yo = (struck ? 0.56f : 0.5f) * h13 - t_ / 2;
    gui::Bounds r = L.rects_for(0, 4)[0];
    // The strike has the colour of the text it crosses, so span_color supplies the colour to
    // search for.
    auto lines = shown.quads_of(span_color(spec, t.runs[0].marks));
    ASSERT_EQ(lines.size(), 1u) << struck;
    expect_near(lines[0].bounds, gui::Bounds{r.left(), r.top() + (r.size.h - h13) / 2 + yo, r.size.w, t_}, "strike");
    // Buttons are crossed out and faded only in the done look.
    ASSERT_EQ(L.chips.size(), 1u);
    const gui::Bounds chip = L.chips[0].rect;
    auto cross = shown.quads_of(theme::c(0x737477));
    EXPECT_EQ(cross.size(), struck ? 1u : 0u);
    if (struck)
      expect_near(cross[0].bounds, gui::Bounds{chip.left(), chip.top() + (chip.size.h - 1.6f) * 0.55f, chip.size.w, 1.6f},
                  "cross");
    // Stays 0 if no glyph run carries the label, which fails in both looks.
    float alpha = 0;
    for (const auto& item : shown.scene().items)
      if (const auto* g = std::get_if<gui::GlyphRunPrim>(&item.prim))
        if (g->text == "Run") alpha = g->color.a;
    EXPECT_FLOAT_EQ(alpha, struck ? 0.7f : 1.f);
  }
}

TEST_F(Painting, DocumentLinkIcons) {
  // "d" is given a title and "gone" is not, which is what makes the second link look deleted.
  titles({{"d", DocTitle{"Doc", std::nullopt}}});
  model::RichText t;
  t.push(OBJ, with_object(model::InlineKind::DocLink{"d", "Doc"}));
  t.push(OBJ, with_object(model::InlineKind::DocLink{"gone", "Gone"}));
  s.show([&] { return one(element(t)); });
  // The page icon in the link colour, faded for a deleted document; its lines in the page colour.
  std::vector<std::string> paths;
  for (const auto& item : s.scene().items)
    if (const auto* svg = std::get_if<gui::SvgPrim>(&item.prim)) paths.push_back(svg->path);
  EXPECT_EQ(paths, (std::vector<std::string>{"editor-icons/doc-blue.svg", "editor-icons/doc-blue-lines.svg",
                                             "editor-icons/doc-blue.svg", "editor-icons/doc-blue-lines.svg"}));
  // Both links use the same icon paths, so their difference has to be read from rendered pixels.
  // The probe uses layout coordinates directly as pixel positions.
  const QImage img = s.window->image(1).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(layout().chips.size(), 2u);
  auto probe = [&](size_t chip) {  // inside the page shape, clear of its lines
    const gui::Bounds r = layout().chips[chip].rect;
    return img.pixelColor(int(r.left() + 2 + 4), int(r.top() + 3 + 4));
  };
  const QColor live = probe(0), gone = probe(1);
  EXPECT_GT(live.blue(), live.red() + 100) << "the link colour";
  // text_disabled is the text colour at 30 %: a light grey over the white page.
  EXPECT_GT(gone.red(), 150);
  // Text of 0x1F2225 at 30 % over white comes to about 188 red and 190 blue, well within both
  // limits.
  EXPECT_NEAR(gone.red(), gone.blue(), 12);
}

// A press is kept per window as a block id and the byte offset of the object, apart from the
// element that was hit. The test follows it from mouse down to release, once with the link still
// there and once with the link gone.
TEST_F(Painting, PressedDocumentLinkUntilAnyRelease) {
  titles({{"d", DocTitle{"Doc", std::nullopt}}});
  // Captured by reference in the view, so changing it alters what the next redraw builds.
  bool with_link = true;
  s.show([&] {
    model::RichText t;
    t.push("see ", {});
    if (with_link) t.push(OBJ, with_object(model::InlineKind::DocLink{"d", "Doc"}));
    return one(element(t));
  });
  ASSERT_EQ(layout().chips.size(), 1u);
  const gui::Bounds rect = layout().chips[0].rect;
  const gui::Point centre = rect.center();
  auto tint = [&](float a) { return s.quads_of(Tokens::primary_500().opacity(a)); };
  auto pressed = [&] { return equation_pressed(s.app.app(), s.window->window().id()); };

  s.window->move_mouse_to(centre);
  s.redraw();
  EXPECT_EQ(tint(0.1f).size(), 1u);
  s.window->mouse_down_at(centre);
  ASSERT_TRUE(pressed());
  // Block 1, and offset 4 because "see " is four bytes. The state is set by the mouse down itself,
  // while the stronger tint needs the redraw that follows.
  EXPECT_EQ(*pressed(), (std::pair<model::BlockId, size_t>{1, 4}));
  s.redraw();
  ASSERT_EQ(tint(0.2f).size(), 1u);
  EXPECT_EQ(tint(0.2f)[0].bounds, rect);
  {
    // The same text shown in another window does not look pressed.
    Shown other;
    // This link has the same block id and offset as the pressed one, so those two alone must not
    // decide the look.
    other.show([&] {
      model::RichText t;
      t.push("see ", {});
      t.push(OBJ, with_object(model::InlineKind::DocLink{"d", "Doc"}));
      return one(element(t));
    });
    EXPECT_TRUE(other.quads_of(Tokens::primary_500().opacity(0.2f)).empty());
  }
  s.window->mouse_up_at({590, 390});
  EXPECT_FALSE(pressed());

  // The pressed object is deleted before the release: the release still ends the press.
  s.window->mouse_down_at(centre);
  ASSERT_TRUE(pressed());
  // Takes the chip out of the next frame, so the release cannot depend on the chip being there to
  // receive it.
  with_link = false;
  s.redraw();
  s.window->mouse_up_at({590, 390});
  EXPECT_FALSE(pressed());
}

}  // namespace
}  // namespace rt_test

namespace rt_test {
namespace {

// The layout engine may measure a leaf several times in one pass; at one width the element
// measures (and typesets) once.
struct FlexRow {
  std::function<RichTextElement()> make;
  // An item that may grow, shrink and go down to zero width in a fixed row of 300 gets the layout
  // engine to measure it more than once, which the test confirms.
  gui::AnyElement render(gui::Window&, gui::EntityCx<FlexRow>&) {
    return gui::AnyElement(gui::div().w(gui::px(300)).flex().items_start().child(
        gui::div().flex_grow(1).flex_shrink(1).min_w(gui::px(0)).child(gui::AnyElement(make()))));
  }
};

// The text holds one formula, so the number of entries in math->calls tells how often the block
// was typeset. The element is drawn in the window w but keeps its layout in s.layouts, where the
// rows are read.
TEST_F(Painting, OneMeasurementPerWidthAndPass) {
  math->known["x"] = {20, 10, 3};
  model::RichText t;
  t.push("some words before ", {});
  t.push(OBJ, math_marks("x"));
  t.push(" and after it, enough to wrap onto a second row of the block", {});
  // Declared after t, to which the view keeps a reference: locals are destroyed in reverse order,
  // so the app goes first.
  gui::testing::TestApp app;
  auto w = app.open_window<FlexRow>(gui::Size{400, 300}, [&](gui::Window&, gui::App& a) {
    return a.insert_entity(FlexRow{[&] { return RichTextElement(t, 1, plain_spec(), s.layouts); }});
  });
  // Opening the window may already have measured the text; clearing here limits the count to the
  // frame forced below.
  math->calls.clear();
  w.window().refresh();
  w.draw();
  // If the engine had measured only once, a single typesetting would prove nothing.
  EXPECT_GT(w.window().layout_engine().measure_calls(), 1u);
  EXPECT_EQ(math->calls.size(), 1u);
  ASSERT_TRUE(s.layouts->count(1));
  EXPECT_GT(s.layouts->at(1).rows.size(), 1u);
}

}  // namespace
}  // namespace rt_test
