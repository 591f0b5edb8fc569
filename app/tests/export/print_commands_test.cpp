#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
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
  static model::Block image_block(const std::string& src) {
    model::BlockKind::Image img;
    img.src_key = "src";
    img.src = src;
    return model::Block(model::BlockKind(std::move(img)));
  }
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

// An export killed before its end leaves its hidden output file beside the target; the next
// export to that folder removes it, and only files of that form older than the program.
TEST_F(PrintCommands, TheNextExportRemovesWhatAKilledOneLeft) {
  const fs::path out = dir / "out";
  fs::create_directories(out);
  // What a killed export left: an output file made the way every export makes one.
  const std::optional<fs::path> left = transfer::temp_beside(out / "Printed.pdf");
  ASSERT_TRUE(left);
  const std::string left_name = left->filename().string();
  EXPECT_TRUE(left_name.starts_with(".Printed.pdf.")) << left_name;
  EXPECT_TRUE(transfer::is_output_temp(left_name));
  const auto before_start = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(*left, before_start);
  // A person's own files of nearly that shape, and a link of that form, stay.
  const std::string kept[] = {".Printed.pdf.0b7c5d52-5c4e-4f0e-9a5b-1f2e3d4c5b6a.tmp",
                              ".Printed.pdf.0b7c5d52-5c4e-4f0e-9a5b-1f2e3d4c5b6a", "notes.txt"};
  for (const std::string& name : kept) {
    test_files::write(out / name, "mine");
    fs::last_write_time(out / name, before_start);
    EXPECT_FALSE(transfer::is_output_temp(name)) << name;
  }
  // A link of that form is never acted through, nor removed.
  const std::optional<fs::path> link = transfer::temp_beside(out / "Link.pdf");
  ASSERT_TRUE(link);
  fs::remove(*link);
  test_files::write(dir / "elsewhere.pdf", "theirs");
  fs::last_write_time(dir / "elsewhere.pdf", before_start);
  fs::create_symlink(dir / "elsewhere.pdf", *link);
  // Another job's file, made after the program started, is under way and stays too.
  const std::optional<fs::path> running = transfer::temp_beside(out / "Other.pdf");
  ASSERT_TRUE(running);
  EXPECT_FALSE(fs::exists(*left)) << "a new output file clears what a killed job left first";

  fs::last_write_time(*running, before_start + std::chrono::minutes(1));  // now stale as well
  export_to(out / "Q3.pdf");
  EXPECT_EQ(test_files::read(out / "Q3.pdf"), "%PDF-1.4 Q3_ plan_notes");
  std::vector<std::string> want(std::begin(kept), std::end(kept));
  want.push_back("Q3.pdf");
  want.push_back(link->filename().string());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(files_in(out), want);
  EXPECT_EQ(test_files::read(dir / "elsewhere.pdf"), "theirs");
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
  const std::pair<ui::ToastKind, std::string> preparing{ui::ToastKind::Info, "正在准备打印…"};
  const Case cases[] = {
      {"printed", true, {true, true, {}}, false, {preparing, {ui::ToastKind::Info, "文档打印中"}}, true, nullptr},
      {"printed in English", true, {true, true, {}}, true,
       {{ui::ToastKind::Info, "Preparing to print…"}, {ui::ToastKind::Info, "Printing document"}}, true, nullptr},
      // The preparing toast goes with the dialog.
      {"dialog cancelled", false, {true, false, {}}, false, {preparing}, true, nullptr},
      {"timed out", false, {false, false, "打印超时，请稍后重试", "the page did not load within 20000 ms"}, false,
       {preparing, {ui::ToastKind::Error, "打印超时，请稍后重试"}}, false,
       "print of \"Q3_ plan_notes\" failed: the page did not load within 20000 ms"},
      {"timed out in English", false, {false, false, "Printing timed out. Please try again."}, true,
       {{ui::ToastKind::Info, "Preparing to print…"}, {ui::ToastKind::Error, "Printing timed out. Please try again."}},
       false, "print of \"Q3_ plan_notes\" failed: Printing timed out. Please try again."},
      // The toast says why in the print system's words; the log adds the step.
      {"refused by the printer", true,
       {false, false, "打印失败：The printer or class is not shared.",
        "creating the job on office: The printer or class is not shared."},
       false,
       {preparing, {ui::ToastKind::Info, "文档打印中"}, {ui::ToastKind::Error, "打印失败：The printer or class is not shared."}},
       false, "print of \"Q3_ plan_notes\" failed: creating the job on office: The printer or class is not shared."},
      {"a silent print server", false,
       {false, false, "打印服务器没有响应，请稍后重试", "the print server at /run/cups/cups.sock did not answer within 10000 ms"},
       false, {preparing, {ui::ToastKind::Error, "打印服务器没有响应，请稍后重试"}}, false,
       "print of \"Q3_ plan_notes\" failed: the print server at /run/cups/cups.sock did not answer within 10000 ms"},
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

TEST_F(PrintCommands, AMarkdownFileOpenedWhereItLiesPrintsThePicturesItShows) {
  auto png = [](int w) {
    QImage img(w, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return out.toStdString();
  };
  test_files::write(dir / "notes" / "trip" / "beside.png", png(1));
  test_files::write(dir / "notes" / "trip" / "sub" / "below.png", png(2));
  test_files::write(dir / "notes" / "above.png", png(3));
  test_files::write(dir / "elsewhere" / "far.png", png(4));
  test_files::write(dir / "notes" / "secret.png", "not a picture at all");
  struct Case {
    const char* name;
    std::string address;  // as the file writes it
    bool printed;
  } cases[] = {
      {"beside it", "beside.png", true},
      {"in a folder below", "sub/below.png", true},
      {"above it", "../above.png", true},
      {"anywhere on this computer", (dir / "elsewhere" / "far.png").string(), true},
      {"a file that is no picture", "../secret.png", false},
      {"missing", "../gone.png", false},
  };
  std::string text = "# Trip\n\n";
  for (const Case& c : cases) text += "![" + std::string(c.name) + "](" + c.address + ")\n\n";
  test_files::write(dir / "notes" / "trip" / "Trip.md", text);
  auto id = store_->open_local(dir / "notes" / "trip" / "Trip.md");
  ASSERT_TRUE(id) << id.message();
  with([&](transfer::Host& h) {
    h.reload_listing();
    transfer::print_doc(h, id.value());
  });
  settle();
  ASSERT_EQ(requests().size(), 1u);
  const std::string& page = requests()[0].html;
  size_t printed = 0;
  for (const Case& c : cases) printed += c.printed;
  auto count = [&](std::string_view what) {
    size_t n = 0;
    for (size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("data:image/png;base64,"), printed);
  EXPECT_EQ(count("图片不可用"), std::size(cases) - printed);

  // A library document keeps to the library: a picture outside it does not print.
  pane().open_doc->blocks = {image_block((dir / "elsewhere" / "far.png").string())};
  requests().clear();
  with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
  settle();
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_NE(requests()[0].html.find("图片不可用"), std::string::npos);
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
  EXPECT_EQ(std::count(pane().calls.begin(), pane().calls.end(), "hide-toast"), 2)
      << "the preparing toast went as the dialog opened, and the answer arrived";
}

// A job's long steps of the window's thread come a frame apart from what came before them: an
// export's engine starts, and a print's dialog (made by the engine) opens, only once the window
// has shown the frame with the export's toast up, or the print's toast gone.
TEST_F(PrintCommands, AJobsLongStepWaitsForTheWindowsNextFrame) {
  gui::testing::TestWindowSurface& s = w().surface();
  struct Moment {
    bool dirty = true;
    uint64_t presents = 0;
  };
  auto now = [&] { return Moment{w().window().dirty(), s.presents_}; };
  for (bool print : {false, true}) {
    SCOPED_TRACE(print ? "print" : "export");
    settle();
    const Moment command = now();
    Moment made, step;  // for an export, made is the command's
    bool stepped = false;
    printing::set_engine([&](printing::Request r, std::function<void(printing::Outcome)> done) {
      if (r.pdf) {
        step = now();
        stepped = true;
        return done(printing::Outcome{true, false, {}});
      }
      made = now();
      r.open_dialog([&, done] {
        step = now();
        stepped = true;
        done(printing::Outcome{true, false, {}});
      });
    });
    if (print) {
      with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
      settle();
    } else {
      made = command;
      export_to(dir / "Q3.pdf");
    }
    ASSERT_TRUE(stepped);
    EXPECT_FALSE(step.dirty) << "the window's last change is on the screen";
    EXPECT_GT(step.presents, made.presents) << "a frame came between";
  }
}

TEST_F(PrintCommands, ThePrintingToastWaitsForTheDialogsAnswer) {
  struct Case {
    const char* name;
    bool confirm;
    printing::Outcome outcome;
    Toasts printing;  // once the dialog is answered, while the pages go out
    Toasts toasts;    // at the end
    bool hidden;      // at the end, besides the preparing toast as the dialog opened
  };
  const Toasts preparing{{ui::ToastKind::Info, "正在准备打印…"}};
  const Toasts shown{{ui::ToastKind::Info, "正在准备打印…"}, {ui::ToastKind::Info, "文档打印中"}};
  const Case cases[] = {
      {"confirmed", true, {true, true, {}}, shown, shown, true},
      {"confirmed, the printer refused", true, {false, false, "打印失败：Out of toner"}, shown,
       {{ui::ToastKind::Info, "正在准备打印…"}, {ui::ToastKind::Info, "文档打印中"},
        {ui::ToastKind::Error, "打印失败：Out of toner"}},
       false},
      {"cancelled", false, {true, false, {}}, preparing, preparing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane().toasts.clear();
    pane().calls.clear();
    std::optional<Toasts> at_dialog;
    bool shown_at_dialog = true;
    std::function<void(printing::Outcome)> finish;
    printing::set_engine([&](printing::Request r, std::function<void(printing::Outcome)> done) {
      r.open_dialog([&, confirmed = r.confirmed, done] {
        at_dialog = pane().toasts;
        shown_at_dialog = pane().calls.empty() || pane().calls.back() != "hide-toast";
        if (c.confirm) confirmed();
        finish = done;
      });
    });
    with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
    settle();
    ASSERT_TRUE(at_dialog) << "the dialog opened";
    EXPECT_EQ(*at_dialog, preparing) << "answered at once; nothing is printing while the dialog waits";
    EXPECT_FALSE(shown_at_dialog) << "the dialog speaks from its opening on";
    EXPECT_EQ(pane().toasts, c.printing);
    EXPECT_EQ(pane().lasting, c.confirm) << "the printing toast stays while the pages go out";
    EXPECT_EQ(bool(pane().cancel), c.confirm) << "a confirmed print can be stopped while its pages go out";
    ASSERT_TRUE(finish);
    finish(c.outcome);
    settle();
    EXPECT_EQ(pane().toasts, c.toasts);
    EXPECT_EQ(std::count(pane().calls.begin(), pane().calls.end(), "hide-toast"), c.hidden ? 2 : 1);
  }
}

TEST_F(PrintCommands, OneDialogAtATimeAndAStuckJobHoldsNoOther) {
  // The engine as the web engine runs a print: its dialog, then the pages going out, then the
  // print system's answer, each step held here.
  struct Held {
    printing::Request request;
    std::function<void(printing::Outcome)> done;
  };
  std::vector<Held> held;
  printing::set_engine([&](printing::Request r, std::function<void(printing::Outcome)> done) {
    held.push_back({std::move(r), std::move(done)});
  });
  auto print = [&] {
    with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
    settle();
  };
  // Pressed twice in one go, and again while the first is prepared or its dialog open: one job,
  // each press answered.
  with([](transfer::Host& h) {
    transfer::print_doc(h, "open-doc");
    transfer::print_doc(h, "open-doc");
  });
  settle();
  ASSERT_EQ(held.size(), 1u);
  pane().toasts.clear();
  print();
  EXPECT_EQ(held.size(), 1u);
  EXPECT_EQ(pane().toasts, (Toasts{{ui::ToastKind::Info, "正在准备打印…"}}));

  // Confirmed and handed to a print server that never answers: the next print opens its dialog.
  held[0].request.confirmed();
  held[0].request.sending();
  settle();
  print();
  ASSERT_EQ(held.size(), 2u) << "the stuck job holds no other";
  held[1].request.confirmed();
  held[1].request.sending();
  held[1].done(printing::Outcome{true, true, {}});
  settle();
  // The stuck one times out later and says so.
  pane().toasts.clear();
  held[0].done(printing::Outcome{false, false, "打印服务器没有响应，请稍后重试", "the print server did not answer"});
  settle();
  EXPECT_EQ(pane().toasts, (Toasts{{ui::ToastKind::Error, "打印服务器没有响应，请稍后重试"}}));

  // Jobs that hold the queue still run one at a time: a PDF export waits for a dialog's answer.
  print();
  ASSERT_EQ(held.size(), 3u);
  export_to(dir / "Q3.pdf");
  EXPECT_EQ(held.size(), 3u) << "the export waits";
  held[2].done(printing::Outcome{true, false, {}});  // cancelled
  settle();
  ASSERT_EQ(held.size(), 4u);
  EXPECT_TRUE(held[3].request.pdf);
  held[3].done(printing::Outcome{true, false, {}});
  settle();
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

namespace print_commands_test {

// An engine that keeps each job until the test answers it, and ends one the window stops as the
// web engine does: at once, as not done.
struct HeldEngine {
  struct Job {
    printing::Request request;
    std::function<void(printing::Outcome)> done;
    bool stopped = false;
  };
  std::vector<std::shared_ptr<Job>> jobs;
  void install() {
    printing::set_engine([this](printing::Request r, std::function<void(printing::Outcome)> done) {
      auto job = std::make_shared<Job>(Job{std::move(r), std::move(done)});
      jobs.push_back(job);
      if (job->request.stop)
        job->request.stop->on_ask([job] {
          job->stopped = true;
          job->done(printing::Outcome{true, false, {}});
        });
    });
  }
};

}  // namespace print_commands_test

TEST_F(PrintCommands, AnExportSaysHowFarItGotAndCanBeStopped) {
  HeldEngine engine;
  engine.install();
  const fs::path target = dir / "out/Q3.pdf";
  test_files::write(target, "OLD PDF");
  export_to(target);
  ASSERT_EQ(engine.jobs.size(), 1u);
  EXPECT_EQ(pane().toasts, (Toasts{{ui::ToastKind::Info, "正在导出文档"}}));
  EXPECT_TRUE(pane().lasting) << "it stays while the export runs";
  ASSERT_TRUE(pane().cancel);
  // The page is built; the engine lays it out and writes the file.
  t_.advance_clock(std::chrono::milliseconds(500));
  ASSERT_EQ(pane().toasts.size(), 2u);
  EXPECT_EQ(pane().toasts[1], std::make_pair(ui::ToastKind::Info, std::string("正在导出文档：生成 PDF")));
  EXPECT_TRUE(pane().lasting);
  t_.advance_clock(std::chrono::milliseconds(2000));
  EXPECT_EQ(pane().toasts.size(), 2u) << "said again only when it changes";

  pane().calls.clear();
  pane().cancel(t_.app());
  settle();
  EXPECT_TRUE(engine.jobs[0]->stopped) << "the engine is told to stop";
  EXPECT_EQ(pane().calls, (std::vector<std::string>{"hide-toast"})) << "the toast goes at once";
  EXPECT_EQ(pane().toasts.size(), 2u) << "a stopped export says nothing more";
  EXPECT_EQ(test_files::read(target), "OLD PDF");
  EXPECT_EQ(files_in(dir / "out"), (std::vector<std::string>{"Q3.pdf"})) << "no half-written file is left";
  t_.advance_clock(std::chrono::milliseconds(1000));
  EXPECT_EQ(pane().toasts.size(), 2u) << "nothing ticks any more";
}

TEST_F(PrintCommands, AStoppedJobThatWaitsNeverStarts) {
  HeldEngine engine;
  engine.install();
  // A print holds the engine with its dialog open; an export waits behind it and is stopped.
  with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
  settle();
  ASSERT_EQ(engine.jobs.size(), 1u);
  export_to(dir / "Q3.pdf");
  ASSERT_EQ(engine.jobs.size(), 1u) << "the export waits";
  ASSERT_TRUE(pane().cancel);
  pane().cancel(t_.app());
  settle();
  engine.jobs[0]->done(printing::Outcome{true, false, {}});  // the dialog is cancelled
  settle();
  EXPECT_EQ(engine.jobs.size(), 1u) << "the stopped export never reached the engine";
  EXPECT_FALSE(fs::exists(dir / "Q3.pdf"));
  for (const std::string& name : files_in(dir.path())) EXPECT_FALSE(name.starts_with(".Q3.pdf")) << "left behind: " << name;

  // A print stopped while it is prepared, before its dialog opens, leaves the way free for the next.
  pane().toasts.clear();
  pane().calls.clear();
  with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
  settle();
  ASSERT_EQ(engine.jobs.size(), 2u);
  EXPECT_EQ(pane().toasts, (Toasts{{ui::ToastKind::Info, "正在准备打印…"}}));
  ASSERT_TRUE(pane().cancel) << "a print being prepared can be stopped";
  pane().cancel(t_.app());
  settle();
  EXPECT_TRUE(engine.jobs[1]->stopped);
  EXPECT_EQ(pane().toasts.size(), 1u) << "a stopped print says nothing";
  with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
  settle();
  EXPECT_EQ(engine.jobs.size(), 3u) << "the next print opens its dialog";
  engine.jobs[2]->done(printing::Outcome{true, false, {}});  // the jobs after it wait for none
  settle();
}

// A confirmed print can be stopped from its toast until it ends: the engine is told to stop and
// the toast says the print was cancelled; the job's end then says nothing more.
TEST_F(PrintCommands, AConfirmedPrintCanBeStoppedUntilItEnds) {
  for (bool english : {false, true}) {
    harness::ScopedEnglish lang(english);
    HeldEngine engine;
    engine.install();
    pane().toasts.clear();
    with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
    settle();
    ASSERT_EQ(engine.jobs.size(), 1u);
    engine.jobs[0]->request.confirmed();  // the person confirms the dialog
    settle();
    ASSERT_FALSE(pane().toasts.empty());
    EXPECT_EQ(pane().toasts.back(), std::make_pair(ui::ToastKind::Info, std::string(english ? "Printing document" : "文档打印中")));
    EXPECT_TRUE(pane().lasting);
    ASSERT_TRUE(pane().cancel) << "the printing toast keeps its cancel";
    t_.advance_clock(std::chrono::seconds(40));
    ASSERT_TRUE(pane().cancel) << "for as long as the print takes";
    pane().cancel(t_.app());
    settle();
    EXPECT_TRUE(engine.jobs[0]->stopped) << "the engine is told to stop";
    EXPECT_EQ(pane().toasts.back(), std::make_pair(ui::ToastKind::Info, std::string(english ? "Printing cancelled" : "已取消打印")));
    EXPECT_FALSE(pane().lasting);
    const size_t said = pane().toasts.size();
    t_.advance_clock(std::chrono::seconds(1));
    EXPECT_EQ(pane().toasts.size(), said) << "the stopped print says nothing more";
    // The next print opens its dialog.
    with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
    settle();
    EXPECT_EQ(engine.jobs.size(), 2u);
    engine.jobs[1]->done(printing::Outcome{true, false, {}});
    settle();
    printing::set_engine({});
  }
}

TEST_F(PrintCommands, ProgressTextsInBothLanguages) {
  struct Case {
    transfer::PrintCommand command;
    size_t pictures, prepared;
    bool laying_out;
    const char* chinese;
    const char* english;
  };
  const Case cases[] = {
      {transfer::PrintCommand::Export, 0, 0, false, "正在导出文档", "Exporting document"},
      {transfer::PrintCommand::Export, 6, 2, false, "正在导出文档：处理图片 2/6", "Exporting document: pictures 2 of 6"},
      {transfer::PrintCommand::Export, 6, 6, true, "正在导出文档：生成 PDF", "Exporting document: writing the PDF"},
      {transfer::PrintCommand::Print, 0, 0, false, "正在准备打印…", "Preparing to print…"},
      {transfer::PrintCommand::Print, 3, 1, false, "正在准备打印：处理图片 1/3", "Preparing to print: pictures 1 of 3"},
      {transfer::PrintCommand::Print, 3, 3, true, "正在准备打印…", "Preparing to print…"},
  };
  for (const Case& c : cases) {
    for (bool english : {false, true}) {
      harness::ScopedEnglish lang(english);
      EXPECT_EQ(transfer::progress_text(c.command, c.pictures, c.prepared, c.laying_out), english ? c.english : c.chinese);
    }
  }
}

TEST_F(PrintCommands, AFinishedJobNamesThePicturesItsPageLeftOut) {
  pane().open_doc->blocks = {image_block("assets/gone.png"), image_block("assets/lost/holiday.jpg"),
                             image_block("assets/gone.png")};
  const std::pair<ui::ToastKind, std::string> left_out{ui::ToastKind::Error,
                                                       "已导出，但有 2 张图片未能放入：gone.png、holiday.jpg"};
  export_to(dir / "Q3.pdf");
  EXPECT_EQ(pane().toasts, (Toasts{{ui::ToastKind::Info, "正在导出文档"}, left_out}));
  EXPECT_TRUE(fs::exists(dir / "Q3.pdf")) << "the rest is exported";

  struct Case {
    const char* name;
    bool confirmed;
    printing::Outcome outcome;
    std::optional<std::string> said;  // at the end
  };
  const Case cases[] = {
      {"printed", true, {true, true, {}}, "已打印，但有 2 张图片未能放入：gone.png、holiday.jpg"},
      {"cancelled in the dialog", false, {true, false, {}}, std::nullopt},
      {"refused by the printer", true, {false, false, "打印失败：Out of paper"}, "打印失败：Out of paper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane().toasts.clear();
    engine.confirms = c.confirmed;
    engine.answer = [&](const printing::Request&) { return c.outcome; };
    with([](transfer::Host& h) { transfer::print_doc(h, "open-doc"); });
    settle();
    ASSERT_FALSE(pane().toasts.empty());
    if (c.said) {
      EXPECT_EQ(pane().toasts.back(), std::make_pair(ui::ToastKind::Error, *c.said));
    } else {
      EXPECT_EQ(pane().toasts.back().first, ui::ToastKind::Info);
      EXPECT_EQ(pane().calls.back(), "hide-toast");
    }
  }
}

TEST_F(PrintCommands, LeftOutTextsInBothLanguages) {
  struct Case {
    transfer::PrintCommand command;
    std::vector<std::string> names;
    const char* chinese;
    const char* english;
  };
  const Case cases[] = {
      {transfer::PrintCommand::Export, {"a.png"}, "已导出，但有 1 张图片未能放入：a.png",
       "Exported, but 1 picture could not be included: a.png"},
      {transfer::PrintCommand::Print, {"a.png", "b.jpg"}, "已打印，但有 2 张图片未能放入：a.png、b.jpg",
       "Printed, but 2 pictures could not be included: a.png, b.jpg"},
      // The first three are named.
      {transfer::PrintCommand::Export, {"a.png", "b.jpg", "c.gif", "d.webp"},
       "已导出，但有 4 张图片未能放入：a.png、b.jpg、c.gif…",
       "Exported, but 4 pictures could not be included: a.png, b.jpg, c.gif…"},
  };
  for (const Case& c : cases) {
    for (bool english : {false, true}) {
      harness::ScopedEnglish lang(english);
      EXPECT_EQ(transfer::left_out_text(c.command, c.names), english ? c.english : c.chinese);
    }
  }
}
