#include "qt/qt_platform.h"

#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSemaphore>
#include <QStyleHints>
#include <QThread>
#include <QThreadPool>
#include <QVersionNumber>
#include <QWheelEvent>
#include <algorithm>

#include "file_drag.h"
#include "qt/qt_keys.h"
#include "qt/qt_termination.h"

namespace gui {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers m) {
  // Linux map: Ctrl is the command key, Super is control.
  Modifiers out;
  out.command = m.testFlag(Qt::ControlModifier);
  out.control = m.testFlag(Qt::MetaModifier);
  out.alt = m.testFlag(Qt::AltModifier);
  out.shift = m.testFlag(Qt::ShiftModifier);
  return out;
}

std::optional<MouseButton> button_from_qt(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::RightButton: return MouseButton::Right;
    case Qt::MiddleButton: return MouseButton::Middle;
    case Qt::BackButton:
    case Qt::ForwardButton: return MouseButton::Navigate;
    default: return std::nullopt;
  }
}

Qt::CursorShape cursor_to_qt(CursorStyle c) {
  switch (c) {
    case CursorStyle::Arrow: return Qt::ArrowCursor;
    case CursorStyle::IBeam: return Qt::IBeamCursor;
    case CursorStyle::PointingHand: return Qt::PointingHandCursor;
    case CursorStyle::OpenHand: return Qt::OpenHandCursor;
    case CursorStyle::ClosedHand: return Qt::ClosedHandCursor;
    case CursorStyle::ResizeLeftRight: return Qt::SizeHorCursor;
    case CursorStyle::ResizeUpDown: return Qt::SizeVerCursor;
    case CursorStyle::ResizeNwse: return Qt::SizeFDiagCursor;
    case CursorStyle::ResizeNesw: return Qt::SizeBDiagCursor;
    case CursorStyle::NotAllowed: return Qt::ForbiddenCursor;
    case CursorStyle::Hidden: return Qt::BlankCursor;
  }
  return Qt::ArrowCursor;
}

// ---- window ----

QtWindow::QtWindow(const WindowOptions& o, WindowCallbacks cb, std::function<void(QtWindow*)> on_destroy)
    : cb_(std::move(cb)), on_destroy_(std::move(on_destroy)) {
  setSurfaceType(QSurface::RasterSurface);
  backing_ = std::make_unique<QBackingStore>(this);
  Size size{1280, 800};
  if (o.bounds) {
    if (auto* wb = std::get_if<WindowedBounds>(&*o.bounds)) {
      size = wb->bounds.size;
      if (wb->bounds.origin.x != 0 || wb->bounds.origin.y != 0)
        setPosition(int(wb->bounds.origin.x), int(wb->bounds.origin.y));
    }
  }
  resize(int(size.w), int(size.h));
  if (o.min_size) setMinimumSize(QSize(int(o.min_size->w), int(o.min_size->h)));
  setTitle(QString::fromStdString(o.title));
  since_frame_.start();
  if (o.show) {
    if (o.bounds && std::holds_alternative<gui::Maximized>(*o.bounds)) show_as_ = ShowAs::Maximized;
    else if (o.bounds && std::holds_alternative<gui::Fullscreen>(*o.bounds)) show_as_ = ShowAs::Fullscreen;
    else show_as_ = ShowAs::Normal;
  }
}

void QtWindow::show_as_asked() {
  shown_ = true;
  switch (show_as_) {
    case ShowAs::Hidden: return;
    case ShowAs::Normal: show(); break;
    case ShowAs::Maximized: showMaximized(); break;
    case ShowAs::Fullscreen: showFullScreen(); break;
    case ShowAs::Minimized: showMinimized(); break;
  }
  if (activate_when_shown_) {
    raise();
    requestActivate();
  }
}

void QtWindow::request_frame() {
  if (!waiting_for_first_frame()) {
    requestUpdate();
    return;
  }
  // The window waits for this frame to be shown: no reason to wait for an update tick.
  if (first_frame_posted_) return;
  first_frame_posted_ = true;
  QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
}

void QtWindow::activate() {
  if (waiting_for_first_frame()) {
    activate_when_shown_ = true;
    return;
  }
  raise();
  requestActivate();
}

void QtWindow::minimize() {
  if (waiting_for_first_frame()) show_as_ = ShowAs::Minimized;
  else showMinimized();
}

QtWindow::~QtWindow() {
  if (on_destroy_) on_destroy_(this);
}

