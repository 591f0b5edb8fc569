#pragma once
// The input-method bridge: Qt's input-method events and queries answered by the window's
// text-input handler (UTF-16 ranges throughout).
#include <QVariant>
#include <Qt>

class QEvent;
class QInputMethodEvent;

namespace gui {

class Window;

// QEvent::InputMethod and QEvent::InputMethodQuery; false for other events.
bool handle_qt_input_method(Window& w, QEvent* e);
void apply_input_method_event(Window& w, const QInputMethodEvent& e);
QVariant answer_input_method_query(Window& w, Qt::InputMethodQuery q);

}  // namespace gui
