// The home page beside the sidebar, on a real library folder.
//
//   home-example [--library DIR] [--english] [--dark]
//   home-example --library DIR --png OUT.png [--state grid|list|hover|menu|batch|drag|drop|folder] [--scale 2]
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
#include "home/page.h"
#include "testing/home/standalone.h"
#include "qt/qt_platform.h"
#include "base/assets.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "themes/theme.h"

namespace home_example {

namespace {

namespace fs = std::filesystem;
using namespace gui;

// Embedded assets first, then the assets folder of the source tree the program was built in.
class Assets final : public AssetSource {
 public:
  // The fallback path is built from the executable's own folder, so the working directory does not
  // matter: /src/build/app/home-example reads from /src/assets. The link /proc/self/exe is a Linux
  // feature; where it cannot be read the asset counts as missing.
  std::optional<std::string> load(const std::string& path) override {
    if (auto bytes = assets::read(path)) return bytes;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    std::ifstream in(exe.parent_path() / "../../assets" / path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::vector<std::string> list(const std::string&) override { return {}; }
};

// A document with a title and a few blocks of every common kind.
std::string demo_doc(store::Store& s, std::optional<std::string> parent, const std::string& title, int variant,
                     const char* icon = nullptr) {
  auto made = s.create();
  // Without a new document there is no id to return, so the caller gets an empty string.
  if (!made) return {};
  const std::string id = made.value().first;
  model::Document d = made.value().second;
  d.title = model::RichText::plain(title);
  if (icon) d.icon = std::string(icon);
  std::vector<model::Block> blocks;
  blocks.push_back(model::Block(model::BlockKind::Heading{1, false}, model::RichText::plain("概述")));
  blocks.push_back(model::Block::paragraph("这是一段示例文字，用来展示卡片上的缩略页面。内容会在卡片里缩小显示。"));
  // The remainder picks the rest of the body: 0 gives bullets, 1 a numbered list and code, 2 a
  // quote and two checkboxes. Larger variants wrap round, so 4 looks like 1.
  if (variant % 3 == 0) {
    for (const char* t : {"第一项", "第二项", "第三项"})
      blocks.push_back(model::Block(model::BlockKind::Bulleted{}, model::RichText::plain(t)));
  } else if (variant % 3 == 1) {
    for (const char* t : {"准备材料", "写下提纲", "完成初稿"})
      blocks.push_back(model::Block(model::BlockKind::Numbered{}, model::RichText::plain(t)));
    blocks.push_back(model::Block(model::BlockKind::Code{}, model::RichText::plain("int main() {\n  return 0;\n}")));
  } else {
    blocks.push_back(model::Block(model::BlockKind::Quote{}, model::RichText::plain("引用一句话。")));
    blocks.push_back(model::Block(model::BlockKind::Checkbox{true}, model::RichText::plain("已完成的事项")));
    blocks.push_back(model::Block(model::BlockKind::Checkbox{false}, model::RichText::plain("待办事项")));
  }
  d.blocks = std::move(blocks);
  (void)s.save(id, d);
  if (parent) (void)s.set_parent(id, parent);
  return id;
}

void seed_demo(store::Store& s) {
  // The demonstration folder outlives the run, so a second start finds entries here and must not
  // add the same documents again.
  if (!s.list().empty()) return;
  const std::string work = s.create_folder("工作", std::nullopt).value();
  const std::string notes = s.create_folder("读书笔记", std::nullopt).value();
  s.create_folder("旅行", std::nullopt).value();
  demo_doc(s, work, "周会记录", 0);
  demo_doc(s, work, "项目路线图", 1, "🗺️");
  demo_doc(s, work, "季度目标", 2);
  demo_doc(s, notes, "《设计心理学》摘录", 2);
  // The id is kept because this document is pinned and starred once the others exist.
  const std::string pinned = demo_doc(s, std::nullopt, "欢迎使用", 0, "👋");
  demo_doc(s, std::nullopt, "购物清单", 2);
  demo_doc(s, std::nullopt, "学习计划", 1);
  demo_doc(s, std::nullopt, "一个标题很长很长的文档，长到卡片放不下它的全部文字", 0);
  demo_doc(s, std::nullopt, "", 1);
  (void)s.set_pinned(pinned, true);
  (void)s.set_starred(pinned, true);
}

// Empty values act as switches: no library means the demonstration one, no png means a real
// window. The state is used only when a picture is drawn.
struct Options {
  fs::path library;
  std::string png;
  std::string state = "grid";
  float scale = 1;
  bool dark = false;
};

// Returns an open store or ends the program with code 1. A folder named with --library is created
// if it is missing but is not seeded, so a user's own library gets no demonstration documents.
std::shared_ptr<store::Store> open_library(const Options& o) {
  fs::path root = o.library;
  const bool demo = root.empty();
  if (demo) root = fs::temp_directory_path() / "velto-home-demo" / "library";
  fs::create_directories(root);
  auto opened = store::Store::open_at(root);
  if (!opened) {
    std::fprintf(stderr, "cannot open %s: %s\n", root.c_str(), opened.error().message.c_str());
    std::exit(1);
  }
  auto s = std::make_shared<store::Store>(std::move(opened).value());
  if (demo) seed_demo(*s);
  return s;
}

// Puts a headless window into one of the states worth a picture.
void stage(testing::TestApp& t, testing::TestWindow& w, const std::string& state) {
  auto handle = w.window().handle().downcast<home::Standalone>(t.app());
  // Runs f with a Host for the page. The Host is a local built inside update, so f must not keep a
  // reference to it; queued work runs afterwards, once the update has ended.
  auto with = [&](const std::function<void(home::Host&)>& f) {
    handle->update(t.app(), [&](home::Standalone& s, Window& win, EntityCx<home::Standalone>& cx) {
      home::StandaloneHost h(s, win, cx);
      f(h);
    });
    t.run_until_parked();
  };
  // Lets animations and timers play out on the test clock: 60 steps of 16 ms make 960 ms. Small
  // steps give work started by one step a chance to run before the next.
  auto settle = [&] {
    for (int i = 0; i < 60; ++i) {
      t.run_until_parked();
      t.advance_clock(std::chrono::milliseconds(16));
    }
  };
  // Ids are copied out as strings so that no entry pointer is used outside the callback. Either
  // one stays empty when the home page lists no such entry.
  std::string first_folder, first_doc;
  with([&](home::Host& h) {
    for (const store::Entry* e : home::current_home_entries(h)) {
      if (e->meta.folder && first_folder.empty()) first_folder = e->id;
      if (!e->meta.folder && first_doc.empty()) first_doc = e->id;
    }
  });
  settle();
  if (state == "list") {
    with([](home::Host& h) { h.home().grid = false; h.notify(); });
  } else if (state == "hover") {
    w.move_mouse_to("home-folder-" + first_folder);
  } else if (state == "menu") {
    w.click("home-sort");
  } else if (state == "batch") {
    w.click("home-batch");
    w.click("home-card-" + first_doc);
  } else if (state == "drag") {
    auto from = w.bounds("home-card-" + first_doc);
    auto to = w.bounds("home-folder-" + first_folder);
    // Both elements must have bounds; otherwise the drag is skipped and the plain page is drawn.
    if (from && to) {
      // The button is not released again, so the picture catches the drag in progress over the
      // folder.
      w.mouse_down_at(from->center());
      w.move_mouse_to(from->center() + Point{0, 8});
      w.move_mouse_to(to->center(), {});
      settle();
      w.move_mouse_to(to->center() + Point{4, 0});
    }
  } else if (state == "drop") {
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path() / "velto-home-demo" / "outside";
    // This also makes the parent folder, so it has to come before the two files are written there.
    fs::create_directories(dir / "旅行照片", ec);
    std::ofstream(dir / "清单.md") << "# 清单\n";
    std::ofstream(dir / "报告.XML") << "<a/>\n";
    w.drag_files_to({dir / "清单.md", dir / "报告.XML", dir / "旅行照片"}, {700, 500});
  } else if (state == "folder") {
    with([&](home::Host& h) { h.try_open(first_folder); });
  }
  settle();
}

}  // namespace

// A flag that needs a value is ignored when it comes last, and unknown arguments are skipped
// without a message.
int run(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--library" && i + 1 < argc) o.library = argv[++i];
    else if (a == "--png" && i + 1 < argc) o.png = argv[++i];
    else if (a == "--state" && i + 1 < argc) o.state = argv[++i];
    else if (a == "--scale" && i + 1 < argc) o.scale = std::stof(argv[++i]);
    else if (a == "--english") settings::ENGLISH = true;
    else if (a == "--dark") o.dark = true;
  }
  // Set before either branch builds a window, so the first frame already has the chosen colours.
  theme::DARK = o.dark;
  const Size size{1280, 800};
  if (!o.png.empty()) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so the variable has to be
    // set before that.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication qt(argc, argv);
    auto store = open_library(o);
    testing::TestApp t;
    install_text_elements();
    t.app().set_asset_source(std::make_shared<Assets>());
    auto w = t.open_window<home::Standalone>(
        size, [store](Window&, App& app) { return app.insert_entity(home::Standalone(store)); });
    stage(t, w, o.state);
    if (!w.save_png(o.png, o.scale)) {
      std::fprintf(stderr, "could not write %s\n", o.png.c_str());
      return 1;
    }
    return 0;
  }
  auto platform = std::make_shared<QtPlatform>(argc, argv);
  return App::run(platform, [o, size](App& app) {
    install_text_elements();
    app.set_asset_source(std::make_shared<Assets>());
    auto store = open_library(o);
    WindowOptions wo;
    wo.title = "home";
    wo.bounds = WindowedBounds{Bounds{Point{}, size}};
    auto h = app.open_window<home::Standalone>(
        wo, [store](Window&, App& a) { return a.insert_entity(home::Standalone(store)); });
    if (Window* win = app.window(h.id())) win->on_should_close([](Window&, App& a) {
      a.quit();
      return true;
    });
  });
}

}  // namespace home_example
