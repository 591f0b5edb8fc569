// The persistent list of an undo entry's blocks against a plain vector: long
// runs of random splices, small and large, with every list made kept and
// checked again at the end (a splice never changes the list it came from).

#include <gtest/gtest.h>

#include <random>

#include "engine/core.h"

using namespace editor::core;

namespace shared_blocks_test {

BlockEntry entry(uint64_t bytes) {
  auto e = std::make_shared<SharedBlock>();
  e->bytes = bytes;
  return e;
}

struct Version {
  SharedBlocks list;
  std::vector<BlockEntry> model;
};

void expect_same(const Version& v) {
  ASSERT_EQ(v.list.size(), v.model.size());
  uint64_t bytes = 0;
  for (const BlockEntry& e : v.model) bytes += e->bytes;
  EXPECT_EQ(v.list.bytes(), bytes);
  EXPECT_EQ(std::vector<BlockEntry>(v.list.begin(), v.list.end()), v.model);
  for (std::size_t i = 0; i < v.model.size(); i += 1 + v.model.size() / 7) {
    EXPECT_EQ(v.list[i], v.model[i]) << i;
    EXPECT_EQ(*v.list.at(i), v.model[i]) << i;
  }
}

std::size_t naive_prefix(const std::vector<BlockEntry>& a, const std::vector<BlockEntry>& b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

std::size_t naive_suffix(const std::vector<BlockEntry>& a, const std::vector<BlockEntry>& b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

class SharedBlocksRandom : public ::testing::TestWithParam<unsigned> {};

TEST_P(SharedBlocksRandom, SplicesMatchAVectorAndLeaveEarlierListsAlone) {
  std::mt19937 rng(GetParam());
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
  std::vector<BlockEntry> start;
  for (std::size_t i = 0, n = pick(3000); i < n; ++i) start.push_back(entry(pick(500)));
  std::vector<Version> kept{{SharedBlocks(start), start}};
  ASSERT_NO_FATAL_FAILURE(expect_same(kept.back()));

  Version v = kept.back();
  for (int step = 0; step < 300; ++step) {
    const std::size_t at = pick(v.model.size());
    // Mostly a block or two, as typing and Enter do; now and then a paste or
    // the removal of a long run.
    const bool large = pick(9) == 0;
    const std::size_t removed = std::min(v.model.size() - at, large ? pick(1500) : pick(2));
    std::vector<BlockEntry> put;
    for (std::size_t i = 0, n = large ? pick(1500) : pick(2); i < n; ++i) put.push_back(entry(pick(500)));
    Version next{v.list.spliced(at, removed, put), v.model};
    next.model.erase(next.model.begin() + static_cast<std::ptrdiff_t>(at),
                     next.model.begin() + static_cast<std::ptrdiff_t>(at + removed));
    next.model.insert(next.model.begin() + static_cast<std::ptrdiff_t>(at), put.begin(), put.end());
    ASSERT_NO_FATAL_FAILURE(expect_same(next)) << "step " << step;

    // What the two lists share at either end, however their trees are shaped.
    const std::size_t limit = std::min(v.model.size(), next.model.size());
    const std::size_t head = SharedBlocks::common_prefix(v.list, next.list, limit);
    ASSERT_EQ(head, std::min(limit, naive_prefix(v.model, next.model))) << "step " << step;
    ASSERT_EQ(SharedBlocks::common_suffix(v.list, next.list, limit - head),
              std::min(limit - head, naive_suffix(v.model, next.model)))
        << "step " << step;
    if (step % 40 == 0) kept.push_back(next);
    v = std::move(next);
  }
  for (const Version& k : kept) ASSERT_NO_FATAL_FAILURE(expect_same(k));
  // Lists of unrelated histories share nothing but what they hold alike.
  EXPECT_EQ(SharedBlocks::common_prefix(kept.front().list, v.list),
            naive_prefix(kept.front().model, v.model));
}

INSTANTIATE_TEST_SUITE_P(Seeds, SharedBlocksRandom, ::testing::Range(1u, 9u));

// A change of one entry in a long list makes a node per level, so a step
// costs the same in a list of 100 and of 100,000.
TEST(SharedBlocksCost, AChangeCopiesOnePathOfNodes) {
  auto nodes_for = [](std::size_t n) {
    std::vector<BlockEntry> es;
    for (std::size_t i = 0; i < n; ++i) es.push_back(entry(1));
    const SharedBlocks list(es);
    const uint64_t before = SharedBlocks::nodes_made();
    const SharedBlocks changed = list.spliced(n / 2, 1, {entry(2)});
    EXPECT_EQ(changed.bytes(), n + 1);
    return SharedBlocks::nodes_made() - before;
  };
  const uint64_t small = nodes_for(100), large = nodes_for(100'000);
  EXPECT_LE(small, 3u);
  // Levels: two for 100 entries, four for 100,000.
  EXPECT_LE(large, small + 2);
}

}  // namespace shared_blocks_test
