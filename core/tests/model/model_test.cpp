#include <gtest/gtest.h>

#include "model/model.h"

TEST(Document, NewDocumentHasOneEmptyParagraph) {
  model::Document d = model::Document::make_default();
  ASSERT_EQ(d.blocks.size(), 1u);
  EXPECT_TRUE(d.blocks[0].kind.is<model::BlockKind::Paragraph>());
  EXPECT_EQ(d.plain_text(), "");
}
