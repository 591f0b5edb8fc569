// Library operations on many documents: their file work runs on another thread and the window
// takes the result when it is done, the same result as before; progress shows while it runs;
// operations asked for meanwhile wait for it.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>

#include "workspace/fixture.h"

namespace background_ops_test {

using app::View;
using workspace_fixture::WorkspaceWindow;

constexpr int N = 24;

using workspace_fixture::files_in;

class Bulk : public WorkspaceWindow {
 public:
  std::string box, other, kept;
  std::vector<std::string> inside;

  // A folder of N documents, an empty folder and one document outside, the newest (open).
  void make_library() {
    box = folder("Box");
    other = folder("Other");
    for (int i = 0; i < N; ++i) inside.push_back(doc("D" + std::to_string(i), box));
    kept = doc("Kept", std::nullopt, 1700000900);
  }
  void trash_box() {
    ASSERT_TRUE(shared().delete_entry(box, std::nullopt));
    for (const std::string& id : inside) ASSERT_TRUE(shared().delete_entry(id, box));
  }
  std::set<std::string> docs() { return files_in(root() / "docs"); }
  std::set<std::string> trashed() { return files_in(root() / "trash"); }
  // The workspace as it is now, without letting anything waiting run.
  app::Workspace& now() {
    app::Workspace* out = nullptr;
    auto handle = w().window().handle().downcast<app::Workspace>(t_.app());
    handle->update(t_.app(), [&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) { out = &s; });
    return *out;
  }
  std::set<std::string> listed() {
    std::set<std::string> out;
    for (const store::Entry& e : now().library().listing) out.insert(e.id);
    return out;
  }
  std::optional<std::string> parent_of(const std::string& id) {
    for (const store::Entry& e : shared().list())
      if (e.id == id) return e.meta.parent;
    return std::nullopt;
  }
  std::string toast() { return ws().windows().toast ? *ws().windows().toast->text : std::string(); }
};

struct Case {
  const char* name;
  std::function<void(Bulk&)> before;  // on the library, before the window opens
  std::function<void(Bulk&, app::Workspace&, gui::Window&, app::Workspace::Cx&)> act;
  std::function<void(Bulk&)> done;
  const char* toast;
};

const std::vector<Case>& cases() {
  using Ws = app::Workspace;
  using Cx = app::Workspace::Cx;
  static const std::vector<Case> all = {
      {"DeleteAFolder", nullptr, [](Bulk& t, Ws& s, gui::Window& w, Cx& c) { s.delete_docs({t.box}, w, c); },
       [](Bulk& t) {
         EXPECT_EQ(t.docs(), std::set<std::string>{t.kept});
         EXPECT_EQ(t.trashed(), std::set<std::string>(t.inside.begin(), t.inside.end()));
         EXPECT_EQ(t.listed(), (std::set<std::string>{t.kept, t.other}));
         ASSERT_FALSE(t.ws().library().file_history.undo.empty());
         EXPECT_EQ(t.ws().library().file_history.undo.back().label, "删除");
         EXPECT_EQ(t.ws().library().file_history.undo.back().deltas.size(), size_t(N + 1));
       },
       "删除成功"},
      {"MoveDocuments", nullptr,
       [](Bulk& t, Ws& s, gui::Window& w, Cx& c) {
         s.move_docs(std::vector<std::string>(t.inside.begin(), t.inside.begin() + 5), t.other, w, c);
       },
       [](Bulk& t) {
         for (int i = 0; i < N; ++i) EXPECT_EQ(t.parent_of(t.inside[i]), i < 5 ? t.other : t.box) << i;
         for (int i = 0; i < 5; ++i) EXPECT_EQ(t.ws().library().entry(t.inside[i])->meta.parent, t.other);
         EXPECT_EQ(t.ws().library().file_history.undo.back().label, "移动");
       },
       "移动成功"},
      {"RestoreAFolder", [](Bulk& t) { t.trash_box(); },
       [](Bulk& t, Ws& s, gui::Window& w, Cx& c) { s.restore_doc(t.box, w, c); },
       [](Bulk& t) {
         EXPECT_EQ(t.docs().size(), size_t(N + 1));
         EXPECT_TRUE(t.trashed().empty());
         EXPECT_TRUE(t.ws().library().trash.empty());
         for (const std::string& id : t.inside) EXPECT_EQ(t.ws().library().entry(id)->meta.parent, t.box);
         EXPECT_EQ(t.ws().library().file_history.undo.back().label, "恢复");
       },
       "恢复成功"},
      {"PurgeAFolder", [](Bulk& t) { t.trash_box(); },
       [](Bulk& t, Ws& s, gui::Window& w, Cx& c) { s.purge_doc(t.box, w, c); },
       [](Bulk& t) {
         EXPECT_TRUE(t.trashed().empty());
         EXPECT_TRUE(t.ws().library().trash.empty());
       },
       "已彻底删除"},
      {"EmptyTheTrash",
       [](Bulk& t) {
         t.trash_box();
         ASSERT_TRUE(t.shared().delete_entry(t.other, std::nullopt));
       },
       [](Bulk&, Ws& s, gui::Window& w, Cx& c) {
         s.show_view(View::Trash, c);
         s.empty_trash(w, c);
       },
       [](Bulk& t) {
         EXPECT_TRUE(t.trashed().empty());
         EXPECT_TRUE(t.ws().library().trash.empty());
         EXPECT_TRUE(t.shared().list_trash().empty());
       },
       "已清空回收站"},
  };
  return all;
}

class EachOperation : public Bulk, public ::testing::WithParamInterface<size_t> {};

// Right after an operation is asked for, no file has moved and the window shows what it
// showed, and it goes on taking clicks (the search opens); once the work has run, the library
// and the window are as the operation leaves them.
TEST_P(EachOperation, RunsItsFileWorkElsewhereAndTakesTheResultWhenDone) {
  const Case& c = cases()[GetParam()];
  make_library();
  if (c.before) c.before(*this);
  open();
  const auto docs_before = docs(), trash_before = trashed(), listed_before = listed();
  const auto parent_before = parent_of(inside[0]);

  start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { c.act(*this, s, win, cx); });
  EXPECT_FALSE(t_.platform().background_.empty());
  EXPECT_EQ(docs(), docs_before);
  EXPECT_EQ(trashed(), trash_before);
  EXPECT_EQ(parent_of(inside[0]), parent_before);
  EXPECT_EQ(listed(), listed_before);
  EXPECT_TRUE(now().library().file_history.busy);
  w().draw();
  auto jobs = hold();
  const char* search = w().exists("doc-search") ? "doc-search" : "trash-search";
  w().click(search);
  EXPECT_TRUE(now().menus().search_open);
  start([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.close_search(win, cx); });
  EXPECT_TRUE(now().library().file_history.busy) << "the work is still to run";
  release(std::move(jobs));

