// Single instance: the message format and a forward from a second launch to the first.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <unistd.h>

#include "qt/single_instance.h"

namespace {

using namespace gui;

TEST(SingleInstance, MessageFormat) {
  std::string cwd = QDir::currentPath().toStdString();
  EXPECT_EQ(encode_instance_message({}), "velto-instance 1\nreopen\n");
  EXPECT_EQ(encode_instance_message({"/tmp/a b.md"}), "velto-instance 1\nfile:///tmp/a%20b.md\n");
  EXPECT_EQ(encode_instance_message({"x.md"}), "velto-instance 1\nfile://" + cwd + "/x.md\n");

  struct Case {
    std::string bytes;
    std::optional<InstanceMessage> expected;
  };
  const Case cases[] = {
      {"velto-instance 1\nreopen\n", InstanceMessage{true, {}}},
      {"velto-instance 1\nfile:///tmp/a%20b.md\nfile:///x/%E6%96%87.md\n",
       InstanceMessage{false, {"file:///tmp/a%20b.md", "file:///x/%E6%96%87.md"}}},
      {"velto-instance 1\nhttps://evil.example/x\n", std::nullopt},  // only local files
      {"velto-instance 1\nhttps://evil.example/x\nfile:///ok.md", InstanceMessage{false, {"file:///ok.md"}}},
      {"hello\nfile:///tmp/a.md\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_instance_message(c.bytes), c.expected) << c.bytes;
}

TEST(SingleInstance, SecondLaunchForwardsItsPaths) {
  std::string app_id = "velto-test-" + std::to_string(getpid());
  std::vector<InstanceMessage> got;
  ASSERT_TRUE(single_instance(app_id, {}, [&](InstanceMessage m) { got.push_back(std::move(m)); }));
  EXPECT_FALSE(single_instance(app_id, {"/tmp/one.md"}, nullptr));
  EXPECT_FALSE(single_instance(app_id, {}, nullptr));
  for (int i = 0; i < 200 && got.size() < 2; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (InstanceMessage{false, {"file:///tmp/one.md"}}));
  EXPECT_TRUE(got[1].reopen);
}

}  // namespace
