#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "base/localize.h"
#include "export/print_commands.h"
#include "export/printing.h"
#include "export/transfer.h"
#include "harness.h"
#include "prefs/prefs.h"
#include "support/files.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace print_commands_test {

namespace fs = std::filesystem;

using Toasts = std::vector<std::pair<ui::ToastKind, std::string>>;

// Stands in for the web engine: records each request and answers as told; a print's dialog is
// confirmed unless told otherwise.
struct FakeEngine {
  bool confirms = true;
  std::function<printing::Outcome(const printing::Request&)> answer = [](const printing::Request& r) {
    if (r.pdf) test_files::write(*r.pdf, "%PDF-1.4 " + r.title);
    return printing::Outcome{true, true, {}};
  };
  std::vector<printing::Request> requests;
};

class PrintCommands : public harness::Window {
 public:
  void SetUp() override {
    harness::Window::SetUp();
    // The commands read the preferences, whose first load applies the stored language.
    (void)settings::prefs();
    settings::ENGLISH = false;
    printing::set_engine([this](printing::Request r, std::function<void(printing::Outcome)> done) {
      requests().push_back(r);
      if (!r.pdf && engine.confirms) r.confirmed();
      done(engine.answer(r));
    });
    model::Document doc = model::Document::make_default();
    doc.title = model::RichText::plain("Q3: plan/notes");
    model::BlockKind::Callout callout;
    doc.blocks = {model::Block::paragraph("quarter figures"), model::Block(model::BlockKind(callout))};
    pane().open_id = "open-doc";
    pane().open_doc = doc;
  }
  void TearDown() override {
    printing::set_engine({});
    harness::Window::TearDown();
  }
  std::vector<printing::Request>& requests() { return engine.requests; }
  std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  void export_to(std::optional<fs::path> target) {
    if (target) dialogs().answer_next(std::vector<fs::path>{*target});
    with([](transfer::Host& h) { transfer::export_pdf(h, "open-doc"); });
    settle();
  }
  FakeEngine engine;
};

}  // namespace print_commands_test

using namespace print_commands_test;

TEST_F(PrintCommands, PdfExport) {
  export_to(std::nullopt);  // the panel is cancelled
  ASSERT_EQ(dialogs().new_path_prompts().size(), 1u);
  EXPECT_EQ(dialogs().new_path_prompts()[0].suggested_name, "Q3_ plan_notes.pdf");
  EXPECT_TRUE(pane().toasts.empty());
  EXPECT_TRUE(requests().empty());

  const fs::path target = dir / "out/Q3.pdf";
  test_files::write(dir / "out/other.txt", "");
  export_to(target);
  ASSERT_EQ(requests().size(), 1u);
  const printing::Request& r = requests()[0];
  EXPECT_EQ(r.title, "Q3_ plan_notes");
  EXPECT_NE(r.html.find("quarter figures"), std::string::npos);
  ASSERT_TRUE(r.pdf);
  EXPECT_EQ(r.pdf->parent_path(), target.parent_path()) << "written beside the target first";
  EXPECT_NE(*r.pdf, target);
  EXPECT_EQ(test_files::read(target), "%PDF-1.4 Q3_ plan_notes");
  ASSERT_EQ(pane().toasts.size(), 1u);
  EXPECT_EQ(pane().toasts[0], std::make_pair(ui::ToastKind::Info, std::string("正在导出文档")));
  EXPECT_EQ(pane().calls.back(), "hide-toast");
  EXPECT_EQ(files_in(dir / "out"), (std::vector<std::string>{"Q3.pdf", "other.txt"}));

  // The PDF gets the mode of any new file (0666 less the umask), as the Markdown export does.
  ASSERT_FALSE(transfer::export_markdown_to(*pane().open_doc, {}, false, dir / "out/Q3.md").failed);
  auto mode = [](const fs::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
  };
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(mode(target), 0666 & ~mask);
  EXPECT_EQ(mode(target), mode(dir / "out/Q3.md"));
}

