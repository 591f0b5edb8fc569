/*
 * Opens and places the quick note windows, brings back the last document, and builds the options a
 * main window starts with. Three app-wide globals tie the calls together: the open note windows,
 * the last sizes of both window kinds, and the last document's id. Sizes pass from remember, which
 * records them in memory, through persist, which writes them to the settings, to the next window
 * opened. open_last picks a document and either activates a window already showing it or falls
 * back on open_document, which cascades from the newest note window still open.
 */
#include "workspace/note_windows.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/localize.h"
#include "library/shared_store.h"
#include "window.h"
#include "workspace/workspace.h"

namespace app {

namespace {

constexpr float DEFAULT_WIDTH = 1280, DEFAULT_HEIGHT = 800, MIN_SIDE = 480;
constexpr std::string_view WINDOW_TITLE = "Velto.md";

// The visible area of the display a new window is centred on, when the platform knows one.
std::optional<gui::Size> screen_area(gui::App& app) {
  std::vector<gui::PlatformDisplay> all = app.platform().displays();
  const gui::PlatformDisplay* pick = all.empty() ? nullptr : &all.front();
  // The loop does not stop at a match: a display marked primary replaces the first one, which
  // serves only when none is marked.
  for (const auto& d : all)
    if (d.primary) pick = &d;
  if (!pick) return std::nullopt;
  return pick->visible_bounds.size;
}

}  // namespace

gui::WindowOptions main_window_options(const store::Settings& settings, gui::App& app) {
  gui::Size size{DEFAULT_WIDTH, DEFAULT_HEIGHT};
  // A side of zero or less is no size a window was ever left at (a damaged or hand-made
  // file): the default size, not the smallest one.
  const bool usable = settings.window_size && !((*settings.window_size)[0] <= 0 || (*settings.window_size)[1] <= 0);
  // A NaN side passes the test above, as comparing it with 0 is false, and is then raised to the
  // minimum: NaN by 900 becomes 480 by 900.
  if (usable) {
    // std::max keeps the minimum for a NaN side too.
    size = {std::max(MIN_SIDE, (*settings.window_size)[0]), std::max(MIN_SIDE, (*settings.window_size)[1])};
    // A stored size larger than the screen (another monitor, or a damaged file) would give a
    // window the system cannot show: it fits the screen instead.
    if (auto area = screen_area(app)) {
      // The inner maximum keeps the limit from falling below the window's minimum size on a tiny
      // screen. With a visible area of 1920 by 1040, a stored 300 by 5000 becomes 480 by 1040.
      size.w = std::min(size.w, std::max(MIN_SIDE, area->w));
      size.h = std::min(size.h, std::max(MIN_SIDE, area->h));
    }
  }
  gui::WindowOptions o;
  o.bounds = gui::WindowedBounds{gui::centered(size, std::nullopt, app)};
  o.min_size = gui::Size{MIN_SIDE, MIN_SIDE};
  o.title = std::string(WINDOW_TITLE);
  o.titlebar.transparent = true;
  o.titlebar.controls_position = gui::Point{20, 17};
  o.focus = true;
  o.show = true;
  o.kind = gui::WindowKind::Normal;
  o.background = gui::WindowBackground::Blurred;
  return o;
}

}  // namespace app

