/*
 * Takes paths and clicks from the settings view out to the desktop or back to the window: a folder
 * goes to the file manager over D-Bus, with opening its URL as the fallback, and a file is opened
 * through its URL.
 */
#include "settings/host.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

#include "dialogs.h"

namespace settings {

std::string file_url(const std::filesystem::path& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded).toStdString();
}

void reveal_folder(gui::App& app, const std::filesystem::path& folder) {
  const std::string url = file_url(folder);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowFolders");
    call << QStringList{QString::fromStdString(url)} << QString();
    // Blocks the calling thread for up to 3000 ms. An error or a timeout is no ReplyMessage, so it
    // falls through to open_url.
    QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
  }
  gui::open_url(app, url);
}

void Host::reveal_folder(const std::filesystem::path& folder) { settings::reveal_folder(app(), folder); }

void Host::open_file(const std::filesystem::path& file) { gui::open_url(app(), file_url(file)); }

std::function<void(const gui::ClickEvent&, gui::Window&, gui::App&)> click_on_host(Host& host,
                                                                                   std::function<void(Host&)> f) {
  // Keeps the binder, not the host reference, so a click after the window has gone runs nothing.
  return [bind = host.binder(), f = std::move(f)](const gui::ClickEvent&, gui::Window&, gui::App& app) {
    bind(app, [&](Host& h) { f(h); });
  };
}

}  // namespace settings