TEST_F(PrintCommands, FailedExportKeepsTheOlderFile) {
  const fs::path target = dir / "out/Q3.pdf";
  struct Case {
    const char* name;
    std::function<printing::Outcome(const printing::Request&)> answer;
  };
  const Case cases[] = {
      {"engine failed", [](const printing::Request&) { return printing::Outcome{true, false, {}}; }},
      {"timed out", [](const printing::Request&) { return printing::Outcome{false, false, "late"}; }},
      {"success but empty file", [](const printing::Request&) { return printing::Outcome{true, true, {}}; }},
      {"success but a folder",
       [](const printing::Request& r) {
         fs::remove(*r.pdf);
         fs::create_directory(*r.pdf);
         return printing::Outcome{true, true, {}};
       }},
  };
  for (const Case& c : cases) {
    test_files::write(target, "OLD PDF");
    pane().toasts.clear();
    engine.answer = c.answer;
    export_to(target);
    EXPECT_EQ(test_files::read(target), "OLD PDF") << c.name;
    ASSERT_EQ(pane().toasts.size(), 2u) << c.name;
    EXPECT_EQ(pane().toasts[1], std::make_pair(ui::ToastKind::Error, std::string("导出失败，请重试"))) << c.name;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "out"))
      if (e.path() != target) fs::remove_all(e.path(), ec);  // a folder the engine left is not ours to clean
  }
  // A target folder that cannot take a file beside it fails the same way.
  pane().toasts.clear();
  export_to(dir / "missing/Q3.pdf");
  ASSERT_EQ(pane().toasts.size(), 2u);
  EXPECT_EQ(pane().toasts[1].second, "导出失败，请重试");
}

TEST_F(PrintCommands, Printing) {
  struct Case {
    const char* name;
    bool confirmed;  // the person confirmed the dialog
    printing::Outcome outcome;
    bool english;
    Toasts toasts;
    bool hidden;
    const char* log;  // the line a failure leaves in the log
  };
  const Case cases[] = {
      {"printed", true, {true, true, {}}, false, {{ui::ToastKind::Info, "文档打印中"}}, true, nullptr},
      {"printed in English", true, {true, true, {}}, true, {{ui::ToastKind::Info, "Printing document"}}, true,
       nullptr},
      {"dialog cancelled", false, {true, false, {}}, false, {}, false, nullptr},
      // The page never loaded, so no dialog opened.
      {"timed out", false, {false, false, "打印超时，请稍后重试", "the page did not load within 20000 ms"}, false,
       {{ui::ToastKind::Error, "打印超时，请稍后重试"}}, false,
       "print of \"Q3_ plan_notes\" failed: the page did not load within 20000 ms"},
      {"timed out in English", false, {false, false, "Printing timed out. Please try again."}, true,
       {{ui::ToastKind::Error, "Printing timed out. Please try again."}}, false,
       "print of \"Q3_ plan_notes\" failed: Printing timed out. Please try again."},
      {"refused by the printer", true,
       {false, false, "打印失败，请重试", "creating the job on office: The printer or class is not shared."}, false,
       {{ui::ToastKind::Info, "文档打印中"}, {ui::ToastKind::Error, "打印失败，请重试"}}, false,
       "print of \"Q3_ plan_notes\" failed: creating the job on office: The printer or class is not shared."},
  };
  for (const Case& c : cases) {
    harness::ScopedEnglish lang(c.english);
    pane().toasts.clear();
    pane().calls.clear();
    requests().clear();
    engine.confirms = c.confirmed;
    engine.answer = [&](const printing::Request&) { return c.outcome; };
    testing::internal::CaptureStderr();
    with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
    settle();
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << c.name << "\n" << log;
    } else {
      EXPECT_EQ(log.find("failed"), std::string::npos) << c.name << "\n" << log;
    }
    ASSERT_EQ(requests().size(), 1u) << c.name;
    EXPECT_FALSE(requests()[0].pdf) << c.name;
    EXPECT_EQ(pane().toasts, c.toasts) << c.name;
    EXPECT_EQ(std::count(pane().calls.begin(), pane().calls.end(), "hide-toast"), c.hidden ? 1 : 0) << c.name;
  }
  EXPECT_EQ(printing::timeout_message(), "打印超时，请稍后重试");
}

TEST_F(PrintCommands, AMarkdownFileOpenedWhereItLiesPrintsThePicturesBesideIt) {
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
  test_files::write(dir / "outside" / "pic.png", png);
  test_files::write(dir / "outside" / "Trip.md", "# Trip\n\n![beach](pic.png)\n");
  auto id = store_->open_local(dir / "outside" / "Trip.md");
  ASSERT_TRUE(id) << id.message();
  with([&](transfer::Host& h) {
    h.reload_listing();
    transfer::print_doc(h, id.value());
  });
  settle();
  ASSERT_EQ(requests().size(), 1u);
  const std::string& page = requests()[0].html;
  EXPECT_NE(page.find("data:image/png;base64,"), std::string::npos);
  EXPECT_EQ(page.find("图片不可用"), std::string::npos);
}

