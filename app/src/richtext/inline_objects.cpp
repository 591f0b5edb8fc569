/*
 * Measures the objects that sit inside rich text (formulas, document links, files, buttons and
 * reminders) and gives each a geometry to place and paint. measure_objects picks a builder by the
 * object's kind and carries the running equation number from one formula to the next. The builders
 * clean the width limit, shape their labels through one helper, and return an EqGeom whose kind
 * holds the details. Formula boxes are centred on y = 0, while the other kinds measure down from
 * the top of the line. The services they read live per thread, so the default math factory has to
 * be set before a thread's services are built.
 */
#include "richtext/inline_objects.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "base/localize.h"
#include "base/utf8_steps.h"
#include "model/time.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "window.h"

namespace editor::text {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr int64_t WEEK_MS = 604'800'000;

MakeMath& default_math() {
  static MakeMath make = nullptr;
  return make;
}

// Built once per thread, from whatever factory is set at that moment. The other services start
// null: doc_geom copes without titles, but file_geom and button_geom dereference theirs unchecked,
// so those must be filled in before such objects are measured.
thread_local ObjectServices t_services{default_math() ? default_math()() : nullptr, nullptr, nullptr, nullptr};

// Not a number reads as unbounded, a negative width as none at all.
float sane_width(float w) {
  // Tested first because std::max(NaN, 0) returns its first argument, which would carry the NaN
  // into every size below.
  if (std::isnan(w)) return INF;
  return std::max(w, 0.f);
}

// Counts decoded characters rather than bytes and cuts where the next one starts, so a multi-byte
// character is kept or dropped whole.
std::string cut_label(std::string_view s) {
  size_t i = 0, n = 0;
  while (i < s.size() && n < MAX_LABEL_CHARS) {
    size_t next = 0;
    utf8::decode(s, i, &next);
    i = next;
    ++n;
  }
  return std::string(s.substr(0, i));
}

gui::Font label_font(float weight, bool emoji = true) {
  gui::Font f;
  f.family = ".SystemUIFont";
  f.fallbacks = emoji ? std::vector<std::string>{"PingFang SC", "Apple Color Emoji"}
                      : std::vector<std::string>{"PingFang SC"};
  f.weight = weight;
  return f;
}

gui::ShapedLine shape_label(gui::TextSystem& ts, std::string_view text, float size, const gui::Font& font,
                            gui::Hsla color) {
  std::string t = cut_label(text);
  gui::TextRun run;
  // Read before the text is moved away below, and after the cut, since the single run has to cover
  // exactly the bytes that are shaped.
  run.len = t.size();
  run.font = font;
  run.color = color;
  return ts.shape_line(std::move(t), size, std::span<const gui::TextRun>(&run, 1));
}

// An empty string counts as blank. The test is Unicode white space, so a formula of ideographic
// spaces (U+3000) is blank too.
bool blank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t next = 0;
    char32_t c = utf8::decode(s, i, &next);
    if (!u_isUWhiteSpace(UChar32(c))) return false;
    i = next;
  }
  return true;
}

EqGeom placeholder_geom(size_t key, std::string_view text, gui::Hsla color, bool icon, bool block, float max_width,
                        gui::TextSystem& ts) {
  GeomLabel g;
  g.label = shape_label(ts, text, 14, label_font(400, false), color);
  const gui::LineLayout& L = g.label.layout;
  float i = icon ? 18.f : 0.f;
  // A label 60 wide without an icon gives W = 80 and an advance of 82; the icon adds 18 to both
  // and moves the label right by as much.
  float W = 10 + i + L.width + 8 + 2;
  // The y is a baseline that centres the text on 0: with ascent 11 and descent 3 it is 3 - 10 + 11
  // = 4, so the text runs from -7 to 7.
  g.origin = {i + 11, (20 - L.ascent - L.descent) / 2 - 10 + L.ascent};
  if (icon) g.icon = gui::Point{11, -7};
  EqGeom e;
  e.key = key;
  e.advance = std::min(W + 2, max_width);
  e.height = 26;
  e.box = gui::Bounds{1, -13, W, 26};
  e.block = block;
  e.placeholder = true;
  e.kind = std::move(g);
  return e;
}

