/*
 * Drives the import menu, the import and export flows and the document info popover through a test
 * window with scripted file dialogs. Most tests run a transfer function inside with(), call
 * settle(), and then read what the pane recorded: steps, calls, toasts and whichever dialog is
 * open. A dialog answer has to be queued before the action that asks for it; without one the panel
 * counts as cancelled. Toasts and labels are compared word for word, in Chinese unless the test
 * switches settings::ENGLISH on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/localize.h"
#include "harness.h"

namespace export_window_test {

namespace fs = std::filesystem;
using Pane = transfer::Standalone;
using ExportWindow = harness::Window;

// Folders are left out, so the difference between two counts is the number of documents an import
// added.
size_t documents(const std::vector<store::Entry>& listing) {
  size_t n = 0;
  for (const auto& e : listing) n += e.meta.folder ? 0 : 1;
  return n;
}

}  // namespace export_window_test

using namespace export_window_test;

TEST_F(ExportWindow, ImportMenuOpensAndCloses) {
  w().draw();
  w().click("home-import");
  w().draw();
  ASSERT_TRUE(pane().import_menu.open);
  EXPECT_FALSE(pane().import_menu.open->parent);
  EXPECT_TRUE(w().exists("import-items"));
  EXPECT_EQ(w().within("import-items").texts(),
            (std::vector<std::string>{"导入 Markdown 文件…", "导入文件夹…", "导入 DocxXML…"}));
  w().click("home-import");  // the second click closes it
  w().draw();
  EXPECT_FALSE(pane().import_menu.open);
  EXPECT_FALSE(w().exists("import-items"));

  w().click("home-import");
  w().draw();
  // A press is enough to close the list; no release is sent.
  w().mouse_down_at({20, 600});  // anywhere outside the list
  w().draw();
  EXPECT_FALSE(pane().import_menu.open);
}

// The folder row asks for a directory and so carries no filters. The Markdown row is narrower than
// the general import panel, which also offers mark and txt.
TEST_F(ExportWindow, ImportMenuRowOpensItsPanel) {
  struct Case {
    const char* row;
    bool files, directories, multiple;
    std::vector<std::string> extensions;
  } cases[] = {
      {"import-md", true, false, true, {"md", "markdown", "mdown"}},
      {"import-folder", false, true, false, {}},
      {"import-xml", true, false, true, {"xml"}},
  };
  for (const auto& c : cases) {
    w().click("home-import");
    w().draw();
    w().click(c.row);
    settle();
    EXPECT_FALSE(pane().import_menu.open) << c.row;
    ASSERT_FALSE(dialogs().path_prompts().empty());
    // Prompts pile up over the loop, so the newest one belongs to this row.
    const gui::PathPrompt& p = dialogs().path_prompts().back();
    EXPECT_EQ(p.files, c.files) << c.row;
    EXPECT_EQ(p.directories, c.directories) << c.row;
    EXPECT_EQ(p.multiple, c.multiple) << c.row;
    EXPECT_EQ(p.prompt, "导入");
    std::vector<std::string> ext;
    for (const auto& f : p.filters) ext.insert(ext.end(), f.extensions.begin(), f.extensions.end());
    EXPECT_EQ(ext, c.extensions) << c.row;
  }
  EXPECT_TRUE(pane().steps.empty());  // every panel was cancelled
}

TEST_F(ExportWindow, ImportFilesIsOneStepAndOpensTheLast) {
  // The listing may hold documents already, so the check below is on the difference.
  const size_t before = documents(pane().listing);
  dialogs().answer_next(std::vector<fs::path>{src("a.md", "alpha"), src("b.txt", "beta"),
                                              src("c.xml", "<title>Native</title>\n<p>x</p>\n")});
  with([](transfer::Host& h) { transfer::open_import(h); });
  settle();
  ASSERT_EQ(dialogs().path_prompts().size(), 1u);
  std::vector<std::string> ext;
  for (const auto& f : dialogs().path_prompts()[0].filters) ext.insert(ext.end(), f.extensions.begin(), f.extensions.end());
  // The general panel offers Markdown, text and XML together, so one choice can mix all three
  // kinds.
  EXPECT_EQ(ext, (std::vector<std::string>{"md", "markdown", "mark", "txt", "xml"}));

  Pane& p = pane();
  EXPECT_EQ(documents(p.listing), before + 3);
  ASSERT_EQ(p.steps.size(), 1u);
  EXPECT_EQ(p.steps[0].label, "导入");
  // One delta for each of the three files, all inside a single step.
  EXPECT_EQ(p.steps[0].deltas.size(), 3u);
  // Calls are recorded as text. Finding "open " at position 0 tests the prefix, and substr(5) then
  // cuts those five characters to leave the id.
  ASSERT_EQ(p.calls.back().rfind("open ", 0), 0u);
  const std::string opened = p.calls.back().substr(5);
  std::string title;
  for (const auto& e : p.listing)
    if (e.id == opened) title = e.title;
  // The title comes from c.xml, the last file chosen, and from its title element rather than its
  // file name.
  EXPECT_EQ(title, "Native");
  EXPECT_TRUE(p.toasts.empty());
}

TEST_F(ExportWindow, ImportFailuresToastOnce) {
  ASSERT_EQ(::mkfifo((dir / "x.md").c_str(), 0600), 0);
  with([&](transfer::Host& h) {
    // Only ok.md can be imported: bad.xml leaves its paragraph unclosed, x.pdf is of another type
    // and x.md is a pipe. Three failures still make one toast, and the good file is kept as the
    // only delta.
    transfer::import_paths(h, {src("ok.md", "fine"), src("bad.xml", "<p>open"), src("x.pdf", "%PDF"), dir / "x.md"},
                           std::nullopt, false);
  });
  settle();
  Pane& p = pane();
  ASSERT_EQ(p.toasts.size(), 1u);
  EXPECT_EQ(p.toasts[0], std::make_pair(ui::ToastKind::Error, std::string("导入失败，请检查文件格式")));
  ASSERT_EQ(p.steps.size(), 1u);
  EXPECT_EQ(p.steps[0].deltas.size(), 1u);
  for (const auto& c : p.calls) EXPECT_NE(c.rfind("open ", 0), 0u) << c;  // opening was off
}

TEST_F(ExportWindow, ImportCountsPicturesNotFound) {
  with([&](transfer::Host& h) {
    transfer::import_paths(h, {src("a.md", "![x](gone.png) and ![y](gone2.png)")}, std::nullopt, false);
  });
  settle();
  ASSERT_EQ(pane().toasts.size(), 1u);
  // Missing pictures do not fail the import, so the toast is Info and not Error; it adds up both
  // pictures of the document.
  EXPECT_EQ(pane().toasts[0],
            std::make_pair(ui::ToastKind::Info, std::string("有 2 张图片未找到或无法读取，已保留其地址")));

  test_files::write(dir / "Trip/day.md", "![x](x.png)");
  // Set before the import, because the toast text is made while it runs. One picture also selects
  // the singular wording.
  settings::ENGLISH = true;
  with([&](transfer::Host& h) { transfer::import_folder(h, dir / "Trip", std::nullopt, false); });
  settle();
  ASSERT_EQ(pane().toasts.size(), 2u);
  EXPECT_EQ(pane().toasts[1].second, "1 picture could not be found or read; its address was kept.");
}

TEST_F(ExportWindow, ImportWaitsForAFailedSave) {
  pane().save_fails = true;
  with([&](transfer::Host& h) { transfer::import_paths(h, {src("a.md", "x")}, std::nullopt, true); });
  settle();
  // The import is held back as an action instead of being dropped, and nothing has been added to
  // the steps yet.
  ASSERT_TRUE(pane().parked);
  EXPECT_TRUE(pane().steps.empty());
  pane().save_fails = false;
  // A copy, so that the action stays valid whatever running it does to pane().parked.
  transfer::Action parked = *pane().parked;
  with([&](transfer::Host& h) { parked(h); });
  settle();
  EXPECT_EQ(pane().steps.size(), 1u);
}

TEST_F(ExportWindow, FolderImports) {
  // A folder import passes over .txt files, although the general panel offers them, so this folder
  // counts as having nothing to import.
  test_files::write(dir / "plain/a.txt", "x");
  test_files::write(dir / "plain/b.png", "x");
  with([&](transfer::Host& h) { transfer::import_folder(h, dir / "plain", std::nullopt, true); });
  settle();
  ASSERT_EQ(pane().toasts.size(), 1u);
  EXPECT_EQ(pane().toasts[0].second, "这个文件夹里没有 Markdown 或 XML 文件");
  EXPECT_TRUE(pane().steps.empty());

  // One file above the limit of 2000. The whole import is refused; the first 2000 are not taken.
  for (int i = 0; i < 2001; ++i) test_files::write(dir / "many" / ("n" + std::to_string(i) + ".md"), "");
  with([&](transfer::Host& h) { transfer::import_folder(h, dir / "many", std::nullopt, true); });
  settle();
  ASSERT_EQ(pane().toasts.size(), 2u);
  EXPECT_EQ(pane().toasts[1].second, "文件夹里有 2001 个文件，一次最多导入 2000 个");
  EXPECT_TRUE(pane().steps.empty());

  test_files::write(dir / "Trip/day.md", "outer");
  test_files::write(dir / "Trip/Photos/inner.md", "inner");
  test_files::write(dir / "Trip/Photos/bad.xml", "<p>open");
  settings::ENGLISH = true;
  with([&](transfer::Host& h) { transfer::import_folder(h, dir / "Trip", std::nullopt, true); });
  settle();
  Pane& p = pane();
  ASSERT_EQ(p.steps.size(), 1u);
  EXPECT_EQ(p.steps[0].label, "Import folder");
  // Two folders, Trip and Photos, and two documents, day.md and inner.md, make four; bad.xml adds
  // only to the failure toast.
  EXPECT_EQ(p.steps[0].deltas.size(), 4u);
  // Without two calls the unsigned size() - 2 below would wrap round.
  ASSERT_GE(p.calls.size(), 2u);
  // Dropping the seven characters of "reveal " leaves the id. The same id must then be opened, so
  // the last two calls concern the imported folder itself.
  const std::string top = p.calls[p.calls.size() - 2].substr(7);
  EXPECT_EQ(p.calls[p.calls.size() - 2], "reveal " + top);
  EXPECT_EQ(p.calls.back(), "open " + top);
  EXPECT_EQ(p.toasts.back().second, "1 file could not be imported");
}

TEST_F(ExportWindow, ExportDialogScopeAndClosing) {
  with([](transfer::Host& h) { transfer::open_export_md(h, "doc-1"); });
  w().draw();
  ASSERT_TRUE(w().exists("export-md"));
  EXPECT_FALSE(pane().export_dialog->all);
  w().click("export-md-all");
  w().draw();
  EXPECT_TRUE(pane().export_dialog->all);

  w().mouse_down_at({5, 5}, gui::MouseButton::Right);  // a right press on the mask keeps it
  w().draw();
  EXPECT_TRUE(w().exists("export-md"));
  w().mouse_down("export-md");  // a press on the dialog itself keeps it too
  w().draw();
  EXPECT_TRUE(w().exists("export-md"));
  // The same point as the right press above, so only the button makes the difference.
  w().mouse_down_at({5, 5});
  w().draw();
  EXPECT_FALSE(pane().export_dialog);

  with([](transfer::Host& h) { transfer::open_export_md(h, "doc-1"); });
  EXPECT_FALSE(pane().export_dialog->all);  // reopening starts at text only
  w().draw();
  w().click("export-md-cancel");
  w().draw();
  EXPECT_FALSE(pane().export_dialog);
  with([](transfer::Host& h) { transfer::open_export_md(h, "doc-1"); });
  w().draw();
  w().click("export-md-close");
  w().draw();
  EXPECT_FALSE(pane().export_dialog);
}

TEST_F(ExportWindow, ExportThroughTheSavePanel) {
  // The empty title makes the panel suggest a fallback name, and the image file does not exist,
  // which gives the one failed copy reported below.
  model::Document doc;
  doc.title = model::RichText::plain("");
  model::BlockKind::Image img;
  img.src = "assets/missing.png";
  doc.blocks = {model::Block::paragraph("words"), model::Block(model::BlockKind(img))};
  // The id and document are set on the pane only and never saved to the store, so the exported
  // text has to come from the open document.
  pane().open_id = "open-doc";
  pane().open_doc = doc;

  with([](transfer::Host& h) {
    transfer::open_export_md(h, "open-doc");
    h.export_dialog()->all = true;
  });
  // The dialog must be drawn before its button can be clicked.
  w().draw();
  w().click("export-md-ok");
  settle();
  EXPECT_FALSE(pane().export_dialog);
  ASSERT_EQ(dialogs().new_path_prompts().size(), 1u);
  EXPECT_EQ(dialogs().new_path_prompts()[0].suggested_name, "未命名文档.md");
  EXPECT_TRUE(pane().toasts.empty());  // cancelled: nothing happens

  // The order matters: the first case creates Notes.md as a file, and the second then asks for a
  // path beneath it, where no folder can be made.
  struct Case {
    fs::path target;
    const char* toast;
  } cases[] = {
      {dir / "out/Notes.md", "已导出，但有 1 个图片或附件未能复制"},
      {dir / "out/Notes.md/x.md", "导出失败，请重试"},
  };
  test_files::write(dir / "out/keep.txt", "");
  for (const auto& c : cases) {
    pane().toasts.clear();
    dialogs().answer_next(std::vector<fs::path>{c.target});
    with([](transfer::Host& h) {
      // Exporting closes the dialog, so each case opens it again and sets its scope afresh.
      transfer::open_export_md(h, "open-doc");
      h.export_dialog()->all = true;
      transfer::export_markdown(h);
    });
    settle();
    ASSERT_EQ(pane().toasts.size(), 1u) << c.target;
    EXPECT_EQ(pane().toasts[0].second, c.toast);
  }
  // The text was written although the picture could not be copied, and the failed second export
  // left the file alone.
  EXPECT_NE(test_files::read(dir / "out/Notes.md").find("words"), std::string::npos);
}

TEST_F(ExportWindow, SavePanelStartsInTheDownloadFolder) {
  const char* home = std::getenv("HOME");
  // Copied into a string because the pointer from getenv may stop being valid once the environment
  // changes.
  const std::optional<std::string> old = home ? std::optional<std::string>(home) : std::nullopt;
  ::unsetenv("HOME");
  EXPECT_FALSE(transfer::download_dir());
  with([](transfer::Host& h) {
    transfer::open_export_md(h, "x");
    (void)h;
  });
  pane().open_id = "x";
  pane().open_doc = model::Document::make_default();
  with([](transfer::Host& h) { transfer::export_markdown(h); });
  ASSERT_EQ(dialogs().new_path_prompts().size(), 1u);
  EXPECT_TRUE(dialogs().new_path_prompts()[0].start_dir.empty());
  // A home without a download folder: the panel starts at home, not in the working folder.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Saved and cleared as well, so that the configuration of the machine running the test cannot
  // steer the result.
  const std::optional<std::string> old_config = config ? std::optional<std::string>(config) : std::nullopt;
  ::unsetenv("XDG_CONFIG_HOME");
  const fs::path home_dir = dir / "home";
  fs::create_directories(home_dir);
  ::setenv("HOME", home_dir.c_str(), 1);
  EXPECT_EQ(transfer::download_dir(), home_dir);
  fs::create_directories(home_dir / "Downloads");
  // The answer changes as soon as the folder exists, so it is worked out on each call and not
  // remembered.
  EXPECT_EQ(transfer::download_dir(), home_dir / "Downloads");
  // The environment belongs to the whole process, so later tests would inherit these values.
  // XDG_CONFIG_HOME is unset at this point and needs work only if it had a value, whereas HOME has
  // to be set back or removed.
  if (old_config) ::setenv("XDG_CONFIG_HOME", old_config->c_str(), 1);
  if (old)
    ::setenv("HOME", old->c_str(), 1);
  else
    ::unsetenv("HOME");
}

TEST_F(ExportWindow, DocInfoPopover) {
  auto made = store_->create();
  ASSERT_TRUE(made);
  const std::string id = made.value().first;
  model::Document doc = made.value().second;
  doc.title = model::RichText::plain("Title");
  doc.blocks = {model::Block::paragraph("Hello, world"), model::Block::paragraph("中文")};
  ASSERT_TRUE(store_->save(id, doc));

  with([](transfer::Host& h) { docinfo::open_doc_info(h); });  // nothing open: nothing happens
  EXPECT_FALSE(pane().doc_info);

  pane().open_id = id;
  pane().open_doc = doc;
  with([](transfer::Host& h) {
    // The document was made directly through the store, so the listing is reloaded before the
    // popover opens.
    h.reload_listing();
    docinfo::open_doc_info(h);
  });
  ASSERT_TRUE(pane().doc_info);
  // The title counts too, and each Chinese character is a word: 1 for Title, 2 for Hello and
  // world, 2 for 中文.
  EXPECT_EQ(pane().doc_info->words, 5);
  // Spaces are left out and punctuation is counted: 5 for Title, 11 for "Hello, world" and 2 for
  // 中文 make 18.
  EXPECT_EQ(pane().doc_info->chars, 18);
  EXPECT_GT(pane().doc_info->size, 0);
  EXPECT_EQ(pane().calls.back(), "focus");
  w().draw();
  ASSERT_TRUE(w().exists("doc-info"));
  auto texts = w().within("doc-info").texts();
  for (const char* t : {"文档信息", "信息与数据", "概览", "创建时间", "总字数", "5", "18"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;

  w().mouse_down("doc-info");
  w().draw();
  EXPECT_TRUE(pane().doc_info);
  w().mouse_down_at({5, 5});
  w().draw();
  EXPECT_FALSE(pane().doc_info);

  with([](transfer::Host& h) { docinfo::open_doc_info(h); });
  w().draw();
  w().click("doc-info-close");
  w().draw();
  EXPECT_FALSE(pane().doc_info);
}

TEST_F(ExportWindow, EscapeClosesWhateverIsOpen) {
  // The last two set the state directly, since escape looks only at what is open and not at how it
  // was opened.
  const std::function<void(transfer::Host&)> openers[] = {
      [](transfer::Host& h) { transfer::open_export_md(h, "x"); },
      [](transfer::Host& h) { h.doc_info() = docinfo::Info{}; },
      [](transfer::Host& h) { h.import_menu().open = transfer::ImportMenu{}; },
  };
  for (const auto& open : openers) {
    bool closed = false;
    with([&](transfer::Host& h) {
      open(h);
      closed = transfer::escape(h);
    });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(pane().export_dialog || pane().doc_info || pane().import_menu.open);
  }
  // Starts as true so that the false expected below can only come from escape itself.
  bool closed = true;
  with([&](transfer::Host& h) { closed = transfer::escape(h); });
  EXPECT_FALSE(closed);
}
