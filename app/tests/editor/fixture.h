/*
 * Gives each editor test a headless application with one editor in it, and helpers that drive it
 * and read it back. A test calls open first, which builds the document's editor, subscribes to its
 * events, installs the hand-moved clock and focuses the editor; helpers that use the window or the
 * editor rely on that. Input goes through the simulated window or through an entity update, and
 * each helper then runs the application until it is idle, so checks see settled state. Opening
 * again within a test replaces the window and empties the recorded events.
 */
#pragma once
// An editor shown as the root view of a headless window, with the editor's key table
// bound, its events recorded, a hand-moved typing clock, the library in a temporary
// folder, and small document builders.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/localize.h"
#include "editor/emoji/emoji.h"
#include "editor/render/features.h"
#include "editor/view/editor.h"
#include "editor/view/editor_keys.h"
#include "gui.h"
#include "model/time.h"
#include "testing/test_platform.h"

namespace ed_test {

using editor::view::Editor;
using editor::view::EditorEvent;
using model::Block;
using model::BlockId;
using K = model::BlockKind;

inline Block para(const std::string& s = "") { return Block::paragraph(s); }
inline Block of(K kind, const std::string& s = "", std::vector<Block> kids = {}) {
  Block b(std::move(kind), model::RichText::plain(s));
  b.children = std::move(kids);
  return b;
}
inline Block heading(uint8_t level, const std::string& s) { return of(K::Heading{level, false}, s); }
inline Block code(const std::string& s) { return of(K::Code{}, s); }
inline Block image_block() { return of(K::Image{"src", "a.png", {}, {}, {}, {}}); }
// Each cell holds one paragraph named after its row and column, counted from zero: in a table of 2
// by 2 the lower left cell reads "c10".
inline Block table(size_t rows, size_t cols) {
  model::Table t;
  t.widths.assign(cols, 100.f);
  for (size_t r = 0; r < rows; ++r) {
    std::vector<model::TableCell> row;
    for (size_t c = 0; c < cols; ++c) {
      model::TableCell cell;
      cell.blocks.push_back(para("c" + std::to_string(r) + std::to_string(c)));
      row.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  return of(K{std::move(t)});
}
inline model::Document doc(const std::string& title, std::vector<Block> blocks) {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks = std::move(blocks);
  return d;
}

// The library root for one test (VELTO_MD_HOME), removed afterwards.
struct TempLibrary {
  std::filesystem::path root;
  // Empty when the variable was not set, which the destructor must tell apart from a set value so
  // that it can unset it again.
  std::optional<std::string> previous;
  TempLibrary() {
    if (const char* p = std::getenv("VELTO_MD_HOME")) previous = p;
    // The process id keeps test processes running side by side apart, and the counter keeps the
    // tests within one process apart.
    root = std::filesystem::temp_directory_path() /
           ("velto-editor-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(root);
    ::setenv("VELTO_MD_HOME", root.c_str(), 1);
    // Emoji state outlives a single test, so it is reset once the variable points to the new
    // folder and again after the old value is back.
    editor::emoji::reset_for_tests();
  }
  ~TempLibrary() {
    std::error_code ec;
    // The overload with an error code does not throw on a file system error, which in a destructor
    // would end the process.
    std::filesystem::remove_all(root, ec);
    if (previous) ::setenv("VELTO_MD_HOME", previous->c_str(), 1);
    else ::unsetenv("VELTO_MD_HOME");
    editor::emoji::reset_for_tests();
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

class EditorTest : public ::testing::Test {
 protected:
  // Declared first, so the folder and the variable are in place before the application is built
  // and stay until the window and the application are gone.
  TempLibrary library;
  gui::testing::TestApp t;
  std::optional<gui::testing::TestWindow> w;
  gui::Entity<Editor> ed;
  std::vector<EditorEvent> events;
  gui::Subscription events_sub;
  // Shared with the clock function given to the editor, so that function stays valid however long
  // the editor keeps it.
  std::shared_ptr<editor::core::Instant> now = std::make_shared<editor::core::Instant>();

  void SetUp() override {
    ::unsetenv("TPX_NOBLINK");
    // A process-wide setting, set here so that no test depends on what an earlier one left.
    settings::ENGLISH.store(false);
    timeutil::set_clock({});
    timeutil::set_offset({});
    editor::keymap::bind_keys(t.app());
  }
  void TearDown() override {
    timeutil::set_clock({});
    timeutil::set_offset({});
  }

  // Opens the editor of `d` as the window's root view and gives it the focus.
  void open(model::Document d, gui::Size size = {900, 700},
            editor::view::Features features = editor::render::all_features()) {
    events.clear();
    // Held by a shared pointer so that the window's callback stays copyable while the document can
    // still be moved out of it into the editor.
    auto document = std::make_shared<model::Document>(std::move(d));
    w.emplace(t.open_window<Editor>(size, [this, document, features](gui::Window& win, gui::App& app) {
      ed = app.new_entity<Editor>([&](Editor::Cx& cx) {
        return Editor(std::move(*document), store::PageWidth::Standard, features, win, cx);
      });
      return ed;
    }));
    // Assigning here drops the subscription to the editor of an earlier open, so the list holds
    // events of the current editor only.
    events_sub = t.app().subscribe_entity<EditorEvent>(
        ed.id(), [this](const EditorEvent& e, gui::App&) { events.push_back(e); });
    auto clock = now;
    update([&](Editor& e, Editor::Cx&) { e.edit().set_clock([clock] { return *clock; }); });
    // Simulated keys and text go to whatever has the focus, so without this they would not reach
    // the editor.
    w->window().focus(get().focus_handle());
    t.run_until_parked();
  }

  const Editor& get() { return ed.read(t.app()); }
  const editor::core::Core& core() { return get().engine(); }
  template <class F>
  void update(F&& f) {
    ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) { f(e, cx); });
    t.run_until_parked();
  }
  // Runs f with the editor and its window, as an action listener would.
  template <class F>
  void act(F&& f) {
    ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) { f(e, w->window(), cx); });
    t.run_until_parked();
  }
  void keys(std::string_view strokes) {
    w->simulate_keystrokes(strokes);
    t.run_until_parked();
  }
  void type(std::string_view text) {
    w->simulate_input(text);
    t.run_until_parked();
  }
  // Time stands still unless a test calls this; keystrokes without it in between count as typed at
  // the same instant.
  void advance_typing_clock(int ms) { *now += std::chrono::milliseconds(ms); }

  // Caret at (block, offset); none for the title.
  void caret(std::optional<BlockId> block, size_t offset) { select(block, offset, block, offset); }
  // Offsets are bytes and the ends may be in either order, the head being the moving one. Any
  // block selection is cleared, and coalescing is stopped so that text typed next is not joined to
  // the undo step before it.
  void select(std::optional<BlockId> ab, size_t ao, std::optional<BlockId> hb, size_t ho) {
    update([&](Editor& e, Editor::Cx&) {
      e.edit().set_anchor({ab, ao});
      e.edit().set_head({hb, ho});
      e.edit().clear_block_sel();
      e.edit().stop_coalescing();
    });
  }
  const model::Block* block(BlockId id) { return core().block(id); }
  // Returns a marker that no test text uses when the block has no text, so a wrong id fails a
  // comparison instead of dereferencing null.
  std::string text_of(std::optional<BlockId> id) {
    const model::RichText* rt = core().text_of(id);
    return rt ? rt->text : std::string("<none>");
  }
  // Read afresh from the current document, so the same index can name another block after a split,
  // a merge or a new open; keep the id to follow one block. An index past the end throws.
  BlockId top(size_t i) { return core().document().blocks.at(i).id; }
  size_t changed_events() {
    size_t n = 0;
    for (const auto& e : events) n += e.is<EditorEvent::Changed>();
    return n;
  }
};

}  // namespace ed_test
