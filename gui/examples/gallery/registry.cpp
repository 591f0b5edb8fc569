/*
 * Keeps gallery pages and headless hooks in two maps keyed by page number; PageView::render draws
 * the page found under its number, or a plain white fill when there is none.
 */
#include <map>

#include "gallery.h"

namespace gallery {

namespace {
std::map<int, Page>& registry() {
  // Built on first use, so a registration made during static initialization finds a live map.
  static std::map<int, Page> pages;
  return pages;
}
}  // namespace

bool register_page(Page page) {
  int n = page.number;
  // A later page with the same number replaces the earlier one.
  registry()[n] = std::move(page);
  return true;
}

const Page* find_page(int number) {
  auto it = registry().find(number);
  return it == registry().end() ? nullptr : &it->second;
}

namespace {
std::map<int, HeadlessHook>& hooks() {
  static std::map<int, HeadlessHook> h;
  return h;
}
}  // namespace

bool register_headless(int page, HeadlessHook hook) {
  hooks()[page] = std::move(hook);
  return true;
}

const HeadlessHook* find_headless(int page) {
  auto it = hooks().find(page);
  return it == hooks().end() ? nullptr : &it->second;
}

std::vector<int> page_numbers() {
  std::vector<int> out;
  for (auto& [n, p] : registry()) out.push_back(n);
  return out;
}

gui::AnyElement PageView::render(gui::Window& w, gui::EntityCx<PageView>& cx) {
  if (const Page* p = find_page(number)) return p->render(w, cx.app());
  return gui::AnyElement(gui::div().size_full().bg(gui::rgb(0xFFFFFF)));
}

}  // namespace gallery
