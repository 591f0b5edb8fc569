// Drags: external files (move, drop to the innermost target, leave) and internal drags.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "file_drag.h"
#include "support/test_util.h"
#include "tooltip.h"

using namespace gui_test;

namespace {

// Exercises drags of external files and drags that start inside the window, on one layout of
// nested and sibling targets. Listeners and the window builder write to a shared log, so its order
// shows both who got an event and when a frame was drawn around it. The last test leaves the
// window out and converts Qt drop events directly.
struct DragFixture {
  TestApp t;
  std::vector<std::string> log;
  std::optional<TestWindow> w;
  DragFixture() {
    w.emplace(open_fn(t, {300, 200}, [this](Window& win, App&) {
      log.push_back(win.has_active_drag() ? "frame: dragging" : "frame: idle");
      return AnyElement(
          div().id("outer").size_full()
              .on_drop<ExternalPaths>([this](const ExternalPaths& p, Window&, App&) {
                log.push_back("outer drop " + p.paths.at(0).string());
              })
              .child(div().id("inner").w(px(100)).h(px(100))
                         .on_drag_move<ExternalPaths>([this](const DragMoveEvent<ExternalPaths>& e, Window&, App&) {
                           // Cast to int so that the logged text can be compared exactly.
                           log.push_back("inner move " + std::to_string(int(e.position.x)) + " in " +
                                         std::to_string(int(e.element_bounds.size.w)));
                         })
                         .on_drop<ExternalPaths>([this](const ExternalPaths& p, Window&, App&) {
                           log.push_back("inner drop " + p.paths.at(0).string());
                         }))
              .child(div().id("chip").w(px(40)).h(px(20)).on_drag(std::string("chip-value"), [](Window&, App& app) {
                // The preview is a view of its own, built from an entity. The dragged value is a
                // std::string, which is the type the bin listens for; the ExternalPaths targets do
                // not match it.
                return tooltip_view(app.insert_entity(FnView{[](Window&, App&) {
                  return AnyElement(div().id("preview").w(px(30)).h(px(10)));
                }}));
              }))
              .child(div().id("bin").w(px(60)).h(px(40))
                         .on_drop<std::string>([this](const std::string& v, Window&, App&) { log.push_back("bin got " + v); })));
    }));
    // Drops the entries of the opening frames, so each test starts from an empty log.
    log.clear();
  }
};

TEST(Drag, ExternalFilesDropOnTheInnermostTarget) {
  DragFixture f;
  f.w->drag_files({"notes/a.md"}, "inner");
  EXPECT_TRUE(f.w->window().has_active_drag());
  f.w->drop_files();
  // The move listener runs before the frame that shows the drag, and the drop before the frame
  // that shows it gone. The 50 is the middle of the 100 px wide target. There is no "outer drop",
  // because the innermost target takes it alone.
  EXPECT_EQ(f.log, (std::vector<std::string>{"inner move 50 in 100", "frame: dragging", "inner drop notes/a.md",
                                             "frame: idle"}));
  f.log.clear();
  // Past the inner target's 100 px in both directions, so only the outer one is under the pointer.
  f.w->drag_files_to({"b.png"}, Point{250, 150});
  f.w->drop_files();
  EXPECT_EQ(f.log, (std::vector<std::string>{"frame: dragging", "outer drop b.png", "frame: idle"}));
}

TEST(Drag, LeavingClearsTheDrag) {
  DragFixture f;
  f.w->drag_files({"a.md"}, "inner");
  f.w->drag_leave();
  EXPECT_FALSE(f.w->window().has_active_drag());
  EXPECT_EQ(f.log.back(), "frame: idle");
  f.w->drop_files();  // nothing is dragged any more
  EXPECT_EQ(std::count_if(f.log.begin(), f.log.end(), [](auto& s) { return s.find("drop") != std::string::npos; }), 0);
}

TEST(Drag, InternalDragStartsAfterFourPixelsAndDrops) {
  DragFixture f;
  auto chip = *f.w->bounds("chip");
  Point start = chip.center();
  f.w->mouse_down_at(start);
  // Three pixels from the press is still within a click's wobble; the next move, four pixels from
  // the same start, begins the drag.
  f.w->window().dispatch_input(MouseMoveEvent{start + Point{3, 0}, MouseButton::Left, {}});
  f.t.run_until_parked();
  EXPECT_FALSE(f.w->window().has_active_drag());
  f.w->window().dispatch_input(MouseMoveEvent{start + Point{4, 0}, MouseButton::Left, {}});
  f.t.run_until_parked();
  EXPECT_TRUE(f.w->window().has_active_drag());
  // The preview follows the pointer in the top layer.
  Point over_bin = f.w->bounds("bin")->center();
  f.w->window().dispatch_input(MouseMoveEvent{over_bin, MouseButton::Left, {}});
  f.t.run_until_parked();
  // The preview's top-left corner sits exactly on the pointer, with no offset.
  EXPECT_EQ(f.w->bounds("preview"), (Bounds{over_bin, Size{30, 10}}));
  f.w->mouse_up_at(over_bin);
  f.t.run_until_parked();
  EXPECT_FALSE(f.w->window().has_active_drag());
  EXPECT_FALSE(f.w->exists("preview"));
  // The value arrives once, although several frames were drawn during the drag.
  EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "bin got chip-value"), 1);
}

TEST(Drag, QtDropEventsKeepOnlyLocalFiles) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/home/me/a b.md"), QUrl("https://example.com/x.png"),
                QUrl::fromLocalFile("/tmp/图.png")});
  QDropEvent drop(QPointF(12, 34), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier, QEvent::Drop);
  auto e = file_drag_from_qt(drop, true);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->phase, FileDragPhase::Dropped);
  EXPECT_EQ(e->position, (Point{12, 34}));
  // The web address is left out, the local files keep their order, and the space and the non-ASCII
  // name survive the conversion.
  EXPECT_EQ(e->paths, (std::vector<std::filesystem::path>{"/home/me/a b.md", "/tmp/图.png"}));
  QMimeData web;
  web.setUrls({QUrl("https://example.com/x.png")});
  QDropEvent only_web(QPointF(1, 1), Qt::CopyAction, &web, Qt::NoButton, Qt::NoModifier, QEvent::DragMove);
  // With no local file there is no event at all, rather than one with an empty path list.
  EXPECT_FALSE(file_drag_from_qt(only_web, false));
}

}  // namespace
