// Bad input: documents nested as deep as the reader allows open, scroll and draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "docxml/docxml.h"
#include "render/fixture.h"

namespace nesting_test {

using ed_test::Block;
using ed_test::K;

// `depth` blocks, each the only child of the one before.
model::Document nested(size_t depth, const K& kind) {
  Block b = ed_test::of(kind, "leaf");
  for (size_t i = 1; i < depth; ++i) b = ed_test::of(kind, "level " + std::to_string(depth - i), {std::move(b)});
  return ed_test::doc("Deep", {std::move(b), ed_test::para("after")});
}

// The deepest such document that survives writing and reading back.
std::optional<model::Document> deepest(const K& kind) {
  for (size_t depth = 600; depth > 0; depth -= 10) {
    auto read = docxml::parse(docxml::serialize(nested(depth, kind)));
    if (read) return std::move(*read);
  }
  return std::nullopt;
}

class DeepDocument : public render_test::PageTest {};

TEST_F(DeepDocument, OpensScrollsAndDraws) {
  for (const K& kind : {K{K::Paragraph{}}, K{K::Quote{}}, K{K::Bulleted{}}}) {
    auto d = deepest(kind);
    ASSERT_TRUE(d);
    open(std::move(*d), {900, 500});
    EXPECT_GE(get().geometry().items.size(), 4u);
    for (float y : {3000.f, 1e7f, 0.f}) {
      update([&](ed_test::Editor& e, ed_test::Editor::Cx& cx) {
        e.page_writer().list.scroll_to_offset(y);
        cx.notify();
      });
      EXPECT_GT(w->texts().size(), 0u);
    }
  }
}

// Every block of a deeply nested document is drawn, each below the one holding it; past a few
// dozen levels deeper blocks start no further right, so the text stays on the page.
TEST_F(DeepDocument, DeepBlocksDrawnInOrderWithinThePage) {
  for (const K& kind : {K{K::Quote{}}, K{K::Callout{}}}) {
    open(nested(300, kind), {900, 500});
    const model::Block* b = &core().document().blocks.front();
    std::optional<gui::Bounds> above, at_100;
    size_t level = 0;
    for (;; ++level) {
      auto at = bounds_of(b->id);
      ASSERT_TRUE(at) << "level " << level;
      if (above) {
        EXPECT_GE(at->origin.y, above->origin.y) << "level " << level;
      }
      if (level == 100) at_100 = at;
      above = at;
      if (b->children.empty()) break;
      b = &b->children.front();
    }
    EXPECT_EQ(level, 299u);
    ASSERT_TRUE(at_100);
    EXPECT_LE(above->origin.x, at_100->origin.x) << "kind " << int(kind.index());
  }
}

// The stack `f` takes, in bytes: the unused stack below this frame is filled with a pattern
// first; the lowest byte that lost it marks the deepest frame. Not checked by the address
// sanitizer, whose frames it measures too.
constexpr size_t PAINTED = size_t(4) << 20;
constexpr unsigned char MARK = 0xa5;

__attribute__((noinline, no_sanitize("address"))) void paint_below(volatile unsigned char* top) {
  for (size_t i = 0; i < PAINTED; ++i) top[-std::ptrdiff_t(i)] = MARK;
}

__attribute__((noinline, no_sanitize("address"))) size_t untouched_below(const volatile unsigned char* top) {
  size_t n = 0;
  while (n < PAINTED && top[-std::ptrdiff_t(PAINTED - 1 - n)] == MARK) ++n;
  return n;
}

__attribute__((noinline)) size_t stack_used(const std::function<void()>& f) {
  // Leaves room for this frame and the painting's own.
  auto* top = static_cast<volatile unsigned char*>(__builtin_frame_address(0)) - 4096;
  paint_below(top);
  f();
  return PAINTED - untouched_below(top) + 4096;
}

// Each level of nesting adds blocks and containers below the one before; drawing and scrolling
// such a document takes stack, but past a few dozen levels no more for each further level.
TEST_F(DeepDocument, StackStopsGrowingWithDepth) {
  const size_t shallow = 100, deep = 400;
  for (const K& kind : {K{K::Quote{}}, K{K::Callout{}}, K{K::Bulleted{}}, K{K::Paragraph{}}}) {
    size_t used[2] = {0, 0};
    for (size_t i : {0, 1}) {
      model::Document d = nested(i ? deep : shallow, kind);
      used[i] = stack_used([&] {
        open(std::move(d), {900, 500});
        for (float y : {3000.f, 0.f}) {
          update([&](ed_test::Editor& e, ed_test::Editor::Cx& cx) {
            e.page_writer().list.scroll_to_offset(y);
            cx.notify();
          });
          draw();
        }
      });
      EXPECT_GT(w->texts().size(), 0u);
    }
    const size_t per_level = used[1] > used[0] ? (used[1] - used[0]) / (deep - shallow) : 0;
    EXPECT_LT(per_level, 1024u) << "kind " << int(kind.index()) << ": " << used[0] << " bytes at " << shallow
                                << " levels, " << used[1] << " at " << deep;
  }
}

}  // namespace nesting_test