// The longest start of `line` that fits `room` with "…" after it; nothing when even "…" does not.
gui::ShapedLine ellipsised(gui::TextSystem& ts, const gui::ShapedLine& line, float room, float size,
                           const gui::Font& font, gui::Hsla color) {
  std::vector<size_t> cuts;  // cluster starts, longest first
  // Glyph indexes serve as byte offsets into the text. Several glyphs can share one, and their
  // order is not relied on, hence the sort and the removal of duplicates.
  for (const auto& r : line.layout.runs)
    for (const auto& gl : r.glyphs)
      if (gl.index > 0 && gl.index < line.text.size()) cuts.push_back(gl.index);
  // The last resort, "…" on its own.
  cuts.push_back(0);
  std::sort(cuts.begin(), cuts.end(), std::greater<>());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Going from longest to shortest, the first candidate that fits is the answer. Each is shaped
  // anew to get its true width with the "…". Since a cut drops at least one character of an
  // already limited label, the added "…" stays within MAX_LABEL_CHARS.
  for (size_t cut : cuts) {
    size_t end = cut;
    while (end > 0 && line.text[end - 1] == ' ') --end;
    gui::ShapedLine shaped = shape_label(ts, line.text.substr(0, end) + "…", size, font, color);
    if (shaped.width() <= room) return shaped;
  }
  return shape_label(ts, "", size, font, color);
}

}  // namespace

// Affects only threads whose services are not built yet; the others keep the math service they
// have.
void set_default_math(MakeMath make) { default_math() = make; }

ObjectServices& object_services() { return t_services; }

// Blank or unparsable LaTeX becomes a placeholder. Otherwise the formula is laid out at size 18,
// and those first measures decide the reserved height, even when it is then set again smaller to
// fit the width.
EqGeom eq_geom(size_t key, std::string_view latex, gui::Hsla colour, uint32_t equation_number, float max_width,
               gui::TextSystem& ts, const ObjectServices& services) {
  max_width = sane_width(max_width);
  MathService& math = *services.math;
  const bool block = math.is_block(latex);
  if (blank(latex))
    return placeholder_geom(key, settings::localize("添加 LaTeX 公式"), Tokens::text_caption(), false, block, max_width,
                            ts);
  std::shared_ptr<const Formula> m = math.layout(latex, block, colour, 18.f, equation_number, ts);
  if (!m) return placeholder_geom(key, settings::localize("无效公式"), Tokens::text(), true, block, max_width, ts);

  const float w = m->width(), h = m->height(), d = m->depth();
  auto tag = m->tag();
  const float t = tag ? tag->width() : 0.f;
  EqGeom e;
  e.key = key;
  GeomMath g;
  g.math = m;
  if (!block) {
    // A formula wider than the row is set again smaller; the room it takes stays.
    float s = std::min(std::max(max_width - 4, 1.f) / (w + 1), 1.f);
    // Written as a negation so that NaN, which fails each comparison, is caught along with zero.
    if (!(s > 0)) s = 1;
    if (s < 1)
      if (auto small = math.layout(latex, false, colour, 18.f * s, equation_number, ts)) g.math = small;
    // The minimum height and depth give a short formula such as a lone "x" the same room as an
    // ordinary one: H is at least 16.48 + 6.59 + 3 = 26.07.
    const float hh = std::max(h, 16.48f), dd = std::max(d, 6.59f);
    const float W = std::max(w + 4, 16.f), H = dd + hh + 3;
    // With w = 199 and a limit of 104, s is 100 / 200 = 0.5 and the formula is set at 9; the box
    // is 101.5 wide, and the advance is 104, not 205.
    e.advance = std::isfinite(max_width) ? std::min(W + 2, max_width) : W + 2;
    e.height = H;
    e.box = gui::Bounds{1, -H / 2 * s, W * s, H * s};
    g.origin = {2 * s + 1, (hh - H / 2) * s};
    e.kind = std::move(g);
    return e;
  }
  const float H = h + 15 + d + 15 + 3, E = w + t;
  // Without a bounded width a display formula takes its own.
  if (!std::isfinite(max_width)) max_width = E + 4;
  const float room = std::max(max_width - 4, 1.f);
  // The formula is centred with its tag at the right edge, so the tag's width must be free on both
  // sides. With t = 40 and a limit of 300, w = 200 fits (280 <= 296) but w = 240 does not (320),
  // although formula and tag together are only 280.
  const bool fits = (!tag || w + 2 * t <= max_width - 4) && room / (std::max(w, E) + 1) >= 1;
  if (fits) {
    e.box = gui::Bounds{1, -H / 2, std::max(max_width - 2, 0.f), H};
    // For w = 200, t = 40 and a limit of 300 the formula runs from 50 to 250 and the tag starts at
    // 257.
    g.origin = {(max_width - 6 - w) / 2 + 3, h + 15 - H / 2};
    g.tag_origin = {max_width - 3 - t, g.origin.y};
  } else {
    // Failing the centring test alone does not shrink anything: w = 240 with t = 40 in 300 gives
    // 296 / 281, capped at 1, so the formula keeps its size and moves to the left with the tag
    // right behind it.
    float s = std::min(room / (std::max(w, E) + 1), 1.f);
    if (!(s > 0)) s = 1;
    if (s < 1)
      if (auto small = math.layout(latex, true, colour, 18.f * s, equation_number, ts)) g.math = small;
    e.box = gui::Bounds{1, -H / 2 * s, (E + 4) * s, H * s};
    g.origin = {2 * s + 1, (15 - H / 2 + h) * s};
    // Uses the width of the formula actually chosen, which may be the smaller setting.
    g.tag_origin = {2 * s + 1 + g.math->width(), g.origin.y};
  }
  g.tag = bool(tag);
  // A display formula takes the whole row, however narrow it is.
  e.advance = max_width;
  e.height = H;
  e.block = true;
  e.kind = std::move(g);
  return e;
}

