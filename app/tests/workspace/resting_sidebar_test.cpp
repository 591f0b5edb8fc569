// A key in the document leaves the sidebar as it was: it is put back, not built again, and the
// listing it is drawn from is not touched (its rows are not walked on a key's frame).
#include "workspace/fixture.h"

namespace resting_sidebar_test {

using workspace_fixture::WorkspaceWindow;

class RestingSidebar : public WorkspaceWindow {};

TEST_F(RestingSidebar, AKeyInTheDocumentDoesNotBuildTheSidebar) {
  doc("Other");
  doc("Plan");
  workspace_fixture::bind_all(t_.app());
  open();
  caret_to_body();
  t_.advance_clock(std::chrono::seconds(2));
  w().draw();
  const auto rows = w().texts(gui::ElementId("sidebar"));
  ASSERT_FALSE(rows.empty());
  const uint64_t version = ws().library().listing.version();
  for (const char* key : {"a", "b"}) {
    SCOPED_TRACE(key);
    type(key);
    EXPECT_EQ(ws().library().listing.version(), version);
    EXPECT_EQ(w().window().subtrees_built(), 0u);
    EXPECT_EQ(w().window().subtrees_reused(), 1u);
    EXPECT_EQ(w().texts(gui::ElementId("sidebar")), rows);
  }
  EXPECT_NE(ws().pages().editor->read(t_.app()).engine().document().plain_text().find("ab"), std::string::npos);
}

TEST_F(RestingSidebar, AKeyInTheTitleShowsInItsRowAtOnce) {
  doc("Other");
  doc("Plan");
  workspace_fixture::bind_all(t_.app());
  open();
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    s.pages().editor->update(t_.app(), [](editor::view::Editor& ed, editor::view::Editor::Cx&) {
      ed.edit().collapse(editor::core::Pos{std::nullopt, ed.edit().document().title.text.size()});
    });
  });
  t_.advance_clock(std::chrono::seconds(2));
  w().draw();
  const uint64_t version = ws().library().listing.version();
  const std::string title = ws().pages().editor->read(t_.app()).engine().document().title.text;
  type("s");
  ASSERT_EQ(ws().pages().editor->read(t_.app()).engine().document().title.text, title + "s");
  EXPECT_NE(ws().library().listing.version(), version);
  // The row's text comes in as the rows settle.
  for (int i = 0; i < 30; ++i) {
    t_.advance_clock(std::chrono::milliseconds(16));
    w().draw();
  }
  const auto rows = w().texts(gui::ElementId("sidebar"));
  EXPECT_NE(std::find(rows.begin(), rows.end(), title + "s"), rows.end());
  EXPECT_EQ(std::find(rows.begin(), rows.end(), title), rows.end());
}

}  // namespace resting_sidebar_test
