// Geometry of inline objects: formulas (with a fake typesetter), document links, files,
// buttons and reminder times, including widths that are unbounded or too small.
#include <cmath>

#include "fixture.h"

namespace rt_test {
namespace {

// Gives each test its own text system and the same style. The base SetUp is called explicitly
// because the override replaces it, and it runs before use_style.
class Objects : public RichTextTest {
 protected:
  gui::TextSystem ts;
  void SetUp() override {
    RichTextTest::SetUp();
    use_style(false);
  }
};

// Checks what row layout depends on: finite numbers and no negative sizes. The origin may be
// negative, since formula boxes are centred on an axis and start above it. NaN fails both kinds of
// check, as it compares false with 0.
void expect_sane(const EqGeom& g, const char* name) {
  for (float v : {g.box.origin.x, g.box.origin.y, g.box.size.w, g.box.size.h, g.advance, g.height})
    EXPECT_TRUE(std::isfinite(v)) << name;
  EXPECT_GE(g.box.size.w, 0) << name;
  EXPECT_GE(g.box.size.h, 0) << name;
  EXPECT_GE(g.advance, 0) << name;
}

TEST_F(Objects, FormulaPlaceholders) {
  const gui::Hsla colour = gui::rgb(0x1F2225);
  // Source made only of white space counts as empty: it gets the prompt to add a formula, not the
  // error label.
  EqGeom empty = eq_geom(3, " \t ", colour, 0, 300, ts);
  EqGeom invalid = eq_geom(3, "\\frac{", colour, 0, 300, ts);
  const auto& e = std::get<GeomLabel>(empty.kind);
  const auto& i = std::get<GeomLabel>(invalid.kind);
  EXPECT_EQ(e.label.text, "添加 LaTeX 公式");
  EXPECT_EQ(i.label.text, "无效公式");
  EXPECT_EQ(e.origin.x, 11);
  // The error icon takes 18 px in front of the label, so the text starts at 11 + 18 = 29. The box
  // grows by the same 18, from the label's width plus 20 to plus 38.
  EXPECT_EQ(i.origin.x, 29);
  EXPECT_FALSE(e.icon);
  EXPECT_EQ(i.icon, (gui::Point{11, -7}));
  EXPECT_EQ(u32(e.label.runs[0].color), u32(Tokens::text_caption()));
  // The error icon makes the box 18 px wider for the same text width.
  EXPECT_FLOAT_EQ(empty.box.size.w - e.label.width(), 20);
  EXPECT_FLOAT_EQ(invalid.box.size.w - i.label.width(), 38);
  for (const EqGeom* g : {&empty, &invalid}) {
    EXPECT_TRUE(g->placeholder);
    // Without an extent, a row centres the object by its height of 26; the box therefore starts at
    // -13, half of it above the axis.
    EXPECT_FALSE(g->extent);
    EXPECT_EQ(g->height, 26);
    EXPECT_EQ(g->box.origin, (gui::Point{1, -13}));
    EXPECT_FLOAT_EQ(g->advance, g->box.size.w + 2);
  }
  // Only the invalid one asked the typesetter.
  ASSERT_EQ(math->calls.size(), 1u);
  EXPECT_EQ(math->calls[0].size, 18);
}

TEST_F(Objects, InlineFormulaShrinksToTheRow) {
  math->known["wide"] = {200, 12, 4};
  EqGeom g = eq_geom(0, "wide", gui::rgb(0), 7, 100, ts);
  // The box is the formula plus 4 px, W = 200 + 4. Height 12 and depth 4 are below the minimums
  // 16.48 and 6.59, so H = 26.07. To fit 100 px the scale is (100 - 4) / (200 + 1), about 0.478.
  const float s = 96.f / 201.f, W = 204, H = 6.59f + 16.48f + 3;
  ASSERT_EQ(math->calls.size(), 2u);
  // The first call, at 18, finds the natural width; the second typesets again at about 8.6. Its
  // starting equation number has to stay 7, or shrinking a formula would change its numbering.
  EXPECT_FLOAT_EQ(math->calls[1].size, 18 * s);
  EXPECT_FALSE(math->calls[1].display);
  EXPECT_EQ(math->calls[1].start, 7u);
  EXPECT_FLOAT_EQ(g.advance, 100);
  // The height reported to the row stays unscaled at 26.07, while the painted box shrinks to about
  // 12.45. A narrower row therefore does not make the line lower.
  EXPECT_FLOAT_EQ(g.height, H);
  EXPECT_FLOAT_EQ(g.box.origin.y, -H / 2 * s);
  EXPECT_FLOAT_EQ(g.box.size.w, W * s);
  EXPECT_FLOAT_EQ(g.box.size.h, H * s);
  const auto& m = std::get<GeomMath>(g.kind);
  EXPECT_FLOAT_EQ(m.math->width(), 200 * s);  // the smaller layout is the one painted
  EXPECT_FLOAT_EQ(m.origin.x, 2 * s + 1);
  // The origin is the baseline measured from the axis: 16.48 below the box's top, which itself
  // lies H / 2 above the axis, then scaled with the rest.
  EXPECT_FLOAT_EQ(m.origin.y, (16.48f - H / 2) * s);

  // A fitting formula keeps its size and takes W + 2.
  math->known["x"] = {20, 10, 3};
  EqGeom x = eq_geom(0, "x", gui::rgb(0), 0, 300, ts);
  // 20 px of formula plus 4 make the box, and 1 px on either side makes the advance: 24 and 26.
  EXPECT_FLOAT_EQ(x.advance, 26);
  EXPECT_FLOAT_EQ(x.box.size.w, 24);
}

TEST_F(Objects, DisplayFormulaWithTag) {
  math->known["eq"] = {100, 12, 4, 20, true};
  // A display formula gets 15 px above and below in place of the inline minimums: 12 + 15 + 4 + 15
  // + 3 = 49. The baseline is then 12 + 15 - 24.5 = 2.5 below the axis.
  const float H = 12 + 15 + 4 + 15 + 3;
  struct Case {
    const char* name;
    float max_width;
    gui::Bounds box;
    gui::Point origin, tag;
  };
  const float s = 96.f / 121.f;
  // In 300 px the formula is centred at (300 - 100) / 2 = 100 and the tag ends 3 px before the
  // right edge, at 277 + 20. Centring has to keep room for the tag on both sides, 100 + 2 × 20 =
  // 140, so at 130 the formula starts at 3 with the tag right behind it at 103.
  std::vector<Case> cases = {
      {"fits: centred, tag at the right edge", 300, {1, -H / 2, 298, H}, {100, 2.5f}, {277, 2.5f}},
      {"no room for twice the tag: left-aligned, tag after it", 130, {1, -H / 2, 124, H}, {3, 2.5f}, {103, 2.5f}},
      {"narrower still: scaled", 100, {1, -H / 2 * s, 124 * s, H * s}, {2 * s + 1, 2.5f * s},
       {2 * s + 1 + 100 * s, 2.5f * s}},
  };
  for (const auto& c : cases) {
    EqGeom g = eq_geom(0, "eq", gui::rgb(0), 0, c.max_width, ts);
    const auto& m = std::get<GeomMath>(g.kind);
    EXPECT_TRUE(g.block) << c.name;
    EXPECT_TRUE(m.tag) << c.name;
    // A display formula takes the full width it is given, whatever its own size, so nothing else
    // fits beside it.
    EXPECT_FLOAT_EQ(g.advance, c.max_width) << c.name;
    EXPECT_FLOAT_EQ(g.height, H) << c.name;
    EXPECT_NEAR(g.box.origin.x, c.box.origin.x, 1e-4) << c.name;
    EXPECT_NEAR(g.box.origin.y, c.box.origin.y, 1e-4) << c.name;
    EXPECT_NEAR(g.box.size.w, c.box.size.w, 1e-4) << c.name;
    EXPECT_NEAR(g.box.size.h, c.box.size.h, 1e-4) << c.name;
    EXPECT_NEAR(m.origin.x, c.origin.x, 1e-4) << c.name;
    EXPECT_NEAR(m.origin.y, c.origin.y, 1e-4) << c.name;
    EXPECT_NEAR(m.tag_origin.x, c.tag.x, 1e-4) << c.name;
    EXPECT_NEAR(m.tag_origin.y, c.tag.y, 1e-4) << c.name;
  }
}

TEST_F(Objects, UnboundedOrTinyWidthsGiveFiniteBoxes) {
  math->known["eq"] = {100, 12, 4, 20, true};
  math->known["wide"] = {200, 12, 4};
  const float inf = std::numeric_limits<float>::infinity();
  const TextSpec spec = plain_spec();
  ObjSrc::Button button{"A rather long label", "", "blue", 0, 0};
  ObjSrc::File file{"path", "a.pdf", "report.pdf"};
  // These are widths that arithmetic could spread into the result: unbounded, smaller than the
  // padding, zero, negative and not a number. At 2 px the shrinking rule (w - 4) / 201 would even
  // turn negative, and the box must not.
  for (float w : {inf, 2.f, 0.f, -5.f, std::nanf("")}) {
    expect_sane(eq_geom(0, "eq", gui::rgb(0), 0, w, ts), "display formula");
    expect_sane(eq_geom(0, "wide", gui::rgb(0), 0, w, ts), "inline formula");
    expect_sane(eq_geom(0, "", gui::rgb(0), 0, w, ts), "empty formula");
    expect_sane(button_geom(0, button, false, spec, ts, w), "button");
    expect_sane(file_geom(0, file, spec, ts, w), "file");
    expect_sane(doc_geom(0, "gone", spec, ts, w), "document link");
  }
  // Without a bound a display formula takes its own width.
  EXPECT_FLOAT_EQ(eq_geom(0, "eq", gui::rgb(0), 0, inf, ts).advance, 124);
  EXPECT_FLOAT_EQ(eq_geom(0, "wide", gui::rgb(0), 0, 2, ts).advance, 2);
}

TEST_F(Objects, ButtonSizesFollowTheBlock) {
  struct Case {
    float weight, size, line_height;
    float label, chip;
  };
  // The columns are weight, size and line height of the text, then the expected label size and
  // chip height. They don't follow one ratio: bold 21 gives a 16 px label, yet bold 30 gives 13
  // again.
  std::vector<Case> cases = {
      {700, 20, 30, 13, 22}, {700, 21, 30, 16, 27}, {700, 30, 40, 13, 22}, {700, 16, 26, 13, 24},
      {600, 19, 28, 15, 25}, {400, 14, 22, 13, 20}, {400, 15, 22, 13, 22},
  };
  for (const auto& c : cases) {
    TextSpec spec = plain_spec(c.size, c.line_height);
    spec.weight = c.weight;
    EqGeom g = button_geom(5, ObjSrc::Button{"Run", "", "blue", 0, 0}, false, spec, ts, 300);
    const auto& b = std::get<GeomButton>(g.kind);
    EXPECT_EQ(b.font_size, c.label) << c.size;
    EXPECT_EQ(b.chip_height, c.chip) << c.size;
    EXPECT_EQ(b.font.weight, c.weight == 400 ? 400 : 600) << c.size;
    EXPECT_EQ(u32(b.label.runs[0].color), u32(gui::rgb(0x000001))) << "normal label colour of the palette";
    // Body text (weight 400) centres the button by its full line height, so v is 0; heavier text
    // centres the chip itself. For 700/21/30 the chip is 27 and v = (30 - 27) / 2 = 1.5.
    const float L = c.weight == 400 ? c.line_height : c.chip, v = (c.line_height - L) / 2;
    const float H2 = std::max(c.chip, L);
    EXPECT_EQ(g.box, (gui::Bounds{4, v, b.label.width() + 16, c.chip})) << c.size;
    // The button needs 2 px beyond the chip on both sides, but the extent never gets smaller than
    // the line. With v = 1.5 it runs from -0.5 to 27 + 1.5 + 2 = 30.5; with v = 4 and chip 22 it
    // stays at 0 to 30.
    EXPECT_EQ(g.extent, (std::pair{std::min(v - 2, 0.f), std::max(H2 + v + 2, c.line_height)})) << c.size;
    EXPECT_FLOAT_EQ(g.advance, g.box.size.w + 8);
    EXPECT_FLOAT_EQ(g.height, H2 + 4);
  }
  const TextSpec body = plain_spec();
  EqGeom narrow = button_geom(0, ObjSrc::Button{"A label wider than fifty", "", "", 2, 1}, true, body, ts, 50);
  // 4 px on each side of the box come off the width first: 50 - 8 = 42.
  EXPECT_EQ(narrow.box.size.w, 42);
  EXPECT_TRUE(std::get<GeomButton>(narrow.kind).disabled);
  EXPECT_TRUE(std::get<GeomButton>(narrow.kind).preview);
  // The box does not go below its own padding of 16, even when the row, here 10 px, is narrower.
  EXPECT_EQ(button_geom(0, ObjSrc::Button{"Wide label", "", "", 0, 0}, false, body, ts, 10).box.size.w, 16);
  EqGeom long_label = button_geom(0, ObjSrc::Button{std::string(250, 'w'), "", "", 0, 0}, false, body, ts, 5000);
  // The label is cut at 200 characters whatever the space: 5000 px does not bring back the other
  // 50.
  EXPECT_EQ(std::get<GeomButton>(long_label.kind).label.text.size(), 200u);
}

TEST_F(Objects, DocumentLinks) {
  // Titles are trimmed before use. "b" has only a space left to trim and falls back to the
  // untitled label, while an id with no entry counts as deleted.
  titles({{"a", DocTitle{"  Plan  ", "📘"}}, {"b", DocTitle{" ", std::nullopt}}});
  struct Case {
    const char* id;
    float weight;
    std::string label;
    bool deleted, icon;
    float want_weight;
  };
  // Normal weight is raised to 500 so that a link stands out in body text; in bold text the link
  // keeps the 700 around it.
  std::vector<Case> cases = {
      {"a", 400, "Plan", false, true, 500},
      {"b", 400, "未命名文档", false, false, 500},
      {"missing", 400, "此文档已被删除", true, false, 500},
      {"missing", 700, "此文档已被删除", true, false, 700},
  };
  for (const auto& c : cases) {
    TextSpec spec = plain_spec();
    spec.weight = c.weight;
    EqGeom g = doc_geom(9, c.id, spec, ts, 300);
    const auto& d = std::get<GeomDoc>(g.kind);
    EXPECT_EQ(d.label.text, c.label) << c.id;
    EXPECT_EQ(d.deleted, c.deleted) << c.id;
    EXPECT_EQ(bool(d.icon_line), c.icon) << c.id;
    EXPECT_EQ(d.font.weight, c.want_weight) << c.id;
    EXPECT_EQ(u32(d.label.runs[0].color), u32(c.deleted ? Tokens::text_disabled() : Tokens::link())) << c.id;
    EXPECT_EQ(d.icon, (gui::Bounds{2, 3, 16, 16})) << c.id;
    // The label starts at 20 with or without an emoji, so the 16 px icon space is kept in either
    // case. The advance adds 2 px after the label: 20 + 2 = 22.
    EXPECT_EQ(d.label_x, 20) << c.id;
    EXPECT_FLOAT_EQ(g.advance, d.label.width() + 22) << c.id;
    EXPECT_EQ(g.box, (gui::Bounds{0, 0, g.advance, 22})) << c.id;
    EXPECT_EQ(g.extent, (std::pair{0.f, 22.f})) << c.id;
  }
}

TEST_F(Objects, Files) {
  EqGeom g = file_geom(0, ObjSrc::File{"path", "f/x.pdf", "report.pdf"}, plain_spec(), ts, 300);
  const auto& f = std::get<GeomFile>(g.kind);
  // The label is the file's display name, not its path.
  EXPECT_EQ(f.label.text, "report.pdf");
  EXPECT_EQ(f.kind, 1);
  EXPECT_EQ(f.icon, (gui::Bounds{2, 1, 18, 18}));  // round(16 × 1.15) = 18
  // 2 px of margin, the 18 px icon and a 4 px gap put the label at 24; 2 px after it make the
  // advance the label's width plus 26.
  EXPECT_EQ(f.label_x, 24);
  EXPECT_FLOAT_EQ(g.advance, f.label.width() + 26);
}

class Reminders : public Objects {
 protected:
  // Takes local time, because labels such as "today" depend on local days, and returns
  // milliseconds, the unit of set_now and the reminders.
  int64_t at(int y, int mo, int d, int h, int mi) { return timeutil::local_to_unix(y, mo, d, h, mi) * 1000; }
  void now_at(int y, int mo, int d, int h, int mi) {
    // The clock is set to 0 before the conversion, as it is before `when` in Labels, so both times
    // are converted in the same state and not under the time left by the case before.
    set_now(0);
    set_now(at(y, mo, d, h, mi));
  }
};

TEST_F(Reminders, Labels) {
  struct Case {
    const char* name;
    int now[5];
    int when[5];
    bool all_day, english;
    std::string want;
  };
  // 15 May 2024 is a Wednesday. The checks run from near to far: day names, then the weekday in
  // this or the next week, then the date, and the year only when it differs. On Monday the 13th,
  // Sunday lies in the previous week, but being yesterday decides. All-day reminders drop the
  // time.
  std::vector<Case> cases = {
      {"today", {2024, 5, 15, 10, 0}, {2024, 5, 15, 18, 30}, false, false, "今天 18:30"},
      {"yesterday", {2024, 5, 15, 10, 0}, {2024, 5, 14, 9, 5}, false, false, "昨天 09:05"},
      {"tomorrow", {2024, 5, 15, 10, 0}, {2024, 5, 16, 0, 0}, false, false, "明天 00:00"},
      {"later this week", {2024, 5, 15, 10, 0}, {2024, 5, 17, 8, 0}, false, false, "本周五 08:00"},
      {"earlier this week", {2024, 5, 15, 10, 0}, {2024, 5, 13, 8, 0}, true, false, "本周一"},
      {"next week", {2024, 5, 15, 10, 0}, {2024, 5, 21, 8, 0}, false, false, "下周二 08:00"},
      {"later this year", {2024, 5, 15, 10, 0}, {2024, 5, 28, 8, 0}, true, false, "5月28日"},
      {"another year", {2024, 5, 15, 10, 0}, {2025, 1, 2, 7, 0}, false, false, "2025年1月2日 07:00"},
      {"Sunday seen from Monday", {2024, 5, 13, 9, 0}, {2024, 5, 12, 9, 0}, false, false, "昨天 09:00"},
      {"the 1st seen from the 31st is a weekday", {2024, 5, 31, 9, 0}, {2024, 6, 1, 9, 0}, true, false, "本周六"},
      {"English date", {2024, 5, 15, 10, 0}, {2024, 5, 28, 8, 0}, false, true, "05-28 08:00"},
      {"English year", {2024, 5, 15, 10, 0}, {2025, 1, 2, 7, 0}, true, true, "2025-01-02"},
      {"English next week", {2024, 5, 15, 10, 0}, {2024, 5, 21, 8, 0}, false, true, "Next Tue 08:00"},
      {"English this week", {2024, 5, 15, 10, 0}, {2024, 5, 17, 8, 0}, true, true, "This Fri"},
      {"English today", {2024, 5, 15, 10, 0}, {2024, 5, 15, 23, 59}, false, true, "Today 23:59"},
  };
  for (const auto& c : cases) {
    // The language is a global setting read when the label is made, so it is stored before each
    // call.
    settings::ENGLISH.store(c.english);
    set_now(0);
    const int64_t when = at(c.when[0], c.when[1], c.when[2], c.when[3], c.when[4]);
    now_at(c.now[0], c.now[1], c.now[2], c.now[3], c.now[4]);
    EXPECT_EQ(reminder_label(when, c.all_day), c.want) << c.name;
  }
}

TEST_F(Reminders, ColoursByDueTime) {
  now_at(2024, 5, 15, 10, 0);
  const int64_t now = timeutil::now_ms();
  struct Case {
    const char* name;
    int64_t t;
    uint32_t label;
    std::optional<uint32_t> icon;  // none: the primary token
  };
  // The orange stretch excludes both its ends: due exactly now, or exactly 7 × 24 × 3,600,000 =
  // 604,800,000 ms ahead, is still blue. Only inside it do label and icon have different oranges.
  std::vector<Case> cases = {
      {"now", now, 0x2F74E0, std::nullopt},
      {"exactly seven days ahead", now + 604'800'000, 0x2F74E0, std::nullopt},
      {"a second past", now - 1000, 0xFB2C36, 0xFB2C36},
      {"within the week", now + 3'600'000, 0xFF6900, 0xFE9A00},
  };
  for (const auto& c : cases) {
    EqGeom g = reminder_geom(0, ObjSrc::Reminder{c.t, c.t, 1, 0}, plain_spec(), ts);
    const auto& r = std::get<GeomReminder>(g.kind);
    EXPECT_EQ(u32(r.label.runs[0].color), rgba8(c.label, 1)) << c.name;
    EXPECT_EQ(u32(r.icon_color), c.icon ? rgba8(*c.icon, 1) : u32(Tokens::primary())) << c.name;
    EXPECT_TRUE(r.filled);
  }
  // The last value, 1, makes this an all-day reminder, so the label is the day without a time.
  EqGeom g = reminder_geom(0, ObjSrc::Reminder{now, now, 0, 1}, plain_spec(), ts);
  const auto& r = std::get<GeomReminder>(g.kind);
  EXPECT_EQ(r.label.text, "今天");
  EXPECT_FALSE(r.filled);
  // Size 16 in 22 px lines: the icon band is the line, the icon 14 px.
  EXPECT_EQ(r.icon, (gui::Bounds{4, 8 * 0.56f, 14, 14}));
  EXPECT_EQ(r.label_x, 22);
  EXPECT_FLOAT_EQ(g.advance, r.label.width() + 26);
  // The box starts at 4 and ends at the label's width plus 26, exactly where the advance ends; the
  // 4 px margin is only on the left.
  EXPECT_EQ(g.box, (gui::Bounds{4, 0, r.label.width() + 22, 22}));
}

// A chip wider than its row (a narrow table cell) ellipsises its label instead of running out.
TEST_F(Reminders, ChipTooWideForTheRowEllipsises) {
  settings::ENGLISH.store(true);
  now_at(2024, 5, 15, 10, 0);
  const ObjSrc::Reminder today{at(2024, 5, 15, 13, 0), at(2024, 5, 15, 13, 0), 0, 0};
  const EqGeom whole = reminder_geom(0, today, plain_spec(), ts);
  // The natural width is measured first and the cases are built from it, so the edge between
  // fitting and cutting is tested whatever the font's widths are.
  const float full = whole.advance;
  ASSERT_EQ(std::get<GeomReminder>(whole.kind).label.text, "Today 13:00");
  struct Case {
    const char* name;
    float width;
    std::string want;  // the label, or how it starts when it ends with "…"
    bool cut;
  };
  // The chip needs 26 px besides its label. At 30 that leaves 4 px, where no cut label is shown
  // and the text becomes empty. A width that is not a number counts as unbounded.
  const std::vector<Case> cases = {
      {"unbounded", std::numeric_limits<float>::infinity(), "Today 13:00", false},
      {"not a number", std::nanf(""), "Today 13:00", false},
      {"just fits", full, "Today 13:00", false},
      {"a pixel short", full - 1, "Today 13:", true},
      {"half", full / 2, "To", true},
      {"room for the icon only", 30, "", false},
      {"none", 0, "", false},
  };
  for (const auto& c : cases) {
    const EqGeom g = reminder_geom(0, today, plain_spec(), ts, c.width);
    const auto& r = std::get<GeomReminder>(g.kind);
    const std::string& label = r.label.text;
    if (c.cut) {
      ASSERT_TRUE(label.ends_with("…")) << c.name << ": " << label;
      EXPECT_TRUE(label.starts_with(c.want)) << c.name << ": " << label;
      // The whole label with an ellipsis added would be longer than the original and still pass
      // the two checks above; requiring fewer bytes proves that text was dropped.
      EXPECT_LT(label.size(), std::string("Today 13:00…").size()) << c.name;
    } else {
      EXPECT_EQ(label, c.want) << c.name;
    }
    // The chip keeps its shape around the label it shows and stays inside the row while it can.
    EXPECT_FLOAT_EQ(g.advance, r.label.width() + 26) << c.name;
    EXPECT_FLOAT_EQ(g.box.size.w, r.label.width() + 22) << c.name;
    // Below 26 px even a chip without text is wider than the row, so the limit can only be checked
    // from there on. NaN compares false and skips it too.
    if (c.width >= 26) {
      EXPECT_LE(g.advance, c.width) << c.name;
    }
  }
  settings::ENGLISH.store(false);
}

}  // namespace
}  // namespace rt_test

