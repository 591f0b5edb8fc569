// Card miniatures kept as pictures: the same pixels as a page drawn fresh, drawn again when what
// they show changes, a few new ones per frame, and a memory budget for those out of view.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>

#include "home/mini_pictures.h"
#include "home/miniature.h"
#include "page_fixture.h"
#include "picture.h"
#include "render_image.h"
#include "store/clock.h"
#include "text/text_element.h"
#include "themes/theme.h"

namespace mini_pictures_test {

using gui::px;
using model::Block;
using model::BlockKind;

Block nested(BlockKind kind, std::string text, std::vector<Block> children = {}) {
  Block b(std::move(kind), model::RichText::plain(std::move(text)));
  b.children = std::move(children);
  return b;
}

// A page's worth of miniature blocks of the common kinds.
std::vector<Block> dense_blocks() {
  model::Table table;
  table.widths = {120, 120};
  table.header_rows = 1;
  table.rows = {{model::TableCell::empty(), model::TableCell::empty()},
                {model::TableCell::empty(), model::TableCell::empty()}};
  table.rows[0][0].blocks = {Block::paragraph("Name")};
  table.rows[1][1].blocks = {Block::paragraph("42")};
  BlockKind::Code code;
  code.lang = "Python";
  model::RichText marked;
  model::Marks bold;
  bold.bold = true;
  marked.push("A paragraph with ", {});
  marked.push("bold words", bold);
  marked.push(" that wraps on the miniature page more than once.", {});
  return {nested(BlockKind::Heading{1, false}, "Quarterly plan"),
          Block(BlockKind(), std::move(marked)),
          nested(BlockKind::Bulleted{}, "First point", {nested(BlockKind::Bulleted{}, "A detail")}),
          nested(BlockKind::Numbered{}, "Step one"),
          nested(BlockKind::Checkbox{true}, "Done"),
          nested(BlockKind(code), "def f(x):\n    return x * 2"),
          nested(BlockKind::Quote{}, "Quoted words"),
          Block(BlockKind(std::move(table)), {})};
}

constexpr gui::Size PAGE{220, 240};

gui::AnyElement page_of(const std::vector<Block>& blocks) {
  auto col = gui::div().size_full().bg(gui::rgb(0xFFFFFF)).p(18).flex().flex_col();
  home::MiniStyle st;
  st.colour = gui::rgb(0x1F2225);
  for (const Block& b : blocks) col = std::move(col).child(gui::div().flex_none().mt(3).child(home::thumb_block_in(b, st)));
  return col;
}

// The page at (24, 40), drawn fresh or painted from a picture made in the same frame.
struct Shown {
  bool kept = false;
  std::shared_ptr<std::vector<Block>> blocks = std::make_shared<std::vector<Block>>(dense_blocks());
  std::shared_ptr<gui::PictureMaker> maker = std::make_shared<gui::PictureMaker>();
  gui::AnyElement render(gui::Window& w, gui::EntityCx<Shown>&) {
    auto holder = gui::div().absolute().left(px(24)).top(px(40)).w(px(PAGE.w)).h(px(PAGE.h));
    if (!kept) holder = std::move(holder).child(page_of(*blocks));
    else {
      gui::Picture p = maker->draw(page_of(*blocks), PAGE, w.text_style(), w);
      holder = std::move(holder).child(
          gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                      [p](gui::Bounds b, gui::Window& win, gui::App&) { gui::paint_picture(win, b.origin, p); })
              .size_full());
    }
    return gui::div().size_full().bg(gui::rgb(0xFFFFFF)).child(std::move(holder));
  }
};

struct Diff {
  double mean = 0;     // mean absolute difference per channel
  double far = 0;      // share of pixels with a channel more than 24 apart
  size_t inked = 0;    // pixels of the first image that are not white
};

