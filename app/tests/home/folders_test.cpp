// Folder cards, the card drag and outside file drops.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/localize.h"
#include "home/drag.h"

namespace folders_test {

using namespace std::chrono_literals;
using home_folder::HomeFolders;

// Builds a listing entry whose title equals its id. A folder entry is marked by storing its own id
// in meta.folder. The parent is not set here, so a test that nests entries assigns it afterwards.
store::Entry entry(std::string id, uint64_t modified, bool folder = false) {
  store::Entry e;
  e.id = std::move(id);
  e.title = e.id;
  e.meta.modified = modified;
  if (folder) e.meta.folder = e.id;
  return e;
}

// Collects pointers into the caller's vector, so that vector must outlive the result and must not
// grow or reallocate while the pointers are in use.
home::EntryRefs refs(const std::vector<store::Entry>& listing) {
  home::EntryRefs out;
  for (const auto& e : listing) out.push_back(&e);
  return out;
}

// Switches the global language flag for one scope and puts the former value back at its end.
// Nested scopes undo in reverse order, so an inner one hands back the outer one's language.
struct Lang {
  explicit Lang(bool english) : old(settings::ENGLISH.load()) { settings::ENGLISH.store(english); }
  ~Lang() { settings::ENGLISH.store(old); }
  bool old;
};

// Makes a frame time from a plain number of milliseconds, so animations are stepped by hand and no
// test has to sleep.
gui::Instant at(std::chrono::milliseconds ms) { return gui::Instant(std::chrono::duration_cast<gui::Duration>(ms)); }

TEST(HomeFolderCard, PapersAndCount) {
  std::vector<store::Entry> listing = {entry("old", 10), entry("new", 30), entry("mid", 20), entry("sub", 5, true),
                                       entry("elsewhere", 99)};
  // "elsewhere" gets no parent. With 99 it is the newest entry and would lead the papers if the
  // parent were not checked.
  for (int i = 0; i < 4; ++i) listing[i].meta.parent = "f";
  listing[3].meta.opened = 25;  // opened later than "mid" was modified
  auto ids = [](const home_folder::Papers& p) {
    std::vector<std::string> out;
    for (auto* e : p.sheets) out.push_back(e->id);
    return out;
  };
  auto papers = home_folder::folder_papers(listing, "f", std::nullopt);
  EXPECT_EQ(papers.count, 4u);
  // The ranks are 30 for "new", 25 for "sub" (its opening time, not its modification time of 5)
  // and 20 for "mid". "old" with 10 is counted but gets no sheet, since three are shown.
  EXPECT_EQ(ids(papers), (std::vector<std::string>{"new", "sub", "mid"}));
  // The document dropped last stays in front.
  papers = home_folder::folder_papers(listing, "f", std::string("old"));
  // "old" ranks last by time yet comes first here. The others keep their order behind it, and
  // "mid" gives up its place so that there are still three sheets.
  EXPECT_EQ(ids(papers), (std::vector<std::string>{"old", "new", "sub"}));
  EXPECT_EQ(home_folder::folder_papers(listing, "empty", std::nullopt).count, 0u);
}

TEST(HomeFolderCard, HoverRaisesAndTargetOpens) {
  HomeFolders f;
  (*f.bounds)["f"] = {{0, 0}, {200, 240}};
  const std::vector<std::string> sheets = {"a", "b"};
  auto frame = home_folder::step_card(f, "f", sheets, 240, at(0ms));
  EXPECT_FALSE(frame.moving);
  // The width comes from the recorded rectangle, the height from the argument. The sheet is then
  // 0.8 of the width, 160, and its centre lies at 0.48 of the height, 115.2.
  EXPECT_FLOAT_EQ(frame.w, 200);
  ASSERT_EQ(frame.sheets.size(), 2u);
  EXPECT_FLOAT_EQ(frame.sheets[0].centre.x, 100);
  EXPECT_FLOAT_EQ(frame.sheets[0].centre.y, 0.32f * 240 + 0.16f * 240);
  EXPECT_FLOAT_EQ(frame.sheets[0].size.w, 160);
  EXPECT_FLOAT_EQ(frame.tab_top, 0.49f * 240);

  f.hovered = "f";
  // 120 frames of 16 ms make 1.92 s, enough for the hover animation to come to rest, so the exact
  // end values can be compared.
  for (int i = 1; i <= 120; ++i) frame = home_folder::step_card(f, "f", sheets, 240, at(i * 16ms));
  EXPECT_FALSE(frame.moving);
  EXPECT_FLOAT_EQ(frame.hover, 1);
  EXPECT_FLOAT_EQ(frame.lift, -5);
  EXPECT_FLOAT_EQ(frame.x0, -3);
  // Only two sheets were passed, but the third rise value settles at 1 as well.
  EXPECT_FLOAT_EQ(f.fx["f"].rise[2].x, 1);

  // A started drag over it: the rise goes to 1.35 and the front opens.
  f.drag = home_folder::HomeDrag{};
  f.drag->started = true;
  f.drag->target = "f";
  EXPECT_TRUE(home_folder::is_drop_target(f, "f"));
  // The frame times carry on from the loop above, so the clock does not jump back. Another 180
  // frames let the values move from their hover rest to the drop target's.
  for (int i = 121; i <= 300; ++i) frame = home_folder::step_card(f, "f", sheets, 240, at(i * 16ms));
  EXPECT_FLOAT_EQ(frame.target, 1);
  EXPECT_FLOAT_EQ(frame.x0, -10);
  EXPECT_FLOAT_EQ(f.fx["f"].rise[0].x, 1.35f);
  // A drag that is ending keeps its target value, so the target alone does not make the folder a
  // drop target.
  f.drag->ending = true;
  EXPECT_FALSE(home_folder::is_drop_target(f, "f"));

  // Without a recorded rectangle the card is laid out 236 wide.
  EXPECT_FLOAT_EQ(home_folder::step_card(f, "g", {}, 100, at(0ms)).w, 236);
}

TEST(HomeCardDrag, ArmStartAndDrop) {
  HomeFolders f;
  std::vector<store::Entry> listing = {entry("doc", 1), entry("dir", 1, true)};
  const auto shown = refs(listing);
  // No recorded rectangle: nothing is armed.
  home_folder::arm_drag(f, "doc", {10, 10});
  EXPECT_FALSE(f.drag);

  (*f.bounds)["doc"] = {{0, 0}, {100, 110}};
  (*f.bounds)["dir"] = {{200, 0}, {100, 110}};
  // The grab point is kept as a fraction of the card: 25 / 100 = 0.25 across and 55 / 110 = 0.5
  // down.
  home_folder::arm_drag(f, "doc", {25, 55});
  ASSERT_TRUE(f.drag);
  EXPECT_FLOAT_EQ(f.drag->grab[0], 0.25f);
  EXPECT_FLOAT_EQ(f.drag->grab[1], 0.5f);
  // The distance is the straight line from the press at (25, 55). Here it is (2, 3.9), just below
  // the threshold; the next point is (3, 4), which gives 5 and starts the drag.
  EXPECT_EQ(home_folder::track_press(f, {27, 58.9f}, true), home_folder::Track::Moved);  // 4.4 px
  EXPECT_FALSE(f.drag->started);
  EXPECT_EQ(home_folder::track_press(f, {28, 59}, true), home_folder::Track::Started);  // exactly 5 px
  EXPECT_TRUE(f.drag->started);

  // The folder's right edge counts as over it.
  f.fx["dir"];
  // The folder spans x 200 to 300 and y 0 to 110, so this point is its bottom right corner.
  // Entering it gives the card's bounce a push of -1.6.
  home_folder::move_drag(f, shown, {300, 110});
  EXPECT_EQ(f.drag->target, "dir");
  EXPECT_FLOAT_EQ(f.fx["dir"].bounce.v, -1.6f);
  // Half a pixel beyond the edge clears the target, so the move after it counts as a second entry
  // and pushes the bounce again.
  home_folder::move_drag(f, shown, {300.5f, 50});
  EXPECT_EQ(f.drag->target, std::nullopt);
  home_folder::move_drag(f, shown, {250, 50});

  bool moving = false;
  // The ghost is stepped once before the drop because its position is needed below to check where
  // the landing starts.
  auto ghost = home_folder::step_ghost(f, at(0ms), moving);
  ASSERT_TRUE(ghost);
  auto drop = home_folder::end_drag(f, true);
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->doc, "doc");
  EXPECT_EQ(drop->folder, "dir");
  // A successful drop removes the drag at once; the folder's own landing state carries the
  // animation on from here.
  EXPECT_FALSE(f.drag);
  const auto& fx = f.fx["dir"];
  EXPECT_EQ(fx.landing, "doc");
  EXPECT_EQ(fx.front, "doc");
  // No card is stepped between the moves and the drop, so the pushes add up undamped: -3.2 + 5.5 =
  // 2.3.
  EXPECT_FLOAT_EQ(fx.bounce.v, -1.6f - 1.6f + 5.5f);  // entered twice, then the drop
  // The landing offset is relative to the folder card, whose left edge is at 200.
  EXPECT_FLOAT_EQ(fx.land.x[0], ghost->origin.x - 200);
}

