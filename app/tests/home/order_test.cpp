// Home orders, entry lists, view settings, page geometry and batch selection.
#include <gtest/gtest.h>

#include "base/localize.h"
#include "home/order.h"

namespace order_test {

// Fixed timestamps in seconds keep the expected orders independent of the clock. LAST_YEAR is 400
// days earlier, 1'730'440'000, which is more than a full year back.
constexpr uint64_t TODAY = 1'765'000'000;
constexpr uint64_t LAST_YEAR = TODAY - 400 * 86400;

// Title and creation time are copied from the id and the modification time, so sorting by title
// follows the id, and sorting by creation agrees with sorting by modification unless a test
// changes a field. A folder carries its own id in meta.folder, and that field is what marks it as
// one.
store::Entry entry(std::string id, uint64_t modified, bool folder = false) {
  store::Entry e;
  e.id = std::move(id);
  e.title = e.id;
  e.meta.modified = modified;
  e.meta.created = modified;
  if (folder) e.meta.folder = e.id;
  return e;
}

std::vector<std::string> ids(const home::EntryRefs& refs) {
  std::vector<std::string> out;
  for (const auto* e : refs) out.push_back(e->id);
  return out;
}

// Switches the shared language flag for one scope. The old value is read in the initializer list,
// before the body overwrites it, and the destructor puts it back even when a failed ASSERT leaves
// the test early.
struct Lang {
  explicit Lang(bool english) : old(settings::ENGLISH.load()) { settings::ENGLISH.store(english); }
  ~Lang() { settings::ENGLISH.store(old); }
  bool old;
};

TEST(HomeOrder, ComparatorRules) {
  // A folder modified last year, a document modified today, both at the top level; the folder
  // has the earlier position.
  std::vector<store::Entry> listing = {entry("doc", TODAY), entry("dir", LAST_YEAR, true)};
  listing[0].meta.root_order = 2;
  listing[1].meta.root_order = 1;
  // Modification time alone puts "doc" first, so row one shows folders-first overriding it and row
  // two shows plain newest-first. In the title row "dir" wins without folders-first, because 'i'
  // sorts before 'o'.
  struct Case {
    uint8_t sort;
    bool folders_first;
    std::vector<std::string> expected;
  } cases[] = {
      {home::SORT_MODIFIED, true, {"dir", "doc"}},
      {home::SORT_MODIFIED, false, {"doc", "dir"}},
      {home::SORT_MANUAL, false, {"dir", "doc"}},
      {home::SORT_CREATED, true, {"dir", "doc"}},
      {home::SORT_TITLE, false, {"dir", "doc"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(home::level_entries(listing, std::nullopt, c.sort, c.folders_first)), c.expected)
        << int(c.sort) << " " << c.folders_first;

  // Manual order ignores folders-first: the position key alone decides.
  listing[0].meta.root_order = 1;
  // With the positions swapped the document leads, although folders_first is passed as true below.
  listing[1].meta.root_order = 2;
  EXPECT_EQ(ids(home::level_entries(listing, std::nullopt, home::SORT_MANUAL, true)),
            (std::vector<std::string>{"doc", "dir"}));
}

TEST(HomeOrder, ManualKeysAndTies) {
  std::vector<store::Entry> listing = {entry("a", 10), entry("b", 30), entry("c", 20), entry("ab", 5),
                                       entry("x", 99)};
  listing[0].meta.root_order = 1;
  // "x" has the newest modification time, 99, yet ends up last: among entries with a position only
  // the position counts, and 3 comes after 1.
  listing[4].meta.root_order = 3;
  // b, c and ab have no position: they come first, the most recently modified first.
  EXPECT_EQ(ids(home::level_entries(listing, std::nullopt, home::SORT_MANUAL, false)),
            (std::vector<std::string>{"b", "c", "ab", "a", "x"}));

  // Inside a folder the key is `order`, not `root_order`.
  std::vector<store::Entry> kids = {entry("k1", 1), entry("k2", 1)};
  for (auto& k : kids) k.meta.parent = "f";
  // The two keys disagree on purpose: `order` gives k2, k1, while `root_order` (1 against 9) would
  // give k1, k2. The equal modification times cannot decide the result either.
  kids[0].meta.order = 2;
  kids[0].meta.root_order = 1;
  kids[1].meta.order = 1;
  kids[1].meta.root_order = 9;
  EXPECT_EQ(ids(home::level_entries(kids, std::string("f"), home::SORT_MANUAL, false)),
            (std::vector<std::string>{"k2", "k1"}));

  // Equal keys: ids as bytes, a prefix first.
  std::vector<store::Entry> same = {entry("ab", 7), entry("a", 7), entry("B", 7)};
  // The byte comparison is case-sensitive: 'B' is 0x42 and 'a' is 0x61, so "B" precedes both
  // lower-case ids.
  EXPECT_EQ(ids(home::level_entries(same, std::nullopt, home::SORT_MODIFIED, false)),
            (std::vector<std::string>{"B", "a", "ab"}));
}

TEST(HomeOrder, VisitedUsesModifiedWhenNeverOpened) {
  std::vector<store::Entry> listing = {entry("opened", 100), entry("never", 500)};
  // Only the first entry gets a visit time. The other falls back to its modification time, 500,
  // which beats 400 and puts it on top.
  listing[0].meta.opened = 400;
  EXPECT_EQ(ids(home::level_entries(listing, std::nullopt, home::SORT_VISITED, false)),
            (std::vector<std::string>{"never", "opened"}));
  // Column 2 must show the same value the visited order sorts by, fallback included, or the list
  // would look unsorted.
  EXPECT_EQ(home::column_value(listing[1], 2), 500u);
  EXPECT_EQ(home::column_value(listing[0], 2), 400u);
}

TEST(HomeOrder, EntryLists) {
  std::vector<store::Entry> listing = {entry("top", 1), entry("dir", 2, true), entry("inner", 3),
                                       entry("starred-dir", 4, true), entry("local", 5)};
  listing[2].meta.parent = "dir";
  // The starred document lies inside "dir", so it is absent from tab 0 but present in tab 1. The
  // starred folder is the opposite case: listed at the top level, left out of the starred tab.
  listing[2].meta.starred = 10;
  listing[3].meta.starred = 11;
  listing[4].meta.path = "/tmp/local.md";
  // Top level: everything without a parent, local files and folders included.
  EXPECT_EQ(ids(home::home_entries(listing, 0, home::SORT_MODIFIED, false)),
            (std::vector<std::string>{"local", "starred-dir", "dir", "top"}));
  // Starred tab: documents only, any level.
  EXPECT_EQ(ids(home::home_entries(listing, 1, home::SORT_MODIFIED, false)), (std::vector<std::string>{"inner"}));
  EXPECT_EQ(ids(home::level_entries(listing, std::string("dir"), home::SORT_MODIFIED, false)),
            (std::vector<std::string>{"inner"}));
}

TEST(HomeOrder, ViewSettingsRoundTrip) {
  // A missing setting and an unrecognized one differ: nothing stored means manual order (0), while
  // an unknown or empty string falls back to visited (1).
  struct Case {
    std::optional<std::string> stored;
    uint8_t sort;
  } cases[] = {{std::nullopt, 0}, {"manual", 0}, {"visited", 1}, {"modified", 2},
               {"created", 3},    {"title", 4},  {"bogus", 1},   {"", 1}};
  for (const Case& c : cases) {
    store::Settings s;
    s.home_sort = c.stored;
    EXPECT_EQ(home::view_from(s).sort, c.sort) << c.stored.value_or("(none)");
  }

  store::Settings s;
  s.sidebar_width = 300;
  s.refs_hide_no_ask = true;
  // The first field is stored inverted: false here becomes home_list = true. The width and
  // refs_hide_no_ask set above must survive, since write_view may touch only the view's own
  // fields.
  home::write_view(s, {false, true, home::SORT_CREATED});
  EXPECT_TRUE(s.home_list);
  EXPECT_TRUE(s.home_folders_first);
  EXPECT_EQ(s.home_sort, "created");
  EXPECT_EQ(s.sidebar_width, 300);
  EXPECT_TRUE(s.refs_hide_no_ask);
  EXPECT_EQ(home::view_from(s), (home::ViewSettings{false, true, home::SORT_CREATED}));
}

TEST(HomeOrder, Labels) {
  {
    // The inner scope ends this override before the English one below begins, so each restores the
    // value it found.
    Lang zh(false);
    EXPECT_EQ(home::sort_label(0), "手动排序");
    EXPECT_EQ(home::sort_label(3), "创建时间（最新优先）");
    EXPECT_EQ(home::count_text(1), "1 项");
    EXPECT_EQ(home::count_text(0), "0 项");
  }
  Lang en(true);
  EXPECT_EQ(home::sort_label(0), "Manual order");
  EXPECT_EQ(home::sort_label(4), "Title (A–Z)");
  // Only the count 1 takes the singular in these cases; zero is plural. The Chinese text has one
  // form for both.
  EXPECT_EQ(home::count_text(1), "1 item");
  EXPECT_EQ(home::count_text(0), "0 items");
  EXPECT_EQ(home::count_text(12), "12 items");
}

TEST(HomeGeometry, SearchWidth) {
  // 700 px, sidebar hidden, a 34 px title: min(2 * min(294, 164), 380, 360) = 328.
  EXPECT_FLOAT_EQ(home::search_width(700, 0, false, 34), 328);
  // A in the notes below is the width left beside the sidebar, W - S. For 880 and 280 that is 600,
  // so half is 300: less 56 gives 244, and less the title's share of 76 gives 224. Twice 224 is
  // 448, so the limit A - 320 = 280 decides.
  struct Case {
    float W, S;
    bool shown;
    float title;
    bool box, hint;
  } cases[] = {
      {700, 0, false, 34, true, true},
      {1400, 280, true, 34, true, true},    // capped at 360
      {880, 280, true, 34, true, true},     // A = 600: min(2 * min(244, 224), 280) = 280
      {760, 280, true, 34, true, false},    // A = 480: min(2 * 164, 160) = 160
      {700, 280, true, 34, false, false},   // A = 420: 100
  };
  for (const Case& c : cases) {
    const float s = home::search_width(c.W, c.S, c.shown, c.title);
    // The box needs at least 120 px and its hint at least 200. A width of 160 therefore shows the
    // box without the hint, and 100 shows neither.
    EXPECT_EQ(s >= 120, c.box) << c.W << " " << s;
    EXPECT_EQ(s >= 200, c.hint && c.box) << c.W << " " << s;
  }
}

TEST(HomeGeometry, Grid) {
  // The usable width w is W less 48, and never below 1. Cards share what the gaps leave: (1000 - 3
  // * 16) / 4 = 238, and with a folder's wider gap (600 - 2 * 24) / 3 = 184. Rows round up, so 7
  // cards in 3 columns take 3 rows.
  struct Case {
    float W;
    size_t count;
    bool folder;
    size_t cols;
    float cw;
    size_t rows;
  } cases[] = {
      {1048, 8, false, 4, 238, 2},  // w = 1000: four columns of 200 fit, three of 240 -> 4
      {648, 7, true, 3, 184, 3},    // w = 600 with a folder: gap 24, three columns; 7 cards in 3 rows
      {20, 1, false, 1, 1, 1},      // w = 1: still one column
      {1648, 10, false, 6, (1600 - 5 * 16) / 6.0f, 2},
  };
  for (const Case& c : cases) {
    const home::GridMetrics g = home::grid_metrics(c.W, 0, c.count, c.folder);
    EXPECT_EQ(g.cols, c.cols) << c.W;
    EXPECT_FLOAT_EQ(g.cw, c.cw) << c.W;
    // Card height follows from the width by a fixed ratio, so 238 px wide gives about 266 px high.
    EXPECT_FLOAT_EQ(g.ch, c.cw * 1.1186441f) << c.W;
    EXPECT_EQ(g.rows, c.rows) << c.W;
    EXPECT_FLOAT_EQ(g.gap, c.folder ? 24 : 16);
  }
  // The sidebar's width is taken off.
  EXPECT_EQ(home::grid_metrics(1328, 280, 1, false).cols, 4u);
}

TEST(HomeGeometry, ListColumns) {
  EXPECT_EQ(home::list_columns(0), (std::vector<uint8_t>{0, 1, 2}));
  // Tab 1, the starred one, adds column 3 after the three that both tabs share.
  EXPECT_EQ(home::list_columns(1), (std::vector<uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(home::active_column(home::SORT_VISITED), 2);
  EXPECT_EQ(home::active_column(home::SORT_MODIFIED), 0);
  EXPECT_EQ(home::active_column(home::SORT_CREATED), 1);
  // Title and manual order belong to no time column, so the result is empty rather than some
  // default column.
  EXPECT_EQ(home::active_column(home::SORT_TITLE), std::nullopt);
  EXPECT_EQ(home::active_column(home::SORT_MANUAL), std::nullopt);
  EXPECT_EQ(home::column_name(2), "最近访问");
}

TEST(HomeBatch, SelectAll) {
  std::vector<std::string> shown;
  for (int i = 0; i < 70; ++i) shown.push_back("d" + std::to_string(i));
  // The caller cuts the list to 50 entries, d0 to d49; "d60" below is deliberately outside that
  // range.
  const std::vector<std::string> first(shown.begin(), shown.begin() + 50);

  std::vector<std::string> batch = {"d60"};
  EXPECT_FALSE(home::all_checked(batch, first));
  batch = home::select_all(batch, first);
  EXPECT_EQ(batch, first);  // replaces, the 61st is gone
  EXPECT_TRUE(home::all_checked(batch, first));
  // With everything already checked, the same call acts as a toggle and returns an empty
  // selection.
  batch = home::select_all(batch, first);
  EXPECT_TRUE(batch.empty());  // cleared, batch mode stays (the caller keeps an empty list)
  EXPECT_FALSE(home::all_checked({}, first));
  EXPECT_TRUE(home::all_checked({"x"}, {}));  // nothing shown, something checked
}

}  // namespace order_test
