// Panels of the open document in the window: they open over the page, never over the sidebar
// beside it.
#include "editor/view/editor.h"
#include "workspace/fixture.h"

namespace overlay_room_test {

using editor::view::Editor;
using workspace_fixture::WorkspaceWindow;

class OverlayRoom : public WorkspaceWindow {};

// A reminder at the start of a line in a narrow window: its picker, centred on the chip, would
// reach over the sidebar's edge; it keeps to the page.
TEST_F(OverlayRoom, TheReminderPickerKeepsOffTheSidebar) {
  doc("Plan");
  open({900, 700});
  ASSERT_TRUE(ws().sidebar().sidebar_shown);
  caret_to_body();
  std::optional<model::BlockId> block;
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    s.pages().editor->update(t_.app(), [&](Editor& ed, Editor::Cx&) {
      model::InlineReminder r;
      r.expire_time = r.notify_time = 1767225600000;
      auto at = ed.edit().insert_reminder(r);
      ASSERT_TRUE(at);
      block = at->first;
    });
  });
  ASSERT_TRUE(block);
  w().draw();
  std::optional<gui::Bounds> chip;
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    const Editor& ed = s.pages().editor->read(t_.app());
    const auto& chips = ed.geometry().layouts->at(*block).chips;
    ASSERT_FALSE(chips.empty());
    chip = chips.front().rect;
  });
  ASSERT_TRUE(chip);
  w().click_at(chip->center());
  t_.run_until_parked();
  w().draw();
  const auto picker = w().bounds("rm-popover");
  const auto sidebar = w().bounds("sidebar");
  ASSERT_TRUE(picker);
  ASSERT_TRUE(sidebar);
  EXPECT_GE(picker->left(), sidebar->right()) << "the picker's left edge lies over the sidebar";
}

}  // namespace overlay_room_test
