// The sidebar beside an empty page, on a real library folder.
//
//   sidebar-example [--library DIR] [--motion] [--english] [--dark]
//   sidebar-example --library DIR --png OUT.png [--state rest|batch|drag] [--scale 2]
//
// Without --library a small demonstration library is made in a temporary folder. With --png
// the window is drawn headless in the given state and written as a picture.
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/localize.h"
#include "gui.h"
#include "prefs/prefs.h"
#include "qt/qt_platform.h"
#include "base/assets.h"
#include "sidebar/ops.h"
#include "testing/sidebar/standalone.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "themes/theme.h"
#include "common/png.h"

namespace sidebar_example {

namespace {

namespace fs = std::filesystem;
using namespace gui;

// Embedded assets first, then the assets folder of the source tree the program was built in
// (build/app/sidebar-example sits two levels below it).
class Assets final : public AssetSource {
 public:
  // Returns nothing when neither place has the file, so a missing asset is an empty result and not
  // an error.
  std::optional<std::string> load(const std::string& path) override {
    if (auto bytes = assets::read(path)) return bytes;
    std::error_code ec;
    // On Linux this link names the running binary itself, even when it was started through another
    // link, so the path below does not depend on the link's folder or the working directory. Where
    // the link cannot be read, only the embedded assets are used.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    // For build/app/sidebar-example the parent is build/app, and two steps up lead to the assets
    // folder beside build.
    const fs::path file = exe.parent_path() / "../../assets" / path;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::vector<std::string> list(const std::string&) override { return {}; }
};

// Changes a copy of the stored document and saves it under the same id. If the document cannot be
// loaded nothing happens, and a null icon leaves the present one alone.
void titled(store::Store& s, const std::string& id, const std::string& title, const char* icon = nullptr) {
  auto doc = s.load(id);
  if (!doc) return;
  model::Document d = doc.value();
  d.title = model::RichText::plain(title);
  if (icon) d.icon = std::string(icon);
  (void)s.save(id, d);
}

// Creates a document, names it and then files it under its parent. Returns the new id, or an empty
// string if creating failed. Without a parent the last step is skipped.
std::string demo_doc(store::Store& s, std::optional<std::string> parent, const std::string& title,
                     const char* icon = nullptr) {
  auto made = s.create();
  if (!made) return {};
  const std::string id = made.value().first;
  titled(s, id, title, icon);
  if (parent) (void)s.set_parent(id, parent);
  return id;
}

// A small library with folders, nested folders, pinned documents and a file outside it.
void seed_demo(store::Store& s, const fs::path& root) {
  // The demonstration folder has a fixed place and stays between runs. A library that already has
  // entries is left alone, so a second start does not add the same documents again.
  if (!s.list().empty()) return;
  const std::string work = s.create_folder("工作", std::nullopt).value();
  // Needs the id of the folder made just above, so the parent must be created first.
  const std::string plans = s.create_folder("季度计划", work).value();
  const std::string notes = s.create_folder("读书笔记", std::nullopt).value();
  s.create_folder("旅行", std::nullopt).value();
  demo_doc(s, work, "周会记录");
  demo_doc(s, work, "项目路线图", "🗺️");
  demo_doc(s, plans, "第一季度目标");
  demo_doc(s, plans, "第二季度目标");
  demo_doc(s, notes, "《设计心理学》摘录");
  const std::string pinned = demo_doc(s, std::nullopt, "欢迎使用", "👋");
  demo_doc(s, std::nullopt, "购物清单");
  demo_doc(s, std::nullopt, "一个标题很长很长的文档，长到侧栏放不下它的全部文字");
  (void)s.set_pinned(pinned, true);
  // One level above the library: with the root at velto-sidebar-demo/library, the file lies in
  // velto-sidebar-demo.
  const fs::path outside = root.parent_path() / "外部笔记.md";
  // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before open_local is called on it.
  std::ofstream(outside) << "# 外部笔记\n\n本机上的一个 Markdown 文件。\n";
  (void)s.open_local(outside);
}

// An empty library path asks for the demonstration library. The state and the scale matter only
// together with a picture.
struct Options {
  fs::path library;
  std::string png;
  std::string state = "rest";
  float scale = 1;
  bool dark = false;
};

// Opens the library the options name, creating its folder first if needed. Only the demonstration
// library is seeded; a folder given with --library is not. If the store cannot be opened, the
// program prints the reason and exits with status 1.
std::shared_ptr<store::Store> open_library(const Options& o) {
  fs::path root = o.library;
  bool demo = root.empty();
  if (demo) root = fs::temp_directory_path() / "velto-sidebar-demo" / "library";
  fs::create_directories(root);
  auto opened = store::Store::open_at(root);
  if (!opened) {
    std::fprintf(stderr, "cannot open %s: %s\n", root.c_str(), opened.error().message.c_str());
    std::exit(1);
  }
  auto s = std::make_shared<store::Store>(std::move(opened).value());
  if (demo) seed_demo(*s, root);
  return s;
}

// Puts a headless window into one of the states worth a picture.
void stage(testing::TestApp& t, testing::TestWindow& w, const std::string& state) {
  auto handle = w.window().handle().downcast<sidebar::Standalone>(t.app());
  // Runs one step on a host made just for it, then lets the work it caused finish, so the next
  // step sees the settled result. The host borrows from the update and must not be kept by f.
  auto with = [&](const std::function<void(sidebar::Host&)>& f) {
    handle->update(t.app(), [&](sidebar::Standalone& s, Window& win, EntityCx<sidebar::Standalone>& cx) {
      sidebar::StandaloneHost h(s, win, cx);
      f(h);
      cx.notify();  // the picture is drawn from the next frame
    });
    t.run_until_parked();
  };
  // Open every folder so the tree shows its depth.
  with([](sidebar::Host& h) {
    for (const auto& e : h.listing())
      if (e.meta.folder) h.expanded().insert(e.id);
    // Opens the first listed document that lies in a folder and is not a local file, then stops,
    // so one nested row is the open one.
    for (const auto& e : h.listing())
      if (!e.meta.folder && !e.meta.path && e.meta.parent) {
        h.try_open(e.id);
        break;
      }
  });
  // Gives timed changes started by unfolding the tree a second to play out before the state is
  // staged.
  t.advance_clock(std::chrono::seconds(1));
  if (state == "batch") {
    with([](sidebar::Host& h) {
      int n = 0;
      // The path test comes first, so local files do not use up the count. The first three other
      // entries are checked, folders included.
      for (const auto& e : h.listing())
        if (!e.meta.path && n++ < 3) sidebar::toggle_check(h, e.id);
    });
  } else if (state == "drag") {
    std::vector<std::string> order;
    // Rows are taken in the order the sidebar keeps them, not the listing's. A folder's id gets a
    // slash at the end, which the loop below uses to tell it from a document.
    handle->update(t.app(), [&](sidebar::Standalone& s, Window&, EntityCx<sidebar::Standalone>&) {
      for (const auto& r : s.motion.rows) order.push_back(r.entry.id + (r.entry.meta.folder ? "/" : ""));
    });
    // Carry the last top-level document over the second folder.
    std::string row, folder;
    int folders = 0;
    // Keeps the third folder in row order and the last row that is not a folder. For a/, b/, c/,
    // x, y that is folder c, with its slash cut off again, and row y.
    for (const auto& id : order) {
      if (id.ends_with("/") && ++folders == 3) folder = id.substr(0, id.size() - 1);
      if (!id.ends_with("/")) row = id;
    }
    auto from = w.bounds("frow-" + row);
    auto to = w.bounds("frow-" + folder);
    // Without a place on screen for both rows no drag is made, and the picture shows the plain
    // tree.
    if (from && to) {
      w.mouse_down_at(from->center());
      // The drag takes two moves: a short one of 8 pixels from the press point, then the long one
      // onto the folder, 30 to the right of its centre.
      w.move_mouse_to(from->center() + Point{0, -8});
      w.move_mouse_to(to->center() + Point{30, 0});
      // The button is not released, so the picture catches the drag under way after 300
      // milliseconds over the folder.
      t.advance_clock(std::chrono::milliseconds(300));
    }
    // Leaves early, because the move at the end would carry the dragged row away from the folder.
    return;
  }
  // Parks the pointer near the lower right of the 1100 by 720 window, away from the sidebar's
  // rows.
  w.move_mouse_to({900, 700});
}

}  // namespace

// Settings are global and are written before a window exists. Options that need a value are passed
// over when they come last.
int run(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--library" && i + 1 < argc) o.library = argv[++i];
    else if (a == "--png" && i + 1 < argc) o.png = argv[++i];
    else if (a == "--state" && i + 1 < argc) o.state = argv[++i];
    else if (a == "--scale" && i + 1 < argc) o.scale = std::stof(argv[++i]);
    else if (a == "--motion") settings::MOTION_HIGH = true;
    else if (a == "--english") settings::ENGLISH = true;
    else if (a == "--dark") o.dark = true;
  }
  theme::DARK = o.dark;
  const Size size{1100, 720};
  if (!o.png.empty()) {
    QGuiApplication qt(examples::offscreen(argc), argv);
    // Opened before the test application exists, so a library that cannot be opened ends the
    // program early.
    auto store = open_library(o);
    testing::TestApp t;
    install_text_elements();
    t.app().set_asset_source(std::make_shared<Assets>());
    // The callback holds its own share of the store, and the view is built from the same one.
    auto w = t.open_window<sidebar::Standalone>(
        size, [store](Window&, App& app) { return app.insert_entity(sidebar::Standalone(store)); });
    stage(t, w, o.state);
    return examples::save_png(w, o.png, o.scale);
  }
  auto platform = std::make_shared<QtPlatform>(argc, argv);
  // The options are captured by value, so the startup callback does not depend on the locals of
  // run.
  return App::run(platform, [o, size](App& app) {
    install_text_elements();
    app.set_asset_source(std::make_shared<Assets>());
    auto store = open_library(o);
    WindowOptions wo;
    wo.title = "sidebar";
    wo.bounds = WindowedBounds{Bounds{Point{}, size}};
    auto h = app.open_window<sidebar::Standalone>(
        wo, [store](Window&, App& a) { return a.insert_entity(sidebar::Standalone(store)); });
    if (Window* win = app.window(h.id())) win->on_should_close([](Window&, App& a) {
      a.quit();
      return true;
    });
  });
}

}  // namespace sidebar_example