// A started drag that cannot drop, for lack of a folder under it or because the document may not
// be moved, stays alive as an ending drag until its ghost is home.
TEST(HomeCardDrag, FliesBackAndEnds) {
  struct Case {
    const char* name;
    bool over_folder;
    bool droppable;
  } cases[] = {{"away from folders", false, true}, {"a local file over a folder", true, false}};
  for (const Case& c : cases) {
    HomeFolders f;
    std::vector<store::Entry> listing = {entry("doc", 1), entry("dir", 1, true)};
    (*f.bounds)["doc"] = {{0, 0}, {100, 110}};
    (*f.bounds)["dir"] = {{200, 0}, {100, 110}};
    home_folder::arm_drag(f, "doc", {50, 50});
    home_folder::track_press(f, {60, 60}, true);
    home_folder::move_drag(f, refs(listing), c.over_folder ? gui::Point{250, 50} : gui::Point{150, 300});
    bool moving = true;
    // Twenty frames let the ghost move away from its card first, so that it has a way to fly back.
    for (int i = 0; i < 20; ++i) home_folder::step_ghost(f, at(i * 16ms), moving);
    EXPECT_FALSE(home_folder::end_drag(f, c.droppable)) << c.name;
    ASSERT_TRUE(f.drag) << c.name;
    EXPECT_TRUE(f.drag->ending) << c.name;
    int frames = 0;
    // Time resumes at frame 20. The limit of 400 keeps a ghost that never arrives from hanging the
    // test.
    for (; f.drag && frames < 400; ++frames) home_folder::step_ghost(f, at((20 + frames) * 16ms), moving);
    EXPECT_FALSE(f.drag) << c.name << ": the ghost came home and the drag ended";
    // More than five frames shows that the ghost travels back instead of vanishing at once.
    EXPECT_GT(frames, 5) << c.name;
    // The count is asked first because operator[] would create the missing entry.
    EXPECT_FALSE(f.fx.count("dir") && f.fx["dir"].front) << c.name;
  }

  // A press and release without 5 px of movement is no drag; a missed release removes it.
  HomeFolders f;
  (*f.bounds)["doc"] = {{0, 0}, {100, 110}};
  home_folder::arm_drag(f, "doc", {50, 50});
  // The drag was armed but never started, so it is removed at once, without an ending flight.
  EXPECT_FALSE(home_folder::end_drag(f, true));
  EXPECT_FALSE(f.drag);
  home_folder::arm_drag(f, "doc", {50, 50});
  // The last argument says that the button is no longer down. That outweighs the movement of about
  // 28 px, which would otherwise start the drag.
  EXPECT_EQ(home_folder::track_press(f, {70, 70}, false), home_folder::Track::Removed);
  EXPECT_FALSE(f.drag);
}

