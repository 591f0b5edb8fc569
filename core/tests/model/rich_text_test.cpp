#include "model/rich_text.h"

#include <gtest/gtest.h>

#include <random>

using model::InlineKind;
using model::Marks;
using model::RichText;

namespace {

Marks bold() {
  Marks m;
  m.bold = true;
  return m;
}

Marks linked(std::string url) {
  Marks m;
  m.set_link(std::move(url));
  return m;
}

Marks with_object(InlineKind kind, std::string xml) {
  Marks m;
  m.set_object(model::Inline{std::move(kind), std::move(xml)});
  return m;
}

const std::string OBJ_TEXT(model::OBJECT_CHAR);
using Range = std::pair<size_t, size_t>;

// Checks the invariants every operation keeps.
void expect_well_formed(const RichText& t) {
  size_t sum = 0;
  for (size_t i = 0; i < t.runs.size(); ++i) {
    EXPECT_GT(t.runs[i].len, 0u);
    sum += t.runs[i].len;
    if (i > 0) {
      EXPECT_FALSE(t.runs[i].marks == t.runs[i - 1].marks) << "unmerged runs at " << i;
    }
    if (sum < t.text.size()) {
      EXPECT_NE(static_cast<unsigned char>(t.text[sum]) & 0xC0, 0x80u);
    }
  }
  EXPECT_EQ(sum, t.text.size());
}

}  // namespace

TEST(RichText, PlainAndPushMergeEqualMarks) {
  EXPECT_TRUE(RichText::plain("").runs.empty());
  RichText t;
  t.push("ab", bold());
  t.push("c", bold());
  t.push("", Marks{});
  ASSERT_EQ(t.runs.size(), 1u);
  EXPECT_EQ(t.runs[0].len, 3u);
  t.push("d", Marks{});
  EXPECT_EQ(t.runs.size(), 2u);
  expect_well_formed(t);
}

TEST(RichText, EqualFormulasMergeAndShowSourceOncePerCharacter) {
  RichText t;
  t.push("x", Marks{});
  t.push(OBJ_TEXT, with_object(InlineKind::Math{"a^2"}, "<m>a^2</m>"));
  t.push(OBJ_TEXT, with_object(InlineKind::Math{"a^2"}, "<m>a^2</m>"));
  ASSERT_EQ(t.runs.size(), 2u);
  EXPECT_EQ(t.runs[1].len, 6u);
  EXPECT_EQ(t.plain_text(), "xa^2a^2");
}

TEST(RichText, ObjectsCompareByMarkupOnly) {
  // Same markup, different kinds: still one object.
  Marks a = with_object(InlineKind::Math{"a"}, "<x/>");
  Marks b = with_object(InlineKind::Raw{"x"}, "<x/>");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == with_object(InlineKind::Math{"a"}, "<y/>"));
  EXPECT_FALSE(a == Marks{});
}

TEST(RichText, OffsetsClampToCharacterBoundaries) {
  RichText t = RichText::plain("a\xC3\xA9");  // "a" then a two-byte letter
  EXPECT_EQ(t.clamp(2, 2), Range(1, 1));
  EXPECT_EQ(t.clamp(0, 2), Range(0, 1));
  EXPECT_EQ(t.clamp(2, 100), Range(1, 3));
  EXPECT_EQ(t.clamp(3, 1), Range(1, 1));
  EXPECT_EQ(t.slice(0, 2).text, "a");
  EXPECT_TRUE(t.slice(2, 1).text.empty());
  EXPECT_TRUE(t.slice(3, 0).runs.empty());
}

