#pragma once
// Shared by the rich-text tests: process-wide state put back around each test, a formula
// service whose results are fixed by the test, rich text builders and a window showing
// rich-text elements whose paint primitives can be read back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/localize.h"
#include "gui.h"
#include "model/time.h"
#include "richtext/rich_text_element.h"
#include "testing/test_platform.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/themes.h"

namespace rt_test {

using namespace editor::text;

inline uint32_t u32(gui::Hsla c) { return c.to_rgba().to_u32(); }
// 0xRRGGBB with an alpha, as 0xRRGGBBAA.
inline uint32_t rgba8(uint32_t rgb, float alpha) {
  return gui::Rgba{float((rgb >> 16) & 0xFF) / 255.f, float((rgb >> 8) & 0xFF) / 255.f, float(rgb & 0xFF) / 255.f,
                   alpha}
      .to_u32();
}

// A formula of fixed metrics; painting draws a marker quad at the origin.
struct FakeFormula final : Formula {
  float w = 0, h = 0, d = 0;
  std::shared_ptr<const Formula> tag_box;
  float width() const override { return w; }
  float height() const override { return h; }
  float depth() const override { return d; }
  std::shared_ptr<const Formula> tag() const override { return tag_box; }
  void paint(gui::Point origin, gui::Window& window) const override {
    window.fill(gui::Bounds{origin, gui::Size{w, 1}}, gui::Background{gui::rgb(0x123456)});
  }
};

// Formulas by source: metrics at size 18 scale with the size asked for; anything unknown is
// rejected. "\\tag" makes a display formula with a tag of the given width.
struct FakeMath final : MathService {
  struct Box {
    float w, h, d, tag = 0;
    bool block = false;
    uint32_t numbers = 0;
  };
  std::map<std::string, Box, std::less<>> known;
  struct Call {
    std::string latex;
    bool display;
    float size;
    uint32_t start;
  };
  std::vector<Call> calls;

  bool is_block(std::string_view latex) override {
    auto it = known.find(latex);
    return it != known.end() && it->second.block;
  }
  uint32_t numbers_in(std::string_view latex) override {
    auto it = known.find(latex);
    return it == known.end() ? 0 : it->second.numbers;
  }
  std::shared_ptr<const Formula> layout(std::string_view latex, bool display, gui::Hsla, float size, uint32_t start,
                                        gui::TextSystem&) override {
    calls.push_back({std::string(latex), display, size, start});
    auto it = known.find(latex);
    if (it == known.end()) return nullptr;
    float k = size / 18.f;
    auto f = std::make_shared<FakeFormula>();
    f->w = it->second.w * k;
    f->h = it->second.h * k;
    f->d = it->second.d * k;
    if (it->second.tag > 0) {
      auto t = std::make_shared<FakeFormula>();
      t->w = it->second.tag * k;
      f->tag_box = t;
    }
    return f;
  }
};

struct FakeButtons final : ButtonPalettes {
  ButtonPalette palette(std::string_view) override {
    return ButtonPalette{gui::rgb(0x000001), gui::rgb(0x000002), gui::rgb(0x000003), gui::rgb(0x000004),
                         gui::rgb(0x000005), gui::rgb(0x000006), gui::rgb(0x000007)};
  }
};

struct FakeFiles final : FileIcons {
  uint8_t kind_of(std::string_view name) override { return name.ends_with(".pdf") ? 1 : 10; }
  void paint_type_icon(uint8_t, gui::Bounds square, gui::Window& window) override {
    window.fill(square, gui::Background{gui::rgb(0xABCDEF)});
  }
};

// Theme, look, language, clock and object services back to known values around a test.
class RichTextTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeMath> math = std::make_shared<FakeMath>();
  ScopedServices services{
      ObjectServices{math, std::make_shared<FakeFiles>(), std::make_shared<FakeButtons>(), nullptr}};
  // The documents the elements of this thread know by title.
  static void titles(DocTitles t) { object_services().titles = std::make_shared<const DocTitles>(std::move(t)); }

  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    theme::DARK.store(false);
    theme::FORCE_LIGHT = false;
    themes::TOVIK.store(false);
    settings::ENGLISH.store(false);
    themes::ACTIVE.store(nullptr);
    timeutil::set_clock({});
    timeutil::set_offset({});
  }
  // Unix milliseconds as the clock's time, with a fixed local offset.
  static void set_now(int64_t ms, int64_t offset_secs = 8 * 3600) {
    timeutil::set_clock([ms] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)); });
    timeutil::set_fixed_offset(offset_secs);
  }
  // A style of the given look with some keys set, made active.
  static void use_style(bool tovik, std::function<void(themes::Style&)> edit = {}) {
    auto s = std::make_shared<themes::Style>(themes::Style::plain(tovik));
    if (edit) edit(*s);
    themes::ACTIVE.store(s);
    themes::TOVIK.store(tovik);
  }
};

