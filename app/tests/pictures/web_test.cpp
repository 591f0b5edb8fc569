// Web pictures in editors, against a loopback server: queued when drawn, fetched after the
// frame into assets/remote, failures kept until a retry, the preference, and downloads
// shared by the editors of one application and dropped with it.
#include "base/localize.h"
#include "pictures/fixture.h"
#include "support/labels.h"
#include "editor/media/image_ui.h"
#include "editor/render/features.h"

namespace web_test {

namespace fs = std::filesystem;
using namespace editor::image;
using Ed = ed_test::Editor;
using K = Resolved::Kind;

class Web : public pictures_test::ImageEditorTest {
 protected:
  pictures_test::HttpServer server;
  std::string png = pictures_test::encoded(8, 8);

  fs::path remote_dir() { return library.root / "assets" / "remote"; }
  K state(size_t i) { return editor::image::ui(get()).resolve(img(i).src).kind; }
  std::vector<std::string> texts() { return w->texts(gui::ElementId("image-box", int64_t(id(0)))); }
  bool shows(const std::string& text) {
    auto t = texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // An editor of `d` in a window of its own in application `app`.
  static gui::Entity<Ed> second_editor(gui::testing::TestApp& app, model::Document d) {
    gui::Entity<Ed> out;
    auto doc = std::make_shared<model::Document>(std::move(d));
    app.open_window<Ed>({600, 400}, [&](gui::Window& win, gui::App& a) {
      out = a.new_entity<Ed>([&](Ed::Cx& cx) {
        return Ed(std::move(*doc), store::PageWidth::Standard, editor::render::all_features(), win, cx);
      });
      return out;
    });
    return out;
  }
  // What the page does for a web picture it has just drawn: queue it and start the download.
  static void ask_for(gui::App& app, const gui::Entity<Ed>& editor, const std::string& url) {
    editor.update(app, [&](Ed& e, Ed::Cx& cx) {
      editor::image::ui(e).remote_downloads[url] = Remote::Queued;
      start_downloads(e, cx);
    });
  }
};

TEST_F(Web, ASuccessLeavesTheLocalCopyAndNoPartFile) {
  server.route("/a.png", {200, png, "", false});
  open(ed_test::doc("t", {image(server.url("/a.png"), 100.f, 100.f)}));
  EXPECT_EQ(server.hits("/a.png"), 1);
  EXPECT_EQ(state(0), K::File);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(remote_dir())) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], remote_name(server.url("/a.png")));
  EXPECT_EQ(names[0].size(), 16u);
  EXPECT_GT(editor::image::ui(get()).download_generation, 0u);
  // Reopened, the copy is found without a request.
  open(ed_test::doc("t", {image(server.url("/a.png"), 100.f, 100.f)}));
  EXPECT_EQ(server.hits("/a.png"), 1);
}

TEST_F(Web, AFailureStaysUntilTheUserRetries) {
  open(ed_test::doc("t", {image(server.url("/missing.png"), 300.f, 200.f)}));
  EXPECT_EQ(state(0), K::Failed);
  EXPECT_FALSE(fs::exists(remote_dir() / remote_name(server.url("/missing.png"))));
  EXPECT_FALSE(fs::exists(remote_dir() / (remote_name(server.url("/missing.png")) + ".part")));
  w->draw();
  EXPECT_TRUE(shows("加载失败，"));
  EXPECT_TRUE(shows("点击重试"));
  EXPECT_EQ(server.hits("/missing.png"), 1);
  // The picture appears on the server; a click on the link fetches it.
  server.route("/missing.png", {200, png, "", false});
  w->draw();
  EXPECT_EQ(server.hits("/missing.png"), 1);
  w->mouse_down("img-retry");
  t.run_until_parked();
  EXPECT_EQ(server.hits("/missing.png"), 2);
  EXPECT_EQ(state(0), K::File);
  // A second retry within 5 s is ignored.
  const uint64_t gen = editor::image::ui(get()).download_generation;
  update([&](Ed& e, Ed::Cx& cx) { retry_image(e, img(0).src, cx); });
  EXPECT_EQ(editor::image::ui(get()).download_generation, gen);
}

