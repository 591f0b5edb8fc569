// Single instance: the message format, and a later launch that hands its request over and
// gets the running process's answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <thread>
#include <unistd.h>

#include "qt/single_instance.h"

namespace {

using namespace gui;

TEST(SingleInstance, MessageFormat) {
  std::string cwd = QDir::currentPath().toStdString();
  EXPECT_EQ(encode_instance_message({}), "velto-instance 1\nreopen\nend\n");
  EXPECT_EQ(encode_instance_message({"/tmp/a b.md"}), "velto-instance 1\nfile:///tmp/a%20b.md\nend\n");
  EXPECT_EQ(encode_instance_message({"x.md"}), "velto-instance 1\nfile://" + cwd + "/x.md\nend\n");
  EXPECT_EQ(encode_instance_message({}, "/home/a/My Lib\n", ":1"),
            "velto-instance 1\nreopen\nlibrary file:///home/a/My%20Lib%0A\ndisplay %3A1\nend\n");

  struct Case {
    std::string bytes;
    std::optional<InstanceMessage> expected;
  };
  const Case cases[] = {
      {"velto-instance 1\nreopen\n", InstanceMessage{true, {}, {}, {}}},
      {"velto-instance 1\nreopen\nend\n", InstanceMessage{true, {}, {}, {}}},
      {"velto-instance 1\nfile:///tmp/a%20b.md\nfile:///x/%E6%96%87.md\n",
       InstanceMessage{false, {"file:///tmp/a%20b.md", "file:///x/%E6%96%87.md"}, {}, {}}},
      {"velto-instance 1\nhttps://evil.example/x\n", std::nullopt},  // only local files
      {"velto-instance 1\nhttps://evil.example/x\nfile:///ok.md", InstanceMessage{false, {"file:///ok.md"}, {}, {}}},
      {"velto-instance 1\nreopen\nlibrary file:///home/a/My%20Lib%0A\ndisplay %3A1\nend\n",
       InstanceMessage{true, {}, "/home/a/My Lib\n", ":1"}},
      // A library that is not a local path is no library.
      {"velto-instance 1\nreopen\nlibrary https://x/y\nend\n", InstanceMessage{true, {}, {}, {}}},
      {"velto-instance 1\nlibrary file:///lib\nend\n", std::nullopt},  // asks for nothing
      {"hello\nfile:///tmp/a.md\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_instance_message(c.bytes), c.expected) << c.bytes;
}

// Runs a later launch on its own thread (it blocks while it waits for the answer) and lets
// this thread's event loop, where the running side answers, turn until it is done.
InstanceOutcome later_launch(const std::string& app_id, std::vector<std::string> paths,
                             std::optional<std::string> library, std::optional<std::string> display,
                             std::chrono::milliseconds wait) {
  InstanceOutcome out;
  std::atomic<bool> done{false};
  std::thread launch([&] {
    out = single_instance(app_id, paths, library, display, nullptr, wait);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  launch.join();
  return out;
}

TEST(SingleInstance, LaterLaunchesHandOverAndPrintTheAnswer) {
  std::string app_id = "velto-test-" + std::to_string(getpid());
  std::vector<InstanceMessage> got;
  const InstanceOutcome first = single_instance(app_id, {}, "/lib", ":0", [&](InstanceMessage m) {
    got.push_back(m);
    return m.library == "/lib" ? std::string("taken") : "other library\nsecond line";
  });
  ASSERT_EQ(first.kind, InstanceOutcome::Kind::First);

  struct Case {
    std::vector<std::string> paths;
    std::optional<std::string> library;
    InstanceOutcome::Kind kind;
    std::string answer;
    InstanceMessage seen;
  };
  const Case cases[] = {
      {{"/tmp/one.md"}, "/lib", InstanceOutcome::Kind::Answered, "taken", {false, {"file:///tmp/one.md"}, "/lib", ":1"}},
      {{}, "/other", InstanceOutcome::Kind::Answered, "other library second line", {true, {}, "/other", ":1"}},
  };
  for (const Case& c : cases) {
    got.clear();
    const InstanceOutcome out = later_launch(app_id, c.paths, c.library, ":1", std::chrono::seconds(30));
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.answer, c.answer);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.seen);
  }

  // A launch that does not wait for the answer is still heard once it has gone.
  got.clear();
  const InstanceOutcome silent = later_launch(app_id, {}, std::nullopt, std::nullopt, std::chrono::milliseconds(0));
  EXPECT_EQ(silent.kind, InstanceOutcome::Kind::Silent);
  for (int i = 0; i < 200 && got.empty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].reopen);
}

}  // namespace
