// Markdown files from outside the library: what the queue accepts, its delivery to a window,
// and a handed-in file edited and saved where it lies.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "menus.h"
#include "workspace/fixture.h"
#include "workspace/local_files.h"

namespace local_files_test {

using workspace_fixture::WorkspaceWindow;
namespace fs = std::filesystem;

using LocalFiles = WorkspaceWindow;

// Follows Markdown files that lie outside the library. A path or file URL is filtered, waits in an
// Incoming queue and is delivered to a window, where it becomes an entry whose meta.path names the
// real file. Editing such an entry writes to that file, importing makes a separate library
// document, and forgetting drops only the row, so the tests read the outside file again
// afterwards. The last tests send the request to show a file over a private D-Bus daemon instead
// of the user's session bus.
TEST(MarkdownPaths, OnlyMarkdownExtensionsCount) {
  // Only the last extension of the last path component counts, in any letter case: "x.md.txt" ends
  // in .txt, and "dir.md/f" has its .md on the folder. ".md" is a bare name with nothing before
  // the dot, so it has no extension.
  const std::pair<const char*, bool> cases[] = {
      {"a.MD", true},     {"b.markdown", true}, {"c.mdown", true},   {"/x/y/d.Md", true},
      {".md", false},     {"x.md.txt", false},  {"md", false},       {"x.mdx", false},
      {"dir.md/f", false}, {"x.", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(local_files::is_markdown_path(path), expected) << path;
}

// Five arguments go in and two stay, in the order given: C.md does not exist, D.png has the wrong
// extension, and folder.md has the right one but is a directory.
TEST(IncomingQueue, ArgumentsKeepExistingMarkdownFilesInOrder) {
  test_files::TempDir dir;
  test_files::write(dir / "A.MD", "a");
  test_files::write(dir / "B.markdown", "b");
  test_files::write(dir / "D.png", "png");
  fs::create_directories(dir / "folder.md");
  const std::vector<std::string> args = {(dir / "A.MD").string(), (dir / "B.markdown").string(),
                                         (dir / "C.md").string(), (dir / "D.png").string(),
                                         (dir / "folder.md").string()};
  EXPECT_EQ(local_files::Incoming::from_args(args).pending(),
            (std::vector<fs::path>{dir / "A.MD", dir / "B.markdown"}));
}

TEST(IncomingQueue, OnlyLocalFileUrlsOfMarkdownFilesJoin) {
  // These files are not created here, so a URL is judged by its text alone. Escapes are decoded
  // ("a%20b.md" becomes "a b.md"), but a decoded zero byte rules the path out. The host must be
  // empty or exactly "localhost"; a mere prefix test would let "localhostevil" through. The scheme
  // is matched in lower case only.
  const std::pair<const char*, const char*> cases[] = {
      {"file:///home/u/a%20b.md", "/home/u/a b.md"},
      {"FILE:///x.md", nullptr},
      {"http://h/x.md", nullptr},
      {"file://localhost/p.md", "/p.md"},
      {"file://host/p.md", nullptr},
      {"file://localhostevil/p.md", nullptr},
      {"file:///tmp/x.md.txt", nullptr},
      {"file:///tmp/nul%00.md", nullptr},
      {"file://", nullptr},
  };
  for (const auto& [url, path] : cases) {
    // Each case gets a new queue, so a path accepted earlier cannot make a later check pass or
    // fail.
    local_files::Incoming q;
    q.push_urls({url});
    if (path) {
      EXPECT_EQ(q.pending(), std::vector<fs::path>{path}) << url;
    } else {
      EXPECT_TRUE(q.empty()) << url;
    }
  }
}

TEST_F(LocalFiles, AFileHandedInIsEditedAndSavedWhereItLies) {
  test_files::TempDir outside;
  const fs::path file = outside / "Notes.md";
  test_files::write(file, "First line\n");
  local_files::Incoming queue;
  queue.push(file);
  // No window yet: the path waits.
  EXPECT_FALSE(local_files::Incoming::deliver_once(queue, t_.app()));
  // A delivery that finds no window must leave the path queued, or a file handed in during the
  // start would be lost.
  EXPECT_FALSE(queue.empty());
  open();
  EXPECT_TRUE(local_files::Incoming::deliver_once(queue, t_.app()));
  t_.run_until_parked();
  EXPECT_TRUE(queue.empty());
  ASSERT_TRUE(ws().library().open_id);
  const store::Entry* row = ws().library().entry(*ws().library().open_id);
  ASSERT_TRUE(row);
  // The entry stores the canonical path, so the same file reached through a symbolic link or a
  // relative path still compares equal.
  EXPECT_EQ(row->meta.path, fs::canonical(file).string());
  EXPECT_FALSE(ws().sidebar().collapsed_sections[2]);
  caret_to_body();
  type("Edited ");
  // Saving waits on the app's clock. The test moves that clock past the delay instead of sleeping.
  t_.advance_clock(std::chrono::seconds(3));
  t_.run_until_parked();
  EXPECT_NE(test_files::read(file).find("Edited First line"), std::string::npos) << test_files::read(file);
  // Opening it again reuses its entry.
  const std::string id = *ws().library().open_id;
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_paths({file}, w, cx); });
  size_t rows = 0;
  // has_value() adds 1 for each row that stands for an outside file, so a second entry for the
  // same file would give 2.
  for (const store::Entry& e : ws().library().listing) rows += e.meta.path.has_value();
  EXPECT_EQ(rows, 1u);
  EXPECT_EQ(ws().library().open_id, id);
}

// A library copied from elsewhere can name any file as one opened in place: the file is
// listed to be chosen again, never opened at the start, read or written, until the person
// picks it on this computer.
TEST_F(LocalFiles, AFileNotOpenedOnThisComputerIsListedButNotReadUntilChosen) {
  test_files::TempDir outside;
  const fs::path file = outside / "Notes.md";
  test_files::write(file, "Never read\n");
  // The time is kept as well as the text, because a write of identical content would not show in
  // the text.
  const auto written = fs::last_write_time(file);
  store::Meta far = store::Meta::fresh(1900000000);  // the newest of the library
  far.markdown = true;
  far.path = fs::canonical(file).string();
  // The index is written directly instead of opening the file through a window, so the library
  // names a file that was never chosen on this computer.
  test_files::write(root() / "index.json", store::to_json(store::Index{{"far", far}}));
  t_.app().set_global(shared_store::SharedStore(store::Store::open_at(root()).value()));
  // This document is made after the store is replaced, so it joins the same library as "far". It
  // is older than "far", so a start that simply took the newest entry would open the wrong one.
  const std::string mine = doc("Mine");
  open();
  EXPECT_EQ(ws().library().open_id, mine) << "the start passes it by";
  EXPECT_FALSE(ws().windows().toast);
  const store::Entry* row = ws().library().entry("far");
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->error);
  // The title comes from the file name, Notes.md, since the content may not be read yet.
  EXPECT_EQ(row->title, "Notes");
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.try_open("far", w, cx); });
  EXPECT_EQ(ws().library().open_id, mine);
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_NE(ws().windows().toast->text->find("这个文件不是在本机打开的"), std::string::npos) << *ws().windows().toast->text;
  EXPECT_EQ(test_files::read(file), "Never read\n");
  EXPECT_EQ(fs::last_write_time(file), written);
  // Picked in the open panel, it opens under its own entry.
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_paths({file}, w, cx); });
  // The chosen file is matched to the existing row by its path. The row keeps its id "far" and
  // loses its error, and no second entry is made.
  EXPECT_EQ(ws().library().open_id, "far");
  EXPECT_FALSE(ws().library().entry("far")->error);
}

