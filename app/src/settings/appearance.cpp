// The Appearance page: appearance, animation, the theme picker with its menu, the preview and
// the theme files; and the watcher that reloads the themes when their folder changes.
#include <QUrl>

#include "base/guarded.h"
#include "base/localize.h"
#include "prefs/prefs.h"
#include "settings/view.h"
#include "settings/widgets.h"
#include "anchored.h"
#include "deferred.h"
#include "store/store.h"
#include "themes/colors.h"
#include "ui/buttons.h"

namespace settings {

using gui::px;

// The folder listing from the last poll, empty until watch_themes sets a baseline. Each later poll
// compares against it to decide whether to reload.
base::Guarded<std::optional<std::vector<themes::Stamp>>> WATCH_LAST;

namespace {

// What the page reads of the current theme.
struct Current {
  // These defaults stand when the theme list is empty, so the picker still has a name to show.
  std::string id = "varnel", name = "Varnel";
  std::vector<std::string> errors;
  std::optional<std::filesystem::path> path;
  bool builtin = false, modified = false;
  std::optional<themes::Theme> theme;  // none while no theme is loaded
};

// A theme without an English name shows its plain name in the English interface too.
std::string display_name(const themes::Theme& t) { return ENGLISH.load() && t.name_en ? *t.name_en : t.name; }

// Copies everything out inside the read callback, so the result holds no pointer into the list and
// stays usable after a reload replaces it.
Current current() {
  const std::string want = prefs().theme_id();
  return themes::THEMES.read([&](const std::vector<themes::Theme>& list) {
    Current c;
    if (list.empty()) return c;
    // A stored id that matches nothing falls back to the first theme; if an id occurs twice, the
    // later entry wins.
    const themes::Theme* t = &list.front();
    for (const auto& x : list)
      if (x.id == want) t = &x;
    c.id = t->id;
    c.name = display_name(*t);
    c.errors = t->errors;
    c.path = t->path;
    c.builtin = t->builtin.has_value();
    c.modified = t->modified;
    c.theme = *t;
    return c;
  });
}

// Ids in list order, the same order the menu draws its rows in, so the arrow keys move the way the
// rows look.
std::vector<std::string> theme_ids() {
  return themes::THEMES.read([](const std::vector<themes::Theme>& list) {
    std::vector<std::string> ids;
    for (const auto& t : list) ids.push_back(t.id);
    return ids;
  });
}

// The font lookup is passed as a callable that borrows app by reference, so it must not be kept
// longer than app lives.
void load_themes(std::string_view id, bool all, gui::App& app) {
  themes::load(id, all, themes_dir(), [&app] { return gui::text_system(app).all_font_names(); });
}

// The preferences change of a theme action: save, then what the change needs.
void store_theme_choice(Host& host, std::string id, bool tovik) {
  // The id and its flag go into one edit, so a save cannot store the new theme with the old
  // theme's flag.
  host.set_pref([id = std::move(id), tovik](Preferences& p) {
    p.theme = id;
    p.tovik = tovik;
  });
}

std::string relative_to_root(const std::filesystem::path& file) {
  const auto root = store::Store::root_dir();
  auto rel = file.lexically_relative(root);
  if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
  return file.string();
}

}  // namespace

std::filesystem::path themes_dir() { return themes::folder(store::Store::root_dir()); }

// Builds the page from fresh copies of the preferences and the current theme. The controls write
// through the host, not into these copies, so a change shows once the page is built again.
gui::AnyElement appearance_page(Host& host) {
  State& st = host.settings_state();
  const Preferences p = prefs();
  const Current cur = current();
  auto bind = host.binder();
  // The index follows the order of the labels below: 0 system, 1 light, 2 dark. Any stored value
  // other than "light" or "dark" counts as following the system.
  const size_t look_ix = p.appearance == "dark" ? 2 : p.appearance == "light" ? 1 : 0;
  auto appearance = segmented(
      "appearance",
      {std::string(localized("跟随系统")), std::string(localized("浅色")), std::string(localized("深色"))},
      look_ix,
      [](Host& h, size_t i) {
        // The reverse of the mapping above; following the system is stored as an empty string.
        h.set_pref([i](Preferences& r) { r.appearance = i == 2 ? "dark" : i == 1 ? "light" : ""; });
      },
      bind);
  auto motion = segmented(
      "motion", {std::string(localized("克制")), std::string(localized("丰富"))}, p.motion == "high" ? 1 : 0,
      [](Host& h, size_t i) { h.set_pref([i](Preferences& r) { r.motion = i == 1 ? "high" : ""; }); }, bind);
  // An invisible canvas stretched over the button writes the button's bounds into this shared
  // cell. The menu is positioned from it, and its outside-press handler uses it to recognise the
  // button.
  BoundsCell cell = st.theme_picker_bounds;
  auto picker = popup_button("theme-picker", cur.name, st.theme_menu.has_value())
                    .relative()
                    .child(gui::AnyElement(gui::canvas([cell](gui::Bounds b, gui::Window&, gui::App&) { *cell = b; },
                                                       [](gui::Bounds, gui::Window&, gui::App&) {})
                                               .absolute()
                                               .top(px(0))
                                               .left(px(0))
                                               .size_full()))
                    .on_click(click_on_host(host, [](Host& h) { toggle_theme_menu(h); }));

  auto card = gui::div()
                  .id("theme-preview")
                  .w_full()
                  .h(px(360))
                  .overflow_hidden()
                  .rounded(8)
                  .border(1)
                  .border_color(look::black(0.08f))
                  .shadow({gui::BoxShadow{colors::shade_drop().alpha(look::dark() ? 0.15f : 0.05f), gui::Point{0, 1}, 1.5f, 0}});
  // With no theme loaded the card stays as an empty frame of the same height.
  if (cur.theme) card = std::move(card).child(sample_page(*cur.theme, 0.78f));
  auto preview = gui::div().w_full().p(16).bg(look::black(0.045f)).child(std::move(card));

  auto files = gui::div().flex().items_center().gap(8);
  // An unmodified built-in theme has nothing to remove. The inner check is needed because builtin
  // is also false when no theme is loaded, which would otherwise offer to delete the default id.
  if (cur.modified || !cur.builtin)
    if (cur.theme)
      files = std::move(files).child(
          link_button("theme-remove", cur.modified ? localized("theme\004恢复默认") : localized("删除"))
              .on_click(click_on_host(host, [id = cur.id](Host& h) { remove_theme(h, id); })));
  files = std::move(files)
              .child(button("theme-duplicate", localized("复制为新主题"))
                         .on_click(click_on_host(host, [id = cur.id](Host& h) { duplicate_theme(h, id); })))
              .child(button("theme-edit", localized("编辑 CSS"))
                         .on_click(click_on_host(host, [id = cur.id](Host& h) { edit_theme(h, id); })));
  const std::string where = cur.path ? relative_to_root(*cur.path) : std::string(localized("内置主题"));

  std::vector<gui::AnyElement> items;
  items.emplace_back(row(localized("外观"), std::nullopt, gui::AnyElement(std::move(appearance))));
  items.emplace_back(row(localized("动画"),
                         localized("克制：切换即时，只有拖拽带动画。丰富：展开收起、选中和悬停也带动画。"),
                         gui::AnyElement(std::move(motion))));
  items.emplace_back(row(localized("文档主题"), std::nullopt, gui::AnyElement(std::move(picker))));
  items.emplace_back(std::move(preview));
  items.emplace_back(row(localized("主题 CSS"), where, gui::AnyElement(std::move(files))));

  auto page = gui::div().id("appearance-page").w_full().flex().flex_col().gap(8).child(group(std::nullopt, std::move(items)));
  auto line = [](std::string text) {
    return gui::div().px_(4).text_size(12).line_height(18).text_color(look::danger()).child(std::move(text));
  };
  // Problems of loading in general come first, without a limit; the current theme's own errors
  // follow, at most eight of them.
  for (const std::string& e : themes::errors()) page = std::move(page).child(line(settings::diagnostic(e)));
  for (size_t i = 0; i < cur.errors.size() && i < 8; ++i)
    page = std::move(page).child(line(std::string(localized("未生效")) + "：" + cur.errors[i]));
  return gui::AnyElement(std::move(page));
}

// The menu is open exactly while theme_menu holds a value, and that value is the highlighted id,
// not the saved choice.
void toggle_theme_menu(Host& host) {
  State& st = host.settings_state();
  if (!st.theme_menu) {
    // The full list is loaded on first opening. This has to come before current(), which picks the
    // starting highlight from that list.
    if (!themes::ALL_LOADED.load()) load_themes(prefs().theme_id(), true, host.app());
    st.theme_menu = current().id;
  } else {
    st.theme_menu.reset();
  }
  host.notify();
}

std::optional<gui::AnyElement> render_theme_menu(Host& host) {
  State& st = host.settings_state();
  // The bounds are empty until the picker has been laid out once, and without them there is
  // nowhere to anchor the menu.
  if (host.shown() != Shown::Settings || st.page != Page::Appearance || !st.theme_menu || !*st.theme_picker_bounds)
    return std::nullopt;
  const gui::Bounds b = **st.theme_picker_bounds;
  const std::string chosen = prefs().theme_id();
  auto list = gui::div().id("theme-menu-list").w(px(200)).max_h(px(302)).overflow_y_scroll().py(6).flex().flex_col();
  struct Item {
    std::string id, name;
    std::optional<std::string_view> badge;
  };
  std::vector<Item> items = themes::THEMES.read([](const std::vector<themes::Theme>& l) {
    std::vector<Item> out;
    for (const auto& t : l) {
      std::optional<std::string_view> badge;
      // Modified is tested first, so a changed built-in theme gets a badge while an untouched one
      // gets none.
      if (t.modified)
        badge = localized("已修改");
      else if (!t.builtin)
        badge = localized("自定义");
      out.push_back({t.id, display_name(t), badge});
    }
    return out;
  });
  auto bind = host.binder();
  for (const Item& it : items) {
    auto r = ui::menu_row("theme-opt-" + it.id, "theme-opt");
    // The background marks the highlighted row; the check mark further down marks the saved
    // choice. The two differ as soon as the pointer or the arrow keys move.
    if (it.id == *st.theme_menu) r = std::move(r).bg(look::black(0.045f));
    r = std::move(r).child(ui::menu_label(it.name));
    if (it.badge) r = std::move(r).child(gui::div().text_size(11).text_color(look::secondary()).child(std::string(*it.badge)));
    r = std::move(r).child(gui::div().flex_1());
    // The slot is added with or without the check mark, so badges and labels keep the same room in
    // every row.
    auto slot = gui::div().w(px(14)).flex_none();
    if (it.id == chosen) slot = std::move(slot).child(look::icon_el("check", look::icon(), 14));
    r = std::move(r)
            .child(std::move(slot))
            .on_hover([bind, id = it.id](bool on, gui::Window&, gui::App& app) {
              // Leaving a row keeps its highlight, so the arrow keys carry on from the row last
              // pointed at.
              if (!on) return;
              bind(app, [&](Host& h) {
                auto& menu = h.settings_state().theme_menu;
                // The menu may have closed meanwhile, and an unchanged highlight needs no redraw.
                if (menu && *menu != id) {
                  menu = id;
                  h.notify();
                }
              });
            })
            .on_click(click_on_host(host, [id = it.id](Host& h) { apply_theme(h, id); }));
    list = std::move(list).child(std::move(r));
  }
  BoundsCell cell = st.theme_picker_bounds;
  auto menu = ui::popover().id("theme-menu").child(std::move(list)).on_mouse_down_out(
      [bind, cell](const gui::MouseDownEvent& e, gui::Window&, gui::App& app) {
        // A press on the picker button is left to the button's own click handler. Closing here as
        // well would let that click find the menu closed and open it again.
        if (*cell) {
          const gui::Bounds pb = **cell;
          if (e.position.x >= pb.origin.x && e.position.x <= pb.origin.x + pb.size.w && e.position.y >= pb.origin.y &&
              e.position.y <= pb.origin.y + pb.size.h)
            return;
        }
        bind(app, [](Host& h) {
          h.settings_state().theme_menu.reset();
          h.notify();
        });
      });
  // The menu's top right corner sits 4 below the button's bottom right one: a button at (300, 100)
  // sized 120 by 28 puts it at (420, 132). Near a window edge it is moved to stay inside with a
  // margin of 8.
  return gui::AnyElement(gui::deferred(gui::AnyElement(gui::anchored().occlude()
                                                           .position(gui::Point{b.origin.x + b.size.w, b.origin.y + b.size.h + 4})
                                                           .anchor(gui::Corner::TopRight)
                                                           .fit(gui::AnchoredFit::SnapToWindow)
                                                           .snap_margin(8)
                                                           .child(gui::AnyElement(std::move(menu)))))
                             .priority(5));
}

// Returns true when the key was used. A closed menu uses no key, and an open one leaves keys other
// than these five alone.
bool theme_menu_key(Host& host, std::string_view key) {
  State& st = host.settings_state();
  if (!st.theme_menu) return false;
  const std::vector<std::string> ids = theme_ids();
  // Stays 0 if a reload has dropped the highlighted theme, so the keys continue from the first
  // row.
  size_t pos = 0;
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == *st.theme_menu) pos = i;
  if (key == "escape") {
    st.theme_menu.reset();
    host.notify();
    return true;
  }
  if (key != "down" && key != "up" && key != "enter" && key != "space") return false;
  // Nothing loaded: the keys are used but change nothing.
  if (ids.empty()) return true;
  if (key == "down") {
    // Movement stops at the ends instead of wrapping: with three themes, down at index 2 stays at
    // 2. The empty check above keeps size() - 1 from underflowing.
    st.theme_menu = ids[std::min(pos + 1, ids.size() - 1)];
    host.notify();
  } else if (key == "up") {
    st.theme_menu = ids[pos == 0 ? 0 : pos - 1];
    host.notify();
  } else {
    apply_theme(host, ids[pos]);
  }
  return true;
}

