// The system audio player plays a generated WAV where the machine has an audio output.
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMediaDevices>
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

TEST(SystemPlayer, PlaysAGeneratedWav) {
  if (QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "no audio output on this machine";
  audio::install_system_player();
  fs::path dir = fs::temp_directory_path() / ("velto-audio-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  write_wav(dir / "tone.wav");
  std::ofstream(dir / "fake.wav") << "not audio";

  auto p = editor::file::player::open(dir / "tone.wav", {});
  ASSERT_TRUE(p);
  ASSERT_TRUE(pump_until([&] { return p->duration() > 0.5 || p->failed(); }, 10000));
  EXPECT_FALSE(p->failed());
  EXPECT_NEAR(p->duration(), 1.0, 0.1);
  p->play();
  EXPECT_TRUE(pump_until([&] { return p->time() > 0.05; }, 10000));

  auto bad = editor::file::player::open(dir / "fake.wav", {});
  ASSERT_TRUE(bad);
  EXPECT_TRUE(pump_until([&] { return bad->failed(); }, 10000));
  editor::file::player::set_opener({});
  fs::remove_all(dir);
}

}  // namespace system_player_test
