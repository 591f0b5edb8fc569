/*
 * Checks how a flat listing of entries turns into the tree that is displayed: who sits under whom,
 * in which order, and which rows show for a set of open folders. Each test builds its rows with
 * `listing`, then asks a `tree::Tree` over them, or the free functions `ancestors` and
 * `reveal_in_tree`, which take the listing itself. Answers arrive as entry pointers or rows, and
 * are reduced to id strings before they are compared, so a failure prints names. The listing stays
 * in a named local that outlives the tree built from it.
 */
#include "library/tree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "entries.h"

namespace {

using sidebar_test::E;
using sidebar_test::listing;

// Keeps order and duplicates, so comparing the result checks both: a folder listed twice must come
// out as two equal ids.
std::vector<std::string> ids(std::span<const store::Entry* const> list) {
  std::vector<std::string> out;
  for (const store::Entry* e : list) out.push_back(e->id);
  return out;
}

// Writes each row as id@depth, for example "b1@2", so that one comparison covers which rows show,
// their order and their indentation.
std::vector<std::string> row_ids(const std::vector<tree::Row>& rows) {
  std::vector<std::string> out;
  for (const tree::Row& r : rows) out.push_back(r.entry->id + "@" + std::to_string(r.depth));
  return out;
}

TEST(TreeShape, BrokenParentLinksAndCyclesEndAtTheTopLevel) {
  struct Case {
    const char* name;
    std::vector<E> rows;
    std::vector<std::string> roots;
    std::vector<std::pair<std::string, std::vector<std::string>>> children;
  };
  // `roots` is matched against `children()` without an argument, `children` against a lookup by
  // folder id. Folders a and b name each other, so neither can be reached from the top; both
  // become roots with no children, and d becomes a root too although its parent a exists. In the
  // case with a document as parent, c is raised to the top but keeps sorting by order 1, ahead of
  // p at 2; its root_order of 9 would have put it last.
  const Case cases[] = {
      {"empty listing", {}, {}, {}},
      {"only local files", {{.id = "l1", .local = true}, {.id = "l2", .folder = true, .local = true}}, {}, {}},
      {"two folders naming each other, a document inside one",
       {{.id = "a", .parent = "b", .folder = true},
        {.id = "b", .parent = "a", .folder = true},
        {.id = "d", .parent = "a", .order = 1}},
       {"a", "b", "d"},
       {{"a", {}}, {"b", {}}}},
      {"a document whose parent is a document sorts by its order, not its root_order",
       {{.id = "p", .root_order = 2},
        {.id = "c", .parent = "p", .order = 1, .root_order = 9},
        {.id = "q", .root_order = 3}},
       {"c", "p", "q"},
       {{"p", {}}}},
      {"parent that no entry has, and an entry that is its own parent",
       {{.id = "x", .parent = "ghost", .order = 2}, {.id = "s", .parent = "s", .folder = true, .order = 1}},
       {"s", "x"},
       {}},
      {"a folder listed twice holds its children once, both rows at the top level",
       {{.id = "f", .folder = true, .root_order = 1},
        {.id = "c", .parent = "f", .order = 1},
        {.id = "f", .folder = true, .root_order = 2},
        {.id = "loop", .parent = "c2", .folder = true},
        {.id = "c2", .parent = "loop", .folder = true}},
       {"c2", "loop", "f", "f"},
       {{"f", {"c"}}, {"loop", {}}, {"c2", {}}}},
      {"a local file never joins the tree, even under a folder",
       {{.id = "f", .folder = true, .root_order = 1}, {.id = "l", .parent = "f", .local = true}},
       {"f"},
       {{"f", {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto entries = listing(c.rows);
    tree::Tree t(entries);
    EXPECT_EQ(ids(t.children()), c.roots);
    // The roots alone would not show a child held in two places, so the folders named in the case
    // are also asked for their own children.
    for (const auto& [folder, kids] : c.children) EXPECT_EQ(ids(t.children(std::string_view(folder))), kids);
  }
}

TEST(TreeShape, SiblingsInDisplayOrder) {
  // Unpositioned first (newest first), then by position, then newer, then id.
  auto entries = listing({
      {.id = "f", .folder = true, .root_order = 1},
      {.id = "at5", .parent = "f", .order = 5, .modified = 100},
      {.id = "at2", .parent = "f", .order = 2, .modified = 100},
      {.id = "new_old", .parent = "f", .order = 0, .modified = 10},
      {.id = "new_recent", .parent = "f", .order = 0, .modified = 20},
      {.id = "tie_b", .parent = "f", .order = 7, .modified = 5},
      {.id = "tie_a", .parent = "f", .order = 7, .modified = 5},
      {.id = "tie_ab", .parent = "f", .order = 7, .modified = 5},
      // top level: an absent root_order counts as 0
      {.id = "top_none", .modified = 1},
      {.id = "top_1", .root_order = 0, .modified = 3},
  });
  tree::Tree t(entries);
  // The two entries at position 0 come first, modified 20 before 10. Then follow positions 2 and
  // 5, and the three at 7, which were all modified at 5, fall back to the id, where "tie_a"
  // precedes "tie_ab" as its prefix.
  EXPECT_EQ(ids(t.children(std::string_view("f"))),
            (std::vector<std::string>{"new_recent", "new_old", "at2", "at5", "tie_a", "tie_ab", "tie_b"}));
  // top_none has no root_order and top_1 has 0, so they tie on position and the newer one (3
  // against 1) leads; f at 1 follows.
  EXPECT_EQ(ids(t.children()), (std::vector<std::string>{"top_1", "top_none", "f"}));
}

// The listing's order (newest first) says nothing of the display order: siblings listed in
// display order, in its reverse or mixed, with ties on position, come out the same.
TEST(TreeShape, SiblingOrderDoesNotDependOnTheListingOrder) {
  // This list is also the expected answer. n2 and n1 tie on position and are told apart by time;
  // p2a and p2b tie on both and are told apart by id.
  const std::vector<E> in_display_order = {
      {.id = "n2", .parent = "f", .order = 0, .modified = 20}, {.id = "n1", .parent = "f", .order = 0, .modified = 10},
      {.id = "p1", .parent = "f", .order = 1, .modified = 5},  {.id = "p2a", .parent = "f", .order = 2, .modified = 9},
      {.id = "p2b", .parent = "f", .order = 2, .modified = 9}, {.id = "p3", .parent = "f", .order = 3, .modified = 1},
  };
  std::vector<std::string> expected;
  for (const E& e : in_display_order) expected.push_back(e.id);
  std::vector<E> reversed(in_display_order.rbegin(), in_display_order.rend());
  std::vector<E> mixed = in_display_order;
  std::rotate(mixed.begin(), mixed.begin() + 2, mixed.end());
  // After the rotation by two and this swap the ids read p3, p2a, p2b, p1, n2, n1, which is
  // neither the display order nor its reverse.
  std::swap(mixed[0], mixed[3]);
  std::vector<E> top_reversed;
  // Drops the parent and moves the position from order to root_order, so the same rows are sorted
  // as top-level entries.
  for (const E& e : reversed) top_reversed.push_back({.id = e.id, .root_order = e.order, .modified = e.modified});
  for (const auto& [name, rows] : {std::pair{"in display order", in_display_order}, {"reversed", reversed}, {"mixed", mixed}}) {
    SCOPED_TRACE(name);
    std::vector<E> all = rows;
    // The folder goes in after its children, so they have to find a parent that is listed later
    // than they are.
    all.push_back({.id = "f", .folder = true, .root_order = 9});
    auto entries = listing(all);
    tree::Tree t(entries);
    EXPECT_EQ(ids(t.children(std::string_view("f"))), expected);
  }
  auto entries = listing(top_reversed);
  tree::Tree t(entries);
  EXPECT_EQ(ids(t.children()), expected);
}

TEST(TreeWalks, SubtreeAndRows) {
  auto entries = listing({
      {.id = "A", .folder = true, .root_order = 1},
      {.id = "B", .parent = "A", .folder = true, .order = 1},
      {.id = "b1", .parent = "B", .order = 1},
      {.id = "a1", .parent = "A", .order = 2},
      {.id = "top", .root_order = 2},
  });
  tree::Tree t(entries);
  // The subtree comes level by level, B and a1 before b1, whereas the rows below go depth first,
  // with b1 straight after B.
  EXPECT_EQ(t.subtree("A"), (std::vector<std::string>{"A", "B", "a1", "b1"}));
  EXPECT_EQ(t.subtree("top"), (std::vector<std::string>{"top"}));
  // An id that no entry has still yields itself, so the result is not empty here.
  EXPECT_EQ(t.subtree("nobody"), (std::vector<std::string>{"nobody"}));

  struct Case {
    std::set<std::string> expanded;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {{}, {"A@0", "top@0"}},
      {{"A"}, {"A@0", "B@1", "a1@1", "top@0"}},
      {{"B"}, {"A@0", "top@0"}},  // inner folder open, outer closed: nothing shows
      {{"A", "B"}, {"A@0", "B@1", "b1@2", "a1@1", "top@0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(row_ids(t.rows(c.expanded)), c.rows);
}

TEST(TreeWalks, AncestorsAndReveal) {
  auto entries = listing({
      {.id = "A", .folder = true},
      {.id = "B", .parent = "A", .folder = true},
      {.id = "C", .parent = "B", .folder = true},
      {.id = "deep", .parent = "C"},
      {.id = "loop1", .parent = "loop2", .folder = true},
      {.id = "loop2", .parent = "loop1", .folder = true},
      {.id = "l", .local = true},
  });
  // The chain leaves out the entry asked for and starts with the outermost folder: from deep the
  // links lead to C, B, A, and the answer is A, B, C.
  auto chain = [&](const std::string& id) {
    std::vector<std::string> out;
    for (const store::Entry* e : tree::ancestors(entries, id)) out.push_back(e->id);
    return out;
  };
  EXPECT_EQ(chain("deep"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(chain("A"), std::vector<std::string>{});
  EXPECT_EQ(chain("nobody"), std::vector<std::string>{});
  EXPECT_EQ(chain("l"), std::vector<std::string>{});
  EXPECT_EQ(chain("loop1"), std::vector<std::string>{"loop2"});  // the link back to the start ends it

  std::set<std::string> expanded;
  tree::reveal_in_tree(entries, expanded, "C");  // three levels deep: the two folders above
  EXPECT_EQ(expanded, (std::set<std::string>{"A", "B"}));
  // One set serves both calls, so an id added by either would show: A has no folder above it, and
  // nobody is not in the listing.
  std::set<std::string> none;
  tree::reveal_in_tree(entries, none, "A");
  tree::reveal_in_tree(entries, none, "nobody");
  EXPECT_TRUE(none.empty());
}

}  // namespace
