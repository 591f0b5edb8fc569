// Pressing, dragging and dropping tree rows; the queue of moves written in the background.
#include <fstream>
#include <map>
#include <set>

#include "entries.h"
#include "fixture.h"

namespace {

using DragAndDrop = SidebarWindow;
using namespace std::chrono_literals;

// The row must be drawn, as its bounds are used unchecked. The point does not follow the row when
// the layout changes.
gui::Point centre(gui::testing::TestWindow& w, const std::string& id) { return w.bounds("frow-" + id)->center(); }

// A row at the top level gives nullopt, so an id absent from the listing gives a marker string
// instead and cannot pass for a top-level row.
std::optional<std::string> parent_in(const std::vector<store::Entry>& listing, const std::string& id) {
  for (const auto& e : listing)
    if (e.id == id) return e.meta.parent;
  return std::string("<missing>");
}

TEST_F(DragAndDrop, ThreePixelsIsAClickFourStartADrag) {
  const std::string d = doc(), f = folder("F");
  open();
  const gui::Point p = centre(w(), d);
  w().mouse_down_at(p);
  w().move_mouse_to(p + gui::Point{3, 0});
  EXPECT_FALSE(w().exists("folder-drag-overlay"));
  w().mouse_up_at(p + gui::Point{3, 0});
  EXPECT_EQ(state().calls, std::vector<std::string>{"open " + d});

  const gui::Point q = centre(w(), f);
  w().mouse_down_at(q);
  // Press and release 2 px apart with no move between them still make a click.
  w().mouse_up_at(q + gui::Point{0, 2});
  EXPECT_EQ(state().calls.back(), "folder " + f);

  w().mouse_down_at(p);
  w().move_mouse_to(p + gui::Point{0, 4});
  EXPECT_TRUE(w().exists("folder-drag-overlay"));
  EXPECT_TRUE(w().exists("folder-drag-ghost"));
  // Released outside the tree: cancelled, nothing moves or opens.
  w().move_mouse_to({900, 400});
  w().mouse_up_at({900, 400});
  EXPECT_FALSE(w().exists("folder-drag-overlay"));
  EXPECT_TRUE(state().motion.pending.empty());
  // Still the two calls from the clicks above: the cancelled drag added none.
  EXPECT_EQ(state().calls.size(), 2u);
}

TEST_F(DragAndDrop, DwellingOnACollapsedFolderOpensIt) {
  // The carried row sits below the folder, so the folder stays under the pointer.
  const std::string f = folder("F");
  doc(f);
  const std::string d = doc();
  (void)store_->set_parent(d, std::nullopt);  // last at the top level
  open();
  // Guards the order the test relies on: were the carried row above the folder, its leaving the
  // list could shift the folder from under the pointer.
  ASSERT_LT(w().bounds("frow-" + f)->origin.y, w().bounds("frow-" + d)->origin.y);
  const gui::Point p = centre(w(), d);
  w().mouse_down_at(p);
  const gui::Point over = centre(w(), f);
  w().move_mouse_to(over);
  // The folder opens somewhere between 300 and 500 ms of dwelling; until then the bar shows and
  // the folder stays closed.
  t_.advance_clock(300ms);
  EXPECT_FALSE(state().expanded.contains(f));
  EXPECT_TRUE(w().exists("dwell-bar"));
  t_.advance_clock(200ms);
  EXPECT_TRUE(state().expanded.contains(f));
  w().mouse_up_at(over);
}

TEST_F(DragAndDrop, DropWritesTheIndexAndRecordsOneUndoStep) {
  const std::string f = folder("F");
  const std::string d = doc();
  open();
  w().mouse_down_at(centre(w(), d));
  const gui::Point over = centre(w(), f);
  w().move_mouse_to(over);
  w().mouse_up_at(over);
  // The drop only queues the move; the write runs in the background and has to finish before the
  // queue, the undo record and the file are checked.
  t_.run_until_parked();
  EXPECT_EQ(parent_in(state().listing, d), f);
  EXPECT_TRUE(state().motion.pending.empty());
  EXPECT_FALSE(state().motion.saving);
  ASSERT_FALSE(state().undo.empty());
  EXPECT_EQ(state().undo.back().label, "拖拽移动");
  EXPECT_TRUE(state().undo.back().confirmed);
  EXPECT_FALSE(state().undo.back().deltas.empty());
  // The match includes the space after the colon, so it depends on how the index is formatted as
  // well as on its content.
  std::ifstream in(root_ / "index.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\"parent\": \"" + f + "\""), std::string::npos) << text;
  // The target folder opened to show the row.
  EXPECT_TRUE(state().expanded.contains(f));
}

