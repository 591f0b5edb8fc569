#pragma once
// Shared by the formula tests: a text system with the math fonts, markup read into elements,
// and the items of a box by kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "math/engine.h"
#include "math/markup.h"
#include "math/math.h"

namespace math_test {

using namespace editor::math;

// One text system for the whole test program, with the math fonts registered.
inline gui::TextSystem& text_system() {
  static gui::TextSystem* ts = [] {
    auto* t = new gui::TextSystem();
    auto r = t->add_fonts(load_fonts());
    EXPECT_TRUE(r.ok());
    return t;
  }();
  return *ts;
}

// The first element of the markup (which must read).
inline El el(const std::string& markup) {
  auto root = read(markup);
  EXPECT_TRUE(root) << markup;
  if (!root || root->els().empty()) return El{};
  return *root->els()[0];
}

inline Sty style(float size, std::optional<float> pct = std::nullopt) {
  Sty s;
  s.size = size;
  s.pct = pct;
  s.color = gui::rgb(0x1F2329);
  return s;
}

template <class T>
std::vector<T> items_of(const std::vector<Item>& items) {
  std::vector<T> out;
  for (const Item& i : items)
    if (const T* t = std::get_if<T>(&i.v)) out.push_back(*t);
  return out;
}

// Every item of a laid-out formula (and its tag), in order.
inline void collect(const Math& m, std::vector<const Item*>& out) {
  for (const Item& i : m.items) out.push_back(&i);
  if (m.tag) collect(*m.tag, out);
}

}  // namespace math_test
