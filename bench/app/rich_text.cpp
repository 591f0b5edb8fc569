// Rich text blocks of 300 characters wrapped at 700 px: Latin with marks and a link, Chinese
// with punctuation, and Latin with five inline objects. A frame's time, with its stages as
// counters (request layout with measuring, prepaint, paint), for one block and for a screen of
// 12, with cold text caches (every line shaped anew) and warm ones (the next frame of an
// unchanged screen). The reference is the same text as the gui layer's own text leaves,
// measured in the same run; compare ratios, not absolute times.
#include <benchmark/benchmark.h>

#include "offscreen.h"
#include <cstdlib>

#include "editor/blocks/button_ui.h"
#include "editor/media/chip_card.h"
#include "gui.h"
#include "richtext/rich_text_element.h"
#include "support/group.h"
#include "testing/test_platform.h"
#include "text/text_element.h"

namespace rich_text_bench {

namespace {

using namespace editor::text;

enum Kind { kLatin, kChinese, kObjects };

const std::string OBJ(model::OBJECT_CHAR);

std::string cut(const std::string& s, size_t chars) {
  size_t i = 0, n = 0;
  while (i < s.size() && n < chars) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++n;
  }
  return s.substr(0, i);
}

// `chars` characters of the piece repeated, starting `skip` characters in.
std::string repeat_to(const std::string& piece, size_t chars, size_t skip = 0) {
  std::string s;
  while (s.size() < (chars + skip) * 4) s += piece;
  const size_t from = cut(s, skip).size();
  return cut(s.substr(from), chars);
}

const std::string LATIN =
    "Notes from the planning meeting: the release moves to Thursday, the migration script needs a dry run on the "
    "staging copy first, and the onboarding guide gets a section on shortcuts. ";
const std::string CHINESE = "今天的会议决定：发布推迟到周四，迁移脚本先在测试环境试运行。“新手指南”要补上快捷键一节（含截图）。";

// Every block of a screen starts elsewhere in its text, so each is shaped on its own.
model::RichText block(Kind k, size_t variant) {
  model::RichText t;
  model::Marks bold, link, code;
  bold.bold = true;
  link.set_link("https://example.com/notes");
  code.code = true;
  if (k == kChinese) {
    t.push(repeat_to(CHINESE, 300, variant * 7), {});
    return t;
  }
  const std::string text = repeat_to(LATIN, k == kObjects ? 295 : 300, variant * 7);
  t.push(text.substr(0, 40), {});
  t.push(text.substr(40, 20), bold);
  t.push(text.substr(60, 30), link);
  t.push(text.substr(90, 10), code);
  if (k == kLatin) {
    t.push(text.substr(100), {});
    return t;
  }
  auto obj = [](model::InlineKind kind, int n) {
    model::Marks m;
    m.set_object(model::Inline{std::move(kind), "<o n=\"" + std::to_string(n) + "\"/>"});
    return m;
  };
  const size_t step = 35;
  size_t at = 100;
  std::vector<model::Marks> objects = {
      obj(model::InlineKind::Math{"x^2+y^2"}, 1),
      obj(model::InlineKind::DocLink{"doc-1", "Plan"}, 2),
      obj(model::InlineKind::File{"path", "a/report.pdf", "report.pdf", model::FileView::Card}, 3),
      obj(model::InlineKind::Button{"Open", "https://example.com", "light-blue", model::ButtonAction::OpenLink}, 4),
      obj(model::InlineKind::Reminder{4102444800000, 4102444800000, true, false}, 5),
  };
  for (const auto& m : objects) {
    t.push(text.substr(at, step), {});
    t.push(OBJ, m);
    at += step;
  }
  t.push(text.substr(at), {});
  return t;
}

// Formulas of fixed size: the element's share without the typesetter, which caches anyway.
struct FixedFormula final : Formula {
  float width() const override { return 48; }
  float height() const override { return 13; }
  float depth() const override { return 4; }
  std::shared_ptr<const Formula> tag() const override { return nullptr; }
  void paint(gui::Point origin, gui::Window& w) const override {
    w.fill(gui::Bounds{origin.x, origin.y - 12, 48, 16}, gui::Background{gui::rgb(0x333333)});
  }
};
struct FixedMath final : MathService {
  std::shared_ptr<const Formula> f = std::make_shared<FixedFormula>();
  bool is_block(std::string_view) override { return false; }
  uint32_t numbers_in(std::string_view) override { return 0; }
  std::shared_ptr<const Formula> layout(std::string_view, bool, gui::Hsla, float, uint32_t, gui::TextSystem&) override {
    return f;
  }
};

TextSpec spec() {
  TextSpec s;
  s.color = gui::rgb(0x1F2225);
  s.size = 16;
  s.line_height = 26;
  s.wrap = true;
  s.page_font = true;
  return s;
}

struct Screen {
  Kind kind = kLatin;
  int blocks = 12;
  bool reference = false;
  SharedLayouts layouts = std::make_shared<LayoutMap>();
  gui::AnyElement render(gui::Window&, gui::EntityCx<Screen>&) {
    std::vector<gui::AnyElement> children;
    for (int i = 0; i < blocks; ++i) {
      model::RichText t = block(kind, size_t(i));
      if (reference)
        children.push_back(gui::AnyElement(
            gui::div().text_size(gui::px(16)).line_height(gui::px(26)).child(gui::AnyElement(gui::styled_text(t.text)))));
      else
        children.push_back(gui::AnyElement(RichTextElement(t, model::BlockId(i + 1), spec(), layouts)));
    }
    layouts->clear();
    return gui::AnyElement(gui::div().w(gui::px(700)).flex_col().children(children));
  }
};

struct Fixture {
  gui::testing::TestApp t;
  ScopedServices services{ObjectServices{
      std::make_shared<FixedMath>(), editor::file::chip_icons(), editor::button::chip_palettes(),
      std::make_shared<const DocTitles>(DocTitles{{"doc-1", DocTitle{"Plan", std::nullopt}}})}};
  std::optional<gui::testing::TestWindow> w;
  Fixture(Kind kind, int blocks, bool reference) {
    w.emplace(t.open_window<Screen>({760, 1600}, [=](gui::Window&, gui::App& app) {
      return app.insert_entity(Screen{kind, blocks, reference, std::make_shared<LayoutMap>()});
    }));
  }
};

void run(benchmark::State& state, bool reference) {
  const Kind kind = Kind(state.range(0));
  const int blocks = int(state.range(1));
  const bool cold = state.range(2) != 0;
  Fixture f(kind, blocks, reference);
  gui::TextSystem& ts = gui::text_system(f.t.app());
  f.w->draw();
  uint64_t shaped = 0;
  double measure = 0, prepaint = 0, paint = 0;
  auto us = [](gui::Duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  for (auto _ : state) {
    if (cold) ts.clear_caches();
    uint64_t misses = ts.cache_misses();
    f.w->draw();
    shaped += ts.cache_misses() - misses;
    const auto& t = f.w->window().last_frame_timings();
    measure += us(t.render_and_request + t.layout);
    prepaint += us(t.prepaint);
    paint += us(t.paint);
    state.SetIterationTime(std::chrono::duration<double>(t.render_and_request + t.layout + t.prepaint + t.paint).count());
  }
  using C = benchmark::Counter;
  state.counters["measure_us"] = C(measure, C::kAvgIterations);
  state.counters["prepaint_us"] = C(prepaint, C::kAvgIterations);
  state.counters["paint_us"] = C(paint, C::kAvgIterations);
  state.counters["lines_shaped"] = C(double(shaped), C::kAvgIterations);
  state.counters["measure_calls"] = double(f.w->window().layout_engine().measure_calls());
}

void BM_RichText(benchmark::State& state) { run(state, false); }
void BM_Reference(benchmark::State& state) { run(state, true); }

}  // namespace

void add() {
  // kind (0 Latin, 1 Chinese, 2 with objects), blocks per frame, cold (caches emptied before each frame)
  BENCHMARK(BM_RichText)->ArgsProduct({{0, 1, 2}, {1, 12}, {0, 1}})->ArgNames({"kind", "blocks", "cold"})
      ->UseManualTime()->MinTime(0.3)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
  BENCHMARK(BM_Reference)->ArgsProduct({{0, 1}, {12}, {0, 1}})->ArgNames({"kind", "blocks", "cold"})
      ->UseManualTime()->MinTime(0.3)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace rich_text_bench

VELTO_BENCH_GROUP(rich_text, rich_text_bench::add, bench::run_offscreen)