// A missing title table is treated like an unknown id: the link shows the deleted label in the
// disabled colour.
EqGeom doc_geom(size_t key, std::string_view doc_id, const TextSpec& spec, gui::TextSystem& ts, float max_width,
                const ObjectServices& services) {
  max_width = sane_width(max_width);
  GeomDoc g;
  std::string label;
  std::optional<std::string> icon;
  const DocTitles* titles = services.titles.get();
  // The default-made iterator stands in when there is no table; the check of titles just below
  // keeps it from being compared.
  auto it = titles ? titles->find(std::string(doc_id)) : DocTitles::const_iterator();
  if (titles && it != titles->end()) {
    label = settings::display_title(it->second.title);
    icon = it->second.icon;
  } else {
    label = settings::localize("此文档已被删除");
    g.deleted = true;
  }
  g.font = label_font(std::max(spec.weight, 500.f));
  g.font_size = spec.size;
  gui::Hsla color = g.deleted ? Tokens::text_disabled() : Tokens::link();
  g.label = shape_label(ts, label, spec.size, g.font, color);
  if (icon && !icon->empty()) g.icon_line = shape_label(ts, *icon, spec.size, g.font, color);
  const float lh = spec.line_height;
  const float s = std::round(spec.size);
  g.icon = gui::Bounds{2, (lh - s) / 2, s, s};
  g.label_x = s + 4;
  const float W = g.label.width() + s + 6;
  EqGeom e;
  e.key = key;
  // The limit never goes below the icon and its margins. At size 16 a label of 80 gives W = 102,
  // and a limit of 10 still yields 22.
  e.advance = std::min(W, std::max(max_width, s + 6));
  e.box = gui::Bounds{0, 0, e.advance, lh};
  e.extent = std::pair{0.f, lh};
  e.height = lh;
  e.kind = std::move(g);
  return e;
}

EqGeom file_geom(size_t key, const ObjSrc::File& file, const TextSpec& spec, gui::TextSystem& ts, float max_width,
                 const ObjectServices& services) {
  max_width = sane_width(max_width);
  GeomFile g;
  g.font = label_font(spec.weight);
  g.font_size = spec.size;
  g.label = shape_label(ts, file.name, spec.size, g.font, Tokens::link());
  // Asked with the full name, not the cut label, so a long name keeps its extension.
  g.kind = services.files->kind_of(file.name);
  const float lh = spec.line_height;
  // Size 16 gives 18.4, rounded to an 18 pixel icon, with the label starting at 24.
  const float s = std::round(spec.size * 1.15f);
  g.icon = gui::Bounds{2, (lh - s) / 2 - 1, s, s};
  g.label_x = s + 6;
  const float W = g.label.width() + s + 8;
  EqGeom e;
  e.key = key;
  e.advance = std::min(W, std::max(max_width, s + 8));
  e.box = gui::Bounds{0, 0, e.advance, lh};
  e.extent = std::pair{0.f, lh};
  e.height = lh;
  e.kind = std::move(g);
  return e;
}

