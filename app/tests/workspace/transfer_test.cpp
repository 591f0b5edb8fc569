#include <algorithm>

#include "export/commands.h"
#include "export/print_commands.h"
#include "export/printing.h"
#include "fixture.h"
#include "workspace/actions.h"
#include "workspace/transfer_host.h"

namespace transfer_test {

namespace fs = std::filesystem;

class Transfer : public workspace_fixture::WorkspaceWindow {
 public:
  gui::FakeFileDialogs& dialogs() { return *static_cast<gui::FakeFileDialogs*>(t_.platform().dialogs()); }
  void on_host(const std::function<void(transfer::Host&)>& f) {
    with([&](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) {
      app::TransferHost h(ws, w, cx);
      f(h);
    });
    w().draw();
  }
  fs::path src(const std::string& name, const std::string& text) {
    test_files::write(sources.path() / name, text);
    return sources.path() / name;
  }
  test_files::TempDir sources;
};

}  // namespace transfer_test

using transfer_test::Transfer;
namespace fs = std::filesystem;

TEST_F(Transfer, ImportDocActionImportsAsOneStepAndOpens) {
  open();
  dialogs().answer_next(std::vector<fs::path>{src("Plan.md", "# Plan\n\nsteps"), src("notes.txt", "text")});
  w().window().dispatch_action(gui::action("workspace::ImportDoc"));
  t_.run_until_parked();
  w().draw();
  app::Workspace& s = ws();
  ASSERT_FALSE(s.library().file_history.undo.empty());
  EXPECT_EQ(s.library().file_history.undo.back().label, "导入");
  EXPECT_EQ(s.library().file_history.undo.back().deltas.size(), 2u);
  ASSERT_TRUE(s.library().open_id);
  const store::Entry* e = s.library().entry(*s.library().open_id);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->title, "notes");
  EXPECT_EQ(s.pages().view, app::View::Document);
}

TEST_F(Transfer, ImportFolderActionRevealsAndShowsTheFolder) {
  open();
  test_files::write(sources.path() / "Trip/Days/one.md", "one");
  test_files::write(sources.path() / "Trip/two.md", "two");
  dialogs().answer_next(std::vector<fs::path>{sources.path() / "Trip"});
  w().window().dispatch_action(gui::action("workspace::ImportFolder"));
  t_.run_until_parked();
  app::Workspace& s = ws();
  ASSERT_FALSE(dialogs().path_prompts().empty());
  EXPECT_TRUE(dialogs().path_prompts().back().directories);
  // Opening the folder's page may add the one-time preparation of manual order after it.
  EXPECT_TRUE(std::any_of(s.library().file_history.undo.begin(), s.library().file_history.undo.end(),
                          [](const file_history::Record& r) { return r.label == "导入文件夹"; }));
  EXPECT_EQ(s.pages().view, app::View::Folder);
  ASSERT_TRUE(s.library().open_folder);
  EXPECT_EQ(s.library().entry(*s.library().open_folder)->title, "Trip");
}

TEST_F(Transfer, EscapeClosesTheExportDialogAndThePopover) {
  const std::string id = doc("Report");
  open();
  on_host([&](transfer::Host& h) { h.try_open(id); });
  on_host([&](transfer::Host& h) { transfer::open_export_md(h, id); });
  EXPECT_TRUE(w().exists("export-md"));
  w().simulate_keystrokes("escape");
  w().draw();
  EXPECT_FALSE(ws().menus().export_dialog);

  on_host([](transfer::Host& h) { docinfo::open_doc_info(h); });
  ASSERT_TRUE(ws().menus().doc_info);
  EXPECT_EQ(ws().menus().doc_info->words, 1);  // the title; the body is empty
  EXPECT_TRUE(w().exists("doc-info"));
  w().simulate_keystrokes("escape");
  w().draw();
  EXPECT_FALSE(ws().menus().doc_info);
}

