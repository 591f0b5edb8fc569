#pragma once
// Light or dark: the desktop portal's color-scheme setting, else the palette.
#include <QDBusVariant>
#include <QObject>
#include <functional>
#include <optional>

#include "platform.h"

namespace gui {

// Reads org.freedesktop.appearance color-scheme (1 = dark); none without a portal.
std::optional<Appearance> portal_appearance();
// A window colour darker than mid-grey means dark.
Appearance palette_appearance();

// Follows the portal's SettingChanged signal.
class AppearanceWatcher final : public QObject {
  Q_OBJECT
 public:
  explicit AppearanceWatcher(std::function<void(Appearance)> changed);
  Appearance current() const { return current_; }

 public Q_SLOTS:
  void setting_changed(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  std::function<void(Appearance)> changed_;
  Appearance current_ = Appearance::Light;
  bool from_portal_ = false;
};

}  // namespace gui