TEST_F(LocalFiles, SeveralPathsOpenTheLastGoodFileAndImportTheRest) {
  test_files::TempDir outside;
  for (const char* name : {"one.md", "two.md", "three.md"}) test_files::write(outside / name, std::string(name) + "\n");
  test_files::write(outside / "Trip" / "day.md", "day one\n");
  // Opening a pipe for reading blocks until something writes to it, so code that opened this one
  // without checking its type would hang the test.
  mkfifo((outside / "pipe.md").c_str(), 0600);
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
    s.open_paths({outside / "one.md", outside / "Trip", outside / "two.md", outside / "three.md"}, w, cx);
  });
  ASSERT_TRUE(ws().library().open_id);
  EXPECT_EQ(ws().library().entry(*ws().library().open_id)->meta.path, fs::canonical(outside / "three.md").string());
  bool imported = false;
  // The folder's notes are recognised by the library folder they land in, which takes the name of
  // the outside directory.
  for (const store::Entry& e : ws().library().listing) imported = imported || (e.meta.folder == "Trip");
  EXPECT_TRUE(imported);
  // A missing file and a pipe named like Markdown: one error each, the last good one opens.
  fs::remove(outside / "three.md");
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
    s.open_paths({outside / "one.md", outside / "two.md", outside / "pipe.md", outside / "three.md"}, w, cx);
  });
  // Going back from the end, three.md is gone and pipe.md is no regular file, so two.md is the
  // last good one although it stands second in the list.
  EXPECT_EQ(ws().library().entry(*ws().library().open_id)->meta.path, fs::canonical(outside / "two.md").string());
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
  // Only the beginning is compared, so the test does not depend on how the failing files are
  // described after it.
  EXPECT_TRUE(ws().windows().toast->text->starts_with("无法打开文件：")) << *ws().windows().toast->text;
}