namespace transfer_test {

// The menu's "Import Folder…" twice with the pointer over the page: the popup and each folder
// dialog open between events while the platform delivers leave and focus events, and each
// chosen folder is imported.
TEST_F(Transfer, ImportFolderTwiceFromTheMenuPopupOverThePage) {
  const std::string id = doc("Page");
  open();
  app::set_menus(t_.app());
  on_host([&](transfer::Host& h) { h.try_open(id); });
  const gui::Point over_page{800, 400};
  w().move_mouse_to(over_page);
  gui::testing::TestWindowSurface& s = w().surface();
  bool inside_update = false;
  t_.platform().while_modal_opens_ = [&] {
    inside_update |= t_.app().busy();
    s.deliver(gui::MouseExitEvent{});
    s.deliver_focus(false);
    s.deliver_focus(true);
    s.deliver(gui::MouseMoveEvent{over_page, std::nullopt, {}});
  };
  // First by the header's menu button; then, the folder's page open, by F10 as the window
  // hands it over.
  struct Step {
    const char* name;
    bool by_button;
  };
  for (const Step& step : {Step{"Trip", true}, Step{"Work", false}}) {
    const char* name = step.name;
    test_files::write(sources.path() / name / "one.md", "one");
    dialogs().answer_next(std::vector<fs::path>{sources.path() / name});
    t_.platform().menu_picks_.push_back("导入文件夹…");
    if (step.by_button) w().click("app-menu");
    else s.callbacks.menu();
    t_.run_until_parked();
    w().draw();
    ASSERT_TRUE(ws().library().open_folder) << name;
    EXPECT_EQ(ws().library().entry(*ws().library().open_folder)->title, name);
  }
  EXPECT_EQ(t_.platform().menu_popups_.size(), 2u);
  EXPECT_EQ(t_.platform().modals_opened_, 4) << "two popups, two folder dialogs";
  EXPECT_FALSE(inside_update);
}

// The download sub-menu of the sidebar's row menu and of the open document's menu: PDF asks where
// to save that document, Markdown opens the export dialog, and either closes the menu.
TEST_F(Transfer, BothDownloadMenusExportTheirDocument) {
  const std::string d = doc("Plan");
  open();
  struct Case {
    const char* menu;  // "rm" for the row menu, "dm" for the document menu
    const char* item;
  } cases[] = {{"rm", "pdf"}, {"rm", "md"}, {"dm", "pdf"}, {"dm", "md"}};
  for (const Case& c : cases) {
    const std::string prefix = c.menu;
    SCOPED_TRACE(prefix + "-" + c.item);
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      s.testing().menus.export_dialog.reset();
      if (prefix == "rm") s.testing().menus.row_menu = sidebar::RowMenuRequest{d, {300, 200}, false, false, 0};
      else s.testing().menus.doc_menu_open = true;
      cx.notify();
    });
    w().move_mouse_to(w().bounds(prefix + "-download")->center());
    t_.run_until_parked();
    ASSERT_TRUE(w().exists(prefix + "-download-menu"));
    const size_t prompts = dialogs().new_path_prompts().size();
    w().click(prefix + "-" + c.item);
    t_.run_until_parked();
    w().draw();
    EXPECT_FALSE(ws().menus().row_menu);
    EXPECT_FALSE(ws().menus().doc_menu_open);
    if (std::string_view(c.item) == "pdf") {
      ASSERT_EQ(dialogs().new_path_prompts().size(), prompts + 1);
      EXPECT_EQ(dialogs().new_path_prompts().back().suggested_name, "Plan.pdf");
      EXPECT_FALSE(ws().menus().export_dialog);
    } else {
      EXPECT_EQ(dialogs().new_path_prompts().size(), prompts);
      EXPECT_TRUE(ws().menus().export_dialog);
    }
  }
}

TEST_F(Transfer, AnExportUnderWayKeepsItsToastUntilItIsStopped) {
  const std::string d = doc("Plan");
  open();
  on_host([&](transfer::Host& h) { h.try_open(d); });
  std::vector<std::function<void(printing::Outcome)>> jobs;
  bool stopped = false;
  printing::set_engine([&](printing::Request r, std::function<void(printing::Outcome)> done) {
    jobs.push_back(done);
    r.stop->on_ask([&stopped, done] {
      stopped = true;
      done(printing::Outcome{true, false, {}});
    });
  });
  dialogs().answer_next(std::vector<fs::path>{sources.path() / "Plan.pdf"});
  on_host([&](transfer::Host& h) { transfer::export_pdf(h, d); });
  t_.run_until_parked();
  w().draw();
  ASSERT_EQ(jobs.size(), 1u);
  // Long after a toast would have gone, the window still says the export runs.
  t_.advance_clock(std::chrono::seconds(30));
  w().draw();
  ASSERT_TRUE(w().exists("toast"));
  EXPECT_EQ(w().texts("toast"), (std::vector<std::string>{"正在导出文档：生成 PDF", "取消"}));
  w().click("toast-cancel");
  t_.run_until_parked();
  w().draw();
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(w().exists("toast")) << "stopped, it goes without a word";
  EXPECT_FALSE(fs::exists(sources.path() / "Plan.pdf"));
  printing::set_engine({});
}

