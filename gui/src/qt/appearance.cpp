/*
 * Decides between light and dark by asking the desktop portal over D-Bus, with the application
 * palette as fallback. The watcher's constructor picks the source once: if the portal answers,
 * later changes arrive through setting_changed; otherwise current_ keeps the palette's value from
 * construction. Both paths from the portal decode through from_scheme.
 */
#include "qt/appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPalette>

namespace gui {

namespace {
const char* kService = "org.freedesktop.portal.Desktop";
const char* kPath = "/org/freedesktop/portal/desktop";
const char* kInterface = "org.freedesktop.portal.Settings";

std::optional<Appearance> from_scheme(QVariant v) {
  // The value arrives wrapped in one or two variants.
  for (int i = 0; i < 3 && v.canConvert<QDBusVariant>(); ++i) v = v.value<QDBusVariant>().variant();
  bool ok = false;
  uint scheme = v.toUInt(&ok);
  if (!ok) return std::nullopt;
  // Values such as 0 and 2 both count as Light; only a failed conversion gives nullopt.
  return scheme == 1 ? Appearance::Dark : Appearance::Light;
}
}  // namespace

std::optional<Appearance> portal_appearance() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
  m << QString("org.freedesktop.appearance") << QString("color-scheme");
  // Blocks the caller for at most 500 ms; a timeout yields an error message, hence nullopt.
  QDBusMessage r = bus.call(m, QDBus::Block, 500);
  if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return std::nullopt;
  return from_scheme(r.arguments().first());
}

Appearance palette_appearance() {
  QColor c = QGuiApplication::palette().color(QPalette::Window);
  return c.lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

AppearanceWatcher::AppearanceWatcher(std::function<void(Appearance)> changed) : changed_(std::move(changed)) {
  if (auto a = portal_appearance()) {
    current_ = *a;
    from_portal_ = true;
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface, "SettingChanged", this,
                                          SLOT(setting_changed(QString, QString, QDBusVariant)));
  } else {
    current_ = palette_appearance();
  }
}

void AppearanceWatcher::setting_changed(const QString& ns, const QString& key, const QDBusVariant& value) {
  if (ns != "org.freedesktop.appearance" || key != "color-scheme") return;
  auto a = from_scheme(QVariant::fromValue(value));
  // A change from 0 to 2 is Light both times, so changed_ is not called.
  if (!a || *a == current_) return;
  current_ = *a;
  if (changed_) changed_(*a);
}

}  // namespace gui