// Importing opens a copy under a new id and leaves the outside entry listed. Forgetting then uses
// the old id, so the row disappears while the copy and the file on disk stay.
TEST_F(LocalFiles, ImportingAndForgettingLeaveTheOutsideFileAlone) {
  test_files::TempDir outside;
  const fs::path file = outside / "Notes.md";
  const std::string text = "---\ntags: [a]\n---\n\nBody\n";
  test_files::write(file, text);
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_paths({file}, w, cx); });
  const std::string local = *ws().library().open_id;
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.import_local(local, w, cx); });
  ASSERT_TRUE(ws().library().open_id);
  EXPECT_NE(*ws().library().open_id, local);
  EXPECT_EQ(*ws().windows().toast->text, "已导入到文档库，原文件未改动");
  const fs::path copy = shared().tree_writer().path(*ws().library().open_id);
  // The front matter has to reach the copy too, not just the visible body.
  EXPECT_NE(test_files::read(copy).find("tags: [a]"), std::string::npos) << test_files::read(copy);
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.forget_local(local, w, cx); });
  EXPECT_FALSE(ws().library().entry(local));
  EXPECT_EQ(test_files::read(file), text);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(LocalFiles, ImportingBringsThePicturesItShowsIntoTheLibrary) {
  test_files::TempDir outside, elsewhere;
  QImage pixel(2, 2, QImage::Format_RGB32);
  pixel.fill(Qt::red);
  for (const fs::path& p : {outside / "pic.png", outside / "sub" / "deep.png", elsewhere / "far.png"}) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(pixel.save(QString::fromStdString(p.string())));
  }
  // The name doubles as the picture's alt text, so each picture can be found again in the imported
  // copy after its address has changed.
  struct Case {
    const char* name;
    std::string source;  // as the file writes it
    bool stored;         // copied into the library's assets
  } cases[] = {
      {"beside the file", "pic.png", true},
      {"in a folder beside it", "sub/deep.png", true},
      {"elsewhere on this computer", (elsewhere / "far.png").string(), true},
      // Missing ones keep the address the file writes, as Import Folder keeps it.
      {"missing", "gone.png", false},
      {"missing in a folder above", "../shared/gone.png", false},
      {"missing in a folder below", "sub/gone.png", false},
  };
  std::string text = "# Trip\n\n";
  for (const Case& c : cases) text += "![" + std::string(c.name) + "](" + c.source + ")\n\n";
  const fs::path file = outside / "Trip.md";
  test_files::write(file, text);
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_paths({file}, w, cx); });
  const std::string local = *ws().library().open_id;
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.import_local(local, w, cx); });
  ASSERT_NE(*ws().library().open_id, local);
  const std::string copy = test_files::read(shared().tree_writer().path(*ws().library().open_id));
  size_t in_assets = 0;
  for (const auto& e : fs::directory_iterator(root() / "assets")) in_assets += e.is_regular_file() ? 1 : 0;
  // The three pictures have the same pixels, yet three files are expected: each source gets a file
  // of its own. The three missing ones add nothing.
  EXPECT_EQ(in_assets, 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each stored picture is named inside the library, no longer at its place outside; a
    // missing one keeps an address.
    const size_t at = copy.find("![" + std::string(c.name) + "](");
    ASSERT_NE(at, std::string::npos) << copy;
    // The piece runs from "![" up to, but not including, the closing bracket, for example
    // "![missing](gone.png". The comparison for missing pictures below therefore has no closing
    // bracket either.
    const std::string address = copy.substr(at, copy.find(')', at) - at);
    EXPECT_EQ(address.find("assets/") != std::string::npos, c.stored) << address;
    if (!c.stored) { EXPECT_EQ(address, "![" + std::string(c.name) + "](" + c.source); }
    if (c.stored) {
      EXPECT_EQ(address.find(outside.path().string()), std::string::npos) << address;
      EXPECT_EQ(address.find(elsewhere.path().string()), std::string::npos) << address;
    }
  }
  ASSERT_TRUE(ws().windows().toast);
  // The 3 counts the cases with stored set to false, so adding a missing picture to the table
  // changes this text.
  EXPECT_EQ(*ws().windows().toast->text, "有 3 张图片未找到或无法读取，已保留其地址");
  EXPECT_EQ(test_files::read(file), text);  // the file itself is left as it was
}

