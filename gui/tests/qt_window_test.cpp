// Smoke tests of the Qt platform on the offscreen platform: a real QWindow draws a frame, and
// synthetic Qt events come out as the same gui events the test platform produces.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <span>
#include <thread>

#include "qt/qt_platform.h"
#include "support/qt_platform.h"
#include "support/test_util.h"

using namespace gui_test;

namespace {

struct Recorded {
  std::vector<std::string> log;
};

TEST(QtPlatform, WindowDrawsOnUpdateRequestAndTranslatesMouseEvents) {
  auto platform = make_qt_platform();
  App app(platform);
  std::vector<std::string> log;
  WindowOptions o;
  o.bounds = WindowedBounds{Bounds(0, 0, 200, 100)};
  auto h = app.open_window<FnView>(o, [&log](Window&, App& a) {
    return a.insert_entity(FnView{[&log](Window&, App&) {
      return AnyElement(div().id("area").size_full().cursor(CursorStyle::IBeam)
                            .on_mouse_down(MouseButton::Any,
                                           [&log](const MouseDownEvent& e, Window&, App&) {
                                             log.push_back("down " + std::to_string(int(e.button)) + " at " +
                                                           std::to_string(int(e.position.x)) + "," +
                                                           std::to_string(int(e.position.y)) +
                                                           (e.modifiers.command ? " cmd" : "") +
                                                           (e.modifiers.control ? " ctrl" : "") +
                                                           (e.modifiers.shift ? " shift" : "") + " clicks " +
                                                           std::to_string(e.click_count));
                                           })
                            .on_scroll_wheel([&log](const ScrollWheelEvent& e, Window&, App&) {
                              Point d = e.pixel_delta();
                              log.push_back("wheel " + std::to_string(int(d.x)) + "," + std::to_string(int(d.y)));
                            }));
    }});
  });
  Window* w = app.window(h.id());
  ASSERT_NE(w, nullptr);
  QWindow* qw = w->native();
  ASSERT_NE(qw, nullptr);
  QEvent update(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(qw, &update);
  EXPECT_EQ(w->frame_count(), 1u);
  EXPECT_EQ(w->viewport_size(), Size(200, 100));

  struct Row {
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
    QPointF at;
    std::string expected;
  };
  const Row rows[] = {
      {Qt::LeftButton, Qt::ControlModifier, {10, 20}, "down 0 at 10,20 cmd clicks 1"},
      {Qt::RightButton, Qt::MetaModifier | Qt::ShiftModifier, {30, 40}, "down 1 at 30,40 ctrl shift clicks 1"},
      {Qt::RightButton, Qt::MetaModifier | Qt::ShiftModifier, {31, 41}, "down 1 at 31,41 ctrl shift clicks 2"},
      {Qt::LeftButton, Qt::NoModifier, {12, 21}, "down 0 at 12,21 clicks 1"},  // another button starts over
  };
  for (const auto& r : rows) {
    QMouseEvent move(QEvent::MouseMove, r.at, qw->mapToGlobal(r.at), Qt::NoButton, Qt::NoButton, r.mods);
    QCoreApplication::sendEvent(qw, &move);
    QMouseEvent press(QEvent::MouseButtonPress, r.at, qw->mapToGlobal(r.at), r.button, r.button, r.mods);
    QCoreApplication::sendEvent(qw, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, r.at, qw->mapToGlobal(r.at), r.button, Qt::NoButton, r.mods);
    QCoreApplication::sendEvent(qw, &release);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), r.expected);
  }
  QWheelEvent wheel(QPointF(50, 50), qw->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(qw, &wheel);
  EXPECT_EQ(log.back(), "wheel 0,-60");  // one notch = 3 lines of 20 px
  EXPECT_EQ(w->cursor(), CursorStyle::IBeam);

  // A double click as Qt delivers it: press, release, press, double click, release.
  log.clear();
  const QPointF at(60, 60);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, qw->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(qw, &e);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"down 0 at 60,60 clicks 1", "down 0 at 60,60 clicks 2"}))
      << "the double click event is no third press";
  w->remove();
}