Diff compare(const QImage& a0, const QImage& b0) {
  const QImage a = a0.convertToFormat(QImage::Format_ARGB32), b = b0.convertToFormat(QImage::Format_ARGB32);
  Diff d;
  if (a.size() != b.size()) return {255, 1, 0};
  double sum = 0;
  size_t far = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int dr = std::abs(qRed(p) - qRed(q)), dg = std::abs(qGreen(p) - qGreen(q)), db = std::abs(qBlue(p) - qBlue(q));
      sum += dr + dg + db;
      if (std::max({dr, dg, db}) > 24) ++far;
      if (qRed(p) < 250 || qGreen(p) < 250 || qBlue(p) < 250) ++d.inked;
    }
  const double n = double(a.width()) * a.height();
  d.mean = sum / (3 * n);
  d.far = double(far) / n;
  return d;
}

TEST(KeptPictures, PaintTheSamePixelsAsThePageDrawnFresh) {
  for (float scale : {1.f, 2.f}) {
    gui::testing::TestApp t;
    gui::install_text_elements();
    auto w = t.open_window<Shown>({300, 320}, [](gui::Window&, gui::App& app) { return app.insert_entity(Shown{}); });
    w.surface().scale_ = scale;
    w.window().handle_resize({300, 320}, scale);
    t.run_until_parked();
    const QImage fresh = w.window().render_image(scale);
    auto handle = w.window().handle().downcast<Shown>(t.app());
    handle->update(t.app(), [](Shown& s, gui::Window&, gui::EntityCx<Shown>& cx) {
      s.kept = true;
      cx.notify();
    });
    t.run_until_parked();
    const QImage kept = w.window().render_image(scale);
    const Diff d = compare(fresh, kept);
    EXPECT_GT(d.inked, size_t(2000 * scale * scale)) << "scale " << scale;  // the page shows its blocks
    EXPECT_LT(d.mean, 0.5) << "scale " << scale;
    EXPECT_LT(d.far, 0.002) << "scale " << scale;
  }
}

// ---- in the home window ----

// The pictures painted in the last frame, in paint order.
std::vector<std::shared_ptr<const gui::RenderImage>> painted(gui::testing::TestWindow& w) {
  std::vector<std::shared_ptr<const gui::RenderImage>> out;
  for (const auto& item : w.window().scene().items)
    if (const auto* im = std::get_if<gui::ImagePrim>(&item.prim)) out.push_back(im->image);
  return out;
}

struct Pictures : HomeWindow {
  bool dark = theme::DARK.load();
  ~Pictures() override { theme::DARK = dark; }
  std::string page(const std::string& title) {
    const std::string id = doc(title);
    model::Document d = store_->load(id).value();
    d.blocks = dense_blocks();
    EXPECT_TRUE(store_->save(id, d));
    return id;
  }
  size_t drawn() { return state().home.pictures.drawn(); }
  // One frame after a change, drawn without letting anything else run.
  void one_frame() {
    auto handle = w().window().handle().downcast<home::Standalone>(t_.app());
    handle->update(t_.app(), [](home::Standalone&, gui::Window&, gui::EntityCx<home::Standalone>& cx) { cx.notify(); });
    w().draw();
  }
};

