// A large library: the first frame is drawn from the index and the files of the rows it shows,
// and the listing, read on another thread, arrives after it.
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "docxml/docxml.h"
#include "fixture.h"
#include "shell/startup.h"
#include "store/records.h"

namespace first_listing_test {

namespace fs = std::filesystem;
using app::View;
using app::Workspace;

constexpr uint64_t kStart = 1767225600;
const size_t kDocs = Workspace::LIST_AFTER_FIRST_FRAME;

std::string doc_id(size_t i) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", i);
  return id;
}
const std::string kFolder = "00000000-0000-4000-a000-000000000000";
const std::string kLarge = "00000000-0000-4000-9000-000000000000";

// What the newest record of the library is.
enum class Newest { SmallDocument, LargeDocument, Folder, MissingFile };

class FirstListing : public workspace_fixture::WorkspaceWindow {
 public:
  // kDocs short documents "Document i" changed one second apart, one of them in a folder, and
  // the newest record; then the window's store is opened on it afresh.
  void make_library(Newest newest) {
    store::Index index;
    for (size_t i = 0; i < kDocs; ++i) {
      test_files::write(root() / "docs" / (doc_id(i) + ".xml"),
                        "<title>Document " + std::to_string(i) + "</title>\n<p>Text of document " +
                            std::to_string(i) + ".</p>\n");
      store::Meta m = store::Meta::fresh(kStart + i);
      m.root_order = i + 1;
      if (i == 3) m.parent = kFolder;
      index[doc_id(i)] = m;
    }
    store::Meta folder = store::Meta::fresh(newest == Newest::Folder ? kStart + kDocs : 1);
    folder.folder = "Folder";
    index[kFolder] = folder;
    if (newest == Newest::LargeDocument || newest == Newest::MissingFile) {
      index[kLarge] = store::Meta::fresh(kStart + kDocs);
      if (newest == Newest::LargeDocument) {
        model::Document d;
        d.title = model::RichText::plain("Large");
        for (int i = 0; i < 4000; ++i)
          d.blocks.push_back(model::Block::paragraph(
              "A paragraph long enough to make the file large, number " + std::to_string(i) + "."));
        test_files::write(root() / "docs" / (kLarge + ".xml"), docxml::serialize(d));
      }
    }
    test_files::write(root() / "index.json", store::to_json(index));
    auto opened = store::Store::open_at(root());
    ASSERT_TRUE(opened) << opened.message();
    t_.app().set_global(shared_store::SharedStore(std::move(opened).value()));
  }

  // Opens the main window, without drawing it.
  gui::testing::TestWindow open_main() {
    gui::WindowOptions o;
    o.bounds = gui::WindowedBounds{gui::Bounds{gui::Point{}, gui::Size{1280, 800}}};
    auto h = t_.app().open_window<Workspace>(o, [](gui::Window& w, gui::App& a) {
      return Workspace::build_window(false, std::nullopt, w, a);
    });
    settings::ENGLISH = false;
    return gui::testing::TestWindow(t_, h.id());
  }
  // Opens the main window and draws its first frame, before any posted task or job runs.
  gui::testing::TestWindow first_frame() {
    gui::testing::TestWindow win = open_main();
    win.draw();
    return win;
  }
  // The window's workspace as it is, without letting anything run.
  const Workspace& peek(gui::testing::TestWindow& win) {
    return win.window().handle().downcast<Workspace>(t_.app())->root().read(t_.app());
  }
  static bool has_rows(gui::testing::TestWindow& win) {
    return win.dump().find("/doc-00000000-") != std::string::npos;
  }
};

struct FrameCase {
  Newest newest;
  bool first_open;                  // the newest document is in the first frame
  std::optional<std::string> open;  // the document open once the listing is in
  bool folder_page = false;         // else the document page
  bool rows_first = false;          // the sidebar's rows are in the first frame
};

std::string case_name(const ::testing::TestParamInfo<FrameCase>& info) {
  const char* names[] = {"SmallDocument", "LargeDocument", "Folder", "MissingFile"};
  return names[static_cast<int>(info.param.newest)];
}

