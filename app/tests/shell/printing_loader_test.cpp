// The web engine behind printing is a library the program loads at its first job: a job ends
// with the printing failure message when the library cannot be loaded, and prints to PDF once
// it is there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "base/localize.h"
#include "shell/printing_loader.h"
#include "support/files.h"
#include "testing/test_platform.h"

namespace printing_loader_test {

namespace fs = std::filesystem;

// Whether a library of this name is mapped into the process.
bool mapped(std::string_view name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// One PDF job through the program's printing queue, waited for (bounded, in case no outcome comes).
printing::Outcome print_pdf(gui::testing::TestApp& t, const fs::path& pdf) {
  printing::Request request;
  request.html = "<html><body><h1>Loaded on demand</h1></body></html>";
  request.title = "test";
  request.pdf = pdf;
  std::optional<printing::Outcome> outcome;
  printing::run(t.app(), std::move(request), [&](printing::Outcome o, gui::App&) { outcome = std::move(o); });
  QElapsedTimer clock;
  clock.start();
  while (!outcome && clock.elapsed() < 120'000) {
    t.run_until_parked();
    if (!outcome) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return outcome.value_or(printing::Outcome{false, false, "no outcome"});
}

TEST(PrintingLoader, AMissingLibraryFailsEachJobInTheInterfaceLanguage) {
  test_files::TempDir dir;
  gui::testing::TestApp t;
  printing_loader::install(dir.path() / "no-such-printing.so");
  for (int job = 0; job < 2; ++job) {
    testing::internal::CaptureStderr();
    const printing::Outcome out = print_pdf(t, dir.path() / "out.pdf");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(out.ran) << job;
    EXPECT_EQ(out.message, settings::localize("打印失败，请重试")) << job;
    EXPECT_FALSE(fs::exists(dir.path() / "out.pdf"));
    if (job == 0) {
      EXPECT_NE(log.find("no-such-printing.so"), std::string::npos) << "the reason is logged: " << log;
    }
  }
  EXPECT_FALSE(printing_loader::loaded());
  printing::set_engine({});
}

TEST(PrintingLoader, TheLibraryIsReadWhileTheWindowsThreadGoesOn) {
  // A library file that cannot be read until the test says so: a pipe, whose opening waits
  // for a writer. Read on the window's thread, it would stop the test at the first job.
  test_files::TempDir dir;
  const fs::path pipe = dir.path() / "slow-printing.so";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::atomic<bool> release{false};
  std::thread disk([&] {
    // Let go after a while all the same, so that a loader that waits on this thread fails the
    // test rather than stopping it.
    for (int i = 0; i < 100 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (int fd = ::open(pipe.c_str(), O_WRONLY); fd >= 0) {
      (void)!::write(fd, "not a library", 13);
      ::close(fd);
    }
  });
  gui::testing::TestApp t;
  printing_loader::install(pipe);
  printing::Request request;
  request.html = "<html><body>Waits for the library</body></html>";
  request.pdf = dir.path() / "out.pdf";
  std::optional<printing::Outcome> outcome;
  printing::run(t.app(), std::move(request), [&](printing::Outcome o, gui::App&) { outcome = std::move(o); });
  for (int turn = 0; turn < 5; ++turn) {
    t.run_until_parked();
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(outcome) << "the job waits for its library, and the window's thread turns meanwhile";
  release = true;
  testing::internal::CaptureStderr();
  QElapsedTimer clock;
  clock.start();
  while (!outcome && clock.elapsed() < 30'000) {
    t.run_until_parked();
    if (!outcome) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  disk.join();
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ran);
  EXPECT_EQ(outcome->message, settings::localize("打印失败，请重试"));
  EXPECT_NE(log.find("slow-printing.so"), std::string::npos) << log;
  EXPECT_FALSE(printing_loader::loaded());
  printing::set_engine({});
}

TEST(PrintingLoader, TheEngineLoadsAtTheFirstJobAndPrints) {
  test_files::TempDir dir;
  gui::testing::TestApp t;
  printing_loader::install(VELTO_PRINTING_LIBRARY);
  EXPECT_FALSE(printing_loader::loaded());
  EXPECT_FALSE(mapped("libQt6WebEngineCore")) << "nothing of the engine before the first job";
  const fs::path pdf = dir.path() / "out.pdf";
  const printing::Outcome out = print_pdf(t, pdf);
  EXPECT_TRUE(out.ran) << out.message;
  EXPECT_TRUE(out.done);
  EXPECT_TRUE(printing_loader::loaded());
  EXPECT_TRUE(mapped("libQt6WebEngineCore"));
  std::ifstream in(pdf, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  printing::set_engine({});
}

}  // namespace printing_loader_test
