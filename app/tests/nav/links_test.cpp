// The references record: document titles, backlinks and outgoing links.
#include <gtest/gtest.h>

#include <QGlyphRun>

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
  EXPECT_EQ(l.titles->at("b"), (editor::text::DocTitle{"B", "📘"}));
  const auto first_titles = l.titles;

  l.folded.insert("b");
  l.tab = 0;
  l.show_all = {true, true};
  // An equal list leaves the version and the title map alone.
  editor::links::set_links(l, "a", docs, {Backlink{"b", {link_to("a")}}}, true);
  EXPECT_EQ(l.docs_version, 1u);
  EXPECT_EQ(l.titles, first_titles);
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
  EXPECT_EQ(l.titles->size(), 2u);

  // Another time of saving or opening leaves the titles and the version (the page's rows) alone.
  std::vector<DocRef> saved = docs;
  saved[0].modified = 10;
  saved[1].opened = 11;
  const auto titles_before = l.titles;
  editor::links::set_links(l, "b", saved, {}, false);
  EXPECT_EQ(l.docs_version, 2u);
  EXPECT_EQ(l.titles, titles_before);
  EXPECT_EQ(*l.docs, saved);

  // A renamed document replaces the titles.
  std::vector<DocRef> renamed = docs;
  renamed[0].title = "A2";
  editor::links::set_links(l, "b", renamed, {}, false);
  EXPECT_EQ(l.docs_version, 3u);
  EXPECT_EQ(l.titles->at("a").title, "A2");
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
  d.blocks = {model::Block::paragraph("")};
  editor::core::Core c(d);
  c.collapse(editor::core::Pos{c.blocks()[0].id, 0});
  for (const char* target : {"t", "self", "t", "t", "u", "t", "t"})
    ASSERT_TRUE(c.insert_doc_link(model::InlineDocLink{target, target}));
  EXPECT_EQ(editor::links::doc_refs(c.document()), (std::vector<std::string>{"t", "self", "u"}));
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
      ed.edit().collapse(editor::core::Pos{ed.engine().document().blocks.front().id, 0});
      ASSERT_TRUE(ed.edit().insert_doc_link(model::InlineDocLink{a, "甲文档"}));
      ASSERT_TRUE(ed.edit().insert_doc_link(model::InlineDocLink{a, "甲文档"}));
      ed.changed(win, ecx);
    });
    ASSERT_TRUE(s.flush(cx));
  });
  const auto& titles = *editor::links::ui(ws().pages().editor->read(t_.app())).titles;
  EXPECT_EQ(titles.at(a).title, "甲文档");
  EXPECT_EQ(titles.at(b).title, "乙文档");

  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(a, win, cx)); });
  const Links& l = editor::links::ui(ws().pages().editor->read(t_.app()));
  EXPECT_EQ(l.doc_id, a);
  EXPECT_EQ(l.docs->size(), 2u);
  ASSERT_EQ(l.backlinks.size(), 1u);
  EXPECT_EQ(l.backlinks[0].source, b);
  EXPECT_EQ(l.backlinks[0].links.size(), 1u);  // one per linking block
}

// The document-link labels drawn in a window's page column, with where each was drawn.
std::vector<std::pair<std::string, gui::Point>> page_labels(gui::testing::TestWindow& w) {
  w.draw();
  const std::optional<gui::Bounds> note = w.bounds("note");
  std::vector<std::pair<std::string, gui::Point>> out;
  if (!note) return out;
  for (const gui::PaintItem& item : w.window().scene().items)
    if (const auto* g = std::get_if<gui::GlyphRunPrim>(&item.prim)) {
      const QRectF r = g->run->boundingRect();
      const gui::Point centre{float(r.center().x()), float(r.center().y())};
      if (note->contains(centre)) out.emplace_back(g->text, centre);
    }
  return out;
}

