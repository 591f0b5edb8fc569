// The tree after a listing change: a window that draws the change from the rows it drew before
// ends where a window drawn afresh over the new listing starts, whatever the change.
#include <functional>
#include <map>

#include "entries.h"
#include "fixture.h"

namespace {

using namespace std::chrono_literals;
using sidebar_test::E;
using Rows = std::vector<store::Entry>;

// The folder "F" (open) of 30 documents, the folder "G" (closed) of 3, and 40 documents beside
// them; the listing newest first.
Rows base() {
  std::vector<E> rows;
  rows.push_back({.id = "F", .folder = true, .root_order = 1, .modified = 500});
  rows.push_back({.id = "G", .folder = true, .root_order = 2, .modified = 400});
  for (int i = 0; i < 30; ++i) rows.push_back({.id = "f" + std::to_string(100 + i), .parent = "F", .order = uint64_t(i + 1), .modified = uint64_t(300 - i)});
  for (int i = 0; i < 3; ++i) rows.push_back({.id = "g" + std::to_string(i), .parent = "G", .order = uint64_t(i + 1), .modified = uint64_t(200 - i)});
  for (int i = 0; i < 40; ++i) rows.push_back({.id = "d" + std::to_string(100 + i), .root_order = uint64_t(i + 3), .modified = uint64_t(100 - i)});
  return sidebar_test::listing(rows);
}

Rows without(Rows rows, const std::function<bool(const store::Entry&)>& gone) {
  std::erase_if(rows, gone);
  return rows;
}

Rows changed(Rows rows, const std::string& id, const std::function<void(store::Entry&)>& change) {
  for (store::Entry& e : rows)
    if (e.id == id) change(e);
  return rows;
}

bool in_f(const store::Entry& e) { return e.id == "F" || e.meta.parent == "F"; }

struct Drawn {
  std::vector<std::string> rows;             // what the window remembers drawing: id, title, depth
  std::map<std::string, gui::Bounds> places;  // the rows drawn, by id
};

class ListingChange : public SidebarWindow {
 public:
  // A window over `rows` with "F" open, scrolled down by `scroll`, at rest.
  void show(const Rows& rows, float scroll) {
    open();
    with([&](sidebar::Host& h) {
      h.listing() = rows;
      h.expanded() = {"F"};
      h.scroll().set_offset({0, -scroll});
      h.notify();
    });
    settle();
  }
  void settle() {
    w().draw();
    for (int i = 0; i < 200 && w().window().animation_frame_requested(); ++i) {
      t_.advance_clock(16ms);
      w().draw();
    }
    t_.advance_clock(1000ms);
    w().draw();
  }
  Drawn drawn() {
    Drawn out;
    for (const auto& r : state().motion.rows)
      out.rows.push_back(r.entry.id + " " + r.entry.title + " @" + std::to_string(r.depth));
    const gui::Bounds list = *w().bounds("folder-rows");
    for (const auto& r : state().motion.rows)
      if (auto b = w().bounds("frow-" + r.entry.id))
        out.places[r.entry.id] = gui::Bounds{b->origin - list.origin, b->size};
    return out;
  }
};

TEST_F(ListingChange, EndsWhereAWindowDrawnAfreshStarts) {
  const Rows all = base();
  const Rows no_f = without(all, in_f);
  struct Case {
    const char* name;
    Rows before, after;
  };
  const Case cases[] = {
      {"an open folder and its rows leave", all, no_f},
      {"they come back", no_f, all},
      {"the same rows read afresh", all, all},
      {"a row in the middle is renamed", all, changed(all, "f115", [](store::Entry& e) { e.title = "Renamed"; })},
      {"a row's icon changes", all, changed(all, "d120", [](store::Entry& e) { e.icon = "star"; })},
      {"the last row moves to the top", all, changed(all, "d139", [](store::Entry& e) { e.meta.root_order = 0; })},
      {"a document moves into the open folder", all,
       changed(all, "d105", [](store::Entry& e) {
         e.meta.parent = "F";
         e.meta.root_order.reset();
         e.meta.order = 7;
       })},
      {"the closed folder leaves with its rows", all,
       without(all, [](const store::Entry& e) { return e.id == "G" || e.meta.parent == "G"; })},
      {"the last rows leave", all, without(all, [](const store::Entry& e) { return e.id >= "d130"; })},
      {"rows come at the end", without(all, [](const store::Entry& e) { return e.id >= "d130"; }), all},
      {"every row leaves", all, {}},
      {"every row comes", {}, all},
  };
  for (const float scroll : {0.f, 600.f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", scrolled " + std::to_string(int(scroll)));
      show(c.before, scroll);
      with([&](sidebar::Host& h) {
        h.listing() = c.after;
        ++h.motion().listing_revision;
        h.notify();
      });
      settle();
      const Drawn changed = drawn();
      // A short listing before the change may have held the list higher than asked.
      float now_at = 0;
      with([&](sidebar::Host& h) { now_at = -h.scroll().offset().y; });
      show(c.after, now_at);
      const Drawn fresh = drawn();
      EXPECT_EQ(changed.rows, fresh.rows);
      EXPECT_EQ(changed.places, fresh.places);
      EXPECT_FALSE(fresh.places.empty() && !c.after.empty());
    }
  }
}

}  // namespace