// Calls queued for the main thread go with the platform: one that still holds a closed window
// would otherwise release it in a later event loop, into the freed platform's list of windows.
TEST(QtPlatform, QueuedCallsGoWithThePlatform) {
  bool ran = false;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  {
    auto platform = make_qt_platform();
    App app(platform);
    WindowOptions o;
    o.bounds = WindowedBounds{Bounds(0, 0, 120, 80)};
    auto h = app.open_window<FnView>(o, [](Window&, App& a) {
      return a.insert_entity(FnView{[](Window&, App&) { return AnyElement(div().size_full()); }});
    });
    app.window(h.id())->remove();  // queues the window's release
    platform->post_to_main([&ran, held = std::move(held)] { ran = true; });
  }
  EXPECT_TRUE(watch.expired()) << "the queued call is dropped with the platform";
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

// The application's icon, a large picture, is decoded on another thread: the call returns with
// nothing set, and the icon that arrives comes in the sizes window managers show, none larger
// than 256 pixels (handing a 1024-pixel picture's every pixel to the window manager held the
// window's thread too), with the picture's colours.
// The toolkit's own dialogs speak the language given, and English again after a switch back.
TEST(QtPlatform, TheToolkitsDialogTextsFollowTheLanguageGiven) {
  auto platform = make_qt_platform();
  auto text = [] {
    return std::vector<QString>{QCoreApplication::translate("QFileDialog", "Look in:"),
                                QCoreApplication::translate("QPlatformTheme", "Cancel"),
                                QCoreApplication::translate("QPrintDialog", "Print")};
  };
  const std::vector<QString> english = text();
  platform->set_toolkit_language("zh_CN");
  const std::vector<QString> chinese = text();
  platform->set_toolkit_language("en");
  EXPECT_EQ(text(), english);
  for (size_t i = 0; i < chinese.size(); ++i) {
    EXPECT_NE(chinese[i], english[i]) << english[i].toStdString();
    const bool han = std::any_of(chinese[i].begin(), chinese[i].end(),
                                 [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    EXPECT_TRUE(han) << chinese[i].toStdString();
  }
}

// Every window made hands each size of the application's icon to the display server on the
// window's thread: the icon is decoded away from that thread and kept at a few sizes up to what
// a task switcher shows, never scaled up.
TEST(QtPlatform, TheApplicationIconIsMadeAwayFromTheWindowsThreadAtTheSizesAWindowShows) {
  auto platform = make_qt_platform();
  auto png_of = [](int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  };
  struct Case {
    int side;
    std::vector<int> sides;
  };
  for (const Case& c : {Case{1024, {16, 24, 32, 48, 64, 128, 256}}, Case{20, {16, 20}}}) {
    QGuiApplication::setWindowIcon(QIcon());
    const QByteArray png = png_of(c.side);
    platform->set_icon(std::as_bytes(std::span<const char>(png.constData(), size_t(png.size()))));
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull()) << "decoded on the window's thread";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (QGuiApplication::windowIcon().isNull() && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull()) << "the icon never arrived";
    std::vector<int> sides;
    for (const QSize& size : icon.availableSizes()) {
      EXPECT_EQ(size.width(), size.height());
      sides.push_back(size.width());
    }
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, c.sides) << c.side;
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(200, 40, 40)) << c.side;
  }
  QGuiApplication::setWindowIcon(QIcon());
}

TEST(QtPlatform, ModifierAndCursorMaps) {
  Modifiers m = modifiers_from_qt(Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(m.command);
  EXPECT_TRUE(m.alt);
  EXPECT_FALSE(m.control);
  EXPECT_TRUE(modifiers_from_qt(Qt::MetaModifier).control);
  EXPECT_EQ(cursor_to_qt(CursorStyle::ResizeNwse), Qt::SizeFDiagCursor);
  EXPECT_EQ(cursor_to_qt(CursorStyle::Hidden), Qt::BlankCursor);
  EXPECT_EQ(button_from_qt(Qt::BackButton), MouseButton::Navigate);
}

}  // namespace