// Looks up the flag before the id is moved into the save. A theme that is not in the list, or has
// no style, gives false.
void apply_theme(Host& host, std::string id) {
  const bool tovik = themes::THEMES.read([&](const std::vector<themes::Theme>& l) {
    for (const auto& t : l)
      if (t.id == id) return t.style && t.style->tovik;
    return false;
  });
  host.settings_state().theme_menu.reset();
  store_theme_choice(host, std::move(id), tovik);
  host.notify();
}

// Repeats the load at its present extent: if the full list was never needed, a change in the
// folder does not force it in.
void reload_themes(Host& host) {
  load_themes(prefs().theme_id(), themes::ALL_LOADED.load(), host.app());
  host.refresh_all();
}

void edit_theme(Host& host, const std::string& id) {
  auto file = themes::editable_file(id, themes_dir());
  if (!file) {
    host.show_error_toast(settings::diagnostic(file.error()));
    return;
  }
  // Reloads before opening, so the list already reflects whatever preparing the editable file left
  // on disk.
  reload_themes(host);
  host.open_file(*file);
}

void duplicate_theme(Host& host, const std::string& id) {
  auto copy = themes::duplicate(id, themes_dir());
  if (!copy) {
    host.show_error_toast(settings::diagnostic(copy.error()));
    return;
  }
  // Loading under the copy's id must come first, because the flag lookup below searches the
  // freshly loaded list for it.
  load_themes(copy->id, themes::ALL_LOADED.load(), host.app());
  const bool tovik = themes::THEMES.read([&](const std::vector<themes::Theme>& l) {
    for (const auto& t : l)
      if (t.id == copy->id) return t.style && t.style->tovik;
    return false;
  });
  // Kept to detect a failed save: if the stored id is still this one afterwards, the old theme is
  // selected again. The copy's file is opened in either case.
  const std::string before = prefs().theme_id();
  store_theme_choice(host, copy->id, tovik);
  // A failed save keeps the stored choice: select it again so the screen matches it.
  if (prefs().theme_id() == before) themes::select(before);
  host.open_file(copy->path);
}

