// File dialogs opened by mouse and by keys with the pointer over the page, while the platform
// tells the window the pointer left and the focus went as the dialog opens (and back as it
// closes): the dialog opens after the handler has finished, the page hears those events as
// ordinary ones, and the chosen file arrives.
#include <QImage>

#include "editor/media/lightbox.h"
#include "fixture.h"
#include "editor/media/file_ui.h"

namespace over_page_test {

namespace fs = std::filesystem;
using Tag = model::BlockKind::Tag;
using Ed = ed_test::Editor;

class OverPage : public files_test::FilesTest {
 protected:
  bool opened_inside_update = false;

  // The pointer rests on the page; each modal window that opens sends leave, focus out, focus in
  // and enter to the window before returning, as Qt does.
  void pointer_on_page() {
    const gui::Point at{450, 420};
    w->move_mouse_to(at);
    gui::testing::TestWindowSurface& s = w->surface();
    t.platform().while_modal_opens_ = [this, &s, at] {
      opened_inside_update |= t.app().busy();
      s.deliver(gui::MouseExitEvent{});
      s.deliver_focus(false);
      s.deliver_focus(true);
      s.deliver(gui::MouseMoveEvent{at, std::nullopt, {}});
    };
  }
  void slash(const std::string& query) {
    type("/");
    type(query);
    draw();
    ASSERT_TRUE(get().menus().slash()) << query;
  }
};

TEST_F(OverPage, TheSlashMenuInsertsThePickedFile) {
  struct Case {
    const char* name;
    const char* query;
    bool click;  // else Enter
    const char* file;
    Tag tag;
  };
  const Case cases[] = {
      {"/image, Enter", "image", false, "a.png", Tag::Image},
      {"/image, click", "image", true, "a.png", Tag::Image},
      {"/file, Enter", "file", false, "report.pdf", Tag::File},
      {"/file, click", "file", true, "report.pdf", Tag::File},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(ed_test::doc("T", {ed_test::para("")}));
    caret(top(0), 0);
    draw();
    pointer_on_page();
    const std::string bytes = c.tag == Tag::Image ? pictures_test::encoded(8, 8) : std::string("%PDF-1.4");
    t.platform().dialogs_.answer_next(std::vector<fs::path>{write(outside(), c.file, bytes)});
    const int before = t.platform().modals_opened_;
    slash(c.query);
    if (c.click) w->click(gui::ElementId("slash", 0));
    else keys("enter");
    t.run_until_parked();
    EXPECT_EQ(t.platform().modals_opened_, before + 1);
    EXPECT_FALSE(opened_inside_update);
    ASSERT_FALSE(core().document().blocks.empty());
    EXPECT_EQ(core().document().blocks[0].kind.tag(), c.tag);
  }
  fs::remove_all(outside());
}

TEST_F(OverPage, TheCoverUploadAndTheViewerDownloadAnswer) {
  open(ed_test::doc("T", {ed_test::para("p")}), {900, 900});
  draw();
  pointer_on_page();
  // The cover panel's upload tab, then its button.
  t.platform().dialogs_.answer_next(std::vector<fs::path>{write(outside(), "wide.png", pictures_test::encoded(40, 10))});
  w->click("add-doc-cover");
  draw();
  w->click("cover-tab-upload");
  draw();
  w->click("cover-upload");
  t.run_until_parked();
  ASSERT_TRUE(core().document().cover);
  EXPECT_TRUE(editor::file::in_library(core().document().cover->src));

  // The viewer of a picture, its download button.
  const fs::path pic = write(outside(), "pic.png", pictures_test::encoded(30, 20));
  open(ed_test::doc("T", {ed_test::of(model::BlockKind::Image{"src", pic.string(), {}, {}, {}, {}})}), {900, 900});
  draw();
  pointer_on_page();
  act([&](Ed& e, gui::Window& win, Ed::Cx& cx) { editor::image::open_lightbox(e, top(0), win, cx); });
  t.advance_clock(std::chrono::milliseconds(400));
  draw();
  const fs::path saved = outside() / "saved.png";
  t.platform().dialogs_.answer_next(std::vector<fs::path>{saved});
  w->click("lb-download");
  t.run_until_parked();
  EXPECT_EQ(QImage(QString::fromStdString(saved.string())).size(), QSize(30, 20));
  EXPECT_FALSE(opened_inside_update);
  fs::remove_all(outside());
}

}  // namespace over_page_test