WindowBoundsState QtWindow::bounds() {
  QRect g = frameGeometry();
  return {Bounds(g.x(), g.y(), g.width(), g.height()), bool(windowStates() & Qt::WindowMaximized),
          bool(windowStates() & Qt::WindowFullScreen)};
}

void QtWindow::zoom() {
  if (waiting_for_first_frame()) show_as_ = show_as_ == ShowAs::Maximized ? ShowAs::Normal : ShowAs::Maximized;
  else if (windowStates() & Qt::WindowMaximized) showNormal();
  else showMaximized();
}

void QtWindow::toggle_fullscreen() {
  if (waiting_for_first_frame()) show_as_ = show_as_ == ShowAs::Fullscreen ? ShowAs::Normal : ShowAs::Fullscreen;
  else if (windowStates() & Qt::WindowFullScreen) showNormal();
  else showFullScreen();
}

void QtWindow::set_cursor(CursorStyle c) { setCursor(QCursor(cursor_to_qt(c))); }

void QtWindow::request_animation_frame() {
  if (animation_armed_) return;
  animation_armed_ = true;
  // At most one frame per 16 ms.
  int wait = std::max<int>(0, 16 - int(since_frame_.elapsed()));
  QTimer::singleShot(wait, this, [this] {
    animation_armed_ = false;
    requestUpdate();
  });
}

void QtWindow::present(const Scene& scene) {
  since_frame_.restart();
  const bool first = waiting_for_first_frame();
  if (!first && !isExposed()) return;
  if (backing_->size() != size()) {
    backing_->resize(size());
    raster_.forget_frame();
  }
  // The backing store keeps the last frame: only the rows whose items changed are painted again.
  const float dpr = float(devicePixelRatio());
  const std::vector<QRect> rects = raster_.changed_rects(scene, Size{width(), height()}, dpr, QColor(Qt::white));
  QRegion region;
  for (const QRect& r : rects)
    region += QRect(int(r.x() / dpr), int(r.y() / dpr), int(std::ceil(r.width() / dpr)), int(std::ceil(r.height() / dpr)));
  if (!region.isEmpty()) {
    backing_->beginPaint(region);
    QPaintDevice* dev = backing_->paintDevice();
    paint_region(dev, region, scene, dpr);
    backing_->endPaint();
  }
  frame_size_ = size();
  if (first) {
    // Mapped now, with the frame: flushed at once (without a window manager the map is done
    // before the flush arrives), and again when the window is exposed.
    show_as_asked();
    region = QRect(QPoint(), size());
  } else if (flush_all_) {
    region = QRect(QPoint(), size());
  }
  flush_all_ = false;
  if (!region.isEmpty()) backing_->flush(region);
}

bool qt_splits_blends_over_global_pool() {
  // From 6.6 on, Qt GUI splits over a pool of its own (QGuiApplicationPrivate::qtGuiThreadPool);
  // QtPlatform.QtSplitsLargeBlendsOverThePoolTheWindowAssumes holds this to the Qt at hand.
  static const bool global = QLibraryInfo::version() < QVersionNumber(6, 6);
  return global;
}

void QtWindow::paint_region(QPaintDevice* dev, const QRegion& region, const Scene& scene, float dpr) {
  auto paint = [&] {
    QPainter p(dev);
    for (const QRect& r : region) p.fillRect(r, Qt::white);
    raster_.paint_changed(p, scene, dpr);
  };
  // Qt's raster engine splits a large blend over the global thread pool and waits for its
  // pieces, unless it runs on one of that pool's threads; on a busy machine those threads come
  // late, and a frame full of large blends waited for them again and again. The frame is painted
  // on one of them instead (a QImage may be painted on any thread) while this thread waits once.
  // Qt splits only a blend of more than 95 rows: a frame that changed fewer (a key typed) is
  // painted here, without the hand-over. A Qt that splits over a pool of its own is not waited
  // for behind our tasks, and paints here too.
  int rows = 0;
  for (const QRect& r : region) rows += r.height();
  QThreadPool* pool = QThreadPool::globalInstance();
  if (!pool || !qt_splits_blends_over_global_pool() || float(rows) * dpr < float(FEWEST_SPLIT_ROWS) ||
      dev->devType() != QInternal::Image || pool->contains(QThread::currentThread())) {
    paint();
    return;
  }
  raster_.prepare_elsewhere(scene);
  QSemaphore done;
  pool->reserveThread();
  pool->startOnReservedThread([&] {
    paint();
    done.release();
  });
  done.acquire();
}

