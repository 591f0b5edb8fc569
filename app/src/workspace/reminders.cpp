// The window's 15 s reminder check and the notifications it sends through the freedesktop
// notification service.
#include "workspace/reminders.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <chrono>
#include <memory>

#include "base/localize.h"
#include "editor/blocks/reminder.h"
#include "model/time.h"
#include "workspace/workspace.h"

namespace reminders {

// Goes row by row, and reminder by reminder within a row, so a row with three due reminders gives
// three notices under the same title. Nothing is remembered between calls: that a reminder isn't
// sent twice rests on the caller passing windows that don't overlap.
std::vector<Notice> due(const std::vector<store::Entry>& listing, const std::optional<std::string>& open_id,
                        const std::optional<std::vector<model::InlineReminder>>& live, int64_t from, int64_t to) {
  std::vector<Notice> out;
  for (const store::Entry& row : listing) {
    // Needs both an editor's reminders and a matching id; otherwise the row's stored reminders
    // count. An empty `live` list still replaces the stored ones, so a reminder just deleted in
    // the editor stays silent.
    const bool is_open = live && open_id && *open_id == row.id;
    const std::vector<model::InlineReminder>& records = is_open ? *live : row.reminders;
    for (const model::InlineReminder& r : records) {
      // With `from` 1000 and `to` 16000, a time of 1000 is skipped and one of 16000 is taken. The
      // next window starts at 16000 and skips it.
      if (!r.should_notify || r.notify_time <= from || r.notify_time > to) continue;
      out.push_back(Notice{settings::display_title(row.title), editor::reminder::notification(r)});
    }
  }
  return out;
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the source, so the "&" of an entity just added is not escaped again: "a<b&c"
  // becomes "a&lt;b&amp;c".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

const QString CONNECTION = QStringLiteral("velto-notifications");

// The connection of this process, made when first needed; a failed one is tried again later.
std::optional<QDBusConnection> bus() {
  QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, CONNECTION);
  if (c.isConnected()) return c;
  // Qt keeps a connection under its name even when it failed, and would hand back the same dead
  // one; dropping the name lets the next call connect afresh.
  QDBusConnection::disconnectFromBus(CONNECTION);
  return std::nullopt;
}

}  // namespace

void send(const Notice& notice) {
  std::optional<QDBusConnection> c = bus();
  if (!c) return;
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The order and D-Bus types are fixed by Notify: application, id to replace (0 for none), icon,
  // summary, body, actions, hints, timeout. The casts keep the two integers unsigned and signed as
  // the signature wants; -1 leaves the timeout to the server.
  m << QStringLiteral("Velto.md") << uint(0) << QString() << QString::fromStdString(escape_markup(notice.title))
    << QString::fromStdString(escape_markup(notice.body)) << QStringList() << QVariantMap() << int(-1);
  // Queued on the bus's own thread; the answer, if any, is not waited for.
  c->send(m);
}

}  // namespace reminders

namespace app {

void Workspace::check_reminders(int64_t from, int64_t to, gui::App& app) {
  std::optional<std::vector<model::InlineReminder>> live;
  // Read from the editor, so edits not yet stored count too.
  if (pages_.editor) live = pages_.editor->read(app).engine().document().reminders();
  for (const reminders::Notice& n : reminders::due(library_.listing, library_.open_id, live, from, to))
    reminders::send(n);
}

void Workspace::start_reminder_check(Cx& cx) {
  // Starts at the present, so reminders that fell due before the check began are not sent. Shared,
  // because the value must outlast this call and carry over from one tick to the next.
  auto last = std::make_shared<int64_t>(timeutil::now_ms());
  gui::WeakEntity<Workspace> weak = cx.weak();
  windows_.reminder_task = cx.app().interval(std::chrono::seconds(15), [weak, last](gui::App& app) {
    // Read once and used as this window's end and the next one's start, so no moment is missed or
    // checked twice. A late tick just covers a longer window.
    const int64_t now = timeutil::now_ms();
    const bool alive = weak.update(app, [&](Workspace& ws, Cx&) { ws.check_reminders(*last, now, app); });
    *last = now;
    return alive;
  });
}

}  // namespace app
