#include "qt/qt_menus.h"

#include <QAction>
#include <QApplication>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "qt/qt_platform.h"

namespace gui {

namespace {

void fill(QMenu* qm, const std::vector<PopupItem>& items, const std::function<void(size_t)>& chosen) {
  for (const PopupItem& it : items) {
    switch (it.kind) {
      case PopupItem::Kind::Action: {
        QString text = QString::fromStdString(it.label);
        if (!it.keys.empty()) text += "\t" + QString::fromStdString(it.keys);
        QAction* a = qm->addAction(text);
        size_t choice = it.choice;
        QObject::connect(a, &QAction::triggered, qm, [chosen, choice] { chosen(choice); });
        break;
      }
      case PopupItem::Kind::Separator: qm->addSeparator(); break;
      case PopupItem::Kind::Submenu: fill(qm->addMenu(QString::fromStdString(it.label)), it.children, chosen); break;
    }
  }
}

}  // namespace

QMenu* build_menu_popup(const std::vector<PopupItem>& items, std::function<void(size_t)> chosen) {
  auto* root = new QMenu();
  fill(root, items, chosen);
  return root;
}

QPoint menu_popup_origin(Bounds anchor, QSize menu, int window_width) {
  // Below the button, left edges together; a menu that would pass the window's right edge
  // ends at the button's right edge instead (the menu button sits at the right end).
  int x = int(std::lround(anchor.left()));
  if (x + menu.width() > window_width) x = std::max(0, int(std::lround(anchor.right())) - menu.width());
  return QPoint(x, int(std::lround(anchor.bottom())));
}

void QtPlatform::popup_menu(PlatformWindow& window, Bounds anchor, const std::vector<PopupItem>& items,
                            std::function<void(size_t)> chosen) {
  // Menus are widgets: only with a QApplication (the real program has one).
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QMenu* menu = build_menu_popup(items, std::move(chosen));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QWindow* native = window.native();
  QPoint at;
  if (native) {
    menu->winId();
    if (QWindow* h = menu->windowHandle()) h->setTransientParent(native);
    at = native->mapToGlobal(menu_popup_origin(anchor, menu->sizeHint(), native->width()));
  }
  menu->popup(at);
}

}  // namespace gui
