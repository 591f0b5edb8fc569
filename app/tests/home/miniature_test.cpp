// Miniature pages: block sizes and gaps, list markers, code captions, countdowns, the blank page,
// and text with formulas placed inside its rows.
#include <gtest/gtest.h>

#include "base/localize.h"
#include "home/miniature.h"
#include "home/text_preview.h"
#include "math/math.h"
#include "model/time.h"
#include "page_fixture.h"
#include "text/text_element.h"
#include "themes/editor_theme.h"
#include "themes/tovik_theme.h"

namespace miniature_test {

using model::Block;
using model::BlockKind;

// A window drawing miniature blocks in a page-wide column.
struct Column {
  std::function<gui::AnyElement()> build;
  gui::AnyElement render(gui::Window&, gui::EntityCx<Column>&) {
    return gui::div().w(gui::px(193.2f)).flex().flex_col().child(build());
  }
};

// A window drawing one element as it is.
struct Bare {
  std::function<gui::AnyElement()> build;
  gui::AnyElement render(gui::Window&, gui::EntityCx<Bare>&) { return build(); }
};

struct Miniatures : ::testing::Test {
  gui::testing::TestApp t;
  bool english = settings::ENGLISH.exchange(false);
  ~Miniatures() override {
    settings::ENGLISH = english;
    timeutil::set_clock(nullptr);
  }
  void SetUp() override { gui::install_text_elements(); }

