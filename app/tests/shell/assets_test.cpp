/*
 * Checks the table of files built into the program, as seen through assets::Assets: listing by
 * prefix, loading by exact name, and whether the pictures decode to the expected sizes. A name
 * under the generated prefix is answered by a lookup function instead of the table. That function
 * is set for the whole process, so the test that installs fake_generated removes it again before
 * it ends.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <set>

#include "base/assets.h"

namespace {

std::optional<std::string> fake_generated(std::string_view path) {
  if (path == "math-svg/abc.svg") return std::string("<svg/>");
  return std::nullopt;
}

TEST(Assets, ListsByPrefixInTableOrder) {
  assets::Assets a;
  auto all = a.list("");
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // The set drops repeated names, so equal sizes mean that no name is listed twice.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
  EXPECT_EQ(all.size(), assets::files().size());

  // The count for "covers/" includes the 26 thumbnails below it, which leaves 26 full pictures.
  // Case matters, so "Covers/" finds nothing. Adding or removing a file in these folders means
  // changing the number here.
  struct Case {
    std::string prefix;
    size_t count;
  } cases[] = {{"covers/thumb/", 26}, {"covers/", 52}, {"illus/", 3}, {"themes/", 4}, {"branding/", 4},
               {"fonts/katex/", 21},  {"nothing/", 0}, {"Covers/", 0}};
  for (const auto& c : cases) {
    auto names = a.list(c.prefix);
    EXPECT_EQ(names.size(), c.count) << c.prefix;
    for (const auto& n : names) EXPECT_TRUE(n.starts_with(c.prefix)) << n;
  }
  auto thumbs = a.list("covers/thumb/");
  EXPECT_EQ(thumbs.front(), "covers/thumb/aurora-1.jpg");
  EXPECT_EQ(thumbs.back(), "covers/thumb/landscape-6.jpg");
}

TEST(Assets, LoadsByExactName) {
  assets::Assets a;
  auto check = a.load("icons/check.svg");
  ASSERT_TRUE(check);
  EXPECT_NE(check->find("<svg"), std::string::npos);
  EXPECT_FALSE(a.load("icons/Check.svg"));
  EXPECT_FALSE(a.load("icons/check.sv"));
  EXPECT_FALSE(a.load("icons/"));
  EXPECT_FALSE(a.load(""));
  EXPECT_EQ(assets::read("themes/varnel.css"), a.load("themes/varnel.css"));
  EXPECT_TRUE(assets::read("themes/varnel.css").value_or("").size() > 100);
}

TEST(Assets, GeneratedImagesComeOnlyFromTheHook) {
  assets::Assets a;
  EXPECT_FALSE(a.load("math-svg/abc.svg"));  // nothing generated before math runs
  assets::set_generated_lookup(fake_generated);
  EXPECT_EQ(a.load("math-svg/abc.svg"), "<svg/>");
  EXPECT_FALSE(a.load("math-svg/other.svg"));
  EXPECT_TRUE(a.load("icons/check.svg"));
  EXPECT_TRUE(a.list(std::string(assets::GENERATED_PREFIX)).empty());  // no table file lives there
  // Loading the same name once more after the hook is gone shows that the earlier answer was not
  // kept.
  assets::set_generated_lookup(nullptr);
  EXPECT_FALSE(a.load("math-svg/abc.svg"));
}

TEST(Assets, PicturesHaveTheirSizes) {
  assets::Assets a;
  for (const auto& name : a.list("covers/")) {
    auto bytes = a.load(name);
    ASSERT_TRUE(bytes) << name;
    QImage img = QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()), int(bytes->size()), "JPG");
    bool thumb = name.starts_with("covers/thumb/");
    EXPECT_EQ(img.size(), thumb ? QSize(236, 128) : QSize(2000, 400)) << name;
  }
  auto icon = assets::find("branding/icon.png");
  ASSERT_TRUE(icon);
  EXPECT_FALSE(QImage::fromData(reinterpret_cast<const uchar*>(icon->data()), int(icon->size()), "PNG").isNull());
  auto fonts = a.list("fonts/katex/");
  // The folder holds 21 files according to the listing test, so one of them is not a font in this
  // format.
  EXPECT_EQ(std::count_if(fonts.begin(), fonts.end(), [](const std::string& n) { return n.ends_with(".ttf"); }), 20);
}

}  // namespace