namespace quick_note {

namespace {

// The width and height a note window leaves free on its display, however large its stored size is.
constexpr float CAP_WIDTH = 32, CAP_HEIGHT = 64;

// The display a window is on: the one holding its centre, else the one it overlaps most.
std::optional<gui::Bounds> display_of(const gui::Bounds& window, gui::App& app) {
  const std::vector<gui::PlatformDisplay> all = app.platform().displays();
  const gui::Point centre{window.origin.x + window.size.w / 2, window.origin.y + window.size.h / 2};
  for (const auto& d : all)
    if (d.bounds.contains(centre)) return d.bounds;
  std::optional<gui::Bounds> best;
  float best_area = 0;
  for (const auto& d : all) {
    // The overlap on one axis is the nearer end minus the farther start, negative when the two do
    // not meet. A window from 1800 to 2200 on a display ending at 1920 overlaps it by 120.
    const float w = std::min(window.right(), d.bounds.right()) - std::max(window.origin.x, d.bounds.origin.x);
    const float h = std::min(window.bottom(), d.bounds.bottom()) - std::max(window.origin.y, d.bounds.origin.y);
    // Both sides are tested, since two negative ones would multiply to a positive area.
    if (w > 0 && h > 0 && w * h > best_area) {
      best_area = w * h;
      best = d.bounds;
    }
  }
  return best;
}

// Gives the display's full bounds, where screen_area gives the visible size only. The first
// display stands in when none is marked primary.
std::optional<gui::Bounds> primary_display(gui::App& app) {
  const std::vector<gui::PlatformDisplay> all = app.platform().displays();
  for (const auto& d : all)
    if (d.primary) return d.bounds;
  if (!all.empty()) return all.front().bounds;
  return std::nullopt;
}

}  // namespace

gui::Size note_size(const std::optional<std::array<float, 2>>& stored, const std::optional<gui::Size>& remembered) {
  std::optional<gui::Size> size;
  if (stored) size = gui::Size{(*stored)[0], (*stored)[1]};
  // The size remembered in memory wins over the one in the settings; the default serves only when
  // neither exists.
  if (remembered) size = remembered;
  if (!size) return DEFAULT_NOTE_SIZE;
  // std::max keeps the minimum for a NaN side too.
  return {std::max(MIN_NOTE_SIDE, size->w), std::max(MIN_NOTE_SIDE, size->h)};
}

gui::Bounds place_note(gui::Size size, const std::optional<gui::Bounds>& previous,
                       const std::optional<gui::Bounds>& display) {
  if (!display) return gui::Bounds{gui::Point{0, 0}, size};
  const gui::Bounds& d = *display;
  // Shrunk before centring, as the origin depends on the final size. A 1920 by 1080 display allows
  // at most 1888 by 1016.
  size.w = std::min(size.w, d.size.w - CAP_WIDTH);
  size.h = std::min(size.h, d.size.h - CAP_HEIGHT);
  gui::Point origin{d.origin.x + (d.size.w - size.w) / 2, d.origin.y + (d.size.h - size.h) / 2};
  if (previous) {
    const gui::Point next{previous->origin.x + CASCADE_STEP, previous->origin.y + CASCADE_STEP};
    // The cascade goes on only while the right and bottom edges keep their margin. Otherwise the
    // centred origin stands, so the next note starts over from the middle.
    if (next.x + size.w <= d.right() - EDGE_MARGIN && next.y + size.h <= d.bottom() - EDGE_MARGIN) origin = next;
  }
  return gui::Bounds{origin, size};
}

// Without a document id the workspace is built with none. The size and place are settled before
// the window is opened.
void open_document(std::optional<std::string> document, gui::App& app) {
  std::optional<std::array<float, 2>> stored;
  store::Settings settings;
  if (app.has_global<shared_store::SharedStore>()) {
    settings = app.global<shared_store::SharedStore>().settings();
    stored = settings.quick_note_size;
  }
  std::optional<gui::Size> remembered;
  if (app.has_global<Sizes>()) remembered = app.global<Sizes>().note;
  const gui::Size size = note_size(stored, remembered);

  // The last note window still open is the one to cascade from.
  std::vector<gui::AnyWindowHandle> kept;
  std::optional<gui::Bounds> previous, previous_display;
  if (app.has_global<QuickWindows>()) {
    for (const gui::AnyWindowHandle& h : app.global<QuickWindows>().handles) {
      gui::Window* w = app.window(h.id());
      // Handles of closed windows are dropped here. The list is in opening order, so the last one
      // found is the newest.
      if (!w) continue;
      kept.push_back(h);
      previous = w->bounds().bounds;
      previous_display = display_of(*previous, app);
    }
  }
  app.set_global(QuickWindows{kept});

  const std::optional<gui::Bounds> display = previous_display ? previous_display : primary_display(app);
  const gui::Bounds bounds = place_note(size, previous, display);
  persist(app);

  // Starts from the main window's look. The bounds, minimum size and title are then replaced, so
  // the main window's stored size has no effect on a note.
  gui::WindowOptions options = app::main_window_options(settings, app);
  options.bounds = gui::WindowedBounds{bounds};
  options.min_size = gui::Size{MIN_NOTE_SIDE, MIN_NOTE_SIDE};
  options.title = window_title();
  options.focus = true;
  auto handle = app.open_window<app::Workspace>(
      std::move(options), [document = std::move(document)](gui::Window& window, gui::App& a) {
        return app::Workspace::build_window(true, document, window, a);
      });
  gui::Window* window = app.window(handle.id());
  if (!window) {
    std::fprintf(stderr, "无法打开快速笔记：%s\n", "the platform opened no window");
    return;
  }
  // Recorded only once the window is known to exist, so a failed opening leaves no handle behind.
  app.update_global<QuickWindows>([&](QuickWindows& q, gui::App&) { q.handles.push_back(handle); });
  // The new window itself comes to the front, whatever application is active.
  window->activate();
}

std::string window_title() { return settings::label("Velto.md · 快速笔记"); }

void open_last(gui::App& app) {
  if (!app.has_global<shared_store::SharedStore>()) return;
  const std::vector<store::Entry> listing = app.global<shared_store::SharedStore>().list();
  // These point into the listing above, which must stay unchanged until the function ends.
  std::vector<const store::Entry*> documents;
  for (const store::Entry& e : listing)
    if (!e.meta.folder) documents.push_back(&e);

  std::optional<std::string> target;
  if (app.has_global<LastDocument>()) {
    const std::optional<std::string>& last = app.global<LastDocument>().id;
    // The remembered id counts only while it still names a listed document; otherwise the most
    // recently opened one is used.
    if (last && std::any_of(documents.begin(), documents.end(), [&](const store::Entry* e) { return e->id == *last; }))
      target = last;
  }
  if (!target) {
    const store::Entry* latest = nullptr;
    // On equal times the later entry wins: for 5, 9, 9 it is the third. With no documents at all,
    // no window opens.
    for (const store::Entry* e : documents)
      if (!latest || e->meta.opened >= latest->meta.opened) latest = e;
    if (!latest) return;
    target = latest->id;
  }

  for (const gui::AnyWindowHandle& h : app.windows()) {
    auto ws = h.downcast<app::Workspace>(app);
    if (!ws) continue;
    const app::Workspace& shown = ws->root().read(app);
    // A window may hold this id while showing another page, so the view is checked as well. Main
    // windows count here too, not only notes.
    if (shown.pages().view != app::View::Document || shown.library().open_id != target) continue;
    if (gui::Window* w = app.window(h.id())) w->activate();
    return;
  }
  open_document(target, app);
}

void remember(gui::Window& window, bool note, gui::App& app) {
  const gui::WindowBoundsState state = window.bounds();
  // A maximized or full-screen size is not recorded, so the last ordinary one stays remembered.
  if (state.maximized || state.fullscreen) return;
  // The content size, as the main window's stored size is: the frame would add the title bar
  // at every start.
  const gui::Size size = window.viewport_size();
  // Copied, changed on one side and set again, so the other window kind keeps its size.
  Sizes sizes = app.has_global<Sizes>() ? app.global<Sizes>() : Sizes{};
  (note ? sizes.note : sizes.main) = size;
  app.set_global(std::move(sizes));
}

void persist(gui::App& app) {
  if (!app.has_global<Sizes>() || !app.has_global<shared_store::SharedStore>()) return;
  const Sizes sizes = app.global<Sizes>();
  shared_store::SharedStore& store = app.global<shared_store::SharedStore>();
  // Starts from the current settings and replaces only the sizes that were recorded, leaving the
  // rest as stored.
  store::Settings settings = store.settings();
  if (sizes.note) settings.quick_note_size = std::array<float, 2>{sizes.note->w, sizes.note->h};
  if (sizes.main) settings.window_size = std::array<float, 2>{sizes.main->w, sizes.main->h};
  // A failure is only reported. The sizes stay in the global, so the next call tries them again.
  if (auto saved = store.save_settings(settings); !saved)
    std::fprintf(stderr, "无法保存窗口尺寸：%s\n", saved.message().c_str());
}

void set_last_document(std::string id, gui::App& app) { app.set_global(LastDocument{std::move(id)}); }

Openers openers() {
  return {[](gui::App& app) { open_document(std::nullopt, app); }, [](gui::App& app) { open_last(app); }};
}

}  // namespace quick_note