bool shows(gui::testing::TestWindow& w, std::string_view label) {
  for (const auto& [text, at] : page_labels(w))
    if (text == label) return true;
  return false;
}

// Two windows on two documents that both link to a third: each window shows and follows
// its links by its own list of the library, whatever the other window's list says.
TEST_F(LinksWindow, EachWindowsLinksFollowItsOwnList) {
  const std::string a = doc("甲文档"), b = doc("乙文档"), c = doc("丙文档");
  open();
  gui::testing::TestWindow second = t_.open_window<app::Workspace>({1000, 700}, [](gui::Window& w, gui::App& app) {
    return app::Workspace::build_window(false, std::nullopt, w, app);
  });
  auto on = [&](gui::testing::TestWindow& win,
                const std::function<void(app::Workspace&, editor::view::Editor&, gui::Window&, editor::view::Editor::Cx&)>& f) {
    auto handle = win.window().handle().downcast<app::Workspace>(t_.app());
    ASSERT_TRUE(handle);
    handle->update(t_.app(), [&](app::Workspace& s, gui::Window& window, app::Workspace::Cx&) {
      ASSERT_TRUE(s.pages().editor);
      s.pages().editor->update(t_.app(), [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
        f(s, ed, window, ecx);
      });
    });
    t_.run_until_parked();
  };
  for (auto [win, id] : {std::pair{&w(), a}, std::pair{&second, b}}) {
    auto handle = win->window().handle().downcast<app::Workspace>(t_.app());
    handle->update(t_.app(), [&, id = id](app::Workspace& s, gui::Window& window, app::Workspace::Cx& cx) {
      ASSERT_TRUE(s.try_open(id, window, cx));
    });
    on(*win, [&](app::Workspace&, editor::view::Editor& ed, gui::Window& window, editor::view::Editor::Cx& ecx) {
      ed.edit().collapse(editor::core::Pos{ed.engine().document().blocks.front().id, 0});
      ASSERT_TRUE(ed.edit().insert_doc_link(model::InlineDocLink{c, "丙文档"}));
      ed.changed(window, ecx);
    });
  }
  ASSERT_TRUE(shows(w(), "丙文档"));
  ASSERT_TRUE(shows(second, "丙文档"));

  // The second window's list names the third document otherwise; the first one's, which
  // has not been read again, keeps the old name. Typing in the first lays its page out anew.
  auto second_list = [&](std::vector<DocRef> docs) {
    on(second, [&](app::Workspace&, editor::view::Editor& ed, gui::Window&, editor::view::Editor::Cx& ecx) {
      editor::links::set_links(ed, b, docs, {}, false, ecx);
    });
  };
  auto type_in_first = [&] {
    on(w(), [&](app::Workspace&, editor::view::Editor& ed, gui::Window& window, editor::view::Editor::Cx& ecx) {
      ed.edit().insert_text("x");
      ed.changed(window, ecx);
    });
  };
  second_list({{a, "甲文档", std::nullopt, 0, 0}, {b, "乙文档", std::nullopt, 0, 0}, {c, "丙新名", std::nullopt, 0, 0}});
  type_in_first();
  EXPECT_TRUE(shows(second, "丙新名"));
  EXPECT_TRUE(shows(w(), "丙文档"));
  EXPECT_FALSE(shows(w(), "丙新名"));

  // The second window's list has lost it: its link reads as deleted, the first window's link
  // still opens it.
  second_list({{a, "甲文档", std::nullopt, 0, 0}, {b, "乙文档", std::nullopt, 0, 0}});
  type_in_first();
  EXPECT_TRUE(shows(second, "此文档已被删除"));
  std::optional<gui::Point> chip;
  for (const auto& [text, at] : page_labels(w()))
    if (text == "丙文档") chip = at;
  ASSERT_TRUE(chip);
  w().click_at(*chip);
  t_.run_until_parked();
  EXPECT_EQ(ws().library().open_id, c);
}

}  // namespace links_test
