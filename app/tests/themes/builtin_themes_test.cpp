/*
 * Pins down the theme texts that are built in: their table order, their metadata, that they parse
 * without problems, and what their styles answer. A test gets a text through `parsed`, which looks
 * it up by id and parses it against a list of font names, and then reads the style by property
 * key. The varnel and tovik texts are compared with the plain style over the whole property table,
 * so a changed default has to be changed in both places. Tessaly and osgrove get checks of single
 * values instead.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "theme_test_util.h"
#include "themes/themes.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class BuiltinThemes : public ThemeState {
 protected:
  // EXPECT is used because a gtest ASSERT can only return from a void function. After a failure
  // the caller therefore goes on with an empty Parsed, and its later checks may fail as well.
  static themes::Parsed parsed(std::string_view id, const std::vector<std::string>& fonts = {}) {
    auto text = themes::builtin_text(id);
    EXPECT_TRUE(text && !text->empty()) << id;
    auto r = themes::parse(text.value_or(""), fonts);
    EXPECT_TRUE(r.ok()) << id;
    return r.ok() ? std::move(*r) : themes::Parsed{};
  }

  // Every lookup of `a` equals that of `b` (colours up to 8-bit rounding).
  static void expect_same_lookups(const themes::Style& a, const themes::Style& b) {
    // Each key is asked through all the typed getters, whatever kind of property it is, so a key
    // that answers for the wrong kind on one side is noticed too.
    for (const auto& row : themes::PROPS()) {
      EXPECT_FLOAT_EQ(a.num(row.key), b.num(row.key)) << row.key;
      EXPECT_EQ(a.flag(row.key), b.flag(row.key)) << row.key;
      EXPECT_EQ(a.font(row.key), b.font(row.key)) << row.key;
      EXPECT_EQ(a.line(row.key), b.line(row.key)) << row.key;
      auto ca = a.color(row.key), cb = b.color(row.key);
      // A mismatch here returns from this helper only: the remaining rows are not compared, but
      // the calling test continues.
      ASSERT_EQ(ca.has_value(), cb.has_value()) << row.key;
      if (!ca) continue;
      uint32_t x = u32(*ca), y = u32(*cb);
      // Compares byte by byte, since one step of red would already make the packed numbers differ
      // by 0x01000000. Channels of 0x80 and 0x81 pass, 0x80 and 0x82 do not.
      for (int shift : {24, 16, 8, 0})
        EXPECT_LE(std::abs(int((x >> shift) & 0xFF) - int((y >> shift) & 0xFF)), 1)
            << row.key << std::hex << " " << x << " vs " << y;
    }
  }
};

TEST_F(BuiltinThemes, TableOrderAndMetadata) {
  const auto& b = themes::BUILTIN();
  EXPECT_EQ(b[0].id, "varnel");
  EXPECT_EQ(b[1].id, "tovik");
  EXPECT_EQ(b[2].id, "osgrove");
  EXPECT_EQ(b[3].id, "tessaly");
  auto t = parsed("tessaly");
  EXPECT_EQ(t.meta.name, "Tessaly");
  EXPECT_EQ(t.meta.author, "velto.md");
  EXPECT_EQ(t.meta.description, "Tessaly 默认主题的浅色模式：紫色强调、浅灰列表符号、更大的标题与段落间距。");
}

TEST_F(BuiltinThemes, EachParsesCleanly) {
  for (const auto& [id, tovik] : {std::pair{"varnel", false}, {"tovik", true}, {"osgrove", false}, {"tessaly", false}}) {
    for (const auto& fonts : {std::vector<std::string>{}, std::vector<std::string>{"Menlo", "Noto Sans"}}) {
      auto p = parsed(id, fonts);
      EXPECT_THAT(p.problems, IsEmpty()) << id;
      EXPECT_EQ(p.style.tovik, tovik) << id;
    }
  }
  // The loop above passes an empty font list and gets no problem for this theme, while a list that
  // lacks Menlo does give one. An empty list thus means that the fonts are not checked, not that
  // none exist.
  EXPECT_THAT(parsed("tovik", {"Noto Sans"}).problems, ElementsAre("pre { font-family: Menlo }"));
}

TEST_F(BuiltinThemes, VarnelTextStatesThePlainStyle) {
  auto p = parsed("varnel");
  expect_same_lookups(p.style, themes::Style::plain(false));
  // The comparison is repeated with dark mode on, where the text and the plain style must still
  // agree.
  theme::DARK.store(true);
  expect_same_lookups(p.style, themes::Style::plain(false));
}

TEST_F(BuiltinThemes, TovikTextStatesThePlainStyle) {
  expect_same_lookups(parsed("tovik").style, themes::Style::plain(true));
}

TEST_F(BuiltinThemes, VarnelNamedColoursAreTheBuiltInOnes) {
  auto s = parsed("varnel").style;
  for (std::string_view hue : {"gray", "red", "orange", "yellow", "green", "blue", "purple"}) {
    EXPECT_EQ(u32(s.palette("color", hue)), u32(theme::c(theme::hue::of(hue)->text))) << hue;
    EXPECT_EQ(u32(s.palette("border", hue)), u32(theme::callout_border(hue))) << hue;
    for (std::string prefix : {"light-", ""}) {
      std::string name = prefix + std::string(hue);
      EXPECT_EQ(u32(s.palette("highlight", name)), u32(theme::bg_color(name))) << name;
      // For these six hues the background is stored under a "medium-" name: "red" is looked up as
      // "medium-red", while "gray" and "light-red" are looked up as they stand.
      if (name != "red" && name != "orange" && name != "yellow" && name != "green" && name != "blue" &&
          name != "purple") {
        EXPECT_EQ(u32(s.palette("background", name)), u32(theme::block_bg(name))) << name;
      } else {
        EXPECT_EQ(u32(s.palette("background", "medium-" + name)), u32(theme::block_bg(name))) << name;
      }
    }
  }
}

TEST_F(BuiltinThemes, RelativeSizesOfTessaly) {
  auto s = parsed("tessaly").style;
  EXPECT_FLOAT_EQ(s.num("page.line"), 24);
  EXPECT_NEAR(s.num("title.size"), 28.83f, 0.01f);
  EXPECT_NEAR(s.num("title.line"), 34.6f, 0.01f);
  EXPECT_EQ(s.line("hr.style"), 1);
  EXPECT_EQ(u32(s.color("a.color")), u32(*themes::parse_color("hsl(254, 80%, 68%)")));
}

TEST_F(BuiltinThemes, OsgroveTokensThroughVariables) {
  auto s = parsed("osgrove").style;
  auto caption = s.tokens[themes::token_index("text_caption")];
  // The slot for a token is optional, so it has to be checked before it is dereferenced below.
  ASSERT_TRUE(caption);
  EXPECT_EQ(u32(*caption), 0x787774FFu);
  EXPECT_FALSE(s.flag("pre.numbers"));
  EXPECT_FLOAT_EQ(s.num("pre.size"), 13.6f);
  EXPECT_EQ(u32(s.color("code.border")), 0x00000000u);
}

}  // namespace