namespace {

TEST(QtPlatform, AnimationFrameRequestDrawsOnTheNextUpdate) {
  auto platform = make_qt_platform();
  App app(platform);
  int wanted = 2;
  WindowOptions o;
  o.bounds = WindowedBounds{Bounds(0, 0, 100, 100)};
  auto h = app.open_window<FnView>(o, [&wanted](Window&, App& a) {
    return a.insert_entity(FnView{[&wanted](Window&, App&) {
      return AnyElement(canvas([](Bounds, Window&, App&) {},
                               [&wanted](Bounds, Window& w, App&) {
                                 if (wanted-- > 0) w.request_animation_frame();
                               })
                            .size_full());
    }});
  });
  Window* w = app.window(h.id());
  QEvent update(QEvent::UpdateRequest);
  for (int i = 0; i < 5; ++i) QCoreApplication::sendEvent(w->native(), &update);
  // The first frame, then one per requested animation frame; later updates only present.
  EXPECT_EQ(w->frame_count(), 3u);
  w->remove();
}

// Qt's raster engine splits a blend of many rows over its global thread pool and waits for the
// pieces, unless it already runs on one of that pool's threads (a busy machine runs them late).
// Where the running Qt does that, a window's frame is painted on one of them, with the pixels
// the rasteriser paints anywhere; the icons' renderers it keeps are still the window's thread's.
TEST(QtPlatform, AFrameIsPaintedOnAThreadOfQtsPoolWithTheSamePixels) {
  auto platform = make_qt_platform();
  App app(platform);
  auto assets = std::make_shared<MemoryAssetSource>();
  assets->insert("icon.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>)");
  app.set_asset_source(assets);
  std::vector<bool> on_pool;
  WindowOptions o;
  o.bounds = WindowedBounds{Bounds(0, 0, 300, 300)};
  auto h = app.open_window<FnView>(o, [&on_pool](Window&, App& a) {
    return a.insert_entity(FnView{[&on_pool](Window&, App&) {
      return AnyElement(canvas([](Bounds, Window&, App&) {},
                               [&on_pool](Bounds, Window& w, App&) {
                                 // Translucent and rounded, over far more rows than one piece.
                                 w.paint_quad(Quad{Bounds(10, 10, 280, 280), Corners<float>::all(40),
                                                   Background{rgb(0x3A85F7).alpha(0.4f)}});
                                 w.paint_svg(Bounds(20, 20, 16, 16), "icon.svg", rgb(0xFF0000));
                                 w.paint_with_painter(Bounds(0, 0, 300, 300), [&on_pool](QPainter&) {
                                   on_pool.push_back(QThreadPool::globalInstance()->contains(QThread::currentThread()));
                                 });
                               })
                            .size_full());
    }});
  });
  Window* w = app.window(h.id());
  QEvent update(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(w->native(), &update);
  ASSERT_EQ(on_pool.size(), 1u);
  EXPECT_EQ(on_pool[0], qt_splits_blends_over_global_pool())
      << "painted on the pool's thread: " << on_pool[0] << "; Qt " << qVersion();
  const auto* native = dynamic_cast<const QtWindow*>(w->native());
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->rasterizer().svg_renderers(), 1u);
  EXPECT_TRUE(native->rasterizer().svg_renderers_on_own_thread()) << "an icon's renderer belongs to the pool's thread";
  const QImage shown = w->native()->screen()->grabWindow(w->native()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage want = w->render_image(1).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), want.size());
  EXPECT_NE(shown.pixel(150, 150), qRgb(255, 255, 255)) << "the quad is in the window";
  EXPECT_EQ(shown.pixel(28, 28), qRgb(255, 0, 0)) << "the icon is in the window";
  EXPECT_TRUE(shown == want);
  w->remove();
}

