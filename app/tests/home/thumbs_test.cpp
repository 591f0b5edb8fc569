// The miniature cache: content keys and eviction.
#include <gtest/gtest.h>

#include "base/localize.h"
#include "home/thumbs.h"

namespace thumbs_test {

// Fixed instants counted from the clock's epoch, so the tests decide the order of requests without
// waiting.
gui::Instant at(int ms) { return gui::Instant(std::chrono::milliseconds(ms)); }

store::Entry entry(std::string id, std::string title, uint64_t modified = 1) {
  store::Entry e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.meta.modified = modified;
  return e;
}

// The key must change with what a miniature shows of the other entries and with the document's own
// modification time. The document's own title and icon stay out of it, so renaming a document does
// not make its miniature stale.
TEST(HomeThumbs, ContentKey) {
  store::Entry doc = entry("doc", "Doc", 100);
  store::Entry sib = entry("sib", "Sibling");
  const uint64_t base = home::content_key(doc, false, {&sib});
  EXPECT_EQ(home::content_key(doc, false, {&sib}), base);

  struct Case {
    const char* name;
    // Gets the document first and the sibling second, both as copies that it may change.
    std::function<void(store::Entry&, store::Entry&)> change;
    // Whether the key must stay equal to the base after the change.
    bool same;
  } cases[] = {
      {"renaming the document itself", [](store::Entry& d, store::Entry&) { d.title = "Other"; }, true},
      {"a new icon on the document itself", [](store::Entry& d, store::Entry&) { d.icon = "📄"; }, true},
      {"renaming a sibling", [](store::Entry&, store::Entry& s) { s.title = "Renamed"; }, false},
      {"an icon on a sibling", [](store::Entry&, store::Entry& s) { s.icon = "📄"; }, false},
      {"a newer modification", [](store::Entry& d, store::Entry&) { d.meta.modified = 101; }, false},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, so one change can't carry over into the next.
    store::Entry d = doc, s = sib;
    c.change(d, s);
    EXPECT_EQ(home::content_key(d, false, {&s}) == base, c.same) << c.name;
  }
  EXPECT_NE(home::content_key(doc, true, {&sib}), base);  // the other block look
  // Title boundaries count: ("ab", "c") and ("a", "bc") are different folders.
  store::Entry a = entry("x", "ab"), b = entry("y", "c"), c = entry("x", "a"), d = entry("y", "bc");
  // Both folders have the same ids and, run together, the same titles ("abc"). Only the boundary
  // between the titles tells them apart.
  EXPECT_NE(home::content_key(doc, false, {&a, &b}), home::content_key(doc, false, {&c, &d}));
}

// Keys kept between frames agree with keys worked out from the folder, for the first, a middle,
// the last member and an entry outside the folder; pages list at most the block budget.
TEST(HomeThumbs, KeptKeysAgreeWithTheFolderWalk) {
  // Seventy entries are more than the block budget of 64, so the cut in the list of others can be
  // seen below.
  std::vector<store::Entry> listing;
  for (int i = 0; i < 70; ++i) listing.push_back(entry("d" + std::to_string(i), "T" + std::to_string(i), i));
  // The pointers are taken only once the listing is complete; adding entries later could move them
  // and leave the pointers dangling.
  std::vector<const store::Entry*> folder;
  for (const auto& e : listing) folder.push_back(&e);
  home::ThumbKeys keys;
  keys.sync({1, listing.data(), listing.size()}, true,
            [&](const std::string*) { return std::span<const store::Entry* const>(folder); });
  // This entry is not in the folder, so for it all seventy members are others.
  const store::Entry outside = entry("x", "X", 5);
  for (const store::Entry* e : std::vector<const store::Entry*>{&listing[0], &listing[33], &listing[69], &outside})
    EXPECT_EQ(keys.key(*e), home::content_key(*e, true, folder)) << e->id;
  // Moving a sibling before the document is another folder.
  std::vector<const store::Entry*> swapped = folder;
  // Positions 10 and 40 lie on either side of document 33. The set of siblings stays the same and
  // only their order changes, which is enough for another key.
  std::swap(swapped[10], swapped[40]);
  EXPECT_NE(home::content_key(listing[33], true, swapped), keys.key(listing[33]));
  // The document itself is left out: 69 others remain and are cut to 64. Index 3 therefore holds
  // d4, as d3 is the one skipped.
  const auto others = keys.others(listing[3], home::THUMB_BUDGET);
  ASSERT_EQ(others.size(), 64u);
  EXPECT_EQ(others[3]->id, "d4");
}

// The cache holds 128 records and ranks them by the instant passed to put or get, so a hit renews
// a record as well as returning it.
TEST(HomeThumbs, EvictsTheLeastRecentlyRequested) {
  home::ThumbCache cache;
  auto record = std::make_shared<const home::ThumbContent>();
  // Fills the cache exactly, with d0 the oldest and d127 the newest.
  for (int i = 0; i < 128; ++i) cache.put("d" + std::to_string(i), 1, record, at(i));
  // Requesting d0 again makes d1 the oldest.
  EXPECT_EQ(cache.get("d0", 1, at(500)), record);
  EXPECT_EQ(cache.get("d0", 2, at(501)), nullptr);  // another key is a miss
  cache.put("d128", 1, record, at(600));
  EXPECT_EQ(cache.size(), 128u);
  EXPECT_TRUE(cache.contains("d0"));
  EXPECT_FALSE(cache.contains("d1"));
  // Replacing a stored id evicts nothing.
  cache.put("d5", 2, record, at(700));
  EXPECT_EQ(cache.size(), 128u);
  // After d1 went, d2 is the oldest. It would be the next to go if replacing d5 counted as adding
  // a record.
  EXPECT_TRUE(cache.contains("d2"));
}

}  // namespace thumbs_test

