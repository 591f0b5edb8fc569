#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "library/shared_store.h"
#include "shell/guides.h"
#include "store/clock.h"
#include "store/records.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using test_files::TempDir;

const std::string kWelcome = "9dc5866c-6fae-5326-af41-f21e8ca74f78";
const std::string kPlayground = "7d0cd61a-ab02-5535-8c18-742be76febc4";

class SharedStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(guides::initialize(root()));
    auto s = store::Store::open_at(root());
    ASSERT_TRUE(s) << s.message();
    handle_.emplace(std::move(*s));
  }
  fs::path root() const { return dir_ / "lib"; }
  fs::path index() const { return root() / "index.json"; }
  shared_store::SharedStore& handle() { return *handle_; }

  // What another instance does: change the index on disk behind this store's back.
  void edit_index_on_disk(const std::function<void(store::Index&)>& f) {
    auto parsed = store::parse_index(test_files::read(index()));
    ASSERT_TRUE(parsed);
    f(*parsed);
    test_files::write(index(), store::to_json(*parsed));
  }

 private:
  TempDir dir_;
  std::optional<shared_store::SharedStore> handle_;
};

TEST_F(SharedStoreTest, UpdateMetaLandsOnWhatIsOnDisk) {
  handle().list();
  // Another instance stars Playground and removes Welcome's record.
  edit_index_on_disk([](store::Index& idx) {
    idx[kPlayground].starred = 42;
    idx.erase(kWelcome);
  });
  ASSERT_TRUE(handle().update_meta(kPlayground, [](store::Meta& m) { m.reading = true; }));
  auto idx = store::parse_index(test_files::read(index()));
  ASSERT_TRUE(idx);
  EXPECT_TRUE((*idx)[kPlayground].reading);
  EXPECT_EQ((*idx)[kPlayground].starred, 42u);
  EXPECT_FALSE(idx->count(kWelcome));

  // A record that is gone changes nothing, but the index is still written.
  fs::remove(index());
  bool called = false;
  ASSERT_TRUE(handle().update_meta(kWelcome, [&](store::Meta&) { called = true; }));
  EXPECT_FALSE(called);
  auto after = store::parse_index(test_files::read(index()));
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->count(kWelcome));
  EXPECT_TRUE((*after)[kPlayground].reading);
}

TEST_F(SharedStoreTest, UpdateMetaRefusesWhileAnotherHoldsTheLock) {
  auto old_wait = store::set_lock_wait(std::chrono::milliseconds(20));
  std::string before = test_files::read(index());
  int holder = ::open((root() / ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  bool called = false;
  auto r = handle().update_meta(kPlayground, [&](store::Meta& m) {
    called = true;
    m.reading = true;
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), std::error_code(EWOULDBLOCK, std::generic_category()).message());
  EXPECT_FALSE(called);
  EXPECT_EQ(test_files::read(index()), before);
  ::close(holder);
  // The failed call gave the borrow back.
  EXPECT_TRUE(handle().update_meta(kPlayground, [](store::Meta& m) { m.reading = true; }));
  EXPECT_EQ(handle().list().size(), 14u);
  store::set_lock_wait(old_wait);
}

// The first rows made on the thread that opened the store are what the first window takes, in
// the window's order, once; dropped, or taken already, they are made again from the index as
// it is then.
TEST_F(SharedStoreTest, FirstRowsMadeAheadAreTakenOnceAndDroppedWhenStale) {
  auto ids = [](const shared_store::SharedStore::FirstRows& rows) {
    std::vector<std::string> out;
    for (const auto* part : {&rows.folders, &rows.documents})
      for (const store::Entry& e : *part) out.push_back(e.id);
    return out;
  };
  auto newest_first = [](const std::vector<store::Entry>& rows) {
    return std::is_sorted(rows.begin(), rows.end(), [](const store::Entry& a, const store::Entry& b) {
      if (a.meta.modified != b.meta.modified) return a.meta.modified > b.meta.modified;
      return a.id < b.id;
    });
  };
  auto made_now = handle().first_rows(1);
  ASSERT_TRUE(made_now);
  handle().prepare_first_rows();
  ASSERT_TRUE(handle().create_from(model::Document{}));
  // Taken as made, before the new document.
  auto ahead = handle().first_rows(1);
  ASSERT_TRUE(ahead);
  EXPECT_EQ(ids(*ahead), ids(*made_now));
  EXPECT_TRUE(newest_first(ahead->folders));
  EXPECT_TRUE(newest_first(ahead->documents));
  // Once: the next is made from the index, which holds the new document.
  auto again = handle().first_rows(1);
  ASSERT_TRUE(again);
  EXPECT_EQ(ids(*again).size(), ids(*made_now).size() + 1);
  // Dropped before they are taken, they are made again too.
  handle().prepare_first_rows();
  (void)handle().create_from(model::Document{});
  handle().drop_first_rows();
  EXPECT_EQ(ids(*handle().first_rows(1)).size(), ids(*made_now).size() + 2);
  EXPECT_FALSE(handle().first_rows(1000)) << "a small library is listed before the first frame";
}

TEST_F(SharedStoreTest, ClonesShareOneStore) {
  shared_store::SharedStore other = handle();
  auto made = other.create();
  ASSERT_TRUE(made) << made.message();
  auto renamed = handle().rename(made->first, "Shared");
  ASSERT_TRUE(renamed) << renamed.message();
  bool found = false;
  for (const auto& e : other.list()) found = found || (e.id == made->first && e.title == "Shared");
  EXPECT_TRUE(found);
  handle().take_warnings();
  EXPECT_TRUE(other.take_warnings().empty());
}

using SharedStoreDeathTest = SharedStoreTest;

TEST_F(SharedStoreDeathTest, BorrowingTwiceStopsTheProgram) {
  EXPECT_DEATH((void)handle().update_meta(kPlayground, [&](store::Meta&) { handle().settings(); }),
               "PANIC library store borrowed twice, in settings");
}

}  // namespace