class FirstFrame : public FirstListing, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FirstFrame, ShowsWhatTheIndexTellsAndTheRowsFollow) {
  const FrameCase& c = GetParam();
  make_library(c.newest);
  const std::string newest_title = "Document " + std::to_string(kDocs - 1);

  gui::testing::TestWindow win = first_frame();
  {
    const Workspace& ws = peek(win);
    EXPECT_TRUE(ws.library().listing_pending);
    EXPECT_EQ(has_rows(win), c.rows_first);
    EXPECT_TRUE(win.exists("section-1"));
    const auto texts = win.texts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), newest_title) != texts.end(), c.first_open);
    // A large newest document shows its start.
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Large") != texts.end(), c.newest == Newest::LargeDocument);
    if (c.first_open) {
      // Its row's title comes from the document itself until the listing brings the file's.
      ASSERT_TRUE(ws.library().open_id);
      ASSERT_NE(ws.library().entry(*ws.library().open_id), nullptr);
      EXPECT_EQ(ws.library().entry(*ws.library().open_id)->title, newest_title);
    }
  }

  t_.run_until_parked();
  const Workspace& ws = peek(win);
  EXPECT_FALSE(ws.library().listing_pending);
  EXPECT_EQ(ws.library().listing.size(), kDocs + 1 + (c.newest == Newest::LargeDocument ? 1 : 0));
  EXPECT_EQ(ws.library().open_id, c.open);
  EXPECT_EQ(ws.pages().view, c.folder_page ? View::Folder : View::Document);
  if (c.folder_page) {
    EXPECT_EQ(ws.library().open_folder, kFolder);
  }
  EXPECT_TRUE(has_rows(win));
  const store::Entry* inside = ws.library().entry(doc_id(3));
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->title, "Document 3");
  EXPECT_EQ(*inside->text, "Text of document 3.");
  EXPECT_EQ(inside->meta.parent, kFolder);
  // Newest first, as a start with the listing at hand sorts it.
  EXPECT_EQ(ws.library().listing.front().id, c.newest == Newest::Folder          ? kFolder
                                             : c.newest == Newest::LargeDocument ? kLarge
                                                                                 : doc_id(kDocs - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Newest, FirstFrame,
    ::testing::Values(FrameCase{Newest::SmallDocument, true, doc_id(kDocs - 1), false, true},
                      FrameCase{Newest::LargeDocument, false, kLarge, false, true},
                      FrameCase{Newest::Folder, false, std::nullopt, true},
                      FrameCase{Newest::MissingFile, true, doc_id(kDocs - 1)}),
    case_name);

// The start settles with its first frame: the listing arriving later changes no pixel.
TEST_F(FirstListing, TheListingArrivingChangesNothingInView) {
  make_library(Newest::SmallDocument);
  gui::testing::TestWindow win = first_frame();
  ASSERT_TRUE(peek(win).library().listing_pending);
  // The rows in view, their titles read from their files.
  const auto texts = win.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Document 2"), texts.end());
  const QImage first = win.image(1);
  const uint64_t frames = win.frame_count();
  t_.run_until_parked();
  ASSERT_FALSE(peek(win).library().listing_pending);
  ASSERT_GT(win.frame_count(), frames) << "nothing was drawn once the listing was in";
  EXPECT_TRUE(win.image(1).convertToFormat(QImage::Format_RGB32) == first.convertToFormat(QImage::Format_RGB32))
      << "the window changed after its first frame";
}

// The start reads a large library until its listing is in: the printing engine's start, which
// would take the cores that reading needs, waits for that.
TEST_F(FirstListing, TheStartReadsTheLibraryUntilTheListingIsIn) {
  make_library(Newest::SmallDocument);
  gui::testing::TestWindow win = first_frame();
  ASSERT_TRUE(peek(win).library().listing_pending);
  EXPECT_TRUE(startup::reading_library(t_.app()));
  t_.run_until_parked();
  ASSERT_FALSE(peek(win).library().listing_pending);
  EXPECT_FALSE(startup::reading_library(t_.app()));
}

// A page that shows the whole listing (home, a folder's page), asked for before the listing read
// elsewhere is in, waits for it: the window's thread never reads the large library itself.
TEST_F(FirstListing, PagesThatShowTheWholeListingWaitForIt) {
  struct Case {
    std::string press;  // the element pressed
    View shows;
  };
  for (const Case& c : {Case{"nav-home", View::Home}, Case{"doc-" + kFolder, View::Folder}}) {
    SCOPED_TRACE(c.press);
    make_library(Newest::SmallDocument);
    gui::testing::TestWindow win = first_frame();
    ASSERT_TRUE(peek(win).library().listing_pending);
    // A click as the platform delivers it, before the listing read elsewhere is in.
    const auto at_bounds = win.bounds(c.press);
    ASSERT_TRUE(at_bounds);
    const gui::Point at = at_bounds->center();
    win.surface().deliver(gui::MouseMoveEvent{at, std::nullopt, {}});
    win.surface().deliver(gui::MouseDownEvent{gui::MouseButton::Left, at, {}, 1, false});
    win.surface().deliver(gui::MouseUpEvent{gui::MouseButton::Left, at, {}, 1});
    EXPECT_TRUE(peek(win).library().listing_pending) << "the listing was read on the window's thread";
    EXPECT_EQ(peek(win).pages().view, View::Document);
    t_.run_until_parked();
    const Workspace& ws = peek(win);
    EXPECT_EQ(ws.pages().view, c.shows);
    EXPECT_FALSE(ws.library().listing_pending);
    EXPECT_EQ(ws.library().listing.size(), kDocs + 1);
    for (const store::Entry& e : ws.library().listing)
      if (!e.meta.folder) EXPECT_FALSE(e.title.empty()) << e.id;
    if (c.shows == View::Folder) EXPECT_EQ(ws.library().open_folder, kFolder);
    win.window().handle().update(t_.app(), [](gui::Window& w, gui::App&) { w.remove(); });
    t_.run_until_parked();
  }
}

// The opened time of the first frame's document, as the index file on disk has it.
uint64_t opened_on_disk(const fs::path& root) {
  auto text = test_files::read(root / "index.json");
  auto index = store::parse_index(text);
  if (!index) return 0;
  auto it = index->find(doc_id(kDocs - 1));
  return it == index->end() ? 0 : it->second.opened;
}

enum class After { FirstFrame, Quit, Close };

class OpenedTime : public FirstListing, public ::testing::WithParamInterface<After> {};

// Writing the index is no part of the first frame (it follows it, off the window's thread), but
// the write is never lost.
TEST_P(OpenedTime, IsWrittenAfterTheFirstFrame) {
  make_library(Newest::SmallDocument);
  gui::testing::TestWindow win = open_main();
  ASSERT_EQ(peek(win).library().open_id, doc_id(kDocs - 1));
  EXPECT_EQ(opened_on_disk(root()), 0u) << "the index was written before the first frame";
  switch (GetParam()) {
    case After::FirstFrame:
      win.draw();
      t_.run_until_parked();
      break;
    case After::Quit: t_.app().quit(); break;
    case After::Close: EXPECT_TRUE(win.simulate_close()); break;
  }
  EXPECT_GE(opened_on_disk(root()), kStart + kDocs);
  if (GetParam() == After::FirstFrame) {
    t_.run_until_parked();
    const store::Entry* row = peek(win).library().entry(doc_id(kDocs - 1));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->meta.opened, opened_on_disk(root()));
  }
}