namespace thumbs_test {

model::Block para(std::string text) { return model::Block::paragraph(text); }
// An empty seq means the item continues the count of the items before it; a value starts the count
// there.
model::Block numbered(std::optional<uint32_t> seq) {
  return model::Block(model::BlockKind::Numbered{seq}, model::RichText::plain("item"));
}

// Runs the block reduction with the full budget and no known image sizes unless a test passes its
// own. The number map it fills is dropped, since these tests read the numbers from the blocks.
std::vector<model::Block> reduce(const std::vector<model::Block>& blocks, size_t budget = 64,
                                 home::ImageSizer sizer = [](std::string_view) { return std::nullopt; }) {
  home::NumberMap out;
  return home::thumb_blocks(blocks, budget, 0, {}, out, sizer);
}

// Counts the whole tree, since nested blocks use up the same budget as top-level ones.
size_t count(const std::vector<model::Block>& blocks) {
  size_t n = 0;
  for (const auto& b : blocks) n += 1 + count(b.children);
  return n;
}

// One budget is shared by the whole tree in reading order, and text is cut by characters, not
// bytes.
TEST(HomeThumbBlocks, BudgetAndTextCut) {
  std::vector<model::Block> flat(100, para("x"));
  EXPECT_EQ(reduce(flat).size(), 64u);

  model::Block parent = para("parent");
  parent.children.assign(70, para("child"));
  // The parent takes 1 of the 64 and its children the other 63, so 7 children and the paragraph
  // after the parent are dropped.
  const auto kept = reduce({parent, para("after")});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].children.size(), 63u);
  EXPECT_EQ(count(kept), 64u);

  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += "汉";
  const auto cut = reduce({para(long_text)});
  // Each character takes three bytes in UTF-8. 600 of them are kept, so the cut can't fall inside
  // a character.
  EXPECT_EQ(cut[0].text.text.size(), 600u * 3);
  EXPECT_NE(cut[0].id, model::Block().id);
}

// The reduction writes a number into each item: a run starts at 1 or at its explicit number and
// goes up by one, and another kind of block between items starts the count again.
TEST(HomeThumbBlocks, NumberedItems) {
  // An item left without a number would read as 0, which none of the expected lists contain.
  auto numbers = [](const std::vector<model::Block>& blocks) {
    std::vector<uint32_t> out;
    for (const auto& b : blocks)
      if (const auto* n = b.kind.get_if<model::BlockKind::Numbered>()) out.push_back(n->seq.value_or(0));
    return out;
  };
  EXPECT_EQ(numbers(reduce({numbered({}), numbered({}), numbered({}), para("p"), numbered({})})),
            (std::vector<uint32_t>{1, 2, 3, 1}));
  EXPECT_EQ(numbers(reduce({numbered(5), numbered({}), numbered({})})), (std::vector<uint32_t>{5, 6, 7}));
}

TEST(HomeThumbBlocks, InlineObjectsBecomeText) {
  // The language is a global shared with other tests, so its value is kept here and put back at
  // the end. Chinese is chosen because the fallback title below is compared as text.
  const bool english = settings::ENGLISH.load();
  settings::ENGLISH.store(false);
  model::RichText text;
  text.push("see ", model::Marks{});
  model::Marks link;
  // The title is only spaces, so it counts as no title and the label for an untitled document
  // takes its place.
  link.set_object(model::Inline{model::InlineKind{model::InlineKind::DocLink{"abc", "   "}}, "<x/>"});
  // These bytes are U+FFFC, the object replacement character that holds an inline object's place
  // in the text.
  text.push("\xEF\xBF\xBC", link);
  model::Marks formula;
  formula.set_object(model::Inline{model::InlineKind{model::InlineKind::Math{"x^2"}}, "<m/>"});
  text.push("\xEF\xBF\xBC", formula);
  const auto kept = reduce({model::Block(model::BlockKind::Paragraph{}, text)});
  EXPECT_EQ(kept[0].text.text, "see 未命名文档\xEF\xBF\xBC");
  // The three runs are the plain text, the former document link and the formula. Turning the link
  // into words must keep the run boundaries matched to the new, longer text.
  ASSERT_EQ(kept[0].text.runs.size(), 3u);
  EXPECT_EQ(kept[0].text.runs[1].marks.link(), std::string());
  EXPECT_EQ(kept[0].text.runs[1].marks.object(), nullptr);
  EXPECT_NE(kept[0].text.runs[2].marks.object(), nullptr);  // the formula stays an object
  settings::ENGLISH.store(english);
}

