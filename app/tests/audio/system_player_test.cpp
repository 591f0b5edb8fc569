// The system audio player plays a generated WAV through a sound server of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fstream>

#include "editor/media/file_ui.h"
#include "system_player.h"

namespace system_player_test {

namespace fs = std::filesystem;

// One second of a quiet tone, 8 kHz mono 16-bit.
void write_wav(const fs::path& p) {
  const uint32_t rate = 8000, samples = rate;
  std::string data;
  for (uint32_t i = 0; i < samples; ++i) {
    const int16_t v = int16_t((i / 8) % 2 ? 800 : -800);
    data.push_back(char(v & 0xFF));
    data.push_back(char((v >> 8) & 0xFF));
  }
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string out = "RIFF" + u32(uint32_t(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                    u32(rate * 2) + u16(2) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
  std::ofstream(p, std::ios::binary) << out;
}

// Runs the event loop until `done` holds or the limit passes.
template <class F>
bool pump_until(F done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A PulseAudio server of the test's own with one null sink, in a private folder: the player
// has an output on a machine without sound (CI), and never meets the machine's own server.
// Qt Multimedia finds it through PULSE_SERVER, so it must start before the first player.
class NullSink {
 public:
  static constexpr const char* kSink = "velto_null";

  // Empty once the server takes clients; else why it did not start.
  std::string start() {
    const QString program = QStandardPaths::findExecutable("pulseaudio");
    if (program.isEmpty()) return "pulseaudio is not installed (scripts/setup.sh installs it)";
    if (!dir_.isValid()) return "no private folder: " + dir_.errorString().toStdString();
    const QString socket = dir_.filePath("native");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR"}) env.insert(name, dir_.path());
    env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    server_.setProcessEnvironment(env);
    server_.setProcessChannelMode(QProcess::MergedChannels);
    // It ends with this process, even one that crashes.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server_.start(program, {"-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "--high-priority=no",
                            "--realtime=no", "--log-target=stderr", "--log-level=info",
                            QString("--load=module-null-sink sink_name=") + kSink,
                            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    if (!server_.waitForStarted(10'000)) return "pulseaudio did not start: " + server_.errorString().toStdString();
    QByteArray log;
    QDeadlineTimer deadline(20'000);
    while (!log.contains("Daemon startup complete.")) {
      if (server_.state() == QProcess::NotRunning || deadline.hasExpired() ||
          !server_.waitForReadyRead(int(deadline.remainingTime())))
        return "pulseaudio did not take clients:\n" + (log + server_.readAll()).toStdString();
      log += server_.readAll();
    }
    ::setenv("PULSE_SERVER", ("unix:" + socket).toUtf8().constData(), 1);
    return {};
  }
  ~NullSink() {
    ::unsetenv("PULSE_SERVER");
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(10'000)) {
      server_.kill();
      server_.waitForFinished(10'000);
    }
  }

 private:
  QTemporaryDir dir_;
  QProcess server_;
};

TEST(SystemPlayer, PlaysAGeneratedWav) {
  NullSink sink;
  if (std::string why = sink.start(); !why.empty()) {
    if (why.starts_with("pulseaudio is not installed")) GTEST_SKIP() << why;
    FAIL() << why;
  }
  // Qt Multimedia plays into the test's own sink, not into whatever the machine has.
  ASSERT_EQ(QMediaDevices::defaultAudioOutput().id().toStdString(), NullSink::kSink);

  audio::install_system_player();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path tone = dir.filePath("tone.wav").toStdString(), fake = dir.filePath("fake.wav").toStdString();
  write_wav(tone);
  std::ofstream(fake) << "not audio";

  auto p = editor::file::player::open(tone, {});
  ASSERT_TRUE(p);
  ASSERT_TRUE(pump_until([&] { return p->duration() > 0.5 || p->failed(); }, 10000));
  EXPECT_FALSE(p->failed());
  EXPECT_NEAR(p->duration(), 1.0, 0.1);
  p->play();
  // The sink's clock moves the position: the file is played, not only opened.
  EXPECT_TRUE(pump_until([&] { return p->time() > 0.05; }, 10000));
  EXPECT_TRUE(p->playing());

  auto bad = editor::file::player::open(fake, {});
  ASSERT_TRUE(bad);
  EXPECT_TRUE(pump_until([&] { return bad->failed(); }, 10000));
  p.reset();
  bad.reset();
  editor::file::player::set_opener({});
}

}  // namespace system_player_test
