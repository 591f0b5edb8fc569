#include "editor/text/links.h"

#include <unordered_map>
#include <unordered_set>

#include "editor/view/editor.h"
#include "richtext/inline_objects.h"
#include "store/store.h"

namespace editor::links {

Listing from_listing(const std::vector<store::Entry>& listing, std::string_view open_id) {
  Listing out;
  out.docs.reserve(listing.size());
  for (const store::Entry& e : listing) {
    out.docs.push_back(DocRef{e.id, e.title, e.icon, e.meta.modified, e.meta.opened});
    if (e.id == open_id) {
      out.hidden = e.meta.refs_hidden;
      continue;  // a self-link is an outgoing reference, never a backlink
    }
    Backlink b{e.id, {}};
    for (const model::DocLink& l : e.links)
      if (l.doc_id == open_id) b.links.push_back(l);
    if (!b.links.empty()) out.backlinks.push_back(std::move(b));
  }
  return out;
}

namespace {

// Whether a link in `doc` shows a title or icon that differs between `before` and `now`: only
// then do rows have to be built again (a listing that brings titles of documents the page does
// not link to changes none of them, and a large document's rows are many).
bool links_show_change(const model::Document& doc, const text::DocTitles& before, const text::DocTitles& now) {
  bool changed = false;
  doc.for_each_block([&](const model::Block& b) {
    if (changed || b.text.text.find(model::OBJECT_CHAR) == std::string::npos) return;
    for (const model::Run& r : b.text.runs) {
      if (!r.marks.object()) continue;
      const auto* link = r.marks.object()->kind.get_if<model::InlineKind::DocLink>();
      if (!link) continue;
      const auto was = before.find(link->doc_id);
      const auto is = now.find(link->doc_id);
      if ((was == before.end()) != (is == now.end()) || (was != before.end() && !(was->second == is->second))) {
        changed = true;
        return;
      }
    }
  });
  return changed;
}

bool replace_links(Links& links, std::string_view doc_id, std::vector<DocRef> docs, std::vector<Backlink> backlinks,
                   bool hidden, const model::Document* shown) {
  if (links.doc_id != doc_id) {
    const uint64_t version = links.docs_version;
    links = Links{};
    links.docs_version = version;
    links.doc_id = std::string(doc_id);
  }
  if (docs != *links.docs) {
    text::DocTitles titles;
    titles.reserve(docs.size());
    for (const DocRef& d : docs) titles[d.id] = text::DocTitle{d.title, d.icon};
    // The page shows titles and icons: a save, which changes a document's times, leaves its
    // rows as they are.
    if (!links.titles || titles != *links.titles) {
      // With the document at hand, only a change its links show counts.
      if (!links.titles || !shown || links_show_change(*shown, *links.titles, titles)) ++links.docs_version;
      links.titles = std::make_shared<const text::DocTitles>(std::move(titles));
    }
    links.docs = std::make_shared<const std::vector<DocRef>>(std::move(docs));
  }
  links.backlinks = std::move(backlinks);
  links.hidden = hidden;
  return true;
}

}  // namespace

bool set_links(Links& links, std::string_view doc_id, std::vector<DocRef> docs, std::vector<Backlink> backlinks,
               bool hidden) {
  return replace_links(links, doc_id, std::move(docs), std::move(backlinks), hidden, nullptr);
}

std::vector<std::string> doc_refs(const model::Document& doc) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (model::DocLink& l : doc.doc_links())
    if (seen.insert(l.doc_id).second) out.push_back(std::move(l.doc_id));
  return out;
}

}  // namespace editor::links

namespace editor::links {

void set_links(view::Editor& e, std::string_view doc_id, std::vector<DocRef> docs, std::vector<Backlink> backlinks,
               bool hidden, view::EditorCx& cx) {
  replace_links(links::ui(e), doc_id, std::move(docs), std::move(backlinks), hidden, &e.engine().document());
  cx.notify();
}

}  // namespace editor::links

namespace editor::links {

Links& ui(view::Editor& e) { return e.slot<Links>(); }
const Links& ui(const view::Editor& e) { return e.slot<Links>(); }

}  // namespace editor::links