// A frame that took long to build is presented from a later turn of the event loop: a call
// posted while it was built runs before its present, also when the window system asks for an
// update in between. A quick frame is presented at once, and either shows the pixels the
// rasteriser paints.
TEST(QtPlatform, ASlowFrameIsPresentedFromALaterTurnOfTheLoop) {
  auto platform = make_qt_platform();
  App app(platform);
  std::vector<std::string> log;
  bool slow = false, blue = true;
  WindowOptions o;
  o.bounds = WindowedBounds{Bounds(0, 0, 200, 120)};
  auto h = app.open_window<FnView>(o, [&](Window&, App& a) {
    return a.insert_entity(FnView{[&](Window& drawn, App&) {
      if (slow) {
        // Holds the thread as a large listing put back does.
        const auto until = std::chrono::steady_clock::now() + Window::SLOW_FRAME + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
        // The window system asks for an update meanwhile (a late tick, an expose): the frame
        // still waits for its turn.
        QCoreApplication::postEvent(drawn.native(), new QEvent(QEvent::UpdateRequest));
        platform->post_to_main([&log] { log.push_back("posted"); });
      }
      auto paint = [&log, colour = blue ? 0x3A85F7 : 0xE5484D](Bounds, Window& win, App&) {
        win.paint_quad(Quad{Bounds(10, 10, 100, 80), Corners<float>::all(8), Background{rgb(uint32_t(colour))}});
        win.paint_with_painter(Bounds(0, 0, 200, 120), [&log](QPainter&) { log.push_back("painted"); });
      };
      return AnyElement(div()
                            .size_full()
                            .on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window& win, App&) { win.refresh(); })
                            .child(canvas([](Bounds, Window&, App&) {}, paint).size_full()));
    }});
  });
  Window* w = app.window(h.id());
  QWindow* qw = w->native();
  QEvent update(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(qw, &update);
  // A press whose frame changes the colour; the events it brings are all handled.
  auto press = [&] {
    blue = !blue;
    const QPointF at(50, 50);
    QMouseEvent down(QEvent::MouseButtonPress, at, qw->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, qw->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qw, &up);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  };
  auto shows_its_frame = [&] {
    const QImage shown = qw->screen()->grabWindow(qw->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return shown == w->render_image(1).convertToFormat(QImage::Format_RGB32);
  };
  press();
  EXPECT_EQ(std::count(log.begin(), log.end(), "posted"), 0);
  EXPECT_TRUE(shows_its_frame());

  const size_t before = log.size();
  const uint64_t frames = w->frame_count();
  slow = true;
  press();
  EXPECT_GT(w->frame_count(), frames);
  ASSERT_GE(log.size(), before + 2);
  EXPECT_EQ(log[before], "posted") << "presented after what was posted while it was built";
  EXPECT_EQ(log[before + 1], "painted");
  EXPECT_TRUE(shows_its_frame());
  w->remove();
}

// What the hand-over above assumes of the Qt it runs with: a translucent fill of
// FEWEST_SPLIT_ROWS rows, painted on a thread of its own, waits for the global pool, and one of a
// row less does not; or, where qt_splits_blends_over_global_pool() says no, neither waits. The
// pool is held by tasks of this test meanwhile. A paint that finishes while the pool is held
// cannot have used it; one that waits is given a fifth of a second.
TEST(QtPlatform, QtSplitsLargeBlendsOverThePoolTheWindowAssumes) {
  auto platform = make_qt_platform();
  QThreadPool* pool = QThreadPool::globalInstance();
  auto finishes_with_pool_held = [pool](int rows, std::chrono::milliseconds wait) {
    const int n = pool->maxThreadCount();
    QSemaphore started, hold, done;
    for (int i = 0; i < n; ++i)
      pool->start([&] {
        started.release();
        hold.acquire();
      });
    started.acquire(n);
    QImage img(64, 200, QImage::Format_ARGB32_Premultiplied);
    std::thread painter([&] {
      QPainter p(&img);
      p.fillRect(QRect(0, 0, 64, rows), QColor(0, 0, 255, 100));
      p.end();
      done.release();
    });
    const bool finished = done.tryAcquire(1, int(wait.count()));
    hold.release(n);
    painter.join();
    pool->waitForDone();
    return finished;
  };
  using std::chrono::milliseconds;
  const milliseconds long_wait(30000);
  EXPECT_TRUE(finishes_with_pool_held(FEWEST_SPLIT_ROWS - 1, long_wait)) << "Qt " << qVersion();
  if (qt_splits_blends_over_global_pool())
    EXPECT_FALSE(finishes_with_pool_held(FEWEST_SPLIT_ROWS, milliseconds(200)))
        << "Qt " << qVersion() << " paints without its global pool: the window's hand-over is pure cost";
  else
    EXPECT_TRUE(finishes_with_pool_held(FEWEST_SPLIT_ROWS, long_wait))
        << "Qt " << qVersion() << " splits over its global pool: the window should hand its large frames over";
}

}  // namespace