TEST_F(DragAndDrop, FailedFirstWriteRestoresItsEntryAndReappliesTheNext) {
  const std::string f1 = folder("F1"), f2 = folder("F2");
  const std::string a = doc(), b = doc();
  open();
  // With saving set, a drop takes the writer to be busy and only joins the queue, so both moves
  // are still pending when the folder is deleted.
  with([](sidebar::Host& h) { h.motion().saving = true; });  // hold the writer back
  for (auto [row, target] : {std::pair{a, f1}, std::pair{b, f2}}) {
    w().mouse_down_at(centre(w(), row));
    const gui::Point over = centre(w(), target);
    w().move_mouse_to(over);
    w().mouse_up_at(over);
  }
  ASSERT_EQ(state().motion.pending.size(), 2u);
  // The listing shows a move as soon as it is dropped, before anything is written; that is why a
  // failed write has something to restore.
  EXPECT_EQ(parent_in(state().listing, a), f1);
  EXPECT_EQ(state().undo.size(), 2u);
  // The first move's folder goes away on disk.
  ASSERT_TRUE(store_->delete_entry(f1, std::nullopt));
  // The flag was set by hand, so no running write will go on to the queue: it is cleared and the
  // first save started here. The second move then follows without another call.
  with([](sidebar::Host& h) {
    h.motion().saving = false;
    sidebar::save_next_tree_move(h);
  });
  t_.run_until_parked();
  EXPECT_EQ(parent_in(state().listing, a), std::nullopt);
  EXPECT_EQ(parent_in(state().listing, b), f2);
  EXPECT_TRUE(state().motion.pending.empty());
  ASSERT_EQ(state().toasts.size(), 1u);
  EXPECT_EQ(state().toasts[0].first, ui::ToastKind::Error);
  ASSERT_EQ(state().undo.size(), 1u);  // the failed move's record is gone
  EXPECT_TRUE(state().undo[0].confirmed);
  // Listed anew from the store, to show that the rows in memory agree with what was written.
  auto fresh = store_->tree_writer().list();
  EXPECT_EQ(parent_in(fresh, b), f2);
  EXPECT_EQ(parent_in(fresh, a), std::nullopt);
}

// The rows as the tree shows them, a two-space indent per level, named by title.
std::vector<std::string> shown(const std::vector<store::Entry>& listing, const std::set<std::string>& expanded) {
  std::vector<std::string> out;
  // Children of a folder that is not in the expanded set are left out, so the result depends on
  // both arguments.
  for (const tree::Row& r : tree::Tree(listing).rows(expanded))
    out.push_back(std::string(2 * r.depth, ' ') + r.entry->title);
  return out;
}

