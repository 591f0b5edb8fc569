// A key in the document leaves the sidebar as it was: it is put back, not built again.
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
  for (const char* key : {"a", "b"}) {
    SCOPED_TRACE(key);
    type(key);
    EXPECT_EQ(w().window().subtrees_built(), 0u);
    EXPECT_EQ(w().window().subtrees_reused(), 1u);
    EXPECT_EQ(w().texts(gui::ElementId("sidebar")), rows);
  }
  EXPECT_NE(ws().pages().editor->read(t_.app()).engine().document().plain_text().find("ab"), std::string::npos);
}

}  // namespace resting_sidebar_test