TEST_F(PrintCommands, ThePrintDialogOpensBetweenEvents) {
  // The engine opens its dialog through the request's path, from inside the job it was given;
  // opening it, the platform sends the window leave and focus events at once.
  gui::testing::TestWindowSurface& s = w().surface();
  std::vector<std::string> seen;
  auto sub = w().window().observe_activation(
      [&](gui::Window& win, gui::App&) { seen.push_back(win.is_active() ? "focus in" : "focus out"); });
  t_.platform().while_modal_opens_ = [&] {
    seen.push_back(t_.app().busy() ? "inside an update" : "between events");
    s.deliver(gui::MouseExitEvent{});
    s.deliver_focus(false);
    s.deliver_focus(true);
  };
  printing::set_engine([&](printing::Request r, std::function<void(printing::Outcome)> done) {
    requests().push_back(r);
    ASSERT_TRUE(r.open_dialog);
    r.open_dialog([&seen, done, confirmed = r.confirmed] {
      seen.push_back("dialog");
      confirmed();
      done(printing::Outcome{true, true, {}});
    });
  });
  with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
  settle();
  EXPECT_EQ(seen, (std::vector<std::string>{"dialog", "between events", "focus out", "focus in"}))
      << "the dialog opens once the update that asked for it has finished";
  EXPECT_EQ(std::count(pane().calls.begin(), pane().calls.end(), "hide-toast"), 1) << "the answer arrived";
}

TEST_F(PrintCommands, ThePrintingToastWaitsForTheDialogsAnswer) {
  struct Case {
    const char* name;
    bool confirm;
    printing::Outcome outcome;
    Toasts printing;  // once the dialog is answered, while the pages go out
    Toasts toasts;    // at the end
    bool hidden;
  };
  const Toasts shown{{ui::ToastKind::Info, "文档打印中"}};
  const Case cases[] = {
      {"confirmed", true, {true, true, {}}, shown, shown, true},
      {"confirmed, the printer refused", true, {false, false, "打印失败，请重试"}, shown,
       {{ui::ToastKind::Info, "文档打印中"}, {ui::ToastKind::Error, "打印失败，请重试"}}, false},
      {"cancelled", false, {true, false, {}}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane().toasts.clear();
    pane().calls.clear();
    std::optional<Toasts> at_dialog;
    std::function<void(printing::Outcome)> finish;
    printing::set_engine([&](printing::Request r, std::function<void(printing::Outcome)> done) {
      r.open_dialog([&, confirmed = r.confirmed, done] {
        at_dialog = pane().toasts;
        if (c.confirm) confirmed();
        finish = done;
      });
    });
    with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
    settle();
    ASSERT_TRUE(at_dialog) << "the dialog opened";
    EXPECT_EQ(*at_dialog, Toasts{}) << "nothing is printing while the dialog waits";
    EXPECT_EQ(pane().toasts, c.printing);
    ASSERT_TRUE(finish);
    finish(c.outcome);
    settle();
    EXPECT_EQ(pane().toasts, c.toasts);
    EXPECT_EQ(std::count(pane().calls.begin(), pane().calls.end(), "hide-toast"), c.hidden ? 1 : 0);
  }
}

TEST_F(PrintCommands, JobsRunOneAtATime) {
  std::vector<std::function<void(printing::Outcome)>> held;
  printing::set_engine([&](printing::Request r, std::function<void(printing::Outcome)> done) {
    requests().push_back(r);
    r.confirmed();
    held.push_back(std::move(done));
  });
  with([](transfer::Host& h) {
    transfer::print_doc(h, "open-doc");
    transfer::print_doc(h, "open-doc");
  });
  settle();
  ASSERT_EQ(requests().size(), 1u) << "the second job waits";
  held[0](printing::Outcome{true, true, {}});
  settle();
  ASSERT_EQ(requests().size(), 2u);
  held[1](printing::Outcome{true, true, {}});
  settle();
  EXPECT_EQ(std::count(pane().calls.begin(), pane().calls.end(), "hide-toast"), 2);
}

TEST_F(PrintCommands, DarkInterfacePrintsLightColours) {
  const bool was_dark = theme::DARK.load();
  theme::DARK = true;
  const gui::Hsla before = tovik_theme::c(0xFFF7ED);
  with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
  settle();
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_NE(requests()[0].html.find("background:#fff7ed;border-color:#ffd6a8;"), std::string::npos);
  EXPECT_EQ(tovik_theme::c(0xFFF7ED), before) << "the interface keeps its dark colours";
  EXPECT_FALSE(theme::FORCE_LIGHT);
  theme::DARK = was_dark;
}