// After Save the window's thread only shows the export's toast: the output file beside the target
// is made by a background job (a folder read and a file made, which a slow disk stretches), and
// the engine gets the job once a frame with the toast has been presented.
TEST_F(Transfer, AnExportMakesItsOutputFileOffTheWindowsThreadAfterItsToastIsShown) {
  const std::string d = doc("Plan");
  open();
  on_host([&](transfer::Host& h) { h.try_open(d); });
  std::optional<fs::path> given;
  uint64_t presents_at_start = 0;
  printing::set_engine([&](printing::Request r, std::function<void(printing::Outcome)> done) {
    given = r.pdf;
    presents_at_start = w().surface().presents_;
    done(printing::Outcome{true, false, {}});
  });
  auto temps = [&] {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(sources.path())) n += transfer::is_output_temp(e.path().filename().native());
    return n;
  };
  dialogs().answer_next(std::vector<fs::path>{sources.path() / "Plan.pdf"});
  const uint64_t presents = w().surface().presents_;
  start([&](app::Workspace& ws, gui::Window& win, app::Workspace::Cx& cx) {
    app::TransferHost h(ws, win, cx);
    transfer::export_pdf(h, d);
  });
  ASSERT_FALSE(given);
  // One unit of work at a time, noting which one made the file.
  auto& p = t_.platform();
  std::optional<bool> made_in_background;
  for (int guard = 0; guard < 10000 && !given; ++guard) {
    const bool background = p.posts_.empty() && !p.background_.empty();
    const size_t before = temps();
    if (p.run_one()) {
      if (!made_in_background && temps() > before) made_in_background = background;
      continue;
    }
    t_.app().flush_effects();
    if (!p.posts_.empty()) continue;
    if (w().window().dirty()) {
      w().draw();
      continue;
    }
    p.clock_.advance(std::chrono::milliseconds(10));
    p.fire_timers_due(t_.now());
  }
  ASSERT_TRUE(given);
  EXPECT_EQ(made_in_background, std::optional<bool>(true));
  EXPECT_GT(presents_at_start, presents) << "the toast's frame was presented first";
  t_.run_until_parked();
  EXPECT_FALSE(fs::exists(*given)) << "an export not done leaves no file";
  EXPECT_EQ(temps(), 0u);
  printing::set_engine({});
}

}  // namespace transfer_test

// The home page's import menu opens over the sort button and the folder cards: a click on any
// of its rows asks for files or a folder and does nothing else, also where it lies over them.
TEST_F(Transfer, AClickOnAnImportRowReachesNoControlUnderIt) {
  for (int i = 0; i < 6; ++i) folder("Folder " + std::to_string(i));
  open();
  settings::ENGLISH = true;
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(app::View::Home, cx); });
  w().draw();
  int over_sort = 0;
  for (const char* row : {"import-md", "import-folder", "import-xml"}) {
    w().click("home-import");
    w().draw();
    ASSERT_TRUE(w().exists(row)) << row;
    const gui::Bounds r = *w().bounds(row);
    const gui::Bounds both = r.intersect(*w().bounds("home-sort"));
    over_sort += both.empty() ? 0 : 1;
    const size_t prompts = dialogs().path_prompts().size();
    w().click_at(both.empty() ? r.center() : both.center());
    t_.run_until_parked();
    w().draw();
    EXPECT_EQ(dialogs().path_prompts().size(), prompts + 1) << row;
    EXPECT_FALSE(w().exists("import-items")) << row;
    EXPECT_FALSE(w().exists("sort-menu")) << row;
    EXPECT_EQ(ws().pages().view, app::View::Home) << row;
  }
  EXPECT_GT(over_sort, 0) << "no row lay over the sort button";
}