TEST_F(LocalFiles, TheOpenPanelAsksForMarkdownFiles) {
  // The cast relies on the test platform handing out fake dialogs. They record each prompt and
  // show nothing.
  auto& dialogs = *static_cast<gui::FakeFileDialogs*>(t_.platform().dialogs());
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_file_dialog(w, cx); });
  ASSERT_EQ(dialogs.path_prompts().size(), 1u);
  const gui::PathPrompt& p = dialogs.path_prompts().back();
  EXPECT_TRUE(p.files && p.multiple && !p.directories);
  EXPECT_EQ(p.prompt, "打开");
  ASSERT_EQ(p.filters.size(), 1u);
  // These are the extensions is_markdown_path accepts, so the panel offers no file that opening
  // would then turn away. Their order is compared as well.
  EXPECT_EQ(p.filters[0].extensions, (std::vector<std::string>{"md", "markdown", "mdown"}));
  // Cancelled: nothing changes.
  EXPECT_EQ(ws().library().listing.size(), 0u);
}

// The action is sent by its registered name through the menu route, and must end in the same panel
// as calling open_file_dialog directly.
TEST_F(LocalFiles, TheOpenFileKeyAndMenuItemShowTheOpenPanel) {
  auto& dialogs = *static_cast<gui::FakeFileDialogs*>(t_.platform().dialogs());
  open();
  EXPECT_TRUE(gui::dispatch_menu_action(t_.app(), gui::action("workspace::OpenFile")));
  t_.run_until_parked();
  ASSERT_EQ(dialogs.path_prompts().size(), 1u);
  EXPECT_TRUE(dialogs.path_prompts().back().files);
}