  gui::testing::TestWindow show(std::vector<Block> blocks) {
    auto shared = std::make_shared<std::vector<Block>>(std::move(blocks));
    auto w = t.open_window<Column>({400, 600}, [shared](gui::Window&, gui::App& app) {
      return app.insert_entity(Column{[shared] {
        auto col = gui::div().flex().flex_col();
        for (const Block& b : *shared) {
          home::MiniStyle st;
          st.colour = gui::rgb(0x1F2225);
          col = std::move(col).child(home::thumb_block_in(b, st));
        }
        return gui::AnyElement(std::move(col));
      }});
    });
    t.run_until_parked();
    return w;
  }
  // Ids of the last frame ending with one of `names`, in paint order.
  static std::vector<std::string> ids(gui::testing::TestWindow& w, std::vector<std::string> names) {
    std::vector<std::string> out;
    for (const auto& r : w.window().elements()) {
      const std::string id = r.id.path.empty() ? std::string() : r.id.path.back().name;
      if (std::find(names.begin(), names.end(), id) != names.end()) out.push_back(id);
    }
    return out;
  }
};

Block item(BlockKind kind, std::string text, std::vector<Block> children = {}) {
  Block b(std::move(kind), model::RichText::plain(text));
  b.children = std::move(children);
  return b;
}

TEST(MiniatureSpacing, GapsAndSizesAreTheEditorsAtScale) {
  const BlockKind para, code = BlockKind::Code{}, quote = BlockKind::Quote{}, todo = BlockKind::Checkbox{};
  struct Case {
    const char* name;
    BlockKind upper, lower;
    bool cell;
    float gap;
  } cases[] = {
      {"two paragraphs", para, para, false, 11 * 0.28f},
      {"a paragraph, then code", para, code, false, 16 * 0.28f},
      {"a quote, then a paragraph", quote, para, false, 14 * 0.28f},
      {"two to-do items", todo, todo, false, 5 * 0.28f},
      {"in a cell: a paragraph, then code", para, code, true, 8 * 0.28f},
      {"in a cell: two paragraphs", para, para, true, 6 * 0.28f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(home::bs::sibling_gap(c.upper, c.lower, c.cell), c.gap) << c.name;
  const auto h1 = editor_theme::heading_metrics(1);
  const auto ty = home::bs::typography(BlockKind::Heading{1, false});
  EXPECT_FLOAT_EQ(ty.size * home::MINI, h1.size * 0.28f);
  EXPECT_FLOAT_EQ(ty.before * home::MINI, h1.mt * 0.28f);
}

TEST_F(Miniatures, TableCellTextIsCompactAndBulletsFollowTheLevel) {
  model::Table table;
  table.widths = {100, 100};
  table.rows = {{model::TableCell::empty(), model::TableCell::empty()}};
  table.rows[0][0].blocks = {Block::paragraph("cell")};
  table.rows[0][1].blocks.clear();
  // Four bulleted levels, each under the one before.
  Block list = item(BlockKind::Bulleted{}, "1",
                    {item(BlockKind::Bulleted{}, "2", {item(BlockKind::Bulleted{}, "3", {item(BlockKind::Bulleted{}, "4")})})});
  auto w = show({Block(BlockKind(std::move(table)), {}), std::move(list)});
  auto cell_text = w.within("mini-table").bounds("mini-text");
  ASSERT_TRUE(cell_text);
  EXPECT_NEAR(cell_text->size.h, 6.16f, 0.01f);  // one row at the cell's line height
  EXPECT_EQ(ids(w, {"mini-disc", "mini-circle", "mini-square"}),
            (std::vector<std::string>{"mini-disc", "mini-circle", "mini-square", "mini-disc"}));
}

TEST_F(Miniatures, CodeCaptionsAndCountdowns) {
  timeutil::set_clock([] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'000)); });
  model::Countdown started;
  started.duration = 86400 + 3600 + 60 + 1;
  started.start_time = 1'700'000'000'000;
  model::Countdown never = started;
  never.start_time = 0;
  BlockKind::Code named;
  named.caption = "main.rs";
  auto w = show({Block(BlockKind(BlockKind::Code{}), model::RichText::plain("let a = 1;")), Block(BlockKind(named), {}),
                 Block(BlockKind(started), {}), Block(BlockKind(never), {})});
  const auto texts = w.texts();
  const auto count = [&](const std::string& s) { return std::count(texts.begin(), texts.end(), s); };
  EXPECT_EQ(count("代码块"), 1);
  EXPECT_EQ(count("main.rs"), 1);
  EXPECT_EQ(count("01"), 4);
  EXPECT_EQ(count("00"), 4);
  EXPECT_EQ(count("天"), 2);
  // Elapsed time rounds up to whole seconds; a countdown never ends below zero.
  EXPECT_EQ(home::countdown_left(started, 1'700'000'000'001), 90060);
  EXPECT_EQ(home::countdown_left(started, 1'800'000'000'000), 0);
}

TEST(MiniatureCountdown, ColoursThatDoNotReadFallBack) {
  const gui::Hsla fallback = tovik_theme::c(0x3A85F7);
  struct Case {
    const char* text;
    bool reads;
  } cases[] = {{"#FF8800", true}, {"##ff8800", true}, {"+00FF00", true}, {"", false},
               {"#FF88GG", false}, {"#1FFFFFFFF", false}, {"-12", false}};
  for (const Case& c : cases) EXPECT_EQ(home::countdown_colour(c.text) != fallback, c.reads) << c.text;
}

// Whether the last miniature picture drawn holds an element of that id.
bool drew(HomeWindow& hw, const std::string& name) {
  const gui::Window* page = hw.state().home.pictures.last_drawing();
  if (!page) return false;
  return std::any_of(page->elements().begin(), page->elements().end(),
                     [&](const gui::ElementRecord& r) { return !r.id.path.empty() && r.id.path.back().name == name; });
}

// The page: a blank title over nothing to draw shows the placeholder, whether the record has
// no blocks (a document that cannot be loaded) or the one empty paragraph a new document
// loads with; a title or any content shows the page.
TEST_F(HomeWindow, BlankDocumentsAndEmptyPages) {
  doc("");
  open();
  settle(10);
  EXPECT_TRUE(drew(*this, "mini-blank"));
  EXPECT_FALSE(drew(*this, "mini-text"));
  store::Entry missing;
  missing.id = "0000000000000000";
  missing.meta.modified = 1;
  with([&](home::Host& h) {
    h.listing().edit().push_back(missing);
    ++h.motion().listing_revision;
    h.notify();
  });
  settle(10);
  // Only the new card's page was drawn again.
  EXPECT_TRUE(drew(*this, "mini-blank"));
}

// Which documents show the placeholder and which their page: a blank title over nothing but
// empty paragraphs is an empty card otherwise.
TEST_F(HomeWindow, ThePlaceholderStandsForEveryBlankDocument) {
  model::Block heading(BlockKind(BlockKind::Heading{}), {});
  struct Case {
    const char* what;
    std::string title;
    std::vector<Block> blocks;
    bool placeholder;
  };
  const Case cases[] = {
      {"two empty paragraphs, title of spaces", "  ", {Block::paragraph(""), Block::paragraph("")}, true},
      {"no blocks at all", "", {}, true},
      {"text under a blank title", "", {Block::paragraph(""), Block::paragraph("x")}, false},
      {"a title over an empty paragraph", "Plan", {Block::paragraph("")}, false},
      {"an empty heading", "", {heading}, false},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    const std::string id = doc();
    model::Document d = store_->load(id).value();
    d.title = model::RichText::plain(c.title);
    d.blocks = c.blocks;
    ASSERT_TRUE(store_->save(id, d));
    open();
    settle(10);
    EXPECT_EQ(drew(*this, "mini-blank"), c.placeholder);
  }
}

// Blocks that start below the card's page are left out; every block reaching into it is drawn.
TEST_F(HomeWindow, AMiniatureDrawsTheBlocksThatReachIntoItsPage) {
  const std::string id = doc("Long");
  model::Document d = store_->load(id).value();
  d.blocks.clear();
  for (int i = 0; i < 60; ++i) d.blocks.push_back(Block::paragraph("line " + std::to_string(i)));
  ASSERT_TRUE(store_->save(id, d));
  open();
  settle(10);
  const auto card = w().bounds("home-card-" + id);
  ASSERT_TRUE(card);
  const gui::Window* page = state().home.pictures.last_drawing();
  ASSERT_TRUE(page);
  const float page_bottom = card->size.h - 8;  // the page, drawn alone, starts at 0
  size_t drawn = 0;
  float lowest = 0;
  for (const auto& r : page->elements()) {
    if (r.id.path.empty() || r.id.path.back().name != "mini-text") continue;
    ++drawn;
    lowest = std::max(lowest, r.bounds.origin.y + r.bounds.size.h);
  }
  EXPECT_GT(drawn, 3u);
  EXPECT_LT(drawn, 60u);
  EXPECT_GE(lowest, page_bottom);
}

// ---- text with formulas ----

struct Preview : ::testing::Test {
  gui::TextSystem ts;
  const gui::Hsla ink = gui::rgb(0x1F2225);
  bool english = settings::ENGLISH.exchange(false);
  ~Preview() override { settings::ENGLISH = english; }
  void SetUp() override { ASSERT_TRUE(ts.add_fonts(editor::math::load_fonts()).ok()); }

  // Text made of pieces; a piece starting with '$' is a formula with that source.
  home::text_preview::PreviewText text(std::vector<std::string> pieces, float size = 3.92f, float line = 6.16f) {
    home::text_preview::PreviewText p;
    model::RichText rt;
    for (const std::string& piece : pieces) {
      model::Marks m;
      if (piece.starts_with("$")) {
        m.set_object(model::Inline{model::InlineKind::Math{piece.substr(1)}, "<m/>"});
        rt.push("\xEF\xBF\xBC", m);
      } else {
        rt.push(piece, m);
      }
    }
    p.text = rt.text;
    p.runs = rt.runs;
    for (const model::Run& r : rt.runs) {
      gui::TextRun run;
      run.len = r.len;
      run.color = ink;
      p.text_runs.push_back(run);
    }
    p.font_size = size;
    p.line_height = line;
    p.prepare();
    return p;
  }
  const home::text_preview::Prepared& measured(home::text_preview::PreviewText& p, float wrap = 193.2f) {
    p.measure(wrap, ts);
    return **p.prepared();
  }
};

TEST_F(Preview, AFormulaWidensItsPlaceholder) {
  auto p = text({"a", "$x^2", "b"});
  const auto& out = measured(p);
  // The same text and runs without widening: the placeholder's run differs in colour only.
  std::vector<gui::TextRun> runs(3);
  for (size_t i = 0; i < 3; ++i) runs[i].len = i == 1 ? 3 : 1;
  const gui::ShapedLine plain = ts.shape_line("a\xE2\x80\x93" "b", 3.92f, runs);
  const float advance = plain.layout.x_for_index(4) - plain.layout.x_for_index(1);
  ASSERT_EQ(out.placed.size(), 1u);
  const auto& eq = *out.placed[0].eq;
  EXPECT_FALSE(eq.display);
  EXPECT_FLOAT_EQ(eq.inset, 0.56f);
  const auto& line = out.lines.at(0).first.line.layout;
  EXPECT_NEAR(line.x_for_index(4), plain.layout.x_for_index(4) + eq.width - advance, 1e-3);
  EXPECT_NEAR(out.placed[0].x, plain.layout.x_for_index(1), 1e-3);
}

TEST_F(Preview, NumberedDisplayFormulasCountOnFromTheBlocksOffset) {
  const std::string numbered = "\\begin{equation}a=b\\end{equation}";
  auto p = text({"$" + numbered, "$" + numbered});
  p.first_number = 3;
  const auto& out = measured(p);
  ASSERT_EQ(out.placed.size(), 2u);
  const uint32_t first = editor::math::numbers_in(numbered);
  ASSERT_EQ(first, 1u);
  for (size_t i = 0; i < 2; ++i) {
    const auto* m = std::get_if<std::shared_ptr<const editor::math::Math>>(&out.placed[i].eq->content);
    ASSERT_TRUE(m && *m);
    EXPECT_TRUE(out.placed[i].eq->display);
    // Layouts are shared per arguments: the same formula numbered from 3, then from 4.
    EXPECT_EQ(*m, editor::math::layout(numbered, true, ink, 18 * 0.28f, 3 + static_cast<uint32_t>(i) * first, ts)) << i;
  }
}

TEST_F(Preview, ATallFormulaPushesItsRowDown) {
  auto p = text({"a", "$\\frac{1}{\\frac{2}{\\frac{3}{4}}}", "b"});
  const auto& out = measured(p);
  ASSERT_EQ(out.placed.size(), 1u);
  const auto& eq = *out.placed[0].eq;
  const auto& line = out.lines.at(0).first.line.layout;
  const float A = line.ascent + (6.16f - line.ascent - line.descent) * 0.5f;
  ASSERT_GT(eq.ascent, A);
  EXPECT_NEAR(out.lines[0].second.at(0), eq.ascent - A, 1e-3);
  EXPECT_NEAR(out.placed[0].baseline, eq.ascent, 1e-3);
  EXPECT_NEAR(out.height, std::max(6.16f, A + eq.descent) + eq.ascent - A, 1e-3);
}

// A row narrower than the wrap width moves right by the free room, halved when centred; its
// formula moves with it. The text is sized so that the row is 50 px wide: 71.6 px when centred.
TEST_F(Preview, AlignedRowsMoveTheirFormulasToo) {
  const std::string formula = "$x+y";
  // The row is the text's advance plus the formula's box; only the text scales with the size.
  auto probe = text({"abc", formula}, 4.f);
  const auto& probed = measured(probe);
  const float box = probed.placed.at(0).eq->width;
  const float letters = probed.lines.at(0).first.line.layout.width - box;
  const float size = 4.f * (50 - box) / letters;
  struct Case {
    uint8_t align;
    float offset;
  } cases[] = {{0, 0}, {1, 71.6f}, {2, 143.2f}};
  for (const Case& c : cases) {
    auto p = text({"abc", formula}, size);
    p.align = c.align;
    const auto& out = measured(p);
    const auto& line = out.lines.at(0).first.line.layout;
    ASSERT_NEAR(line.width, 50, 0.02) << "the text did not scale with its size";
    ASSERT_EQ(out.placed.size(), 1u);
    EXPECT_NEAR(out.placed[0].x, line.x_for_index(3) + c.offset, 0.02) << int(c.align);
  }
}

// Without a width to fill, the element wraps at the page's width on the miniature.
TEST_F(Preview, WrapsAtTheMiniaturePageWidthWhenNothingLimitsIt) {
  gui::testing::TestApp app;
  gui::install_text_elements();
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  struct Case {
    const char* name;
    bool scrolled;  // a horizontally scrolled parent gives its content no width
    float width;
  } cases[] = {{"a 120 px column", false, 120}, {"a 400 px scrolled row", true, 193.2f}};
  for (const Case& c : cases) {
    auto w = app.open_window<Bare>({600, 600}, [&](gui::Window&, gui::App& a) {
      return a.insert_entity(Bare{[this, words, c] {
        auto box = gui::div().w(gui::px(c.scrolled ? 400.f : c.width));
        if (c.scrolled) box = std::move(box).overflow_x_scroll();
        return gui::AnyElement(std::move(box).child(gui::div().id("preview").child(text({words, "$x"}))));
      }});
    });
    app.run_until_parked();
    const auto box = w.bounds("preview");
    ASSERT_TRUE(box) << c.name;
    EXPECT_NEAR(box->size.w, c.width, 0.01) << c.name;
    // As many rows as a wrap at that width gives, more than at the row's own 400 px.
    auto alone = text({words, "$x"});
    const float rows = measured(alone, c.width).height;
    EXPECT_NEAR(box->size.h, rows, 0.01) << c.name;
    EXPECT_GT(rows, measured(alone, 400).height) << c.name;
  }
}

TEST_F(Preview, FormulasThatDoNotTypesetShowALabel) {
  struct Case {
    const char* source;
    const char* label;
  } cases[] = {{"", "公式"}, {"  ", "公式"}, {"\\frac{", "无效公式"}};
  for (const Case& c : cases) {
    auto eq = home::text_preview::equation(0, c.source, ink, 0, 193.2f, ts);
    const auto* label = std::get_if<gui::ShapedLine>(&eq->content);
    ASSERT_TRUE(label) << c.source;
    EXPECT_EQ(label->text, c.label);
    EXPECT_FLOAT_EQ(eq->width, label->width() + 1.12f);
  }
}

}  // namespace miniature_test
