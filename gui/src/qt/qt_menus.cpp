#include "qt/qt_menus.h"

#include <QAction>
#include <QApplication>
#include <QWindow>

#include "app.h"
#include "window.h"

namespace gui {

namespace {

// `target`: the window the popup was shown for (0: none), which the chosen item acts on.
void fill(QMenu* qm, App& app, const Menu& m, WindowId target) {
  for (const auto& item : m.items) {
    std::visit(
        [&](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, ActionItem>) {
            QString text = QString::fromStdString(it.label);
            std::string keys = menu_key_text(app, it.action);
            // Key equivalents as text only: no Qt shortcuts are registered.
            if (!keys.empty()) text += "\t" + QString::fromStdString(keys);
            QAction* a = qm->addAction(text);
            ActionId id = it.action;
            App* ap = &app;
            QObject::connect(a, &QAction::triggered, qm, [ap, id, target] {
              // While the popup holds the keyboard its window need not count as active.
              if (Window* w = target ? ap->window(target) : nullptr) {
                App::Batch batch(*ap);
                w->dispatch_action(id);
                return;
              }
              dispatch_menu_action(*ap, id);
            });
          } else if constexpr (std::is_same_v<T, Separator>) {
            qm->addSeparator();
          } else if constexpr (std::is_same_v<T, Submenu>) {
            if (it.menu) fill(qm->addMenu(QString::fromStdString(it.menu->name)), app, *it.menu, target);
          }
        },
        item.v);
  }
}

}  // namespace

QMenu* build_menu_popup(App& app, const std::vector<Menu>& menus, WindowId target) {
  auto* root = new QMenu();
  for (const auto& m : menus) fill(root->addMenu(QString::fromStdString(m.name)), app, m, target);
  return root;
}

void popup_menus(App& app, Window& window) {
  QMenu* menu = build_menu_popup(app, menus(app), window.id());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QWindow* native = window.native();
  QPoint at;
  if (native) {
    menu->winId();
    if (QWindow* h = menu->windowHandle()) h->setTransientParent(native);
    at = native->mapToGlobal(QPoint(0, 0));
  }
  menu->popup(at);
}

}  // namespace gui

namespace gui {

void show_menu_popup(App& app, Window& window) {
  // Menus are widgets: only with a QApplication (the real program has one).
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  popup_menus(app, window);
}

}  // namespace gui
