// The references record: document titles, backlinks and outgoing links.
#include <gtest/gtest.h>

#include "editor/text/links.h"
#include "richtext/inline_objects.h"
#include "store/store.h"
#include "workspace/fixture.h"

namespace links_test {

using editor::links::Backlink;
using editor::links::DocRef;
using editor::links::Links;

model::DocLink link_to(std::string target, size_t block = 0) {
  return model::DocLink{std::move(target), {model::LinkPiece{"see ", std::nullopt}}, block};
}

store::Entry entry(std::string id, std::string title, std::vector<model::DocLink> links = {}, bool hidden = false) {
  store::Entry e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.links = std::move(links);
  e.meta.refs_hidden = hidden;
  return e;
}

TEST(Links, SetLinksKeepsStateForTheSameDocumentAndResetsItForAnother) {
  Links l;
  const std::vector<DocRef> docs{{"a", "A", std::nullopt, 1, 2}, {"b", "B", "📘", 3, 4}};
  editor::links::set_links(l, "a", docs, {}, false);
  EXPECT_EQ(l.docs_version, 1u);
  EXPECT_EQ(editor::text::DOC_TITLES.at("b"), (editor::text::DocTitle{"B", "📘"}));

  l.folded.insert("b");
  l.tab = 0;
  l.show_all = {true, true};
  // An equal list leaves the version and the title map alone.
  editor::text::DOC_TITLES["marker"] = {"kept", std::nullopt};
  editor::links::set_links(l, "a", docs, {Backlink{"b", {link_to("a")}}}, true);
  EXPECT_EQ(l.docs_version, 1u);
  EXPECT_TRUE(editor::text::DOC_TITLES.count("marker"));
  EXPECT_EQ(l.folded, std::set<std::string>{"b"});
  EXPECT_EQ(l.tab, 0);
  EXPECT_TRUE(l.hidden);
  EXPECT_EQ(l.backlinks.size(), 1u);

  // Another document: folds, tab and flags go; the version only grows.
  editor::links::set_links(l, "b", docs, {}, false);
  EXPECT_EQ(l.doc_id, "b");
  EXPECT_TRUE(l.folded.empty());
  EXPECT_EQ(l.tab, 2);
  EXPECT_EQ(l.show_all, (std::array<bool, 2>{false, false}));
  EXPECT_EQ(l.docs_version, 2u);
  EXPECT_FALSE(editor::text::DOC_TITLES.count("marker"));

  // A renamed document replaces the titles.
  std::vector<DocRef> renamed = docs;
  renamed[0].title = "A2";
  editor::links::set_links(l, "b", renamed, {}, false);
  EXPECT_EQ(l.docs_version, 3u);
  EXPECT_EQ(editor::text::DOC_TITLES.at("a").title, "A2");
}

TEST(Links, BacklinksComeFromOtherEntriesAndNeverFromTheOpenDocument) {
  const std::vector<store::Entry> listing{
      entry("me", "Me", {link_to("me"), link_to("x")}, true),
      entry("p", "P", {link_to("x"), link_to("me", 3), link_to("me", 7)}),
      entry("q", "Q", {link_to("x")}),
      entry("r", "R", {link_to("me", 1)}),
  };
  const editor::links::Listing l = editor::links::from_listing(listing, "me");
  ASSERT_EQ(l.docs.size(), 4u);
  EXPECT_EQ(l.docs[1], (DocRef{"p", "P", std::nullopt, 0, 0}));
  EXPECT_TRUE(l.hidden);
  ASSERT_EQ(l.backlinks.size(), 2u);
  EXPECT_EQ(l.backlinks[0].source, "p");
  ASSERT_EQ(l.backlinks[0].links.size(), 2u);
  EXPECT_EQ(l.backlinks[0].links[1].block, 7u);
  EXPECT_EQ(l.backlinks[1].source, "r");
}

TEST(Links, OutgoingReferencesAreDistinctInFirstOrderAndIncludeSelfLinks) {
  model::Document d;
  editor::core::Core c(d);
  c.doc.blocks = {model::Block::paragraph("")};
  c.anchor = c.head = editor::core::Pos{c.doc.blocks[0].id, 0};
  for (const char* target : {"t", "self", "t", "t", "u", "t", "t"})
    ASSERT_TRUE(c.insert_doc_link(model::InlineDocLink{target, target}));
  EXPECT_EQ(editor::links::doc_refs(c.doc), (std::vector<std::string>{"t", "self", "u"}));
}

class LinksWindow : public workspace_fixture::WorkspaceWindow {};

// The open editor learns every title of the library and the documents linking to it.
TEST_F(LinksWindow, OpeningAndSavingHandTitlesAndBacklinksToTheEditor) {
  const std::string a = doc("甲文档");
  const std::string b = doc("乙文档");
  open();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(b, win, cx)); });
  // b links to a twice in one block; the save updates the listing a is read from.
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
    s.pages().editor->update(t_.app(), [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
      ed.edit().anchor = ed.edit().head = editor::core::Pos{ed.engine().doc.blocks.front().id, 0};
      ASSERT_TRUE(ed.edit().insert_doc_link(model::InlineDocLink{a, "甲文档"}));
      ASSERT_TRUE(ed.edit().insert_doc_link(model::InlineDocLink{a, "甲文档"}));
      ed.changed(win, ecx);
    });
    ASSERT_TRUE(s.flush(cx));
  });
  EXPECT_EQ(editor::text::DOC_TITLES.at(a).title, "甲文档");
  EXPECT_EQ(editor::text::DOC_TITLES.at(b).title, "乙文档");

  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(a, win, cx)); });
  const Links& l = editor::links::ui(ws().pages().editor->read(t_.app()));
  EXPECT_EQ(l.doc_id, a);
  EXPECT_EQ(l.docs->size(), 2u);
  ASSERT_EQ(l.backlinks.size(), 1u);
  EXPECT_EQ(l.backlinks[0].source, b);
  EXPECT_EQ(l.backlinks[0].links.size(), 1u);  // one per linking block
}

}  // namespace links_test