void remove_theme(Host& host, const std::string& id) {
  // On failure the list and the stored choice stay as they were, and just the error is shown.
  if (auto r = themes::remove(id); !r) {
    host.show_error_toast(settings::diagnostic(r.error()));
    return;
  }
  reload_themes(host);
  // The id can survive a removal, as when a modified built-in theme returns to its original form.
  // The stored choice then remains valid and is left alone.
  const bool still = themes::THEMES.read([&](const std::vector<themes::Theme>& l) {
    for (const auto& t : l)
      if (t.id == id) return true;
    return false;
  });
  if (still) return;
  // With the theme gone the choice falls back to "varnel". If that save fails, the previous id is
  // selected again so that the selection agrees with the stored preference.
  const std::string before = prefs().theme_id();
  store_theme_choice(host, "varnel", false);
  if (prefs().theme_id() == before) themes::select(before);
}

// Takes a baseline listing at once, on the calling thread, then polls the folder for as long as
// the bound host exists.
void watch_themes(gui::App& app, Binder bind) {
  auto listing = themes::stamp(themes_dir());
  // An existing baseline is kept, so calling this again does not swallow a change that has not
  // been handled yet.
  WATCH_LAST.write([&](auto& last) {
    if (!last) last = std::move(listing);
  });
  struct Loop {
    static void next(gui::App& app, Binder bind) {
      // The next timer is armed after the previous listing has been handled, so polls of one loop
      // do not overlap; a slow folder merely stretches the interval beyond 800 ms.
      app.timer(std::chrono::milliseconds(800), [bind](gui::App& app) {
            app.background<std::vector<themes::Stamp>>(
                   [](gui::StopToken) { return themes::stamp(themes_dir()); },
                   [bind](std::vector<themes::Stamp> fresh, gui::App& app) {
                     // Comparing and replacing happen in one write, and the comparison must
                     // precede the move. A missing baseline counts as a change.
                     const bool changed = WATCH_LAST.write([&](auto& last) {
                       const bool same = last && *last == fresh;
                       last = std::move(fresh);
                       return !same;
                     });
                     bool alive = true;
                     // bind is called even when nothing changed, because its result tells whether
                     // the host is still there. Once it returns false no new timer is set and the
                     // loop ends.
                     if (changed)
                       alive = bind(app, [](Host& h) { reload_themes(h); });
                     else
                       alive = bind(app, [](Host&) {});
                     if (alive) next(app, bind);
                   })
                .detach();
          })
          .detach();
    }
  };
  Loop::next(app, std::move(bind));
}

}  // namespace settings
