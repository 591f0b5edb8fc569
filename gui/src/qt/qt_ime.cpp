/*
 * Connects Qt's input-method events to the window's text-input handler. Queries are answered on
 * the spot from the handler's selection, text and bounds, while commits and preedit text are
 * copied and queued through the app, then applied to the window if it still exists. Positions
 * count UTF-16 units; those reported to Qt are relative to a slice of text around the cursor, not
 * to the whole document.
 */
#include "qt/qt_ime.h"

#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QRectF>
#include <algorithm>
#include <memory>

#include "window.h"

namespace gui {

namespace {

constexpr size_t kSurrounding = 1000;

std::string utf8(const QString& s) { return s.toStdString(); }

QRectF rect(const Bounds& b) { return QRectF(b.origin.x, b.origin.y, b.size.w, b.size.h); }

// The surrounding text's range as last answered, so positions are relative to it.
struct Surrounding {
  Range16 range;
  QString text;
};

// Asks for up to 1000 units on each side of the selection's head: a head at 1500 requests 500 to
// 2500, one at 300 requests 0 to 1300. The handler may return a different range through adjusted,
// and that one is kept because positions must match the text actually given.
std::optional<Surrounding> surrounding(Window& w, InputHandler& h) {
  App& app = w.app();
  auto sel = h.selected_text_range(w, app);
  if (!sel) return std::nullopt;
  size_t head = sel->head();
  Range16 want{head > kSurrounding ? head - kSurrounding : 0, head + kSurrounding};
  Range16 adjusted = want;
  auto text = h.text_for_range(want, adjusted, w, app);
  if (!text) return std::nullopt;
  return Surrounding{adjusted, QString::fromStdString(*text)};
}

}  // namespace

QVariant answer_input_method_query(Window& w, Qt::InputMethodQuery q) {
  InputHandler* h = w.input_handler();
  // Answered before the null check, so a window without a handler reports false rather than an
  // invalid value.
  if (q == Qt::ImEnabled) return h != nullptr;
  if (!h) return {};
  App& app = w.app();
  Bounds element = w.input_element_bounds().value_or(Bounds{});
  switch (q) {
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
      auto sel = h->selected_text_range(w, app);
      if (!sel) return {};
      size_t at = q == Qt::ImCursorRectangle ? sel->head() : sel->anchor();
      auto b = h->bounds_for_range(Range16{at, at}, element, w, app);
      if (!b) return {};
      // Input methods drop an empty rectangle and put their candidates in a corner.
      b->size.w = std::max(b->size.w, 1.f);
      b->size.h = std::max(b->size.h, 1.f);
      return QVariant(rect(*b));
    }
    case Qt::ImSurroundingText: {
      auto s = surrounding(w, *h);
      return s ? QVariant(s->text) : QVariant();
    }
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
      auto sel = h->selected_text_range(w, app);
      auto s = surrounding(w, *h);
      if (!sel || !s) return {};
      size_t at = q == Qt::ImCursorPosition ? sel->head() : sel->anchor();
      // With the slice starting at 500, a head at 1500 is reported as 1000; an anchor before the
      // slice becomes 0 instead of wrapping around.
      return int(at >= s->range.start ? at - s->range.start : 0);
    }
    case Qt::ImCurrentSelection: {
      auto sel = h->selected_text_range(w, app);
      if (!sel) return {};
      Range16 adjusted = sel->range;
      auto text = h->text_for_range(sel->range, adjusted, w, app);
      return text ? QVariant(QString::fromStdString(*text)) : QVariant(QString());
    }
    case Qt::ImInputItemClipRectangle:
      return rect(element);
    case Qt::ImHints:
      return int(Qt::ImhMultiLine);
    default:
      return {};
  }
}

void apply_input_method_event(Window& w, const QInputMethodEvent& e) {
  InputHandler* h = w.input_handler();
  if (!h) return;
  App& app = w.app();
  App::Batch batch(app);
  QString commit = e.commitString();
  int r = e.replacementStart(), n = e.replacementLength();
  // A replacement length with no commit text is a plain deletion, so it has to pass too.
  if (!commit.isEmpty() || n > 0) {
    std::optional<Range16> range;
    if (n > 0) {
      size_t head = 0;
      if (auto sel = h->selected_text_range(w, app)) head = sel->head();
      // Clamp a replacement that reaches before the start of the text.
      long long start = (long long)head + r;
      // Qt gives the start relative to the cursor. With head 3, r -5 and n 4 the range is -2 to 2,
      // which is clamped to 0 to 2; signed arithmetic keeps the negative start from wrapping.
      long long end = start + n;
      start = std::max<long long>(0, start);
      end = std::max<long long>(start, end);
      range = Range16{size_t(start), size_t(end)};
    }
    h->replace_text_in_range(range, utf8(commit), w, app);
  }
  // One event can carry both a commit and new preedit text; the commit goes in first, so the new
  // composition follows it.
  QString preedit = e.preeditString();
  if (!preedit.isEmpty()) {
    std::optional<Range16> cursor;
    for (const auto& a : e.attributes())
      if (a.type == QInputMethodEvent::Cursor) {
        // Keeps the cursor within the preedit text, whose start is position 0.
        size_t c = size_t(std::clamp<int>(a.start, 0, int(preedit.size())));
        cursor = Range16{c, c};
      }
    h->replace_and_mark_text_in_range(std::nullopt, utf8(preedit), cursor, w, app);
  } else if (commit.isEmpty() && n == 0 && h->marked_text_range(w, app)) {
    // A cancelled composition.
    h->replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, w, app);
  }
  w.set_input_method_composing(!preedit.isEmpty());
}

bool handle_qt_input_method(Window& w, QEvent* e) {
  if (e->type() == QEvent::InputMethod) {
    // Like a key, a commit goes through the platform event path: one that arrives while an
    // update runs (a nested event loop) or behind keys still waiting is applied after them,
    // in order, never inside the update, where it would be dropped.
    std::shared_ptr<QInputMethodEvent> copy(static_cast<QInputMethodEvent*>(e)->clone());
    App& app = w.app();
    app.from_platform(
        [&app, id = detail::window_id(w), copy] {
          // The window may have closed before this runs, so it is looked up by id again.
          if (Window* win = detail::window_of(app, id)) apply_input_method_event(*win, *copy);
        },
        true);
    e->accept();
    return true;
  }
  if (e->type() == QEvent::InputMethodQuery) {
    auto* qe = static_cast<QInputMethodQueryEvent*>(e);
    // One event can ask for several properties at once, one per bit, and each gets its own answer.
    for (int bit = 0; bit < 32; ++bit) {
      auto q = Qt::InputMethodQuery(1u << bit);
      if (qe->queries() & q) qe->setValue(q, answer_input_method_query(w, q));
    }
    e->accept();
    return true;
  }
  return false;
}

}  // namespace gui