// "Remove from list" is one library step: undo lists the file again with its marks, redo
// takes it off again, and the file itself is never touched.
TEST_F(LocalFiles, RemovingFromTheListUndoesAndRedoes) {
  test_files::TempDir outside;
  const fs::path file = outside / "notes.md";
  const std::string text = "# Notes\n\nBody\n";
  test_files::write(file, text);
  const std::string canon = fs::canonical(file).string();
  // Looks a row up by path, not by id, because undo may list the file again under another id. The
  // result points into rows and is good only while that vector lives.
  auto listed = [&](const std::vector<store::Entry>& rows) -> const store::Entry* {
    for (const store::Entry& e : rows)
      if (e.meta.path == canon) return &e;
    return nullptr;
  };
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_paths({file}, w, cx); });
  const std::string local = *ws().library().open_id;
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    // Both marks are set before the removal, so the undo has something to restore beyond the bare
    // path.
    s.toggle_pin(local, cx);
    s.toggle_star(local, cx);
  });
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.forget_local(local, w, cx); });
  EXPECT_FALSE(listed(ws().library().listing));
  ASSERT_FALSE(ws().library().file_history.undo.empty());
  EXPECT_EQ(ws().library().file_history.undo.back().label, "删除");

  // The flag gives the direction: false undoes the last library step and true redoes it.
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.request_file_history(false, w, cx); });
  EXPECT_EQ(*ws().windows().toast->text, "已撤销：删除");
  // The window's listing and the shared store are checked separately, since a row could come back
  // in one and not the other. The braces hold copies of both lists, so back stays valid through
  // the loop body.
  for (const auto& rows : {ws().library().listing.rows(), shared().list()}) {
    const store::Entry* back = listed(rows);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->meta.pinned);
    EXPECT_NE(back->meta.starred, 0u);
  }

  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.request_file_history(true, w, cx); });
  EXPECT_EQ(*ws().windows().toast->text, "已重做：删除");
  EXPECT_FALSE(listed(ws().library().listing));
  EXPECT_FALSE(listed(shared().list()));
  // A second round finds the file under the id it was given back.
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.request_file_history(false, w, cx); });
  EXPECT_TRUE(listed(shared().list()));
  EXPECT_EQ(test_files::read(file), text);
}

// Listing the file again needs the file itself. When it is gone the undo has to fail as a whole:
// an error toast, no new row, the step still on the undo stack and busy cleared.
TEST_F(LocalFiles, AFileGoneBeforeTheUndoKeepsTheStep) {
  test_files::TempDir outside;
  const fs::path file = outside / "gone.md";
  test_files::write(file, "text\n");
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_paths({file}, w, cx); });
  const std::string local = *ws().library().open_id;
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.forget_local(local, w, cx); });
  // Counted after the removal, so an undo that wrongly added the row would show as one more.
  const size_t rows = ws().library().listing.size();
  fs::remove(file);
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.request_file_history(false, w, cx); });
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
  EXPECT_EQ(ws().library().listing.size(), rows);
  ASSERT_FALSE(ws().library().file_history.undo.empty()) << "the step stays to be tried again";
  EXPECT_EQ(ws().library().file_history.undo.back().label, "删除");
  EXPECT_FALSE(ws().library().file_history.busy);
}

// A session bus of the test's own, and a file manager on it that writes down what it is asked.
class PrivateBus {
 public:
  PrivateBus() {
    // With --fork the started process exits once the daemon runs, so pclose does not wait for the
    // bus to end. The address comes on the first line and the process id on the second; on failure
    // address stays empty and pid stays 0, which the tests check.
    FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!out) return;
    char line[512];
    // fgets keeps the line break, and strcspn gives its position: for "unix:x\n" that is 6, which
    // leaves "unix:x".
    if (std::fgets(line, sizeof line, out)) address = std::string(line).substr(0, std::strcspn(line, "\n"));
    if (std::fgets(line, sizeof line, out)) pid = static_cast<pid_t>(std::atol(line));
    ::pclose(out);
  }
  ~PrivateBus() {
    // The forked daemon outlives pclose and has to be stopped by its id. The test for a positive
    // id matters, because kill with 0 would signal the test's own process group.
    if (pid > 0) ::kill(pid, SIGTERM);
  }
  std::string address;
  pid_t pid = 0;
};