void QtWindow::reset_input_method() {
  if (QGuiApplication::focusWindow() != this || resetting_input_method_) return;
  resetting_input_method_ = true;
  QGuiApplication::inputMethod()->reset();
  resetting_input_method_ = false;
}

void QtWindow::update_input_method_cursor() {
  if (QGuiApplication::focusWindow() == this) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void QtWindow::update_input_method_place() {
  if (QGuiApplication::focusWindow() != this) return;
  QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints | Qt::ImCursorRectangle);
}

void QtWindow::close() {
  removing_ = true;
  QWindow::close();
}

bool QtWindow::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::UpdateRequest:
      first_frame_posted_ = false;
      if (cb_.frame) cb_.frame();
      return true;
    case QEvent::Expose: {
      const bool handled = QWindow::event(e);
      if (isExposed() && shown_) {
        // What the window showed may be gone, but the backing store still holds it: an update
        // now flushes all of it (painting only what changed, if a frame is due).
        flush_all_ = true;
        if (frame_size_ != size()) raster_.forget_frame();
        QEvent update(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(this, &update);
      }
      return handled;
    }
    case QEvent::Resize:
      // The backing store keeps its pixels at the same size (a resize event on showing).
      backing_->resize(size());
      if (frame_size_ != size()) {
        raster_.forget_frame();
        frame_size_ = QSize();
      }
      if (cb_.resized) cb_.resized(Size{width(), height()}, float(devicePixelRatio()));
      return QWindow::event(e);
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (cb_.active_changed) cb_.active_changed(e->type() == QEvent::FocusIn);
      return QWindow::event(e);
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      std::optional<MouseButton> held;
      if (me->buttons() & Qt::LeftButton) held = MouseButton::Left;
      else if (me->buttons() & Qt::RightButton) held = MouseButton::Right;
      else if (me->buttons() & Qt::MiddleButton) held = MouseButton::Middle;
      QPointF p = me->position();
      if (cb_.input) cb_.input(MouseMoveEvent{Point{p.x(), p.y()}, held, modifiers_from_qt(me->modifiers())});
      return true;
    }
    // Qt follows the second press of a double click with an event of its own; the window
    // counts presses itself, so that one would count as a third press.
    case QEvent::MouseButtonDblClick: return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(e);
      auto b = button_from_qt(me->button());
      if (!b) return true;
      QPointF p = me->position();
      Point pos{p.x(), p.y()};
      Modifiers m = modifiers_from_qt(me->modifiers());
      // Click counts come from our own counter (click_count 0 asks the window to count).
      if (e->type() == QEvent::MouseButtonRelease) {
        if (cb_.input) cb_.input(MouseUpEvent{*b, pos, m, 0});
      } else if (cb_.input) {
        cb_.input(MouseDownEvent{*b, pos, m, 0, !isActive()});
      }
      return true;
    }
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(e);
      QPointF p = we->position();
      std::variant<Pixels, Lines> delta;
      if (!we->pixelDelta().isNull()) {
        delta = Pixels{Point{we->pixelDelta().x(), we->pixelDelta().y()}};
      } else {
        float lines = float(QGuiApplication::styleHints()->wheelScrollLines());
        delta = Lines{we->angleDelta().x() / 120.f * lines, we->angleDelta().y() / 120.f * lines};
      }
      if (cb_.input) cb_.input(ScrollWheelEvent{Point{p.x(), p.y()}, delta, modifiers_from_qt(we->modifiers())});
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* ke = static_cast<QKeyEvent*>(e);
      // A key sent to another of our windows belongs to that one.
      if (QWindow* to = sent_key_target(*ke); to && to != this) {
        QCoreApplication::sendEvent(to, e);
        return true;
      }
      // F10 opens the menu model before key dispatch, so no binding ever sees it.
      if (ke->key() == Qt::Key_F10 && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && cb_.menu) {
        if (e->type() == QEvent::KeyPress && !ke->isAutoRepeat()) cb_.menu();
        return true;
      }
      if (auto k = key_input_from_qt(*ke); k && cb_.key) cb_.key(*k);
      return true;
    }
    case QEvent::InputMethod:
      if (resetting_input_method_) {
        e->accept();
        return true;
      }
      [[fallthrough]];
    case QEvent::InputMethodQuery:
      if (cb_.input_method && cb_.input_method(e)) return true;
      return QWindow::event(e);
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* de = static_cast<QDropEvent*>(e);
      auto ev = file_drag_from_qt(*de, e->type() == QEvent::Drop);
      if (!ev || !cb_.file_drag) {
        de->ignore();
        return true;
      }
      de->setDropAction(Qt::CopyAction);
      de->accept();
      cb_.file_drag(*ev);
      return true;
    }
    case QEvent::DragLeave:
      if (cb_.file_drag) cb_.file_drag(FileDragEvent{FileDragPhase::Exited, {}, {}});
      return true;
    case QEvent::Leave:
      if (cb_.input) cb_.input(MouseExitEvent{});
      return QWindow::event(e);
    case QEvent::Close:
      if (!removing_ && cb_.should_close && !cb_.should_close()) {
        e->ignore();
        return true;
      }
      if (cb_.closed) {
        auto closed = std::move(cb_.closed);
        cb_ = {};
        closed();  // the app drops this window after the current event
      }
      return QWindow::event(e);
    default:
      return QWindow::event(e);
  }
}

