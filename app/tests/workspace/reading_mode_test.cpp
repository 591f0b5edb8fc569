// Reading mode in the window: a change that still reaches the document (here through a
// panel's colour choice) is restored with the notice and never saved.
#include "workspace/fixture.h"
#include "editor/render/reading.h"

namespace reading_mode_test {

using workspace_fixture::WorkspaceWindow;
using editor::view::Editor;

class ReadingWindow : public WorkspaceWindow {};

TEST_F(ReadingWindow, PanelChangeIsRestoredAndNotSaved) {
  const std::string id = doc("Plan");
  open();
  caret_to_body();
  std::optional<model::Document> before;
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx&) {
    s.pages().editor->update(t_.app(), [&](Editor& ed, Editor::Cx& cx) {
      editor::reading::set_read_only(ed, true, cx);
      before = ed.engine().document();
      ed.set_block_bg(ed.engine().document().blocks.front().id, "light-red", win, cx);
    });
  });
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    const Editor& ed = s.pages().editor->read(t_.app());
    EXPECT_TRUE(ed.engine().document() == *before);
    ASSERT_TRUE(ed.toast().has_value());
    EXPECT_EQ(ed.toast()->message, "当前为阅读模式，请切换为编辑模式后重试");
  });
  // Well past the longest save delay nothing was written or is waiting.
  t_.advance_clock(std::chrono::seconds(3));
  t_.run_until_parked();
  EXPECT_FALSE(ws().saving().unsaved);
  EXPECT_NE(ws().saving().save_status.kind, app::SaveStatus::Kind::Pending);
}

}  // namespace reading_mode_test