std::string after_name(const ::testing::TestParamInfo<After>& info) {
  const char* names[] = {"FirstFrame", "Quit", "Close"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(After, OpenedTime, ::testing::Values(After::FirstFrame, After::Quit, After::Close), after_name);

// A small library whose newest document is large, `paragraphs` of "Paragraph i." under the
// title "Large", and the store opened afresh as at a start; the document's id.
std::string large_library(workspace_fixture::WorkspaceWindow& t, int paragraphs) {
  t.doc("One");
  const std::string large = t.doc("Large", std::nullopt, 1700000100);
  model::Document d;
  d.title = model::RichText::plain("Large");
  for (int i = 0; i < paragraphs; ++i)
    d.blocks.push_back(model::Block::paragraph("Paragraph " + std::to_string(i) + " of a file large enough to be read in parts."));
  {
    store::ScopedClock at(1700000200);
    EXPECT_TRUE(t.shared().save(large, d));
  }
  EXPECT_GT(fs::file_size(t.root() / "docs" / (large + ".xml")), Workspace::OPEN_BEFORE_FIRST_FRAME);
  auto opened = store::Store::open_at(t.root());
  EXPECT_TRUE(opened) << opened.message();
  t.t_.app().set_global(shared_store::SharedStore(std::move(opened).value()));
  return large;
}

const model::Document& shown_document(const Workspace& ws, gui::App& app) {
  return ws.pages().editor->read(app).engine().document();
}

TEST_F(FirstListing, ALargeNewestDocumentShowsItsStartInTheFirstFrame) {
  // The listing would read the large file whole before the first frame, and the open once more:
  // the first frame shows the start of the document, its whole is read on another thread, and
  // the listing waits for it.
  const std::string large = large_library(*this, 6000);
  gui::testing::TestWindow win = first_frame();
  {
    const Workspace& ws = peek(win);
    EXPECT_TRUE(ws.library().listing_pending);
    EXPECT_TRUE(ws.pages().arriving);
    ASSERT_EQ(ws.library().open_id, large);
    const auto texts = win.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Large"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Paragraph 0 of a file large enough to be read in parts."),
              texts.end());
    const model::Document& start = shown_document(ws, t_.app());
    EXPECT_LT(start.blocks.size(), 6000u);
    EXPECT_EQ(ws.library().entry(large)->title, "Large");
  }
  t_.run_until_parked();
  const Workspace& ws = peek(win);
  EXPECT_FALSE(ws.pages().arriving);
  EXPECT_FALSE(ws.library().listing_pending);
  EXPECT_EQ(ws.library().listing.size(), 2u);
  EXPECT_EQ(ws.library().open_id, large);
  const model::Document& whole = shown_document(ws, t_.app());
  ASSERT_EQ(whole.blocks.size(), 6000u);
  EXPECT_EQ(whole.blocks.back().text.text, "Paragraph 5999 of a file large enough to be read in parts.");
  const auto texts = win.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Large"), texts.end());
}

