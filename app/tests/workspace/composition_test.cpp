// An input method's composition in a document window: it is shown where it is typed, but
// never saved and never read as the document's title or text until it is committed.
#include "workspace/fixture.h"

namespace composition_test {

using workspace_fixture::WorkspaceWindow;
using namespace std::chrono_literals;

class ComposingInADocument : public WorkspaceWindow {
 public:
  void SetUp() override {
    WorkspaceWindow::SetUp();
    id = doc("Plan");
    open();
    ASSERT_EQ(ws().library().open_id, id);
  }
  // The caret at the end of the title (true) or at the start of the first block.
  void caret_in(bool title) {
    if (!title) return caret_to_body();
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
      s.pages().editor->update(t_.app(), [](editor::view::Editor& ed, editor::view::Editor::Cx&) {
        ed.edit().collapse(editor::core::Pos{std::nullopt, ed.edit().document().title.size()});
      });
    });
  }
  // Lets every pending save happen.
  void settle() {
    t_.advance_clock(5s);
    t_.run_until_parked();
  }
  // The file, the window's title, the library's entry, and the texts the window draws
  // besides the one being typed in.
  bool anywhere(std::string_view s) {
    auto loaded = shared().load(id);
    EXPECT_TRUE(loaded);
    bool found = loaded && (loaded->plain_text().find(s) != std::string::npos ||
                            loaded->title.text.find(s) != std::string::npos);
    // Drawn once where it is typed; anywhere else (the header, the sidebar) is too many.
    size_t drawn = 0;
    for (const std::string& t : w().texts()) drawn += t.find(s) != std::string::npos;
    found = found || drawn > 1;
    found = found || w().surface().title_.find(s) != std::string::npos;
    found = found || ws().library().entry(id)->title.find(s) != std::string::npos;
    return found;
  }
  std::string id;
};

TEST_F(ComposingInADocument, TheCompositionIsNeverSavedNorShownAsTheTitle) {
  for (bool title : {false, true}) {
    SCOPED_TRACE(title ? "title" : "body");
    caret_in(title);
    type(title ? "x" : "y");  // a save is due
    w().simulate_compose("ni");
    w().simulate_compose("ni hao");
    settle();
    auto saved = shared().load(id);
    ASSERT_TRUE(saved);
    EXPECT_NE((title ? saved->title.text : saved->plain_text()).find(title ? "Planx" : "y"), std::string::npos)
        << "what was typed before is saved";
    EXPECT_FALSE(anywhere("ni hao"));
    EXPECT_FALSE(anywhere("hao"));
    w().simulate_commit(title ? "你好" : "世界");
    settle();
    saved = shared().load(id);
    ASSERT_TRUE(saved);
    EXPECT_NE((title ? saved->title.text : saved->plain_text()).find(title ? "Planx你好" : "y世界"), std::string::npos);
    EXPECT_FALSE(anywhere("hao"));
  }
}

}  // namespace composition_test