// ---- rich text builders ----

inline model::Marks marks(std::function<void(model::Marks&)> f) {
  model::Marks m;
  f(m);
  return m;
}

// Objects compare by their markup: each one made here gets markup of its own.
inline model::Inline object(model::InlineKind kind) {
  static int n = 0;
  return model::Inline{std::move(kind), "<obj n=\"" + std::to_string(++n) + "\"/>"};
}
inline model::Marks with_object(model::InlineKind kind) {
  model::Marks m;
  m.set_object(object(std::move(kind)));
  return m;
}
inline model::Marks math_marks(std::string latex) { return with_object(model::InlineKind::Math{std::move(latex)}); }

inline const std::string OBJ(model::OBJECT_CHAR);

// A body spec with plain numbers: system font, size 16, 22 px lines.
inline TextSpec plain_spec(float size = 16, float line_height = 22) {
  TextSpec s;
  s.color = gui::rgb(0x1F2225);
  s.size = size;
  s.line_height = line_height;
  s.weight = 400;
  s.wrap = true;
  return s;
}

// ---- a window showing rich-text elements ----

struct ElementsView {
  std::function<std::vector<RichTextElement>()> make;
  float width = 300;
  gui::AnyElement render(gui::Window&, gui::EntityCx<ElementsView>&) {
    std::vector<RichTextElement> elements = make();
    return gui::AnyElement(gui::div().w(gui::px(width)).children(elements));
  }
};

struct Shown {
  gui::testing::TestApp app;
  SharedLayouts layouts = std::make_shared<LayoutMap>();
  std::optional<gui::testing::TestWindow> window;

  // Elements are built by `make` on every frame, in a column `width` wide at the window's origin.
  void show(std::function<std::vector<RichTextElement>()> make, float width = 300) {
    insert_icons();
    window.emplace(app.open_window<ElementsView>(gui::Size{600, 400}, [make, width](gui::Window&, gui::App& a) {
      return a.insert_entity(ElementsView{make, width});
    }));
    window->draw();
  }
  void redraw() {
    window->window().refresh();
    window->draw();
  }
  const gui::Scene& scene() const { return window->window().scene(); }
  std::vector<gui::Quad> quads() const {
    std::vector<gui::Quad> out;
    for (const auto& item : scene().items)
      if (const auto* q = std::get_if<gui::Quad>(&item.prim)) out.push_back(*q);
    return out;
  }
  std::vector<gui::Quad> quads_of(gui::Hsla color) const {
    std::vector<gui::Quad> out;
    for (const auto& q : quads())
      if (q.background && std::get<gui::Hsla>(*q.background) == color) out.push_back(q);
    return out;
  }
  // Icons fill their square, except the page lines, which keep to the lower middle.
  void insert_icons() {
    auto svg = [](const char* shape) {
      return std::string("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>") + shape + "</svg>";
    };
    const char* full = "<rect width='24' height='24' fill='currentColor'/>";
    for (const char* name : {"equation-error", "doc-blue", "reminder", "reminder-filled"})
      app.assets()->insert(std::string("editor-icons/") + name + ".svg", svg(full));
    app.assets()->insert("editor-icons/doc-blue-lines.svg",
                         svg("<rect x='8' y='12' width='8' height='8' fill='currentColor'/>"));
  }
};

}  // namespace rt_test
