// The import button with its menu, the Markdown export dialog and the document-information
// popover, over a small library in a temporary folder.
//
//   export-example [--state menu|export|info] [--english] [--dark]
//   export-example --png OUT.png [--state menu|export|info] [--english] [--dark] [--scale 2]
//
// With --png the window is drawn headless in the given state and written as a picture.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/localize.h"
#include "export/commands.h"
#include "testing/export/standalone.h"
#include "gui.h"
#include "qt/qt_platform.h"
#include "base/assets.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "themes/theme.h"
#include "common/png.h"

namespace export_example {

namespace {

namespace fs = std::filesystem;
using namespace gui;

// Embedded assets first, then the assets folder of the source tree the program was built in
// (build/app/export-example sits two levels below it).
class Assets final : public AssetSource {
 public:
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

struct Options {
  std::string png;
  std::string state = "menu";
  float scale = 1;
  bool dark = false;
};

shared_store::SharedStore open_library() {
  const fs::path root = fs::temp_directory_path() / "velto-export-demo" / "library";
  fs::create_directories(root);
  ::setenv("VELTO_MD_HOME", root.c_str(), 1);
  auto opened = shared_store::SharedStore::open();
  if (!opened) {
    std::fprintf(stderr, "cannot open %s: %s\n", root.c_str(), opened.error().message.c_str());
    std::exit(1);
  }
  return std::move(opened).value();
}

// The demonstration document, made on first use.
std::optional<std::string> demo_doc(transfer::Host& h) {
  h.reload_listing();
  for (const auto& e : h.listing())
    if (!e.meta.folder && e.title == "旅行计划") return e.id;
  auto made = h.store().create();
  if (!made) return std::nullopt;
  const std::string id = made.value().first;
  model::Document d = made.value().second;
  d.title = model::RichText::plain("旅行计划");
  d.blocks = {model::Block::paragraph("第一天：到达京都，傍晚去鸭川散步。"),
              model::Block::paragraph("Day two: Fushimi Inari early, before the crowds."),
              model::Block::paragraph("第三天：奈良公园和东大寺。")};
  (void)h.store().save(id, d);
  h.reload_listing();
  return id;
}

// Opens the demonstration document in the window, as the workspace would hold it, and the
// export dialog or the information popover for it.
void open_state(transfer::Standalone& s, transfer::Host& h, const std::string& state) {
  s.open_id = demo_doc(h);
  if (s.open_id)
    if (auto d = h.store().load(*s.open_id)) s.open_doc = *d;
  if (state == "export" && s.open_id) transfer::open_export_md(h, *s.open_id);
  if (state == "info") docinfo::open_doc_info(h);
}

void stage(testing::TestApp& t, testing::TestWindow& w, const std::string& state) {
  auto handle = w.window().handle().downcast<transfer::Standalone>(t.app());
  handle->update(t.app(), [&](transfer::Standalone& s, Window& win, EntityCx<transfer::Standalone>& cx) {
    transfer::StandaloneHost h(s, win, cx);
    open_state(s, h, state);
  });
  t.run_until_parked();
  w.draw();
  if (state == "menu") {
    w.click("home-import");
    w.draw();
    if (auto b = w.bounds("import-md")) w.move_mouse_to(b->center());
  }
  w.draw();
}

}  // namespace

int run(int argc, char** argv) {
  Options o;
  settings::ENGLISH = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--png" && i + 1 < argc) o.png = argv[++i];
    else if (a == "--state" && i + 1 < argc) o.state = argv[++i];
    else if (a == "--scale" && i + 1 < argc) o.scale = std::stof(argv[++i]);
    else if (a == "--english") settings::ENGLISH = true;
    else if (a == "--dark") o.dark = true;
  }
  theme::DARK = o.dark;
  const Size size{1100, 720};
  if (!o.png.empty()) {
    QGuiApplication qt(examples::offscreen(argc), argv);
    auto store = open_library();
    testing::TestApp t;
    install_text_elements();
    t.app().set_asset_source(std::make_shared<Assets>());
    auto w = t.open_window<transfer::Standalone>(
        size, [store](Window&, App& app) { return app.insert_entity(transfer::Standalone(store)); });
    stage(t, w, o.state);
    return examples::save_png(w, o.png, o.scale);
  }
  auto platform = std::make_shared<QtPlatform>(argc, argv);
  return App::run(platform, [size, o](App& app) {
    install_text_elements();
    app.set_asset_source(std::make_shared<Assets>());
    auto store = open_library();
    WindowOptions wo;
    wo.bounds = WindowedBounds{Bounds{Point{}, size}};
    wo.title = "Velto.md";
    auto handle = app.open_window<transfer::Standalone>(
        wo, [store](Window&, App& a) { return a.insert_entity(transfer::Standalone(store)); });
    handle.update(app, [&](transfer::Standalone& s, Window& w, EntityCx<transfer::Standalone>& cx) {
      transfer::StandaloneHost h(s, w, cx);
      open_state(s, h, o.state);
    });
  });
}

}  // namespace export_example
