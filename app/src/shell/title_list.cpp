/*
 * Turns the library's flat list of entries into an indented tree of titles and draws it. rows_of
 * groups the entries by parent, sorts each group and walks it depth first, so a parent comes right
 * before its children. build fills the rows from the shared store, and render reads just those
 * rows, not the store.
 */
#include "shell/title_list.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_set>

#include "settings/settings.h"
#include "workspace/shared_store.h"

namespace title_list {

namespace {

constexpr auto kLast = std::numeric_limits<std::uint64_t>::max();

// The position of an entry among its siblings; unplaced ones go last, by title.
std::pair<std::uint64_t, std::string_view> place(const store::Entry& e, bool top) {
  // A root position of 0 is a real place, since only an absent one is unplaced, while a child
  // order of 0 means unplaced: children ordered 2, 0, 1 come out as 1, 2, 0.
  std::uint64_t at = top ? e.meta.root_order.value_or(kLast) : (e.meta.order ? e.meta.order : kLast);
  return {at, e.title};
}

}  // namespace

std::vector<Row> rows_of(const std::vector<store::Entry>& entries) {
  std::map<std::string, const store::Entry*> by_id;
  for (const auto& e : entries) by_id[e.id] = &e;
  std::map<std::string, std::vector<const store::Entry*>> children;
  std::vector<const store::Entry*> top;
  for (const auto& e : entries) {
    if (e.meta.parent && by_id.count(*e.meta.parent)) children[*e.meta.parent].push_back(&e);
    else top.push_back(&e);
  }
  // Entries equal in both position and title keep their input order.
  auto sort = [](std::vector<const store::Entry*>& v, bool is_top) {
    std::stable_sort(v.begin(), v.end(), [is_top](auto* a, auto* b) { return place(*a, is_top) < place(*b, is_top); });
  };
  sort(top, true);
  for (auto& [id, v] : children) sort(v, false);

  std::vector<Row> rows;
  std::unordered_set<std::string> seen;  // a damaged index may hold a cycle
  auto walk = [&](auto& self, const store::Entry* e, int depth) -> void {
    // Marking an entry before its children ends a cycle: with A and B each other's parent and A
    // listed first, A gets depth 0, B depth 1, and the step back to A returns. A repeated id is
    // also shown once.
    if (!seen.insert(e->id).second) return;
    rows.push_back({settings::display_title(e->title), e->icon.value_or(""), e->meta.folder.has_value(), depth});
    if (auto it = children.find(e->id); it != children.end())
      for (auto* c : it->second) self(self, c, depth + 1);
  };
  for (auto* e : top) walk(walk, e, 0);
  // Entries caught in a parent cycle are still shown, from where the cycle is entered.
  for (const auto& e : entries)
    if (!seen.count(e.id)) walk(walk, &e, 0);
  return rows;
}

gui::AnyElement TitleList::render(gui::Window&, gui::EntityCx<TitleList>&) {
  using namespace gui;
  const Hsla ink = rgb(0x1F2329);
  std::vector<AnyElement> items;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    std::string mark = !r.icon.empty() ? r.icon : (r.folder ? "\xF0\x9F\x93\x81" : "\xF0\x9F\x93\x84");
    // Indentation is 12 plus 22 a level, so depth 2 starts at 56.
    items.push_back(div()
                        .id({"title-row", int64_t(i)})
                        .flex()
                        .items_center()
                        .h(px(32))
                        .pl(12 + 22 * float(r.depth))
                        .pr(12)
                        .text_size(14)
                        .text_color(ink)
                        .font_weight(r.folder ? 600 : 400)
                        .child(div().w(px(26)).flex_none().text_size(15).child(std::move(mark)))
                        .child(div().flex_1().min_w(px(0)).truncate().child(r.title)));
  }
  return div()
      .id("title-list")
      .size_full()
      .flex_col()
      .bg(rgb(0xFFFFFF))
      .child(div().px_(28).pt(24).pb(12).text_size(22).font_weight(700).text_color(ink).child("Velto.md"))
      .child(div().id("titles").flex_1().min_h(px(0)).overflow_y_scroll().px_(16).pb(16).children(std::move(items)));
}

gui::Entity<TitleList> build(gui::Window&, gui::App& app) {
  TitleList list;
  // Without a shared store the rows stay empty and only the heading shows.
  if (app.has_global<shared_store::SharedStore>()) list.rows = rows_of(app.global<shared_store::SharedStore>().list());
  return app.insert_entity(std::move(list));
}

}  // namespace title_list
