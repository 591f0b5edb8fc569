// The references area below the last block and the sub-page list block.
#include <gtest/gtest.h>

#include "editor/fixture.h"
#include "editor/text/links.h"
#include "workspace/fixture.h"

namespace refs_area_test {

using editor::links::Backlink;
using editor::links::DocRef;
using editor::view::EditorEvent;

// Returns n + 1 entries: the open document "me" first, then d0, d1 and so on. docs(0) therefore
// still knows the title of "me".
std::vector<DocRef> docs(size_t n) {
  std::vector<DocRef> out{{"me", "Me", std::nullopt, 0, 0}};
  for (size_t i = 0; i < n; ++i) out.push_back({"d" + std::to_string(i), "Doc " + std::to_string(i), std::nullopt, 0, 0});
  return out;
}

// Each of d0 to d(n-1) holds one link to "me" from its block 3. The ids match those of docs(n), so
// every linking document has a title there. The second piece stores "old name" as its text, which
// differs from the current title "Me" on purpose.
std::vector<Backlink> backlinks(size_t n) {
  std::vector<Backlink> out;
  for (size_t i = 0; i < n; ++i)
    out.push_back({"d" + std::to_string(i),
                   {model::DocLink{"me", {{"see ", std::nullopt}, {"old name", std::string("me")}}, 3}}});
  return out;
}

class RefsArea : public ed_test::EditorTest {
 protected:
  // Hands over the titles and backlinks of "me", then brings the area into view so its elements
  // can be found. A document must be open already, because the scroll target is the last of the
  // page's items.
  void links(std::vector<DocRef> d, std::vector<Backlink> b) {
    update([&](auto& e, auto& cx) { editor::links::set_links(e, "me", std::move(d), std::move(b), false, cx); });
    // The area is the last row of the page.
    update([](auto& e, auto&) { e.page_writer().list.scroll_to({e.geometry().items.size() - 1, 0}); });
    w->draw();
    w->draw();
  }
  // Counts the indexes below upto that have a drawn element. Pass an upto above the expected
  // count, or surplus rows go unnoticed: 20 is enough to tell 13 rows from 10.
  size_t count(const std::string& prefix, size_t upto) {
    size_t n = 0;
    for (size_t i = 0; i < upto; ++i) n += w->bounds({prefix, int64_t(i)}).has_value();
    return n;
  }
  // Draws after the click's work has run, so a bounds check right after it sees the new state and
  // not the frame that was clicked.
  void click(gui::ElementId id) {
    w->click(id);
    t.run_until_parked();
    w->draw();
  }
};

TEST_F(RefsArea, TwelveRowsShowInFullAndThirteenCollapseToTen) {
  struct Case {
    size_t n;
    size_t rows;
    bool more;
  };
  // The two sizes sit on either side of the limit: 12 rows are all shown, while 13 show 10 and
  // leave 3 behind the button.
  for (const Case& c : {Case{12, 12, false}, Case{13, 10, true}}) {
    open(ed_test::doc("Me", {ed_test::para("x")}), {900, 1400});
    links(docs(c.n), backlinks(c.n));
    ASSERT_TRUE(w->bounds("refs")) << c.n;
    EXPECT_EQ(count("refs-doc", 20), c.rows) << c.n;
    EXPECT_EQ(w->bounds("refs-more").has_value(), c.more) << c.n;
    // With 12 rows there is no button to click, so the rest applies only to the collapsed case.
    if (!c.more) continue;
    click("refs-more");
    EXPECT_EQ(count("refs-doc", 20), 13u);
    EXPECT_FALSE(w->bounds("refs-more"));
  }
}

TEST_F(RefsArea, BacklinkLinesFoldAndOpenTheLinkingBlock) {
  open(ed_test::doc("Me", {ed_test::para("x")}));
  links(docs(1), backlinks(1));
  // The link piece shows today's title of its target, not the stored text.
  const auto line = w->texts("refs-line-0-0");
  // The stored pieces are "see " and "old name"; the second is replaced by the title of "me" from
  // docs(1), and both join into the single text "see Me".
  ASSERT_FALSE(line.empty());
  EXPECT_NE(std::find(line.begin(), line.end(), "see Me"), line.end());
  click({"refs-fold", 0});
  EXPECT_FALSE(w->bounds("refs-line-0-0"));
  // The second click unfolds the lines again; without it the next click would have no line to hit.
  click({"refs-fold", 0});
  click("refs-line-0-0");
  ASSERT_FALSE(events.empty());
  const auto* at = events.back().get<EditorEvent::OpenAt>();
  ASSERT_TRUE(at);
  // The event names the document that contains the link, not the open one, and block 3 is the
  // value set in backlinks().
  EXPECT_EQ(at->id, "d0");
  EXPECT_EQ(at->block, 3u);
}

TEST_F(RefsArea, OutgoingTabListsDeletedTargetsThatStillOpen) {
  model::Document d = ed_test::doc("Me", {ed_test::para("")});
  open(std::move(d));
  update([&](auto& e, auto&) {
    // The link goes in at the caret, so the caret has to be in the paragraph first.
    e.edit().collapse(editor::core::Pos{e.engine().document().blocks[0].id, 0});
    ASSERT_TRUE(e.edit().insert_doc_link(model::InlineDocLink{"gone", "Gone"}));
  });
  // The list holds only "me", so the link's target "gone" counts as deleted although the link
  // itself stores a title.
  links(docs(0), {});
  EXPECT_FALSE(w->bounds({"refs-doc", 0}));  // no backlinks: the outgoing tab is current
  // Outgoing rows are numbered from 1000, which keeps their ids apart from the backlink rows that
  // start at 0.
  ASSERT_TRUE(w->bounds({"refs-doc", 1000}));
  const auto texts = w->texts(gui::ElementId("refs-doc", 1000));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "此文档已被删除"), texts.end());
  click({"refs-doc", 1000});
  const auto* open_ev = events.back().get<EditorEvent::Open>();
  ASSERT_TRUE(open_ev);
  // A deleted target still sends its id, which leaves the handling of a missing document to
  // whoever receives the event.
  EXPECT_EQ(open_ev->id, "gone");
  click("refs-hide");
  EXPECT_TRUE(events.back().is<EditorEvent::HideRefs>());
}