TEST_F(Pictures, AKeptPictureIsDrawnAgainWhenWhatItShowsChanges) {
  const std::string id = page("Plan");
  open();
  settle(10);
  ASSERT_EQ(painted(w()).size(), 1u);
  const size_t first = drawn();
  EXPECT_GE(first, 1u);
  // Frames that change nothing paint the kept picture.
  one_frame();
  settle(2);
  EXPECT_EQ(drawn(), first);
  auto before = painted(w()).at(0);
  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"the record", [&] {
         model::Document d = store_->load(id).value();
         d.blocks.insert(d.blocks.begin(), Block::paragraph("A new first line"));
         // A later modification time (kept in seconds) gives the document a new key.
         auto was = store::set_clock([] { return std::chrono::system_clock::now() + std::chrono::seconds(5); });
         ASSERT_TRUE(store_->save(id, d));
         store::set_clock(was);
         with([](home::Host& h) {
           h.reload_listing();
           h.notify();
         });
       }},
      {"the title", [&] {
         with([&](home::Host& h) {
           for (auto& e : h.listing().edit())
             if (e.id == id) e.title = "Renamed";
           h.notify();
         });
       }},
      {"the appearance", [&] {
         theme::DARK = true;
         one_frame();
       }},
      {"the scale", [&] {
         w().surface().scale_ = 2;
         w().window().handle_resize(w().window().viewport_size(), 2);
       }},
  };
  for (const Case& c : cases) {
    const size_t n = drawn();
    c.change();
    settle(4);
    EXPECT_EQ(drawn(), n + 1) << c.name;
    ASSERT_EQ(painted(w()).size(), 1u) << c.name;
    EXPECT_NE(painted(w()).at(0), before) << c.name;
    before = painted(w()).at(0);
  }
  // The last picture is dark and twice as large as the page.
  const QImage& q = before->frames.at(0).image;
  const auto card = w().bounds("home-card-" + id);
  ASSERT_TRUE(card);
  EXPECT_NEAR(q.width(), 2 * (card->size.w - 8), 2);
  EXPECT_LT(qGray(q.pixel(q.width() / 2, q.height() - 4)), 96);
}

TEST_F(Pictures, NewPicturesTakeTurnsOverTheNextFramesWithoutAnInput) {
  for (int i = 0; i < 8; ++i) page("Page " + std::to_string(i));
  open();
  settle(10);
  ASSERT_EQ(painted(w()).size(), 8u);
  // Every look changes at once, and no older picture may stand in (the theme changed).
  theme::DARK = true;
  const size_t n = drawn();
  const uint64_t frames = w().frame_count();
  one_frame();
  EXPECT_GE(drawn() - n, 1u);
  EXPECT_LE(drawn() - n, home::MiniPictures::PER_FRAME);
  EXPECT_EQ(painted(w()).size(), drawn() - n);  // the other pages are empty
  EXPECT_TRUE(w().window().dirty());            // and the window asks for another frame
  t_.run_until_parked();
  EXPECT_EQ(drawn() - n, 8u);
  EXPECT_EQ(painted(w()).size(), 8u);
  EXPECT_GE(w().frame_count() - frames, 8 / home::MiniPictures::PER_FRAME);
}

TEST(MiniPictures, PicturesOutOfViewLeaveBeyondTheBudget) {
  gui::testing::TestApp t;
  struct Blank {
    gui::AnyElement render(gui::Window&, gui::EntityCx<Blank>&) { return gui::div(); }
  };
  auto w = t.open_window<Blank>({200, 200}, [](gui::Window&, gui::App& app) { return app.insert_entity(Blank{}); });
  home::MiniPictures pictures;
  const gui::Size size{50, 50};
  pictures.set_budget(3 * 50 * 50 * 4);
  auto record = std::make_shared<home::ThumbContent>();
  auto look = [&](const std::string& title) {
    home::PictureLook l;
    l.record = record.get();
    l.title = title;
    l.size = size;
    return l;
  };
  auto make = [&](const std::string& id) {
    pictures.draw(id, look(id), record, [] { return gui::AnyElement(gui::div().size_full().bg(gui::rgb(0x336699))); },
                  w.window());
  };
  for (const char* id : {"a", "b", "c", "d", "e"}) {
    make(id);
    w.draw();  // each in a frame of its own
  }
  const uint64_t frame = w.window().frame_count();
  EXPECT_EQ(pictures.size(), 3u);
  EXPECT_FALSE(pictures.find("a", look("a"), frame));
  EXPECT_FALSE(pictures.find("b", look("b"), frame));
  EXPECT_TRUE(pictures.find("e", look("e"), frame));
  // Pictures painted in the current frame stay, over the budget if need be.
  for (const char* id : {"f", "g", "h", "i"}) make(id);
  EXPECT_EQ(pictures.size(), 5u);  // e was painted in this frame too
  EXPECT_GT(pictures.bytes(), size_t(3 * 50 * 50 * 4));
}

}  // namespace mini_pictures_test
