// Sub-pages of the open document, new documents inside a folder, and copies of documents and
// folders.
#include "base/localize.h"
#include "library/tree.h"
#include "workspace/fixture.h"

namespace folders_test {

using app::View;
using workspace_fixture::WorkspaceWindow;

// Sets a workspace window over a small library, runs one workspace call on it and reads the
// outcome back from the listing, the open page and the undo records. What a test starts from is
// made through the shared store before open(), so the window finds it at start-up. The reading
// helpers go through ws(), which lets the window settle before it returns, so a check sees
// finished work.
class Folders : public WorkspaceWindow {
 public:
  std::vector<std::string> sub_page_ids() {
    std::vector<std::string> out;
    // Without an editor the answer is an empty list too, so an expected empty result means
    // something only after the document is known to be open.
    if (!ws().pages().editor) return out;
    for (const auto& p : ws().pages().editor->read(t_.app()).sub_pages()) out.push_back(p.id);
    return out;
  }
  void open_doc(const std::string& id) {
    // The ASSERT returns from the lambda alone: a failed open marks the test as failed, but the
    // caller carries on.
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(id, win, cx)); });
  }
  // The children of a folder (none: the top level) in display order.
  std::vector<std::string> children(std::optional<std::string> id) {
    // The tree is built anew on each call, so the answer follows the listing as it stands. Ids are
    // returned instead of entry pointers, which need not outlive the tree and its listing.
    const tree::Tree t(ws().library().listing);
    std::vector<std::string> out;
    for (const store::Entry* e : id ? t.children(std::string_view(*id)) : t.children()) out.push_back(e->id);
    return out;
  }
  std::string title_of(const std::string& id) {
    // An unlisted id gives "?" instead of a null dereference, so a failed lookup shows up as a
    // title mismatch.
    return ws().library().entry(id) ? ws().library().entry(id)->title : "?";
  }
};

TEST_F(Folders, SubPagesAreTheOtherEntriesOfTheFolderInTreeOrder) {
  const std::string f = folder("F");
  const std::string only = doc("Only", f);
  const std::string a = doc("A", std::nullopt, 1700000100);
  const std::string b = doc("B", std::nullopt, 1700000200);
  open();
  open_doc(a);
  // The expected order comes from the tree itself, minus the open document. The two finds below
  // make sure that list really holds the folder and the other document, since two lists lacking
  // them would also be equal.
  std::vector<std::string> expected = children(std::nullopt);
  std::erase(expected, a);
  EXPECT_EQ(sub_page_ids(), expected);
  EXPECT_NE(std::find(expected.begin(), expected.end(), f), expected.end()) << "folders count too";
  EXPECT_NE(std::find(expected.begin(), expected.end(), b), expected.end());
  open_doc(only);
  EXPECT_TRUE(sub_page_ids().empty()) << "a folder's only document has none";
}

TEST_F(Folders, ANewChildGoesLastIntoItsFolderOpensAndIsOneRecord) {
  const std::string f = folder("F");
  const std::string first = doc("First", f);
  const std::string a = doc("A", std::nullopt, 1700000500);
  open();
  // The window starts on A because it was modified later (1700000500) than First (1700000000), so
  // the new child must replace an open document.
  ASSERT_EQ(ws().library().open_id, a);
  const size_t records = ws().library().file_history.undo.size();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.new_child(f, win, cx); });
  ASSERT_TRUE(ws().library().open_id);
  const std::string made = *ws().library().open_id;
  EXPECT_NE(made, a);
  EXPECT_EQ(children(f), (std::vector<std::string>{first, made}));
  EXPECT_TRUE(ws().sidebar().expanded_folders.contains(f));
  EXPECT_EQ(ws().pages().view, View::Document);
  ASSERT_EQ(ws().library().file_history.undo.size(), records + 1);
  EXPECT_EQ(ws().library().file_history.undo.back().label, "新建文档");
  EXPECT_EQ(sub_page_ids(), (std::vector<std::string>{first}));

  // On a document's id or an unknown one: nothing, and no record.
  for (const std::string& id : {a, std::string("missing")}) {
    SCOPED_TRACE(id);
    const size_t before = ws().library().listing.size();
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.new_child(id, win, cx); });
    EXPECT_EQ(ws().library().listing.size(), before);
    EXPECT_EQ(ws().library().file_history.undo.size(), records + 1);
    EXPECT_EQ(ws().library().open_id, made);
  }
}

