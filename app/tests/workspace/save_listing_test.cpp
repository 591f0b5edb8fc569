// What a save hands back for the document's listing row (its text, reminders and links to
// other documents) is what the whole document holds, also when most of it is taken from the
// last save of the same document.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/core.h"
#include "library/save_queue.h"
#include "support/files.h"

namespace save_listing_test {

using model::Block;

// Takes the kind by value and moves it on, so a caller can pass a temporary link, reminder or
// formula; the returned marks hold nothing but that object.
model::Marks object(model::InlineKind kind) {
  model::Marks m;
  m.set_object(docxml::to_inline(std::move(kind)));
  return m;
}

// The link sits on an object character in a run of its own. The text pushed after it gets empty
// marks, so the link covers that one character only.
Block linking(std::string_view before, const std::string& id) {
  model::RichText t = model::RichText::plain(before);
  t.push(std::string(model::OBJECT_CHAR), object(model::InlineDocLink{id, "Doc " + id}));
  t.push(" after", {});
  return Block(model::kind::Paragraph{}, std::move(t));
}

// `when` fills both leading time fields of the reminder, so reminders made with different values
// can be told apart when the lists are compared.
Block reminding(std::int64_t when) {
  model::RichText t = model::RichText::plain("call ");
  t.push(std::string(model::OBJECT_CHAR), object(model::InlineReminder{when, when, true, false}));
  return Block(model::kind::Paragraph{}, std::move(t));
}

// A block whose text is one object alone: it has text, but no plain text.
Block only(model::InlineKind kind) {
  model::RichText t;
  t.push(std::string(model::OBJECT_CHAR), object(std::move(kind)));
  return Block(model::kind::Paragraph{}, std::move(t));
}

// Runs one document through a chain of edits and saves it after each one. Every outcome is
// compared with values computed afresh from that step's full document, so anything wrongly carried
// over from the previous save shows up as a difference.
TEST(SaveListing, IsWhatTheWholeDocumentHoldsAfterEachEdit) {
  test_files::TempDir dir;
  // Set before any store is opened, so that whatever looks up the data home during the test finds
  // the temporary directory.
  test_files::ScopedEnv data_home("XDG_DATA_HOME", (dir / "data").string());
  auto opened = store::Store::open_at(dir / "lib");
  ASSERT_TRUE(opened) << opened.message();
  auto queue = std::make_shared<save_queue::SaveQueue>(std::move(opened).value());
  // A second store on the same directory: the queue owns the first, while this one creates the
  // document and later reads back what the queue wrote.
  auto main_store = store::Store::open_at(dir / "lib").value();

  model::Document doc;
  doc.title = model::RichText::plain("Listed");
  const Block link_alone = only(model::InlineDocLink{"A", "Doc A"});
  const Block reminder_alone = only(model::InlineReminder{3000, 3000, true, false});
  const Block formula_alone = only(model::InlineKind::Math{""});
  doc.blocks.push_back(link_alone);
  doc.blocks.push_back(Block::paragraph("first"));
  doc.blocks.push_back(linking("see ", "A"));
  doc.blocks.push_back(Block::paragraph(""));
  doc.blocks.push_back(reminder_alone);
  // Links and reminders also occur below the top level, here inside a quote without text of its
  // own and next under a list item with text. Document A is linked several times, so repeats and
  // their order count in the comparison.
  doc.blocks.push_back(Block::with_children(Block(model::kind::Quote{}), {linking("inner ", "B"), reminding(1000)}));
  doc.blocks.push_back(Block::with_children(Block(model::kind::Bulleted{}, model::RichText::plain("item")),
                                            {linking("under ", "A")}));
  doc.blocks.push_back(formula_alone);
  doc.blocks.push_back(linking("again ", "A"));
  doc.blocks.push_back(link_alone);
  const std::string id = main_store.create_from(doc).value();
  std::vector<editor::core::BlockEntry> entries;
  // Each call makes a new shared block, even for equal content. Entries that an edit leaves alone
  // keep the block they had in the previous snapshot, which is what gives a save something to take
  // over.
  auto entry = [](const Block& b) {
    auto e = std::make_shared<editor::core::SharedBlock>();
    e->block = b;
    return editor::core::BlockEntry(e);
  };
  for (const Block& b : doc.blocks) entries.push_back(entry(b));

  // The edits build on one another, so their order and indices matter. The entry count after each
  // runs 10, 10, 10, 11, 11, 10, 11, 12, 13, 14, 14, 12, 3, 4, 2, 0, ending with a document that
  // has a title and no blocks.
  const std::function<void()> edits[] = {
      [] {},
      [&] { entries[0] = entry(Block::paragraph("first, typed into")); },
      [&] { entries[2] = entry(Block::paragraph("no longer empty")); },
      [&] { entries.insert(entries.begin() + 1, entry(reminding(2000))); },
      [&] { std::rotate(entries.begin(), entries.begin() + 4, entries.end()); },
      [&] { entries.erase(entries.begin()); },
      [&] { entries.push_back(entry(linking("new ", "C"))); },
      // Blocks without plain text, and blocks holding them first, at the start and between.
      [&] { entries.insert(entries.begin(), entry(reminder_alone)); },
      [&] {
        // The quote's first two children have no plain text and only the third does, so its text
        // begins later than its blocks do.
        entries.insert(entries.begin(), entry(Block::with_children(Block(model::kind::Quote{}),
                                                                   {formula_alone, link_alone, Block::paragraph("q")})));
      },
      [&] { entries.insert(entries.begin() + 3, entry(Block::with_children(reminder_alone, {link_alone}))); },
      [&] { std::rotate(entries.begin(), entries.begin() + 2, entries.end()); },
      [&] { entries.erase(entries.begin(), entries.begin() + 2); },
      [&] { entries = {entry(link_alone), entry(formula_alone), entry(Block::paragraph("last"))}; },
      [&] { entries.insert(entries.begin() + 2, entry(Block::paragraph("middle"))); },
      [&] { entries.erase(entries.begin() + 2, entries.end()); },
      [&] { entries.clear(); },
  };
  std::uint64_t generation = 0;
  for (const auto& edit : edits) {
    // Read before the increment below, so the trace shows the edit's index from 0 while its save
    // carries that index plus one.
    SCOPED_TRACE(generation);
    edit();
    auto snap = std::make_shared<editor::core::Snapshot>();
    snap->doc.title = doc.title;
    snap->blocks = editor::core::SharedBlocks(entries);
    // The expected values come from this document, assembled from the same snapshot without going
    // through the queue.
    const model::Document whole = snap->document();
    // The callback runs the work as soon as it is handed over, on this thread, so the outcome can
    // be taken on the next line without waiting.
    auto job = queue->submit(id, ++generation, snap, [](std::function<void()> work) { work(); }, [] {});
    std::optional<save_queue::Outcome> out = job->take();
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->saved) << out->saved.message();
    EXPECT_EQ(out->title, "Listed");
    EXPECT_EQ(*out->text, whole.plain_text());
    EXPECT_EQ(out->reminders, whole.reminders());
    EXPECT_EQ(out->links, whole.doc_links());
    // Reading the file back shows that the text reached the disk as well as the outcome.
    auto written = main_store.load(id);
    ASSERT_TRUE(written) << written.message();
    EXPECT_EQ(written->plain_text(), whole.plain_text());
  }
}

}  // namespace save_listing_test