TEST_F(RefsArea, NoLinksNoArea) {
  open(ed_test::doc("Me", {ed_test::para("x")}));
  // Two other documents are known here, but neither links to this one and it links to none, so
  // titles alone do not bring up the area.
  links(docs(2), {});
  EXPECT_FALSE(w->bounds("refs"));
}

class SubPageBlock : public ed_test::EditorTest {
 protected:
  // Replaces the whole list and draws, so the new rows can be looked up at once.
  void pages(std::vector<editor::view::SubPage> p) {
    update([&](auto& e, auto& cx) { e.set_sub_pages(std::move(p), cx); });
    w->draw();
  }
};

TEST_F(SubPageBlock, ALoneDocumentShowsTheEmptyCardAndEntriesOpenTheirDocument) {
  open(ed_test::doc("Me", {ed_test::of(model::BlockKind::SubPageList{})}));
  w->draw();
  const auto texts = w->texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "此文件夹中没有其他文档"), texts.end());

  pages({{"a", "A", std::nullopt}, {"b", "", std::string("🌱")}});
  // A row's id joins the block's id and the listed document's id. Entry b has an empty title, so
  // its row shows the fallback name.
  const std::string row = "subpage-" + std::to_string(top(0)) + "-b";
  ASSERT_TRUE(w->bounds(row));
  const auto b = w->texts(row);
  EXPECT_NE(std::find(b.begin(), b.end(), "未命名文档"), b.end());
  w->click(row);
  t.run_until_parked();
  const auto* open_ev = events.back().get<EditorEvent::Open>();
  ASSERT_TRUE(open_ev);
  EXPECT_EQ(open_ev->id, "b");

  // An equal list changes nothing, so nothing is redrawn; another list is.
  size_t notes = 0;
  auto sub = t.app().observe_entity(ed.id(), [&](gui::App&) { ++notes; });
  // The list is built anew with the values already set, so it must be compared by value to count
  // as equal.
  update([](auto& e, auto& cx) { e.set_sub_pages({{"a", "A", std::nullopt}, {"b", "", std::string("🌱")}}, cx); });
  EXPECT_EQ(notes, 0u);
  // Only the title of a differs, which is enough for exactly one notification.
  update([](auto& e, auto& cx) { e.set_sub_pages({{"a", "A2", std::nullopt}, {"b", "", std::string("🌱")}}, cx); });
  EXPECT_EQ(notes, 1u);
}

