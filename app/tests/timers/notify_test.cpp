// Due-reminder notifications: which reminders a check window raises, and what reaches a
// notification server on a private session bus.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <cstdlib>
#include <mutex>

#include "base/localize.h"
#include "model/time.h"
#include "workspace/reminders.h"

namespace notify_test {

constexpr int64_t T = 1741311000000;  // 2025-03-07 09:30 at UTC+8

model::InlineReminder at(int64_t notify, bool on = true) {
  model::InlineReminder r;
  r.expire_time = T;
  r.notify_time = notify;
  r.should_notify = on;
  return r;
}

store::Entry row(std::string id, std::string title, std::vector<model::InlineReminder> rs) {
  store::Entry e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.reminders = std::move(rs);
  return e;
}

class Notices : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ENGLISH.store(false);
    timeutil::set_fixed_offset(8 * 3600);
  }
  void TearDown() override { timeutil::set_offset({}); }
};

TEST_F(Notices, CheckWindowFlagsAndTheOpenDocument) {
  const std::vector<store::Entry> listing = {
      row("a", "  Plan  ", {at(T), at(T - 15000), at(T, false), at(T - 7000)}),
      row("b", "", {at(T - 1)}),
      row("open", "Open", {at(T - 2)}),
  };
  // The open document's editor holds one unsaved reminder; its stored one is not used.
  const std::vector<model::InlineReminder> live = {at(T - 3)};
  const auto got = reminders::due(listing, std::string("open"), live, T - 15000, T);
  const std::vector<reminders::Notice> want = {
      {"Plan", "日期提醒：2025年3月7日 09:30"},  // notify time equal to the window's end
      {"Plan", "日期提醒：2025年3月7日 09:30"},
      {"未命名文档", "日期提醒：2025年3月7日 09:30"},
      {"Open", "日期提醒：2025年3月7日 09:30"},
  };
  EXPECT_EQ(got, want);
  // The next window starts after T: nothing is raised twice.
  EXPECT_TRUE(reminders::due(listing, std::string("open"), live, T, T + 15000).empty());
  // Without an editor the stored records count.
  EXPECT_EQ(reminders::due(listing, std::nullopt, std::nullopt, T - 15000, T).size(), 4u);
  EXPECT_EQ(reminders::escape_markup("a & <b>\"c\"</b>"), "a &amp; &lt;b&gt;\"c\"&lt;/b&gt;");
}

// A notification server on its own connection that records every Notify call and answers
// only when told to.
class FakeServer : public QDBusVirtualObject {
 public:
  bool answer = true;
  std::mutex m;
  std::vector<QList<QVariant>> calls;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Notify")) return false;
    {
      std::lock_guard<std::mutex> lock(m);
      calls.push_back(message.arguments());
    }
    if (answer) connection.send(message.createReply(QVariantList{uint(1)}));
    return true;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(m);
    return calls.size();
  }
};

// A private session bus for this program, with the fake server registered on it.
class PrivateBus : public ::testing::Test {
 protected:
  static inline QProcess* daemon = nullptr;
  static inline FakeServer* server = nullptr;

  static void SetUpTestSuite() {
    daemon = new QProcess;
    daemon->start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon->waitForStarted(5000) || !daemon->waitForReadyRead(5000)) return;
    const QByteArray address = daemon->readLine().trimmed();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    QDBusConnection c = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake-server"));
    if (!c.isConnected()) return;
    server = new FakeServer;
    c.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), server);
    c.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  static void TearDownTestSuite() {
    QDBusConnection::disconnectFromBus(QStringLiteral("velto-notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
    if (daemon) {
      daemon->kill();
      daemon->waitForFinished(5000);
    }
    delete daemon;
    delete server;
    daemon = nullptr;
    server = nullptr;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  void SetUp() override {
    if (!server) GTEST_SKIP() << "no dbus-daemon";
    server->answer = true;
    std::lock_guard<std::mutex> lock(server->m);
    server->calls.clear();
  }
  // The bus delivers on its own threads; events are processed until n calls arrived.
  static bool arrived(size_t n) {
    QElapsedTimer clock;
    clock.start();
    while (server->count() < n && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return server->count() >= n;
  }
};

TEST_F(PrivateBus, NoticeArrivesWithItsTextEscaped) {
  reminders::send({"A \"quoted\" <b>plan</b> & more", "日期提醒：2025年3月7日 09:30"});
  ASSERT_TRUE(arrived(1));
  const QList<QVariant> a = server->calls.at(0);
  ASSERT_EQ(a.size(), 8);
  EXPECT_EQ(a[0].toString().toStdString(), "Velto.md");
  EXPECT_EQ(a[3].toString().toStdString(), "A \"quoted\" &lt;b&gt;plan&lt;/b&gt; &amp; more");
  EXPECT_EQ(a[4].toString().toStdString(), "日期提醒：2025年3月7日 09:30");
  EXPECT_EQ(a[7].toInt(), -1);
}

TEST_F(PrivateBus, AServerThatNeverAnswersHoldsNothingUp) {
  server->answer = false;
  reminders::send({"one", "b"});
  reminders::send({"two", "b"});
  ASSERT_TRUE(arrived(2));
  EXPECT_EQ(server->calls.at(1)[3].toString().toStdString(), "two");
}

// Without a bus a notice is dropped quietly; run in a fresh process, as the system's bus
// library keeps the first bus address it read for the life of a process.
TEST(NoBus, NoticeIsDroppedQuietly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velto-bus", 1);
        reminders::send({"lost", "b"});
        reminders::send({"lost again", "b"});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace notify_test
