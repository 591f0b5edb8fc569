// Miniature records built off the main thread: the queue, and a card that draws its blank page
// until its record arrives.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "page_fixture.h"

namespace thumb_jobs_test {

store::Entry entry(const std::string& id, uint64_t modified = 1) {
  store::Entry e;
  e.id = id;
  e.title = id;
  e.meta.modified = modified;
  return e;
}

// Keys over a flat listing, all at the top level, in listing order.
struct Keys {
  explicit Keys(std::vector<store::Entry>& l) : listing(l) {}
  std::vector<store::Entry>& listing;
  std::vector<const store::Entry*> refs;
  uint64_t revision = 0;
  home::ThumbKeys keys;
  home::ThumbKeys& operator()() {
    refs.clear();
    for (const auto& e : listing) refs.push_back(&e);
    keys.sync({revision, listing.data(), listing.size()}, false,
              [this](const std::string*) { return std::span<const store::Entry* const>(refs); });
    return keys;
  }
};

std::vector<std::string> ids(const std::vector<home::ThumbJob>& jobs) {
  std::vector<std::string> out;
  for (const auto& j : jobs) out.push_back(j.id);
  return out;
}

TEST(HomeThumbJobs, NewestRequestFirstAFewAtATime) {
  std::vector<store::Entry> listing;
  for (const char* id : {"a", "b", "c", "d", "e"}) listing.push_back(entry(id));
  home::ThumbCache cache;
  home::ThumbJobs jobs;
  Keys keys{listing};
  for (const auto& e : listing) EXPECT_EQ(jobs.request(cache, keys(), e, {}), nullptr);
  // Asked again: it moves to the front of the queue instead of waiting twice.
  jobs.request(cache, keys(), listing[0], {});
  EXPECT_EQ(ids(jobs.take()), (std::vector<std::string>{"a", "e", "d"}));
  EXPECT_TRUE(jobs.take().empty());  // three under way
  jobs.done("e");
  EXPECT_EQ(ids(jobs.take()), (std::vector<std::string>{"c"}));
  // A running build is not queued again; a stored record is served under its key.
  jobs.request(cache, keys(), listing[0], {});
  jobs.done("a");
  jobs.done("d");
  jobs.done("c");
  EXPECT_EQ(ids(jobs.take()), (std::vector<std::string>{"b"}));
  jobs.done("b");
  EXPECT_TRUE(jobs.idle());
}

TEST(HomeThumbJobs, RecordsServedUnderTheirKeyOnly) {
  std::vector<store::Entry> listing = {entry("a"), entry("b")};
  home::ThumbCache cache;
  home::ThumbJobs jobs;
  Keys keys{listing};
  ASSERT_EQ(jobs.request(cache, keys(), listing[0], {}), nullptr);
  const auto job = jobs.take().at(0);
  auto record = std::make_shared<home::ThumbContent>();
  cache.put(job.id, job.key, record, {});
  jobs.done(job.id);
  EXPECT_EQ(jobs.request(cache, keys(), listing[0], {}), record);
  // Keys are kept while the listing stays the same; a renamed sibling (a new listing revision)
  // changes the key: the record is built again.
  listing[1].title = "renamed";
  ++keys.revision;
  EXPECT_EQ(jobs.request(cache, keys(), listing[0], {}), nullptr);
  EXPECT_FALSE(jobs.idle());
}

TEST_F(HomeWindow, CardsShowTheirMiniatureOnceBuilt) {
  const std::string d = doc("Plan");
  auto loaded = store_->load(d);
  ASSERT_TRUE(loaded);
  model::Document doc_ = loaded.value();
  doc_.blocks = {model::Block::paragraph("first line of the page")};
  ASSERT_TRUE(store_->save(d, doc_));
  open();
  settle(10);
  // The card paints the picture of its page.
  const gui::Window* page = state().home.pictures.last_drawing();
  ASSERT_TRUE(page);
  const auto& texts = page->texts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const gui::TextRecord& r) { return r.text == "first line of the page"; }));
}

// A build reads the document as the store's reading of it says, apart from the store: a
// picture's size comes from its file in the library, and the sub-page rows from what the job
// carries of the other entries (their titles and icons, nothing more).
TEST_F(HomeWindow, AJobBuildsFromTheStoresReadingOfItsDocument) {
  const std::string sibling = doc("Sibling");
  {
    model::Document d = store_->load(sibling).value();
    d.icon = "🙂";
    ASSERT_TRUE(store_->save(sibling, d));
  }
  const std::string d = doc("Plan");
  model::Document plan = store_->load(d).value();
  model::BlockKind::Image picture;
  picture.src = "assets/pic.png";
  plan.blocks = {model::Block(model::BlockKind{picture}), model::Block(model::BlockKind::SubPageList{})};
  ASSERT_TRUE(store_->save(d, plan));
  std::filesystem::create_directories(store_->root / "assets");
  {
    const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0,    0,   0x04, 0xB0, 0, 0, 0x03, 0x20};  // 1200 x 800
    std::ofstream(store_->root / "assets" / "pic.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(header), sizeof header);
  }
  std::vector<store::Entry> listing = store_->list();
  Keys keys{listing};
  home::ThumbCache cache;
  home::ThumbJobs jobs;
  const auto entry = std::find_if(listing.begin(), listing.end(), [&](const store::Entry& e) { return e.id == d; });
  ASSERT_NE(entry, listing.end());
  ASSERT_EQ(jobs.request(cache, keys(), *entry, {}), nullptr);
  auto taken = jobs.take();
  ASSERT_EQ(taken.size(), 1u);
  home::ThumbJob job = std::move(taken[0]);
  ASSERT_EQ(job.others.size(), 1u);
  EXPECT_EQ(job.others[0].id, sibling);
  EXPECT_EQ(job.others[0].meta.modified, 0u) << "only what a row shows is carried";
  EXPECT_FALSE(job.others[0].text);

  job.read = store_->document_read(d);
  const auto record = home::build_job(job);
  ASSERT_EQ(record->blocks.size(), 2u);
  const auto* image = record->blocks[0].kind.get_if<model::BlockKind::Image>();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1200.f);
  EXPECT_EQ(image->height, 800.f);
  ASSERT_EQ(record->blocks[1].children.size(), 1u);
  EXPECT_EQ(record->blocks[1].children[0].text.text, "🙂 Sibling");
}

}  // namespace thumb_jobs_test