EqGeom button_geom(size_t key, const ObjSrc::Button& button, bool preview, const TextSpec& spec, gui::TextSystem& ts,
                   float max_width, const ObjectServices& services) {
  max_width = sane_width(max_width);
  GeomButton g;
  // Exactly 400 means body text; any other weight takes the heading sizes.
  const bool body = spec.weight == 400.f;
  float label_size = 13, label_weight = 400, chip = 22;
  if (body) {
    chip = spec.size < 15 ? 20.f : 22.f;
  } else {
    label_weight = 600;
    // Headings: by whole pixels above 16.
    int64_t whole = std::isnan(spec.size) ? 0
                    : spec.size >= 9.2e18f ? std::numeric_limits<int64_t>::max()
                    : spec.size <= -9.2e18f ? std::numeric_limits<int64_t>::min()
                                             : int64_t(spec.size);
    // The clamping above is there because casting a float outside the int64 range is undefined. A
    // heading of 19.7 counts as 19, so n = 3 picks a label of 15 in a chip of 25; sizes outside 16
    // to 21 keep 13 and 22.
    int64_t n = whole - 16;
    static constexpr float sizes[] = {13, 13, 14, 15, 13, 16};
    static constexpr float chips[] = {24, 22, 24, 25, 22, 27};
    if (n >= 0 && n <= 5) {
      label_size = sizes[n];
      chip = chips[n];
    }
  }
  g.font = label_font(label_weight);
  g.font_size = label_size;
  g.color = button.color;
  g.label = shape_label(ts, button.label, label_size, g.font, services.buttons->palette(button.color).label);
  const float L0 = spec.line_height;
  const float L = body ? L0 : chip;
  // Zero for body text, where L is the line height itself. A heading chip is centred: 22 in a line
  // of 32 starts at 5.
  const float v = (L0 - L) / 2;
  const float H2 = std::max(chip, L);
  // The label plus 8 on either side, and never less than those two insets, however narrow the row.
  const float W = std::min(g.label.width() + 16, std::max(max_width - 8, 16.f));
  g.chip_height = chip;
  g.row_height = H2;
  g.inset = 8;
  g.disabled = button.action == 2;
  g.preview = preview;
  EqGeom e;
  e.key = key;
  e.box = gui::Bounds{4, v, W, chip};
  // Reaches past the line when the chip row needs it: body text with line height 26 and a chip of
  // 22 gives -2 to 28.
  e.extent = std::pair{std::min(v - 2, 0.f), std::max(H2 + v + 2, L0)};
  e.advance = W + 8;
  e.height = H2 + 4;
  e.kind = std::move(g);
  return e;
}

std::string reminder_label(int64_t time_ms, bool all_day) {
  // Plain division rounds towards zero, which would put times before 1970 in the wrong second or
  // week; here -1 ms becomes second -1.
  auto floor_div = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  struct Day {
    timeutil::Civil civil;
    int64_t week;
  };
  // Each instant in its own local offset.
  auto day_of = [&](int64_t ms) {
    timeutil::Civil c = timeutil::civil(floor_div(ms, 1000));
    int64_t days = timeutil::days_from_civil(c.year, c.month, c.day);
    // Day 0, 1 January 1970, was a Thursday, so adding 3 makes weeks turn over on Monday: day 3 is
    // still in week 0 and day 4 opens week 1.
    return Day{c, floor_div(days + 3, 7)};
  };
  const Day r = day_of(time_ms), now = day_of(timeutil::now_ms());
  const int64_t diff = r.week - now.week;
  const int64_t rd = r.civil.day, cd = now.civil.day;
  char buf[64];
  std::string out;
  if (r.civil.year == now.civil.year) {
    if (diff == 0 || diff == 1) {
      // Comparing days of the month is enough here: within this week and the next, two dates are
      // at most 13 days apart, so equal numbers mean the same day.
      if (rd == cd) {
        out = settings::localize("今天");
      } else if (cd - rd == 1) {
        out = settings::localize("昨天");
      } else if (rd - cd == 1) {
        out = settings::localize("明天");
      } else {
        static constexpr std::string_view names[] = {"一", "二", "三", "四", "五", "六", "日"};
        std::string_view w = settings::localize(names[timeutil::weekday(r.civil.year, r.civil.month, r.civil.day)]);
        out = settings::filled(diff == 1 ? "下周{}" : "本周{}", {w});
      }
    } else if (cd - rd == 1 && diff == -1 && r.civil.month == now.civil.month) {
      // Needed for Mondays, when yesterday already belongs to the week before and misses the
      // branch above.
      out = settings::localize("昨天");
    } else {
      out = settings::dated("M月d日", r.civil);
    }
  } else {
    // Another year gets the full date, however near the day is.
    out = settings::dated("y年M月d日", r.civil);
  }
  if (!all_day) {
    std::snprintf(buf, sizeof buf, " %02u:%02u", r.civil.hour, r.civil.minute);
    out += buf;
  }
  return out;
}