TEST(RichText, SliceAppendReplaceSplitKeepRuns) {
  RichText t;
  t.push("hello ", Marks{});
  t.push("bold", bold());
  t.push(" end", Marks{});

  RichText s = t.slice(3, 8);
  EXPECT_EQ(s.text, "lo bo");
  ASSERT_EQ(s.runs.size(), 2u);
  EXPECT_EQ(s.runs[1].len, 2u);
  EXPECT_TRUE(s.runs[1].marks.bold);

  RichText r = t;
  r.replace(6, 10, RichText::plain("plain"));
  EXPECT_EQ(r.text, "hello plain end");
  EXPECT_EQ(r.runs.size(), 1u);  // everything default now, merged
  expect_well_formed(r);

  RichText a = t;
  RichText tail = a.split_off(8);
  EXPECT_EQ(a.text, "hello bo");
  EXPECT_EQ(tail.text, "ld end");
  a.append(tail);
  EXPECT_EQ(a, t);  // split and rejoin restore the same runs
}

TEST(RichText, MarksAtFollowsTypingRules) {
  RichText t;
  t.push("see ", bold());
  Marks link_bold = linked("https://x.org");
  link_bold.bold = true;
  t.push("here", link_bold);
  t.push(" now", Marks{});

  EXPECT_TRUE(t.marks_at(0).bold);
  EXPECT_TRUE(t.marks_at(6).link().has_value());   // inside the link
  EXPECT_FALSE(t.marks_at(8).link().has_value());  // at its end
  EXPECT_TRUE(t.marks_at(8).bold);               // other formatting continues
  EXPECT_FALSE(t.marks_at(4).link().has_value());  // end of the bold run
  EXPECT_EQ(t.marks_at(100), Marks{});           // past the end: last run, stripped
  EXPECT_EQ(RichText{}.marks_at(3), Marks{});

  RichText code;
  Marks c;
  c.code = true;
  code.push("x()", c);
  EXPECT_FALSE(code.marks_at(0).code);
  EXPECT_TRUE(code.marks_at(1).code);

  RichText obj;
  obj.push(OBJ_TEXT, with_object(InlineKind::Math{"1"}, "<m/>"));
  obj.push(OBJ_TEXT, with_object(InlineKind::Math{"1"}, "<m/>"));
  EXPECT_FALSE(obj.marks_at(3).object() != nullptr);
}

TEST(RichText, UpdateMarksSplitsAndMerges) {
  RichText t = RichText::plain("abcdef");
  t.update_marks(2, 4, [](Marks& m) { m.bold = true; });
  ASSERT_EQ(t.runs.size(), 3u);
  EXPECT_EQ(t.runs[1].len, 2u);
  EXPECT_TRUE(t.runs[1].marks.bold);

  RichText same = t;
  same.update_marks(3, 3, [](Marks& m) { m.italic = true; });
  EXPECT_EQ(same, t);

  // Clearing the middle run gives it its neighbours' marks: one run again.
  t.update_marks(2, 4, [](Marks& m) { m.bold = false; });
  EXPECT_EQ(t.runs.size(), 1u);

  // f runs once per run, also for runs outside the range.
  RichText three;
  three.push("a", Marks{});
  three.push("b", bold());
  three.push("c", Marks{});
  int calls = 0;
  three.update_marks(0, 1, [&](Marks&) { ++calls; });
  EXPECT_EQ(calls, 3);
  expect_well_formed(three);
}

TEST(RichText, AllMarks) {
  RichText t;
  t.push("ab", bold());
  t.push("cd", Marks{});
  auto is_bold = [](const Marks& m) { return m.bold; };
  EXPECT_TRUE(t.all_marks(0, 2, is_bold));
  EXPECT_FALSE(t.all_marks(1, 3, is_bold));
  EXPECT_TRUE(t.all_marks(1, 1, is_bold));  // empty range: marks typed there
  EXPECT_TRUE(t.all_marks(2, 2, is_bold));  // end of the bold run keeps bold
  EXPECT_FALSE(t.all_marks(3, 3, is_bold));
  EXPECT_TRUE(RichText{}.all_marks(0, 5, is_bold));
}

