#pragma once
// The gallery shows one page per milestone. Each page lives in its own file page<N>.cpp and
// registers itself with a static `gallery::register_page(...)`.
#include <functional>
#include <string>
#include <vector>

#include "gui.h"

namespace gui::testing {
class TestApp;
class TestWindow;
}  // namespace gui::testing

namespace gallery {

struct Page {
  int number = 0;
  std::string title;
  std::function<void(gui::App&)> setup;  // assets, fonts, entities the page needs
  std::function<gui::AnyElement(gui::Window&, gui::App&)> render;
  gui::Size size{1280, 800};
};

bool register_page(Page page);
const Page* find_page(int number);
std::vector<int> page_numbers();
// Run before a page's headless PNG is taken (harness input, a fixed clock).
using HeadlessHook = std::function<void(gui::testing::TestApp&, gui::testing::TestWindow&)>;
bool register_headless(int page, HeadlessHook hook);
const HeadlessHook* find_headless(int page);

// The root view of a gallery window.
struct PageView {
  int number = 1;
  gui::AnyElement render(gui::Window& w, gui::EntityCx<PageView>& cx);
};

}  // namespace gallery
