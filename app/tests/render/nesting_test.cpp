// Bad input: documents nested as deep as the reader allows open, scroll and draw.
#include <gtest/gtest.h>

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

}  // namespace nesting_test
