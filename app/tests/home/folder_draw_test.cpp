#include "home/folder_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <numbers>

namespace {

TEST(SheetSeed, ConstantsAndStableValues) {
  constexpr uint64_t K = 0xF1357AEA2E62A9C5ull;
  EXPECT_EQ(K * K, 0x1427BB2D3769B199ull);
  EXPECT_EQ(255 * K, 0x44456F4434471B3Bull);

  // The result equals ((h·K) + 255)·K rotated by 26, for the h the fold gives; check that
  // lengths on every path of the hash give distinct, repeatable values.
  const char* texts[] = {"", "a", "ab", "abc", "abcd", "abcdefg", "abcdefgh", "0123456789abcdef",
                         "0123456789abcdefg", "一份很长的文档标题，超过三十二个字节的那种"};
  std::set<uint64_t> seen;
  for (const char* t : texts) {
    EXPECT_EQ(home_folder::seed(t), home_folder::seed(std::string(t)));
    seen.insert(home_folder::seed(t));
  }
  EXPECT_EQ(seen.size(), std::size(texts));
}

TEST(SheetSeed, EmptyTextFromTheTwoStartConstants) {
  constexpr uint64_t C0 = 0x243F6A8885A308D3ull, C1 = 0x13198A2E03707344ull;
  const unsigned __int128 p = static_cast<unsigned __int128>(C0) * C1;
  const uint64_t h = static_cast<uint64_t>(p >> 64) ^ static_cast<uint64_t>(p);
  const uint64_t m = h * 0x1427BB2D3769B199ull + 0x44456F4434471B3Bull;
  EXPECT_EQ(home_folder::seed(""), (m << 26) | (m >> 38));
}

TEST(RoundedPath, PointsAndRadiusLimit) {
  auto p = home_folder::rounded({10, 20}, {50, 40}, {40, 3}, 10, 0);
  ASSERT_TRUE(p);
  // move + 27 lines + close
  ASSERT_EQ(p->segments().size(), 29u);
  EXPECT_EQ(p->segments().front().verb, gui::Path::Verb::Move);
  EXPECT_EQ(p->segments().back().verb, gui::Path::Verb::Close);
  // The radius is cut to half the height: a capsule 3 high spans exactly y 58.5..61.5.
  const gui::Bounds b = p->bounds();
  EXPECT_NEAR(b.origin.y, 58.5, 1e-4);
  EXPECT_NEAR(b.origin.y + b.size.h, 61.5, 1e-4);
  EXPECT_NEAR(b.origin.x, 40, 1e-4);
  EXPECT_NEAR(b.origin.x + b.size.w, 80, 1e-4);

  // A quarter turn swaps the extents about the centre.
  auto r = home_folder::rounded({0, 0}, {0, 0}, {40, 10}, 2, std::numbers::pi_v<float> / 2);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->bounds().size.w, 10, 1e-3);
  EXPECT_NEAR(r->bounds().size.h, 40, 1e-3);

  EXPECT_FALSE(home_folder::rounded({0, 0}, {NAN, 0}, {10, 10}, 2, 0));
}

TEST(PaperSheet, LinesByKindAndHeight) {
  struct Case {
    int kind;
    float h;
    size_t shapes;  // rim + sheet (+ bar) + lines
  };
  const Case cases[] = {
      {0, 44, 3},                       // bar, no line: the first line row 30 is not above 30
      {0, 45, 4},                       // one line at 30
      {1, 50, 2},                       // kind 1 starts at 36
      {1, 51, 3},
      {2, 200, 2},                      // blank: rim and sheet only
      {0, 100, 3 + 7},                  // lines at 30, 38.5, ... while below 86
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " h " << c.h);
    home_folder::Paper paper{home_folder::seed("doc"), {60, 60}, {80, c.h}, 0.05f};
    EXPECT_EQ(paper.shapes(c.kind, {0, 0}).size(), c.shapes);
  }
}

TEST(PaperSheet, EqualSeedsGiveEqualSheets) {
  home_folder::Paper a{home_folder::seed("同一个标题"), {50, 70}, {90, 120}, -0.08f};
  home_folder::Paper b = a;
  auto sa = a.shapes(0, {5, 5}), sb = b.shapes(0, {5, 5});
  ASSERT_EQ(sa.size(), sb.size());
  for (size_t i = 0; i < sa.size(); ++i) EXPECT_EQ(sa[i].path.bounds(), sb[i].path.bounds());
  home_folder::Paper c = a;
  c.seed = home_folder::seed("另一个标题");
  auto sc = c.shapes(0, {5, 5});
  bool differs = false;
  for (size_t i = 2; i < std::min(sa.size(), sc.size()); ++i)
    differs = differs || !(sa[i].path.bounds() == sc[i].path.bounds());
  EXPECT_TRUE(differs);
}

TEST(FolderOutlines, PlateAndGlassStayInTheirBox) {
  const gui::Bounds plate = home_folder::back_plate_path({200, 150, 10}, {0, 0}).bounds();
  EXPECT_NEAR(plate.origin.y, 10, 1e-3);
  EXPECT_NEAR(plate.size.h, 150, 1e-3);
  EXPECT_NEAR(plate.size.w, 200, 1e-3);
  home_folder::Front f{200, 160, 2, 0, 20, 34, -6};
  const gui::Bounds body = home_folder::glass_body(f, {0, 0}).bounds();
  EXPECT_NEAR(body.origin.y, 22, 1e-3);               // tab top + lift
  EXPECT_NEAR(body.origin.y + body.size.h, 162, 1e-3);  // height + lift
  EXPECT_NEAR(body.origin.x, -6, 1e-3);              // an open front reaches past the sides
}

}  // namespace