// "Could not load. Retry": the space before the link is kept, so the two never touch.
TEST_F(Web, EnglishMessagesKeepTheSpaceBeforeTheirLink) {
  struct Case {
    bool web_pictures;
    const char* lead;  // the message's text before its link
  };
  for (const Case c : {Case{true, "Could not load."}, Case{false, "Web image not downloaded."}}) {
    SCOPED_TRACE(c.lead);
    remote_images(c.web_pictures);
    settings::ENGLISH.store(true);
    open(ed_test::doc("t", {image(server.url("/none.png"), 300.f, 200.f)}));
    w->draw();
    const auto link = w->bounds("img-retry");
    ASSERT_TRUE(link);
    // The message's glyphs on the link's row, left of the link.
    const std::vector<test_labels::Run> link_runs = test_labels::runs_in(*w, *link);
    ASSERT_FALSE(link_runs.empty());
    std::optional<QRectF> ink;
    std::string lead;
    for (const auto& r : test_labels::runs_in(*w, *w->bounds(gui::ElementId("image-box", int64_t(id(0))))))
      if (r.baseline == link_runs.front().baseline && r.ink.right() <= link->left() + 0.5) {
        lead += r.text;
        ink = ink ? ink->united(r.ink) : r.ink;
      }
    ASSERT_TRUE(ink);
    EXPECT_EQ(lead.substr(0, std::string_view(c.lead).size()), c.lead);
    EXPECT_GE(link->left() - float(ink->right()), 3.f) << "a space's width between the full stop and the link";
  }
  settings::ENGLISH.store(false);
}

TEST_F(Web, WithWebPicturesOffTheLinkLoadsThem) {
  remote_images(false);
  server.route("/b.png", {200, png, "", false});
  open(ed_test::doc("t", {image(server.url("/b.png"), 300.f, 200.f)}));
  EXPECT_EQ(state(0), K::NotDownloaded);
  w->draw();
  EXPECT_TRUE(shows("未自动下载网络图片，"));
  EXPECT_TRUE(shows("点击加载"));
  EXPECT_EQ(server.hits("/b.png"), 0);
  w->mouse_down("img-retry");
  t.run_until_parked();
  EXPECT_EQ(server.hits("/b.png"), 1);
  EXPECT_EQ(state(0), K::File);
}

TEST_F(Web, TwoEditorsOnOneAddressMakeOneRequestAndBothShowThePicture) {
  remote_images(false);
  server.route("/shared.png", {200, png, "", false});
  const std::string url = server.url("/shared.png");
  open(ed_test::doc("t", {image(url, 100.f, 100.f)}));
  gui::Entity<Ed> other = second_editor(t, ed_test::doc("u", {image(url, 100.f, 100.f)}));
  EXPECT_EQ(state(0), K::NotDownloaded);
  // Both ask before the first download has run.
  ask_for(t.app(), ed, url);
  ask_for(t.app(), other, url);
  t.run_until_parked();
  EXPECT_EQ(server.hits("/shared.png"), 1);
  for (const gui::Entity<Ed>* e : {&ed, &other}) {
    const Ed& editor = e->read(t.app());
    EXPECT_EQ(editor::image::ui(editor).resolve(url).kind, K::File);
    EXPECT_FALSE(editor::image::ui(editor).remote_downloads.contains(url));
    EXPECT_EQ(editor::image::ui(editor).download_generation, 1u);
  }
}

TEST_F(Web, AnApplicationClosedMidDownloadLeavesNothingForTheNextToWaitOn) {
  server.route("/late.png", {200, png, "", false});
  const std::string url = server.url("/late.png");
  {
    gui::testing::TestApp gone;
    gui::Entity<Ed> editor = second_editor(gone, ed_test::doc("t", {ed_test::para("p")}));
    ask_for(gone.app(), editor, url);
    // The application closes before its download came back.
    gone.platform().background_.clear();
  }
  EXPECT_EQ(server.hits("/late.png"), 0);
  open(ed_test::doc("t", {image(url, 100.f, 100.f)}));
  EXPECT_EQ(server.hits("/late.png"), 1);
  EXPECT_EQ(state(0), K::File);
  EXPECT_FALSE(editor::image::ui(get()).remote_downloads.contains(url));
}

}  // namespace web_test