TEST_F(DragAndDrop, DroppingDownwardLandsWhereTheGapWas) {
  // Rows at rest: a, b, c, F (open: x, y), d. A drag moves by whole rows plus half a row, so the
  // gap stands clearly between two rows and the pointer never rests on a folder's middle.
  struct Case {
    const char* what;
    const char* row;
    float rows_down;
    // Sideways travel settles the level where one gap could belong to two. "b" moved 4 rows and
    // "x" moved 1 row both end between y and d: one indent to the right puts b last in F, one to
    // the left puts x at the top level.
    float levels;  // sideways, in indents
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"one row", "a", 1, 0, {"b", "a", "c", "F", "  x", "  y", "d"}},
      {"several rows", "a", 2, 0, {"b", "c", "a", "F", "  x", "  y", "d"}},
      {"to the end", "a", 6, 0, {"b", "c", "F", "  x", "  y", "d", "a"}},
      {"into a folder, between its rows", "b", 3, 1, {"a", "c", "F", "  x", "  b", "  y", "d"}},
      {"into a folder, last", "b", 4, 1, {"a", "c", "F", "  x", "  y", "  b", "d"}},
      {"out of a folder, below it", "x", 1, -1, {"a", "b", "c", "F", "  y", "x", "d"}},
      {"out of a folder, to the end", "x", 2, -1, {"a", "b", "c", "F", "  y", "d", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh fixture. The first TearDown ends the framework's own SetUp,
    // and the last SetUp is ended by the framework.
    TearDown();
    SetUp();
    std::map<std::string, std::string> id;
    for (const char* name : {"a", "b", "c"}) id[name] = doc(std::nullopt, name);
    id["F"] = folder("F");
    id["x"] = doc(id["F"], "x");
    id["y"] = doc(id["F"], "y");
    id["d"] = doc(std::nullopt, "d");
    // Each placed last in its level, in this order.
    for (const char* name : {"a", "b", "c", "F", "d"}) ASSERT_TRUE(store_->set_parent(id[name], std::nullopt));
    for (const char* name : {"x", "y"}) ASSERT_TRUE(store_->set_parent(id[name], id["F"]));
    open();
    // The folder has to be open and drawn before the press, as some cases pick up x, which has no
    // bounds while F is closed.
    with([&](sidebar::Host& h) { h.expanded().insert(id["F"]); });
    w().draw();
    ASSERT_EQ(shown(state().listing, state().expanded),
              (std::vector<std::string>{"a", "b", "c", "F", "  x", "  y", "d"}));

    const gui::Point p = centre(w(), id[c.row]);
    // With a pitch of 31, one row down is 1.5 * 31 = 46.5 px: from the middle of a, the first row,
    // to the line between b and c.
    const gui::Point to = p + gui::Point{c.levels * sidebar_drag::INDENT, (c.rows_down + 0.5f) * sidebar_drag::PITCH};
    w().mouse_down_at(p);
    // A short move past the 4 px threshold starts the drag first, so the long one is made with the
    // row already carried.
    w().move_mouse_to(p + gui::Point{0, 6});
    w().move_mouse_to(to);
    w().mouse_up_at(to);
    t_.run_until_parked();
    EXPECT_EQ(shown(state().listing, state().expanded), c.after);
    // The listing in memory and the stored one are both compared, since a drop changes the first
    // at once and the second only when written.
    EXPECT_EQ(shown(store_->tree_writer().list(), state().expanded), c.after) << "as written";
  }
}

TEST(TreeMove, InMemoryPlacementRenumbersSiblings) {
  using sidebar_test::E;
  auto listing = sidebar_test::listing({
      {.id = "F", .folder = true, .root_order = 1},
      {.id = "x", .parent = "F", .order = 1},
      {.id = "y", .parent = "F", .order = 2},
      {.id = "m", .root_order = 2},
      {.id = "n", .root_order = 3},
  });
  // m goes into F in front of y, so F's rows become x 1, m 2, y 3.
  sidebar::apply_tree_move(listing, {"m", "F", "y", 0});
  // The result of the search is used unchecked, so the id must be in the listing.
  auto find = [&](const char* id) -> const store::Entry& {
    return *std::find_if(listing.begin(), listing.end(), [&](const store::Entry& e) { return e.id == id; });
  };
  EXPECT_EQ(find("m").meta.parent, std::optional<std::string>("F"));
  EXPECT_EQ(find("x").meta.order, 1u);
  EXPECT_EQ(find("m").meta.order, 2u);
  EXPECT_EQ(find("y").meta.order, 3u);
  // A row inside a folder has no place in the top level's numbering, so its number there is
  // cleared.
  EXPECT_FALSE(find("m").meta.root_order);
  // Back to the top level, last: the top level renumbers, order kept.
  sidebar::apply_tree_move(listing, {"y", std::nullopt, std::nullopt, 0});
  // With no sibling named, y goes last. m has left the top level, so n moves up from 3 to 2 and y
  // takes 3.
  EXPECT_EQ(find("F").meta.root_order, std::optional<uint64_t>(1));
  EXPECT_EQ(find("n").meta.root_order, std::optional<uint64_t>(2));
  EXPECT_EQ(find("y").meta.root_order, std::optional<uint64_t>(3));
  // This 3 is still y's number from inside F; the move out sets root_order and leaves order alone.
  EXPECT_EQ(find("y").meta.order, 3u);
  EXPECT_FALSE(find("y").meta.parent);
}

}  // namespace
