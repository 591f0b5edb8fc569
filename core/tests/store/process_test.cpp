// Tests across processes: a saver killed at random moments, and two
// processes writing one library at the same time.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <regex>

#include "docxml/docxml.h"
#include "store/claim.h"
#include "test_util.h"

namespace {

using namespace store_test;

// The whole content follows from id and n, so a test can read n back from disk, build the same
// document again and compare bytes.
model::Document version(const std::string& id, long n) {
  model::Document d;
  d.title = model::RichText::plain(id);
  // Large enough that a write takes more than one system call's worth.
  d.blocks.push_back(model::Block::paragraph("version " + std::to_string(n)));
  // Gives 10000 letters in 50 paragraphs, with the letter shifted by version: n = 25 and i = 3
  // give 28 % 26 = 2, so 'c'. Neighbouring versions therefore differ in every paragraph.
  for (int i = 0; i < 50; ++i) d.blocks.push_back(model::Block::paragraph(std::string(200, 'a' + (n + i) % 26)));
  return d;
}

// Retries when a signal interrupts the write; any other error ends the loop silently, and the
// reader then sees the pipe close.
void send_byte(int fd) {
  char c = 'x';
  while (::write(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

// A process ended by a signal gives -1, which no _exit call in these tests uses.
int exit_code(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using ProcessTest = StoreTest;

// Each round forks a saver that rewrites three documents without end, kills it after 0 to 3999
// microseconds, then reopens the library and checks that each file is one whole version.
TEST_F(ProcessTest, SaverKilledAtRandomMomentsNeverLeavesAMix) {
  const std::vector<std::string> ids = {"a", "b", "c"};
  open();
  // The fixed seed repeats the same delays in each run, though where a kill lands still depends on
  // scheduling.
  std::mt19937 rng(20261214);
  // The version the next saver starts from, one above the highest found on disk: files at 7, 7 and
  // 6 make it 8.
  long next = 0;
  const std::regex version_re("^version ([0-9]+)\n");
  const std::string recovered = "文档索引已损坏，已从备份恢复";
  for (int kill_no = 0; kill_no < 200; ++kill_no) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const long first = next;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      // Replaces the fixture's 300 ms wait in the child alone, since the parent has its own copy
      // after the fork.
      store::set_lock_wait(std::chrono::seconds(10));
      auto s = store::Store::open_at(root_);
      if (!s) ::_exit(2);
      // The child leaves by _exit or by the kill, so it never runs the fixture's TearDown, which
      // would remove the folder the parent is using.
      for (long n = first;; ++n) {
        for (const auto& id : ids)
          if (!s->save(id, version(id, n))) ::_exit(3);
        // Sent after one full round, so that when the parent reads it the three documents exist at
        // version first or later. The checks on the list size and on n rely on this.
        if (n == first) send_byte(ready[1]);
      }
    }
    ::close(ready[1]);
    // The parent has closed its own write end, so a child that exits early makes this return false
    // instead of blocking.
    ASSERT_TRUE(wait_byte(ready[0])) << "saver failed before its first round";
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(rng() % 4000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    auto s = store::Store::open_at(root_);
    ASSERT_TRUE(s.ok()) << s.message();
    // The one warning a kill may cause is an index restored from its backup; rfind at position 0
    // tests for a prefix.
    for (const auto& w : s->warnings) EXPECT_EQ(w.rfind(recovered, 0), 0u) << w;
    EXPECT_EQ(s->list().size(), ids.size());
    for (const auto& id : ids) {
      auto d = s->load(id);
      ASSERT_TRUE(d.ok()) << id << ": " << d.message();
      std::smatch m;
      std::string text = d->plain_text();
      ASSERT_TRUE(std::regex_search(text, m, version_re)) << text.substr(0, 40);
      long n = std::stol(m[1]);
      // The number at the head of the text picks the version and the whole file must match it, so
      // a head from one save with a tail from another fails.
      EXPECT_EQ(slurp(root_ / "docs" / (id + ".xml")), docxml::serialize(version(id, n)));
      EXPECT_GE(n, first);
      next = std::max(next, n + 1);
    }
    // Stops at the first bad round, because later rounds build on the library it left.
    ASSERT_FALSE(HasFailure()) << "after kill " << kill_no;
  }
}

// The two processes save under different ids, so no document conflicts; what they share is the
// index, which must end up with the records of both.
TEST_F(ProcessTest, TwoProcessesSavingTogetherLoseNothing) {
  store::set_lock_wait(std::chrono::seconds(20));
  open();
  const int kEach = 40;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(go[1]);
    auto s = store::Store::open_at(root_);
    // The child writes nothing until this byte comes, and the parent sends it after opening its
    // own store. The parent's store therefore starts without any of the child's records.
    if (!s || !wait_byte(go[0])) ::_exit(2);
    for (int i = 0; i < kEach; ++i)
      if (!s->save("child" + std::to_string(i), version("child", i))) ::_exit(3);
    ::_exit(0);
  }
  ::close(go[0]);
  auto s = open();
  send_byte(go[1]);
  ::close(go[1]);
  for (int i = 0; i < kEach; ++i) ASSERT_TRUE(s.save("parent" + std::to_string(i), version("parent", i)).ok());
  ASSERT_EQ(exit_code(pid), 0);

  // Opened again so that the count comes from disk and not from what s holds in memory.
  auto fresh = open();
  EXPECT_EQ(fresh.index.size(), static_cast<std::size_t>(2 * kEach));
  for (const char* who : {"child", "parent"})
    for (int i = 0; i < kEach; ++i) {
      std::string id = who + std::to_string(i);
      EXPECT_EQ(fresh.index.count(id), 1u) << id;
      EXPECT_EQ(slurp(root_ / "docs" / (id + ".xml")), docxml::serialize(version(who, i))) << id;
    }
}

TEST_F(ProcessTest, SecondWriterOfAConflictIsRefusedAcrossProcesses) {
  store::set_lock_wait(std::chrono::seconds(20));
  auto s = open();
  ASSERT_TRUE(s.save("shared", version("shared", 0)).ok());
  // Makes version 0 the state that s bases its edit on; the child's save then makes that state out
  // of date.
  ASSERT_TRUE(s.load_for_edit("shared", false).ok());
  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(done[0]);
    auto b = store::Store::open_at(root_);
    if (!b || !b->load_for_edit("shared", false) || !b->save("shared", version("shared", 1))) ::_exit(3);
    send_byte(done[1]);
    ::_exit(0);
  }
  ::close(done[1]);
  ASSERT_TRUE(wait_byte(done[0]));
  ::close(done[0]);
  // The child has saved and exited before the parent tries, which fixes who is the second writer.
  ASSERT_EQ(exit_code(pid), 0);
  auto refused = s.save("shared", version("shared", 2));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "文档已被其他程序修改，未覆盖磁盘内容。请另存副本或重新载入磁盘版本");
  EXPECT_EQ(slurp(root_ / "docs" / "shared.xml"), docxml::serialize(version("shared", 1)));
}

// The running copy's claim: a second process on the library is refused with the holder's
// process id; a claim whose process died (killed, not ended politely) never blocks.
TEST_F(ProcessTest, AClaimHoldsWhileItsProcessLivesAndNoLonger) {
  open();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    auto claim = store::Claim::take(root_);
    if (!claim) ::_exit(2);
    // Sent after the claim is taken, so the parent's attempt cannot come first.
    send_byte(ready[1]);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  ASSERT_TRUE(wait_byte(ready[0]));
  ::close(ready[0]);
  auto refused = store::Claim::take(root_);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(store::claimed_elsewhere(refused.error()));
  EXPECT_NE(refused.message().find("（进程 " + std::to_string(pid) + "）"), std::string::npos) << refused.message();
  // The library itself stays usable for the copy that holds it.
  EXPECT_TRUE(fs::exists(root_ / "docs"));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  auto mine = store::Claim::take(root_);
  ASSERT_TRUE(mine.ok()) << mine.message();
  // One process holding it refuses a second claim of its own too.
  auto twice = store::Claim::take(root_);
  EXPECT_FALSE(twice.ok());
  EXPECT_TRUE(store::claimed_elsewhere(twice.error()));
  // An unrelated error must not be taken for a claim held elsewhere.
  EXPECT_FALSE(store::claimed_elsewhere(store::Error{"something else"}));
}

}  // namespace