// Being a virtual object, it receives calls made on its path without declaring an interface, so a
// wrong method name would be recorded too and show up in the comparison.
class FakeFileManager : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // The call is recorded before the loop is told to quit, so a test that wakes up finds it.
  // Returning true marks the message as handled, which keeps Qt from answering with an
  // unknown-method error.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    members.push_back(message.member().toStdString());
    arguments.push_back(message.arguments());
    if (loop) loop->quit();
    return true;
  }
  std::vector<std::string> members;
  std::vector<QList<QVariant>> arguments;
  // Borrowed from the waiting test, and null while nobody waits.
  QEventLoop* loop = nullptr;
};

TEST(RevealInFileManager, AsksTheFileManagerWithTheFileAsOneUrl) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty()) << "dbus-daemon (package dbus) is needed";
  ASSERT_GT(bus.pid, 0);
  test_files::TempDir dir;
  // A space and a hash stay inside the one argument.
  const fs::path file = dir / "a b#c.md";
  test_files::write(file, "text\n");
  const QString address = QString::fromStdString(bus.address);
  {
    FakeFileManager fake;
    QDBusConnection manager = QDBusConnection::connectToBus(address, "velto-test-file-manager");
    ASSERT_TRUE(manager.isConnected());
    // The object is registered before the service name, so whoever finds the name on the bus also
    // finds the object behind it.
    ASSERT_TRUE(manager.registerVirtualObject("/org/freedesktop/FileManager1", &fake));
    ASSERT_TRUE(manager.registerService("org.freedesktop.FileManager1"));
    // A second connection makes the request cross the bus as it would between two programs.
    QDBusConnection caller = QDBusConnection::connectToBus(address, "velto-test-caller");
    ASSERT_TRUE(caller.isConnected());

    local_files::reveal_in_file_manager(file, caller);
    QEventLoop loop;
    fake.loop = &loop;
    // A guard against a lost message only; the call normally ends the loop at once.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // If the call has already arrived, no quit is still to come, and exec would run until the
    // 20-second guard.
    if (fake.members.empty()) loop.exec();
    // The loop is declared after fake and destroyed before it, so the pointer is cleared while it
    // is still valid.
    fake.loop = nullptr;

    // This has to stop the test on a mismatch, because the next lines index the first recorded
    // call.
    ASSERT_EQ(fake.members, std::vector<std::string>{"ShowItems"});
    ASSERT_EQ(fake.arguments[0].size(), 2);
    // The space becomes %20 and the hash %23. A bare hash would start the URL's fragment and cut
    // the file name down to "a b".
    EXPECT_EQ(fake.arguments[0][0].toStringList(),
              QStringList{QString::fromStdString("file://" + dir.path().string() + "/a%20b%23c.md")});
    EXPECT_EQ(fake.arguments[0][1].toString(), QString());
    // The named connection lives on until disconnectFromBus, so it has to let go of fake before
    // the block destroys it.
    manager.unregisterObject("/org/freedesktop/FileManager1");
  }
  // A connection closes only when no QDBusConnection object refers to it any more, which is why
  // the block above ends first.
  QDBusConnection::disconnectFromBus("velto-test-file-manager");
  QDBusConnection::disconnectFromBus("velto-test-caller");
  EXPECT_EQ(test_files::read(file), "text\n");
}

// A bus without a file manager answers the request with an error: the caller is told, once.
TEST(RevealInFileManager, NoFileManagerOnTheBusIsReported) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty()) << "dbus-daemon (package dbus) is needed";
  test_files::TempDir dir;
  const fs::path file = dir / "a.md";
  test_files::write(file, "text\n");
  {
    QDBusConnection caller = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "velto-test-lonely");
    ASSERT_TRUE(caller.isConnected());
    int failures = 0;
    QEventLoop loop;
    local_files::reveal_in_file_manager(file, caller, [&] {
      ++failures;
      loop.quit();
    });
    // A guard against a lost answer only; the bus answers at once.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // If only the guard ended the loop, failures is still 0, so a missing answer fails here.
    EXPECT_EQ(failures, 1);
  }
  QDBusConnection::disconnectFromBus("velto-test-lonely");
  EXPECT_EQ(test_files::read(file), "text\n");
}

}  // namespace local_files_test
