#pragma once
// The editor page on a headless window: the editor fixture with a chosen page width
// theme and helpers that read the page's rows, its list and the last frame.
#include <memory>
#include <string>
#include <vector>

#include "editor/fixture.h"
#include "editor/view/render.h"
#include "themes/look.h"
#include "themes/themes.h"

namespace render_test {

using editor::render::Item;
using editor::render::PageLayout;
using editor::render::Splice;

// A style like the plain one with its own page width; active while the object lives.
class PageWidthTheme {
 public:
  explicit PageWidthTheme(float width, bool tovik = false) : previous_(themes::ACTIVE.load()) {
    themes::Style s = themes::Style::plain(tovik);
    s.values["page.width"] = themes::Val::number(width);
    themes::ACTIVE.store(std::make_shared<const themes::Style>(std::move(s)));
  }
  ~PageWidthTheme() { themes::ACTIVE.store(previous_); }

 private:
  std::shared_ptr<const themes::Style> previous_;
};

class PageTest : public ed_test::EditorTest {
 protected:
  PageWidthTheme theme{720};

  void SetUp() override {
    ed_test::EditorTest::SetUp();
    themes::TOVIK.store(false);
  }
  void TearDown() override {
    themes::TOVIK.store(false);
    ed_test::EditorTest::TearDown();
  }

  // n paragraphs "p0" .. "p{n-1}".
  static std::vector<ed_test::Block> paragraphs(size_t n) {
    std::vector<ed_test::Block> out;
    for (size_t i = 0; i < n; ++i) out.push_back(ed_test::para("p" + std::to_string(i)));
    return out;
  }
  const editor::render::PageState& page() { return get().geometry().page; }
  gui::ListOffset top_row() { return get().geometry().list.logical_scroll_top(); }
  gui::Bounds viewport() { return *get().geometry().list.viewport_bounds(); }
  // Window bounds of a drawn block in the last frame.
  std::optional<gui::Bounds> bounds_of(model::BlockId id) {
    const auto& m = *get().geometry().block_bounds;
    auto it = m.find(id);
    if (it == m.end()) return std::nullopt;
    return it->second;
  }
  void draw() {
    w->draw();
    t.run_until_parked();
  }
};

}  // namespace render_test