class SubPagesWindow : public workspace_fixture::WorkspaceWindow {};

TEST_F(SubPagesWindow, TopLevelDocumentsListTheOtherTopLevelOnesAndFolderDocumentsTheirSiblings) {
  const std::string f = folder("F");
  const std::string a = doc("A");
  const std::string b = doc("B");
  const std::string c = doc("C", f);
  const std::string d = doc("D", f);
  open();
  auto ids = [&] {
    std::vector<std::string> out;
    // Reads the list from the editor of the page now open, so the same lambda serves both
    // documents. Sorting makes the check independent of the listing's order.
    for (const auto& p : ws().pages().editor->read(t_.app()).sub_pages()) out.push_back(p.id);
    std::sort(out.begin(), out.end());
    return out;
  };
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(a, win, cx)); });
  // The open document a is left out of its own list, and c and d are absent because they lie
  // inside f.
  std::vector<std::string> top{b, f};
  std::sort(top.begin(), top.end());
  EXPECT_EQ(ids(), top) << "folders are entries of the level too";
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(c, win, cx)); });
  EXPECT_EQ(ids(), std::vector<std::string>{d});
}

class LinkTitles : public ed_test::EditorTest {};

// The page's rows key on the titles' version: new titles of documents the page does not link
// to (the library's listing arriving after a start) build no row again, a change of what a link
// shows does, and the page shows it.
TEST_F(LinkTitles, OnlyAChangeTheLinksShowBuildsTheRowsAgain) {
  model::Document d;
  d.blocks = {model::Block::paragraph("")};
  open(d);
  update([](auto& e, auto&) {
    e.edit().collapse(editor::core::Pos{e.engine().document().blocks[0].id, 0});
    ASSERT_TRUE(e.edit().insert_doc_link(model::InlineDocLink{"a", "Alpha"}));
  });
  struct Step {
    const char* what;
    std::vector<DocRef> docs;
    bool builds;
    const char* shown;
  };
  const DocRef me{"me", "Me", std::nullopt, 0, 0};
  // The steps run in order on one editor, and each is judged against the state the previous one
  // left. Reordering them changes which ones count as a change.
  const Step steps[] = {
      {"the first titles", {me, {"a", "Alpha", std::nullopt, 0, 0}, {"b", "", std::nullopt, 0, 0}}, true, "Alpha"},
      {"an unlinked document's title read",
       {me, {"a", "Alpha", std::nullopt, 0, 0}, {"b", "Beta", std::nullopt, 0, 0}},
       false,
       "Alpha"},
      {"an unlinked document added",
       {me, {"a", "Alpha", std::nullopt, 0, 0}, {"b", "Beta", std::nullopt, 0, 0}, {"c", "Gamma", "📘", 0, 0}},
       false,
       "Alpha"},
      {"the linked document renamed", {me, {"a", "Alpha two", std::nullopt, 0, 0}}, true, "Alpha two"},
      {"the linked document given an icon", {me, {"a", "Alpha two", "📘", 0, 0}}, true, "Alpha two"},
      {"the linked document gone", {me}, true, "此文档已被删除"},
  };
  // Taken before any titles are set, so the first step has a baseline to differ from.
  uint64_t version = editor::links::ui(get()).docs_version;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    update([&](auto& e, auto& cx) { editor::links::set_links(e, "me", s.docs, {}, false, cx); });
    w->draw();
    const uint64_t now = editor::links::ui(get()).docs_version;
    // The version stands in for building the rows. Only whether it moved is checked, not by how
    // much; the icon step needs this, since its shown title stays "Alpha two".
    EXPECT_EQ(now != version, s.builds);
    version = now;
    const auto texts = w->texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), s.shown), texts.end());
  }
}

}  // namespace refs_area_test