  EXPECT_FALSE(ws().library().file_history.busy);
  c.done(*this);
  EXPECT_EQ(toast(), c.toast);
  EXPECT_FALSE(ws().saving().save_status.is_failed()) << ws().saving().save_status.text;
}

INSTANTIATE_TEST_SUITE_P(Bulk, EachOperation, ::testing::Range(size_t(0), cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return cases()[info.param].name; });

// A long operation says how far it got from half a second on, and gives way to its outcome.
TEST_F(Bulk, ProgressShowsWhileTheWorkRuns) {
  make_library();
  open();
  start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.delete_docs({box}, win, cx); });
  auto jobs = hold();
  ASSERT_FALSE(jobs.empty());
  t_.advance_clock(std::chrono::milliseconds(300));
  EXPECT_NE(toast(), "正在删除… 0/" + std::to_string(N + 1));
  t_.advance_clock(std::chrono::milliseconds(300));
  EXPECT_EQ(toast(), "正在删除… 0/" + std::to_string(N + 1));
  EXPECT_EQ(docs().size(), size_t(N + 1));
  release(std::move(jobs));
  EXPECT_EQ(toast(), "删除成功");
  t_.advance_clock(std::chrono::seconds(1));
  EXPECT_EQ(toast(), "删除成功");
}

// An operation or an undo asked for while another runs waits for it, then runs, in order.
TEST_F(Bulk, WhatIsAskedForMeanwhileRunsAfterwards) {
  make_library();
  open();
  start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
    s.delete_docs({box}, win, cx);
    s.delete_docs({other}, win, cx);
    s.request_file_history(false, win, cx);
  });
  EXPECT_EQ(t_.platform().background_.size(), 1u);
  t_.run_until_parked();
  // The second delete ran after the first; the undo took back the second.
  EXPECT_EQ(listed(), (std::set<std::string>{kept, other}));
  EXPECT_EQ(trashed(), std::set<std::string>(inside.begin(), inside.end()));
  EXPECT_EQ(toast(), "已撤销：删除");
  ASSERT_EQ(ws().library().file_history.undo.size(), 1u);
  EXPECT_EQ(ws().library().file_history.redo.size(), 1u);
}

// Undoing a delete brings the documents back and the window's trash listing with them.
TEST_F(Bulk, UndoingADeleteRefreshesTheTrashFromTheStep) {
  make_library();
  open();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
    s.show_view(View::Trash, cx);
    s.delete_docs({box}, win, cx);
  });
  ASSERT_EQ(ws().library().trash.size(), 1u);
  start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.request_file_history(false, win, cx); });
  EXPECT_EQ(trashed().size(), size_t(N));
  t_.run_until_parked();
  EXPECT_TRUE(trashed().empty());
  EXPECT_TRUE(ws().library().trash.empty());
  EXPECT_EQ(docs().size(), size_t(N + 1));
  EXPECT_EQ(listed().size(), size_t(N + 3));
}

}  // namespace background_ops_test