#include "base/localize.h"
#include "math/math.h"

namespace rt_test {
namespace {

// Without a replacement, formulas come from the formula pipeline.
TEST(Typesetting, FormulasComeFromTheMathPipeline) {
  // This is a plain TEST without the fixture, so the fake typesetter with its table of known sizes
  // is not what answers here.
  gui::TextSystem ts;
  // The formula fonts have to be in the text system before anything is typeset with it.
  ASSERT_TRUE(ts.add_fonts(editor::math::load_fonts()).ok());
  const gui::Hsla ink = gui::rgb(0x1F2225);
  EqGeom g = eq_geom(0, "x^2", ink, 0, 300, ts);
  const auto* m = std::get_if<GeomMath>(&g.kind);
  ASSERT_NE(m, nullptr);
  // Typesets the same source directly with the values eq_geom should pass on: inline, the given
  // ink, size 18. 300 px is ample for "x^2", so no shrinking comes between and the sizes can be
  // compared exactly.
  auto real = editor::math::layout("x^2", false, ink, 18, 0, ts);
  ASSERT_TRUE(real);
  EXPECT_EQ(m->math->width(), real->w);
  EXPECT_EQ(m->math->height(), real->h);
  EXPECT_EQ(m->math->depth(), real->d);
  EXPECT_FALSE(g.block);

  // The equation environment makes the formula a display block with a number, so both the
  // geometry's tag and the typeset tag behind it must be there.
  EqGeom numbered = eq_geom(0, "\\begin{equation}a=b\\end{equation}", ink, 4, 400, ts);
  const auto* n = std::get_if<GeomMath>(&numbered.kind);
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(numbered.block);
  EXPECT_TRUE(n->tag);
  ASSERT_TRUE(n->math->tag());
  EXPECT_GT(n->math->tag()->width(), 0);

  // The real pipeline must also refuse unfinished source, so that eq_geom falls back to the label
  // as it does with the fake one.
  EXPECT_TRUE(std::holds_alternative<GeomLabel>(eq_geom(0, "\\frac{", ink, 0, 300, ts).kind));
}

}  // namespace
}  // namespace rt_test