TEST(RichText, SpansAndPlainTextDropNonFormulaObjects) {
  RichText t;
  t.push("left", Marks{});
  t.push(OBJ_TEXT, with_object(model::InlineButton::make(model::ButtonAction::OpenLink), "<button/>"));
  t.push("right", Marks{});
  EXPECT_EQ(t.plain_text(), "leftright");
  auto spans = t.spans();
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[1].start, 4u);
  EXPECT_EQ(spans[1].end, 7u);
  EXPECT_TRUE(spans[1].marks.object() != nullptr);
}

TEST(InlineButton, NewButtonTakesDefaults) {
  struct Case {
    model::ButtonAction action;
    const char* label;
    const char* name;
  };
  for (const Case& c : {Case{model::ButtonAction::OpenLink, "打开超链接", "OpenLink"},
                        Case{model::ButtonAction::DuplicatePage, "创建副本", "DuplicatePage"},
                        Case{model::ButtonAction::FollowPage, "关注文档更新", "FollowPage"}}) {
    auto b = model::InlineButton::make(c.action);
    EXPECT_EQ(b.label, c.label);
    EXPECT_EQ(b.bg, "light-blue");
    EXPECT_TRUE(b.src.empty());
    EXPECT_EQ(model::button_action_name(c.action), c.name);
    EXPECT_EQ(model::button_action_from_name(c.name), c.action);
  }
  EXPECT_FALSE(model::button_action_from_name("openlink").has_value());
}

TEST(RichText, ReversedReplaceAndBrokenRunsDoNotCorrupt) {
  RichText t = RichText::plain("abcdef");
  t.replace(4, 2, RichText::plain("X"));  // treated as an insertion at 2
  EXPECT_EQ(t.text, "abXcdef");

  // Runs longer than the text (a faulty producer) must not crash the readers.
  RichText broken;
  broken.text = "ab";
  broken.runs = {model::Run{Marks{}, 5}, model::Run{bold(), 3}};
  EXPECT_EQ(broken.plain_text(), "ab");
  broken.update_marks(0, 2, [](Marks& m) { m.italic = true; });
  EXPECT_EQ(broken.text, "ab");
  RichText joined;
  joined.append(broken);
  EXPECT_EQ(joined.text, "ab");
}

TEST(RichText, MarksAtInsideACharacterClampsFirst) {
  RichText t;
  t.push("a", bold());
  t.push("\xC3\xA9", linked("u"));
  // Offset 2 falls inside the second letter: it counts as offset 1, the end
  // of the bold run, where the link does not continue.
  EXPECT_TRUE(t.marks_at(2).bold);
  EXPECT_FALSE(t.marks_at(2).link().has_value());
}

namespace rich_text_replace_test {

// The result replace must give: the slice before the range, the new text run
// by run, and the slice after it.
RichText reference(const RichText& t, size_t start, size_t end, const RichText& with) {
  auto [s, e] = t.clamp(start, end);
  RichText out = t.slice(0, s);
  out.append(with);
  out.append(t.slice(e, t.size()));
  return out;
}

// Texts of a few runs in a few looks, with two-byte and three-byte letters.
TEST(RichText, ReplaceInPlaceGivesTheSlicesResult) {
  std::mt19937 rng(7);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const Marks looks[] = {Marks{}, bold(), linked("https://a.org"), linked("https://b.org")};
  const char* pieces[] = {"a", "bc", "é", "中", "xyz "};
  auto random_text = [&](size_t runs) {
    RichText t;
    for (size_t i = 0; i < runs; ++i) {
      std::string piece;
      for (size_t k = 0, n = 1 + pick(4); k < n; ++k) piece += pieces[pick(5)];
      t.push(piece, looks[pick(4)]);
    }
    return t;
  };
  for (int round = 0; round < 3000; ++round) {
    RichText t = random_text(pick(5));
    const RichText with = random_text(pick(3));
    // Offsets anywhere, also inside a letter, past the end and reversed.
    const size_t start = pick(t.size() + 3), end = pick(t.size() + 3);
    const RichText want = reference(t, start, end, with);
    t.replace(start, end, with);
    ASSERT_EQ(t, want) << "round " << round;
    expect_well_formed(t);
  }
}

}  // namespace rich_text_replace_test