// What is typed before the whole document is in lands where it was typed, and what is saved is
// the whole file: a key is kept for the whole (the window does not read it meanwhile), an input
// method's text (which comes without a key) goes into the start and is kept when the whole
// arrives; a save due meanwhile waits for the whole.
enum class Way { Key, InputMethodThenArrival, InputMethodThenSave };
class TypedEarly : public FirstListing, public ::testing::WithParamInterface<Way> {};

TEST_P(TypedEarly, LandsInPlaceAndTheWholeIsSaved) {
  const std::string large = large_library(*this, 6000);
  gui::testing::TestWindow win = first_frame();
  auto jobs = hold();
  ASSERT_TRUE(peek(win).pages().arriving);
  // The caret in the first paragraph, after "Paragraph".
  const model::BlockId first = shown_document(peek(win), t_.app()).blocks.front().id;
  auto handle = win.window().handle().downcast<Workspace>(t_.app());
  ASSERT_TRUE(handle);
  handle->update(t_.app(), [&](Workspace& ws, gui::Window&, Workspace::Cx&) {
    ws.pages().editor->update(t_.app(), [&](editor::view::Editor& ed, editor::view::Editor::Cx&) {
      ed.edit().collapse(editor::core::Pos{first, 9});
    });
  });
  const std::string before = test_files::read(root() / "docs" / (large + ".xml"));
  if (GetParam() == Way::Key) {
    win.simulate_keystrokes("x");
    // Kept for the whole, which the window's thread did not read.
    EXPECT_TRUE(peek(win).pages().arriving);
    EXPECT_EQ(shown_document(peek(win), t_.app()).blocks.front().text.text,
              "Paragraph 0 of a file large enough to be read in parts.");
  } else {
    win.simulate_input("x");
    EXPECT_TRUE(peek(win).pages().arriving);
    if (GetParam() == Way::InputMethodThenSave) {
      t_.advance_clock(std::chrono::seconds(5));
      // The save waits for the whole: the start alone is never written.
      EXPECT_TRUE(peek(win).pages().arriving);
      EXPECT_EQ(test_files::read(root() / "docs" / (large + ".xml")), before);
    }
  }
  release(std::move(jobs));
  t_.advance_clock(std::chrono::seconds(5));
  t_.run_until_parked();
  const Workspace& ws = peek(win);
  EXPECT_FALSE(ws.pages().arriving);
  const model::Document& doc = shown_document(ws, t_.app());
  ASSERT_EQ(doc.blocks.size(), 6000u);
  EXPECT_EQ(doc.blocks.front().id, first);
  EXPECT_EQ(doc.blocks.front().text.text, "Paragraphx 0 of a file large enough to be read in parts.");
  EXPECT_EQ(doc.blocks.back().text.text, "Paragraph 5999 of a file large enough to be read in parts.");
  auto saved = docxml::parse(test_files::read(root() / "docs" / (large + ".xml")));
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->blocks.size(), 6000u);
  EXPECT_EQ(saved->blocks.front().text.text, "Paragraphx 0 of a file large enough to be read in parts.");
  EXPECT_EQ(saved->blocks.back().text.text, "Paragraph 5999 of a file large enough to be read in parts.");
}

