// A Markdown file whose one line is too long to edit: it opens read-only, in parts, with the
// reason; switching to editing is refused with it, and the file is never written back.
#include <chrono>
#include <string>

#include "editor/view/editor.h"
#include "richtext/long_text.h"
#include "workspace/fixture.h"

namespace long_text_file_test {

using editor::view::Editor;
using workspace_fixture::WorkspaceWindow;
namespace fs = std::filesystem;

class LongTextFile : public WorkspaceWindow {};

TEST_F(LongTextFile, ALineTooLongToEditIsShownInPartsAndItsFileKept) {
  test_files::TempDir outside;
  const fs::path file = outside / "Dump.md";
  std::string line;
  while (line.size() <= editor::text::LONG_TEXT_LIMIT + 100000) line += "wordxxxxx ";
  line.pop_back();
  test_files::write(file, line + "\n");
  const std::string other = doc("Plan");
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_paths({file}, w, cx); });
  ASSERT_TRUE(ws().library().open_id);
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Info);
  EXPECT_TRUE(ws().windows().toast->text->starts_with("这份文档有一段文字长达 4.1 MB"))
      << *ws().windows().toast->text;
  auto shown = [&] {
    model::RichText all;
    size_t blocks = 0;
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
      const Editor& ed = s.pages().editor->read(t_.app());
      EXPECT_TRUE(ed.reading());
      for (const model::Block& b : ed.engine().document().blocks) all.append(b.text);
      blocks = ed.engine().document().blocks.size();
    });
    return std::pair{all.text, blocks};
  };
  const auto [text, parts] = shown();
  EXPECT_EQ(text, line);
  EXPECT_GT(parts, 1u);

  // Editing is refused with the reason, from the mode menu and from the E key alike.
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.set_mode(false, w, cx); });
  EXPECT_EQ(*ws().windows().toast->text, "这份文档有一段文字过长，只能阅读，改动不会保存。");
  caret_to_body();
  w().simulate_keystrokes("e");
  t_.run_until_parked();
  EXPECT_EQ(*ws().windows().toast->text, "这份文档有一段文字过长，只能阅读，改动不会保存。");
  w().simulate_keystrokes("x backspace");
  t_.run_until_parked();
  EXPECT_EQ(shown().first, line);
  // Well past the longest save delay the file is as it was.
  t_.advance_clock(std::chrono::seconds(3));
  t_.run_until_parked();
  EXPECT_FALSE(ws().saving().unsaved);
  EXPECT_EQ(test_files::read(file), line + "\n");

  // Another document opens for editing as ever.
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.try_open(other, w, cx); });
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    EXPECT_FALSE(s.pages().editor->read(t_.app()).reading());
  });
}

}  // namespace long_text_file_test