// ---- platform ----

QtPlatform::QtPlatform(int& argc, char** argv) {
  if (!QCoreApplication::instance()) {
    owned_app_ = std::make_unique<QApplication>(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
  }
  main_queue_ = std::make_unique<QObject>();
  watch_sent_keys();
  appearance_ = std::make_unique<AppearanceWatcher>([this](Appearance a) {
    for (QtWindow* w : windows_) w->appearance_changed(a);
  });
}

QtPlatform::~QtPlatform() {
  for (auto& [id, t] : timers_) delete t;
}

int QtPlatform::run(std::function<void()> on_launch) {
  on_launch();
  return QCoreApplication::exec();
}

void QtPlatform::quit() { QCoreApplication::exit(0); }

std::unique_ptr<PlatformWindow> QtPlatform::open_window(const WindowOptions& o, WindowCallbacks cb) {
  auto w = std::make_unique<QtWindow>(o, std::move(cb), [this](QtWindow* gone) { std::erase(windows_, gone); });
  windows_.push_back(w.get());
  return w;
}

void QtPlatform::post_to_main(std::function<void()> f) {
  QMetaObject::invokeMethod(main_queue_.get(), [f = std::move(f)] { f(); }, Qt::QueuedConnection);
}

TimerId QtPlatform::start_timer(Duration d, std::function<void()> f) {
  TimerId id = next_timer_++;
  auto* t = new QTimer();
  t->setSingleShot(true);
  t->setTimerType(Qt::PreciseTimer);
  QObject::connect(t, &QTimer::timeout, t, [this, id, f = std::move(f)] {
    auto it = timers_.find(id);
    if (it != timers_.end()) {
      it->second->deleteLater();
      timers_.erase(it);
    }
    f();
  });
  timers_[id] = t;
  t->start(int(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(d, Duration::zero())).count()));
  return id;
}

void QtPlatform::cancel_timer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

Appearance QtPlatform::appearance() { return appearance_ ? appearance_->current() : palette_appearance(); }

void QtPlatform::activate(bool) {
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible()) {
      w->raise();
      w->requestActivate();
      return;
    }
  // A window waiting for its first frame is activated as it is shown.
  for (QtWindow* w : windows_)
    if (w->waiting_for_first_frame()) {
      w->activate();
      return;
    }
}

bool QtPlatform::is_active() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void QtPlatform::on_activation_changed(std::function<void(bool)> f) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                   [f = std::move(f)](Qt::ApplicationState s) { f(s == Qt::ApplicationActive); });
}

void QtPlatform::set_icon(std::span<const std::byte> png) {
  // Decoding a large picture held the window's thread for over a hundred milliseconds right
  // after the first frame, so it is decoded on another thread. Each window made from then on (a
  // dialog too) hands every size of the icon to the display server as it is created, on the
  // window's thread: a few sizes up to what a task switcher shows, never the large original (a
  // 1024 px one holds every new dialog for a quarter second).
  QByteArray bytes(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
  pool_.spawn([this, bytes = std::move(bytes)] {
    QImage image;
    if (!image.loadFromData(bytes)) return;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto sizes = std::make_shared<std::vector<QImage>>();
    for (int side : {256, 128, 64, 48, 32, 24, 16}) {
      if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      if (!sizes->empty() && sizes->back().size() == image.size()) continue;
      sizes->push_back(image);
    }
    post_to_main([sizes] {
      QIcon icon;
      for (const QImage& each : *sizes) icon.addPixmap(QPixmap::fromImage(each));
      QGuiApplication::setWindowIcon(icon);
    });
  });
}

Duration QtPlatform::double_click_interval() {
  return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

float QtPlatform::double_click_distance() { return float(QGuiApplication::styleHints()->mouseDoubleClickDistance()); }

}  // namespace gui