TEST_F(Folders, ANewChildWaitsForAFailedSaveToBeResolved) {
  const std::string f = folder("F");
  const std::string a = doc("A", std::nullopt, 1700000500);
  open();
  caret_to_body();
  // This writes straight to the file, past the store, before anything is typed, so the save of the
  // typed text meets a file that has changed underneath it.
  change_on_disk(a);
  type("x");
  const size_t before = ws().library().listing.size();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.new_child(f, win, cx); });
  ASSERT_TRUE(ws().menus().confirm && ws().menus().confirm->is<app::Confirm::SaveFailed>());
  EXPECT_EQ(ws().library().listing.size(), before) << "nothing made yet";
  w().click("confirm-discard");
  t_.run_until_parked();
  EXPECT_EQ(children(f).size(), 1u) << "made once the save question was answered";
}

TEST_F(Folders, DuplicatingADocumentOpensTheSuffixedCopyBesideIt) {
  const std::string f = folder("F");
  const std::string notes = doc("  Notes ", f);
  const std::string untitled = doc("", f);
  open();
  struct Case {
    std::string id;
    bool english;
    const char* title;
  } cases[] = {{notes, false, "Notes 副本"}, {notes, true, "Notes copy"}, {untitled, false, "未命名文档 副本"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The language is switched just around the copy. with() settles before the switch back, and
    // the label checked below is still in the case's language, so it was fixed when the record was
    // made.
    settings::ENGLISH = c.english;
    const size_t records = ws().library().file_history.undo.size();
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.duplicate_doc(c.id, win, cx); });
    settings::ENGLISH = false;
    ASSERT_TRUE(ws().library().open_id);
    const std::string copy = *ws().library().open_id;
    EXPECT_NE(copy, c.id);
    // "  Notes " becomes "Notes 副本": the outer spaces go before the suffix is added. An empty
    // title takes the untitled name first.
    EXPECT_EQ(title_of(copy), c.title);
    ASSERT_TRUE(ws().library().entry(copy));
    EXPECT_EQ(ws().library().entry(copy)->meta.parent, f);
    EXPECT_EQ(ws().library().file_history.undo.size(), records + 1);
    EXPECT_EQ(ws().library().file_history.undo.back().label, c.english ? "Duplicate" : "创建副本");
  }
}

TEST_F(Folders, DuplicatingAFolderKeepsItsShapeAndSuffixesOnlyTheTop) {
  const std::string top = folder("Top");
  const std::string inner = folder("Inner", top);
  doc("Leaf", inner);
  doc("Side", top);
  open();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.duplicate_doc(top, win, cx); });
  EXPECT_EQ(ws().pages().view, View::Folder);
  ASSERT_TRUE(ws().library().open_folder);
  const std::string copy = *ws().library().open_folder;
  EXPECT_EQ(title_of(copy), "Top 副本");
  // A multiset leaves the order of the children open but still catches a child copied twice.
  std::multiset<std::string> names;
  std::optional<std::string> inner_copy;
  for (const std::string& id : children(copy)) {
    names.insert(title_of(id));
    if (title_of(id) == "Inner") inner_copy = id;
  }
  EXPECT_EQ(names, (std::multiset<std::string>{"Inner", "Side"}));
  ASSERT_TRUE(inner_copy);
  ASSERT_EQ(children(*inner_copy).size(), 1u);
  EXPECT_EQ(title_of(children(*inner_copy).front()), "Leaf");
}

TEST_F(Folders, AMarkdownDocumentCopiedAloneStaysMarkdown) {
  model::Document d;
  d.title = model::RichText::plain("Plain");
  auto made = shared().create_markdown(d, "---\ntags: x\n---\n");
  ASSERT_TRUE(made) << made.message();
  open();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.duplicate_doc(made.value(), win, cx); });
  ASSERT_TRUE(ws().library().open_id);
  EXPECT_NE(*ws().library().open_id, made.value());
  EXPECT_TRUE(shared().is_markdown(*ws().library().open_id));
  // The front matter is compared with the source's, not with the literal above, so the test holds
  // whatever form the store keeps it in.
  EXPECT_EQ(shared().front_matter_of(*ws().library().open_id), shared().front_matter_of(made.value()));
}

}  // namespace folders_test