EqGeom reminder_geom(size_t key, const ObjSrc::Reminder& reminder, const TextSpec& spec, gui::TextSystem& ts,
                     float max_width) {
  max_width = sane_width(max_width);
  GeomReminder g;
  const int64_t t = reminder.time, now = timeutil::now_ms();
  gui::Hsla label_color, icon_color;
  if (t < now) {
    label_color = icon_color = colors::reminder_overdue();
  } else if (t > now && t - now < WEEK_MS) {
    // Strictly less than seven days ahead; exactly seven already counts as later.
    label_color = colors::reminder_soon();
    icon_color = colors::reminder_soon_icon();
  } else {
    label_color = colors::reminder_later();
    icon_color = Tokens::primary();
  }
  g.icon_color = icon_color;
  const gui::Font font = label_font(spec.weight);
  g.label = shape_label(ts, reminder_label(t, reminder.all_day != 0), spec.size, font, label_color);
  const float z = spec.size, lh = spec.line_height;
  // 1.625 times the size is everything but the label: margin, icon and gap before it, and a
  // quarter after. At size 16 that is 26, so a limit of 126 leaves 100 for the text.
  if (g.label.width() + 1.625f * z > max_width)
    g.label = ellipsised(ts, g.label, max_width - 1.625f * z, spec.size, font, label_color);
  const float hh = std::isnan(lh) ? 1.65f * z : std::min(1.65f * z, lh);
  // The factor 0.56 sets the icon slightly below the middle: at size 16 in a 24 line, 5.6 of the
  // 10 spare pixels lie above it.
  g.icon = gui::Bounds{0.25f * z, (hh - 0.875f * z) * 0.56f + (lh - hh) / 2, 0.875f * z, 0.875f * z};
  g.label_x = 1.375f * z;
  g.filled = reminder.notify != 0;
  const float lw = g.label.width();
  EqGeom e;
  e.key = key;
  // Uses the label as shortened, so the advance respects the limit as long as the fixed 1.625 part
  // fits by itself.
  e.advance = lw + 1.625f * z;
  e.box = gui::Bounds{0.25f * z, (lh - hh) / 2, lw + 1.375f * z, hh};
  e.extent = std::pair{0.f, lh};
  e.height = lh;
  e.kind = std::move(g);
  return e;
}

// Gives one geometry per object, in the same order. That order matters, because equation numbers
// are handed out along the way.
std::vector<std::shared_ptr<const EqGeom>> measure_objects(const std::vector<ObjSrc>& objects, const TextSpec& spec,
                                                           uint32_t first_equation, float max_width,
                                                           gui::TextSystem& ts, const ObjectServices& services) {
  std::vector<std::shared_ptr<const EqGeom>> out;
  out.reserve(objects.size());
  uint32_t number = first_equation;
  for (const ObjSrc& o : objects) {
    EqGeom g = std::visit(
        [&](const auto& k) -> EqGeom {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, ObjSrc::Eq>) {
            EqGeom e = eq_geom(o.key, k.latex, spec.color, number, max_width, ts, services);
            // Advanced after the formula took its own starting number, and even when it became a
            // placeholder. Starting at 3, a formula with two numbers leaves 5 for the next.
            number += services.math->numbers_in(k.latex);
            return e;
          } else if constexpr (std::is_same_v<K, ObjSrc::Button>) {
            return button_geom(o.key, k, k.preview != 0, spec, ts, max_width, services);
          } else if constexpr (std::is_same_v<K, ObjSrc::File>) {
            return file_geom(o.key, k, spec, ts, max_width, services);
          } else if constexpr (std::is_same_v<K, ObjSrc::Reminder>) {
            return reminder_geom(o.key, k, spec, ts, max_width);
          } else {
            // Any kind not named above lands here and must have an id, so a new kind needs its own
            // branch.
            return doc_geom(o.key, k.id, spec, ts, max_width, services);
          }
        },
        o.kind);
    out.push_back(std::make_shared<const EqGeom>(std::move(g)));
  }
  return out;
}

}  // namespace editor::text
