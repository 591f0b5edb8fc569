// Miniature records built off the main thread: the queue, and a card that draws its blank page
// until its record arrives.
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

}  // namespace thumb_jobs_test