// Gives each test real files and folders on disk, because a name such as "Archive.md" does not
// tell which of the two it is.
class HomeFileDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so the tests of this fixture do not share a folder.
    // Whatever an earlier run left there is removed before the files are made.
    dir = std::filesystem::temp_directory_path() /
          ("home-drop-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "Notes");
    std::filesystem::create_directories(dir / "Archive.md");  // a folder, whatever its name
    // The names probe the extension check: upper case counts as supported, while "xmlx" must not
    // pass for "xml".
    for (const char* name : {"a.MD", "b.XML", "c.markdown", "d.pdf", "e.xmlx"}) std::ofstream(dir / name) << "x";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(HomeFileDrop, ClassifyAndSummarise) {
  Lang zh(false);
  struct Case {
    std::vector<std::string> names;
    std::string summary;
    std::string english;
    size_t sheets;
    std::string representative;
  } cases[] = {
      {{"Notes", "Archive.md", "d.pdf"}, "2 个文件夹 · 1 个不支持的文件会被跳过", "2 folders · 1 unsupported skipped", 3,
       "Notes"},
      {{"a.MD"}, "1 个 Markdown 文件", "1 Markdown file", 1, "a.MD"},
      {{"d.pdf", "b.XML", "c.markdown", "e.xmlx"},
       "1 个 Markdown 文件 · 1 个 DocxXML 文件 · 2 个不支持的文件会被跳过",
       "1 Markdown file · 1 DocxXML file · 2 unsupported skipped", 3, "c.markdown"},
      {{"d.pdf", "e.xmlx"}, "", "", 2, "d.pdf"},
  };
  for (const Case& c : cases) {
    std::vector<std::filesystem::path> paths;
    for (const auto& n : c.names) paths.push_back(dir / n);
    auto d = home_folder::FileDrop::make(paths, at(0ms));
    EXPECT_EQ(d.summary(), c.summary);
    {
      // The same record is summarised in both languages, so the words are chosen when summary() is
      // called and not when the record is made. Leaving this block brings Chinese back.
      Lang en(true);
      EXPECT_EQ(d.summary(), c.english);
    }
    // A folder is preferred, then Markdown before XML even if the XML file comes earlier in the
    // list. With nothing importable the first path stands in.
    EXPECT_EQ(d.representative(), c.representative);
    HomeFolders f;
    f.file_drop = d;
    auto frame = home_folder::step_file_drop(f, true, at(16ms));
    ASSERT_TRUE(frame);
    // One sheet is shown per path, unsupported ones included, up to three: four paths still give
    // 3.
    EXPECT_EQ(frame->sheets.size(), c.sheets) << c.summary;
  }
}

TEST_F(HomeFileDrop, DestinationAndImportPlan) {
  std::vector<store::Entry> listing = {entry("dir", 1, true), entry("doc", 1)};
  const auto shown = refs(listing);
  const std::vector<std::filesystem::path> paths = {dir / "a.MD", dir / "Notes", dir / "d.pdf", dir / "b.XML"};
  struct Case {
    const char* name;
    gui::Point pointer;
    std::optional<std::string> page;
    std::optional<std::string> destination;
  } cases[] = {
      {"over a folder card on the home page", {150, 150}, std::nullopt, "dir"},
      {"elsewhere on the home page", {500, 500}, std::nullopt, std::nullopt},
      {"elsewhere on a folder page", {500, 500}, std::string("page"), "page"},
  };
  for (const Case& c : cases) {
    HomeFolders f;
    (*f.bounds)["dir"] = {{100, 100}, {100, 100}};
    // The move has to come before the drop: file_dropped gets no pointer position, so the folder
    // card under the pointer is known only from here.
    home_folder::file_drag_move(f, paths, c.pointer, shown, at(0ms));
    auto plan = home_folder::file_dropped(f, paths, c.page, at(10ms));
    ASSERT_TRUE(plan) << c.name;
    // A folder card under the pointer wins, then the open folder page. No destination means the
    // top level.
    EXPECT_EQ(plan->destination, c.destination) << c.name;
    // The PDF is left out without refusing the rest, and the files keep the order they were given
    // in.
    EXPECT_EQ(plan->files, (std::vector<std::filesystem::path>{dir / "a.MD", dir / "b.XML"})) << c.name;
    EXPECT_EQ(plan->folders, (std::vector<std::filesystem::path>{dir / "Notes"})) << c.name;
    // The record outlives the drop and notes its outcome, from which the texts shown afterwards
    // are chosen.
    EXPECT_NE(f.file_drop->dropped.kind, home_folder::Dropped::Kind::NotYet) << c.name;
  }

  // Nothing importable: refused, shaken and closing.
  HomeFolders f;
  const std::vector<std::filesystem::path> bad = {dir / "d.pdf"};
  home_folder::file_drag_move(f, bad, {500, 500}, shown, at(0ms));
  EXPECT_FALSE(home_folder::file_dropped(f, bad, std::nullopt, at(10ms)));
  EXPECT_TRUE(f.file_drop->closing);
  EXPECT_FLOAT_EQ(f.file_drop->shake.v, 34);
  Lang zh(false);
  EXPECT_EQ(home_folder::drop_texts(*f.file_drop, std::nullopt, [](const std::string&) {
              return std::optional<std::string>();
            }).title,
            "这些文件不能导入");
}

TEST_F(HomeFileDrop, LeavingFadesAndComingBackRevives) {
  std::vector<store::Entry> listing;
  HomeFolders f;
  const std::vector<std::filesystem::path> paths = {dir / "a.MD"};
  home_folder::file_drag_move(f, paths, {10, 10}, refs(listing), at(0ms));
  for (int i = 1; i < 30; ++i) ASSERT_TRUE(home_folder::step_file_drop(f, true, at(i * 16ms)));
  // Kept to tell later whether the record survived or was made anew.
  const gui::Instant started = f.file_drop->started;
  // The drag left the window: the overlay starts fading.
  ASSERT_TRUE(home_folder::step_file_drop(f, false, at(30 * 16ms)));
  EXPECT_TRUE(f.file_drop->closing);
  // Back before it is gone: the same record, no longer closing.
  home_folder::file_drag_move(f, paths, {20, 20}, refs(listing), at(31 * 16ms));
  EXPECT_FALSE(f.file_drop->closing);
  // A new record would have started at 31 * 16 = 496 ms. The old start time shows that the fading
  // one was taken up again.
  EXPECT_EQ(f.file_drop->started, started);
  // Left for good: it fades out and is removed.
  int frames = 32;
  while (home_folder::step_file_drop(f, false, at(frames * 16ms)) && frames < 400) ++frames;
  EXPECT_FALSE(f.file_drop);
  // Staying below the limit shows that the loop ended because the overlay was gone.
  EXPECT_LT(frames, 400);
}

TEST_F(HomeFileDrop, Texts) {
  Lang zh(false);
  // Knows the title of "dir" only; any other id acts like a folder that cannot be found.
  auto title_of = [](const std::string& id) -> std::optional<std::string> {
    if (id == "dir") return "周报";
    return std::nullopt;
  };
  auto d = home_folder::FileDrop::make({dir / "a.MD"}, at(0ms));
  EXPECT_EQ(home_folder::drop_texts(d, std::nullopt, title_of).title, "松手导入到「我的文档」");
  EXPECT_EQ(home_folder::drop_texts(d, std::string("dir"), title_of).title, "松手导入到「周报」");
  // A page without a known title falls back to the name of the top level.
  EXPECT_EQ(home_folder::drop_texts(d, std::string("gone"), title_of).title, "松手导入到「我的文档」");
  d.target = "dir";
  // A folder card under the pointer changes the verb too: the files are put into it, not imported
  // to the current page.
  EXPECT_EQ(home_folder::drop_texts(d, std::nullopt, title_of).title, "松手放入「周报」");
  // Once an outcome is set, it decides the title in place of the hover target.
  d.dropped = {home_folder::Dropped::Kind::Folder, "dir"};
  EXPECT_EQ(home_folder::drop_texts(d, std::nullopt, title_of).title, "已导入到「周报」");
  EXPECT_EQ(home_folder::drop_texts(d, std::nullopt, title_of).subtitle, "1 个 Markdown 文件");
  Lang en(true);
  d.dropped = {home_folder::Dropped::Kind::TopLevel, {}};
  // The target is still "dir" here, yet the title names the top level, as the recorded outcome
  // says.
  EXPECT_EQ(home_folder::drop_texts(d, std::nullopt, title_of).title, "Imported into “My documents”");
}

}  // namespace folders_test