std::string way_name(const ::testing::TestParamInfo<Way>& info) {
  const char* names[] = {"Key", "InputMethodThenArrival", "InputMethodThenSave"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Before, TypedEarly,
                         ::testing::Values(Way::Key, Way::InputMethodThenArrival, Way::InputMethodThenSave), way_name);

// Where a press lands on the page: inside the given top-level block of the shown document.
gui::Point inside_block(const Workspace& ws, gui::App& app, size_t index) {
  const editor::view::Editor& ed = ws.pages().editor->read(app);
  const model::BlockId id = ed.engine().document().blocks.at(index).id;
  auto lay = ed.geometry().layouts->find(id);
  EXPECT_TRUE(lay != ed.geometry().layouts->end()) << "block " << index << " is not drawn";
  if (lay == ed.geometry().layouts->end()) return {};
  return gui::Point{lay->second.bounds.left() + 30, lay->second.bounds.top() + lay->second.bounds.size.h / 2};
}

// While another thread reads the whole (held up here, holding the arrival), the window never
// waits for it: a press lands on the start at once; keys are kept for the whole, a press after
// them waits with them, and once the whole is in each lands where it was made, in turn.
TEST_F(FirstListing, InputWhileTheWholeArrivesNeverWaitsForIt) {
  const std::string large = large_library(*this, 6000);
  gui::testing::TestWindow win = first_frame();
  auto jobs = hold();
  const std::shared_ptr<app::Arrival> arrival = peek(win).pages().arriving;
  ASSERT_TRUE(arrival);
  std::promise<void> held, go;
  std::thread reader([arrival, &held, done = go.get_future()] {
    {
      std::lock_guard lock(arrival->mu);
      held.set_value();
      // Long enough to tell a window that waits from one that does not; never reached by one
      // that does not wait.
      done.wait_for(std::chrono::seconds(20));
    }
    arrival->run();
  });
  held.get_future().wait();
  const gui::Point one = inside_block(peek(win), t_.app(), 1), two = inside_block(peek(win), t_.app(), 2);
  const model::Document& start = shown_document(peek(win), t_.app());
  const model::BlockId id1 = start.blocks[1].id, id2 = start.blocks[2].id;

  win.click_at(one);
  EXPECT_TRUE(peek(win).pages().arriving) << "the press waited for the whole";
  EXPECT_EQ(peek(win).pages().editor->read(t_.app()).engine().selection().head.block, id1);
  win.simulate_keystrokes("x");
  win.click_at(two);
  win.simulate_keystrokes("y");
  {
    const Workspace& ws = peek(win);
    EXPECT_TRUE(ws.pages().arriving);
    EXPECT_EQ(ws.pages().held.size(), 3u);
    // Nothing of them reached the start yet: the caret stays where the first press put it.
    EXPECT_EQ(ws.pages().editor->read(t_.app()).engine().selection().head.block, id1);
    EXPECT_EQ(shown_document(ws, t_.app()).blocks[1].text.text, "Paragraph 1 of a file large enough to be read in parts.");
  }

  go.set_value();
  reader.join();
  release(std::move(jobs));
  t_.run_until_parked();
  const Workspace& ws = peek(win);
  EXPECT_FALSE(ws.pages().arriving);
  EXPECT_TRUE(ws.pages().held.empty());
  const model::Document& doc = shown_document(ws, t_.app());
  ASSERT_EQ(doc.blocks.size(), 6000u);
  EXPECT_EQ(doc.blocks[1].id, id1);
  EXPECT_EQ(doc.blocks[2].id, id2);
  const std::string& t1 = doc.blocks[1].text.text;
  const std::string& t2 = doc.blocks[2].text.text;
  EXPECT_NE(t1.find('x'), std::string::npos) << t1;
  EXPECT_EQ(t1.find('y'), std::string::npos) << t1;
  EXPECT_NE(t2.find('y'), std::string::npos) << t2;
  EXPECT_EQ(t2.find('x'), std::string::npos) << t2;
  EXPECT_EQ(doc.blocks.back().text.text, "Paragraph 5999 of a file large enough to be read in parts.");
}

// A file whose start reads and whose end does not: the start goes with a clear error, and the
// file is left as it was, a key typed meanwhile included.
class DamagedLate : public FirstListing, public ::testing::WithParamInterface<bool> {};

TEST_P(DamagedLate, ReportsItAndKeepsTheFile) {
  const std::string large = large_library(*this, 6000);
  const fs::path file = root() / "docs" / (large + ".xml");
  const std::string damaged = test_files::read(file) + "<p>never closed\n";
  test_files::write(file, damaged);
  gui::testing::TestWindow win = first_frame();
  ASSERT_TRUE(peek(win).pages().arriving);
  const auto texts = win.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Large"), texts.end());
  if (GetParam()) win.simulate_keystrokes("x");
  t_.run_until_parked();
  t_.advance_clock(std::chrono::seconds(5));
  const Workspace& ws = peek(win);
  EXPECT_FALSE(ws.pages().arriving);
  EXPECT_FALSE(ws.pages().editor);
  EXPECT_FALSE(ws.library().open_id);
  ASSERT_TRUE(ws.windows().toast);
  EXPECT_TRUE(ws.windows().toast->text->starts_with("无法打开文档：")) << *ws.windows().toast->text;
  EXPECT_EQ(test_files::read(file), damaged);
}

INSTANTIATE_TEST_SUITE_P(KeyTyped, DamagedLate, ::testing::Bool());

TEST_F(FirstListing, ASmallLibraryIsListedBeforeTheFirstFrame) {
  const std::string one = doc("One");
  doc("Two", std::nullopt, 1700000100);
  gui::testing::TestWindow win = first_frame();
  EXPECT_FALSE(peek(win).library().listing_pending);
  EXPECT_EQ(peek(win).library().listing.size(), 2u);
  EXPECT_TRUE(win.exists("doc-" + one));
  // The page stands where it will stay from the first frame on.
  const QImage first = win.image(1);
  t_.run_until_parked();
  win.draw();
  EXPECT_TRUE(win.image(1).convertToFormat(QImage::Format_RGB32) == first.convertToFormat(QImage::Format_RGB32))
      << "the window changed after its first frame";
}

}  // namespace first_listing_test