namespace qt_window_test {

// A view whose hover handler updates it, like the editor page.
struct HoverView {
  std::vector<std::string> log;
  AnyElement render(Window&, EntityCx<HoverView>& cx) {
    return AnyElement(div().id("page").size_full().on_hover(
        cx.listener([](HoverView& v, bool in, Window&, EntityCx<HoverView>&) { v.log.push_back(in ? "enter" : "leave"); })));
  }
};

// Opening a modal window, Qt sends the windows it blocks a leave (and focus) event before
// returning: such events reaching a window while one of its views is being updated wait until
// that update has finished.
TEST(QtPlatform, EventsSentDuringAnUpdateWaitForIt) {
  auto platform = make_qt_platform();
  App app(platform);
  WindowOptions o;
  o.bounds = WindowedBounds{Bounds(0, 0, 200, 100)};
  auto h = app.open_window<HoverView>(o, [](Window&, App& a) { return a.insert_entity(HoverView{}); });
  Window* w = app.window(h.id());
  QWindow* qw = w->native();
  QEvent update(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(qw, &update);
  const QPointF at(50, 50);
  QMouseEvent move(QEvent::MouseMove, at, qw->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(qw, &move);
  std::vector<std::string> seen_inside, logged;
  set_log_sink([&](std::string_view l) { logged.emplace_back(l); });
  h.root().update(app, [&](HoverView& v, EntityCx<HoverView>&) {
    v.log.push_back("update");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(qw, &leave);
    QCoreApplication::sendEvent(qw, &update);
    seen_inside = v.log;
  });
  EXPECT_EQ(seen_inside, (std::vector<std::string>{"enter", "update"}));
  std::vector<std::string> after;
  h.root().update(app, [&](HoverView& v, EntityCx<HoverView>&) { after = v.log; });
  EXPECT_EQ(after, (std::vector<std::string>{"enter", "update", "leave"}));
  set_log_sink({});
  EXPECT_TRUE(logged.empty()) << "no nested update, not even one the program survives: " << logged.front();
  w->remove();
}

// A polite end (SIGTERM from a logout or kill, SIGINT from a terminal, SIGHUP from a terminal
// that closed) reaches the application from the event loop, after the code that ran when it
// came; once the platform is gone the signals mean again what they meant before.
TEST(QtPlatform, TerminationSignalsArriveFromTheEventLoop) {
  static int argc = 1;
  static char arg0[] = "gui_tests";
  static char* argv[] = {arg0, nullptr};
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction before[3] {};
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], nullptr, &before[i]);
  for (int sig : signals) {
    SCOPED_TRACE(sig);
    auto platform = std::make_shared<QtPlatform>(argc, argv);
    std::vector<std::string> log;
    {
      App app(platform);
      app.on_termination([&](App& a) {
        log.push_back("terminate");
        a.quit();
      });
      // Should the request never come, the loop ends anyway and the log says so.
      TimerId guard = platform->start_timer(std::chrono::seconds(30), [&] {
        log.push_back("no request");
        platform->quit();
      });
      platform->run([&] {
        ::raise(sig);
        ::raise(sig);  // a second one before the loop reads the first: one request
        log.push_back("raised");
      });
      platform->cancel_timer(guard);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"raised", "terminate"}));
  }
  for (int i = 0; i < 3; ++i) {
    struct sigaction after {};
    ::sigaction(signals[i], nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler) << signals[i];
  }
}

}  // namespace qt_window_test

namespace qt_window_test {

// A bar one pixel wider for each press.
struct Presses {
  int n = 0;
  AnyElement render(Window&, EntityCx<Presses>& cx) {
    return AnyElement(div()
                          .id("area")
                          .size_full()
                          .on_mouse_down(MouseButton::Left,
                                         cx.listener([](Presses& p, const MouseDownEvent&, Window&, EntityCx<Presses>& cx) {
                                           ++p.n;
                                           cx.notify();
                                         }))
                          .child(div().w(px(float(1 + n))).h(px(10)).bg(rgb(0x202020))));
  }
};

// No window is mapped empty: it is shown once its first frame is in the backing store, and that
// frame is posted rather than left to an update timer. Input draws its frame the same way.
TEST(QtPlatform, ShownWithItsFirstFrameAndInputDrawsWithoutATimer) {
  auto platform = make_qt_platform();
  App app(platform);
  WindowOptions o;
  o.bounds = WindowedBounds{Bounds(0, 0, 200, 100)};
  auto h = app.open_window<Presses>(o, [](Window&, App& a) { return a.insert_entity(Presses{}); });
  Window* w = app.window(h.id());
  QWindow* qw = w->native();
  EXPECT_FALSE(qw->isVisible()) << "not on screen before its first frame";
  QCoreApplication::sendPostedEvents();  // posted events only: no timer fires here
  EXPECT_EQ(w->frame_count(), 1u);
  EXPECT_TRUE(qw->isVisible());

  const QPointF at(50, 50);
  QMouseEvent press(QEvent::MouseButtonPress, at, qw->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, qw->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(qw, &press);
  QCoreApplication::sendEvent(qw, &release);
  EXPECT_EQ(w->frame_count(), 1u) << "drawn after the events, not inside them";
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(w->frame_count(), 2u) << "one frame for the press, without waiting for a timer";
  w->remove();
}

}  // namespace qt_window_test