// Tables are cut to six rows and six columns. Images get both a width and a height, so a card can
// lay them out without the picture.
TEST(HomeThumbBlocks, TablesAndImages) {
  model::Table t;
  t.widths.assign(10, 100);
  t.rows.assign(10, std::vector<model::TableCell>(10, model::TableCell::empty()));
  // The cell covers columns 4 to 7. With six columns kept only 4 and 5 remain, so its span must
  // shrink to 2 or it would reach past the table.
  t.rows[0][4].colspan = 4;
  t.header_rows = 8;
  const auto kept = reduce({model::Block(model::BlockKind{t})});
  const auto* k = kept[0].kind.get_if<model::BlockKind::Table>();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->widths.size(), 6u);
  ASSERT_EQ(k->rows.size(), 6u);
  EXPECT_EQ(k->rows[0].size(), 6u);
  EXPECT_EQ(k->rows[0][4].colspan, 2u);
  // Eight header rows can't outnumber the six rows kept.
  EXPECT_EQ(k->header_rows, 6u);

  auto image = [](std::optional<float> w) {
    model::BlockKind::Image img;
    img.src = "assets/a.png";
    img.width = w;
    return model::Block(model::BlockKind{img});
  };
  auto sizer = [](std::string_view src) -> std::optional<home::PixelSize> {
    if (src == "assets/a.png") return home::PixelSize{1200, 800};
    return std::nullopt;
  };
  auto size_of = [](const model::Block& b) {
    const auto* i = b.kind.get_if<model::BlockKind::Image>();
    // A missing side reads as -1, so it can't pass for a real size.
    return std::pair{i->width.value_or(-1), i->height.value_or(-1)};
  };
  // The set width wins over the file's 1200, and the height follows the file's proportions: 300 *
  // 800 / 1200 = 200.
  EXPECT_EQ(size_of(reduce({image(300)}, 64, sizer)[0]), (std::pair{300.0f, 200.0f}));
  // With neither a set width nor a readable file, a fixed 690 x 460 is used.
  EXPECT_EQ(size_of(reduce({image({})}, 64, [](std::string_view) { return std::nullopt; })[0]),
            (std::pair{690.0f, 460.0f}));
}

}  // namespace thumbs_test

namespace thumbs_test {

// The rows of a sub-page list are made from the other entries when the miniature is built, not
// from the children stored in the document.
TEST(HomeThumbBlocks, SubPagesListTheOtherDocuments) {
  const bool english = settings::ENGLISH.load();
  settings::ENGLISH.store(false);
  store::Entry a = entry("a", "Alpha"), b = entry("b", " ");
  b.icon = "📄";
  model::Document doc;
  model::Block list(model::BlockKind::SubPageList{});
  // This child must be gone from the record, replaced by one row for each other entry.
  list.children.push_back(para("stale child"));
  doc.blocks = {para("intro"), list};
  doc.cover = model::Cover{"covers/x.png", 0.5f, 0.25f};
  auto record = home::build_thumb(&doc, {&a, &b}, [](std::string_view) { return std::nullopt; });
  ASSERT_EQ(record->blocks.size(), 2u);
  ASSERT_EQ(record->blocks[1].children.size(), 2u);
  EXPECT_EQ(record->blocks[1].children[0].text.text, "Alpha");
  // An icon goes before the title with a space, and a blank title gets the untitled label.
  EXPECT_EQ(record->blocks[1].children[1].text.text, "📄 未命名文档");
  EXPECT_EQ(record->cover, doc.cover);

  // No budget left: the list is empty.
  std::vector<model::Block> blocks = {list};
  // The list still carries its stale child here, so an empty result shows that old children are
  // cleared even when no row can be added.
  size_t budget = 0;
  home::thumb_subpages(blocks, {&a}, budget);
  EXPECT_TRUE(blocks[0].children.empty());

  // A document that could not be loaded: no blocks, no cover.
  auto empty = home::build_thumb(nullptr, {&a}, [](std::string_view) { return std::nullopt; });
  EXPECT_TRUE(empty->blocks.empty());
  EXPECT_FALSE(empty->cover);
  settings::ENGLISH.store(english);
}

}  // namespace thumbs_test
