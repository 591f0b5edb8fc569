// File dialogs through the fake, URL opening, displays, and the Qt filter strings.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "qt/qt_dialogs.h"
#include "support/test_util.h"

using namespace gui_test;

namespace {

// Drives the file prompts against a fake that records each request and replies from a queue filled
// by answer_next. A reply reaches the callback only when the main loop runs, so the tests call
// run_until_parked before looking at results. URL opening, the display list and the Qt filter
// strings are checked directly.
TEST(Dialogs, PromptsAreRecordedAndAnsweredOnTheMainLoop) {
  TestApp t;
  auto& fake = t.platform().dialogs_;
  // Queued before the prompt is made, because a prompt that finds no queued answer counts as
  // cancelled.
  fake.answer_next(std::vector<std::filesystem::path>{"notes/a.md", "notes/b.md"});
  PathPrompt p;
  p.multiple = true;
  p.prompt = "打开";
  p.filters = {{"Markdown", {"md", "markdown"}}};
  p.start_dir = "/home/me";
  std::vector<std::string> got;
  prompt_for_paths(t.app(), p, [&](std::optional<std::vector<std::filesystem::path>> r, App&) {
    ASSERT_TRUE(r);
    for (auto& x : *r) got.push_back(x.string());
  });
  EXPECT_TRUE(got.empty());  // not inside the caller's own turn
  t.run_until_parked();
  EXPECT_EQ(got, (std::vector<std::string>{"notes/a.md", "notes/b.md"}));
  ASSERT_EQ(fake.path_prompts().size(), 1u);
  EXPECT_EQ(fake.path_prompts()[0], p);

  // Nothing queued: cancelled, and cancelling answers nothing.
  bool answered = false;
  prompt_for_paths(t.app(), PathPrompt{}, [&](auto, App&) { answered = true; });
  prompt_for_new_path(t.app(), "/home/me", "未命名.md", [&](auto, App&) { answered = true; });
  // Even after the loop has run, neither callback is called, so a caller cannot rely on being told
  // of a cancel.
  t.run_until_parked();
  EXPECT_FALSE(answered);
  ASSERT_EQ(fake.new_path_prompts().size(), 1u);
  EXPECT_EQ(fake.new_path_prompts()[0].suggested_name, "未命名.md");

  // The save prompt draws on the same list-shaped answer and hands its single path to the
  // callback.
  fake.answer_next(std::vector<std::filesystem::path>{"/home/me/x.md"});
  std::optional<std::filesystem::path> saved;
  prompt_for_new_path(t.app(), "/home/me", "x.md", [&](auto r, App&) { saved = r; });
  t.run_until_parked();
  EXPECT_EQ(saved, std::filesystem::path("/home/me/x.md"));
}

TEST(Dialogs, OpenUrlAndDisplays) {
  TestApp t;
  open_url(t.app(), "https://example.com/help");
  EXPECT_EQ(t.platform().opened_urls_, (std::vector<std::string>{"https://example.com/help"}));
  auto d = t.platform().displays();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].primary);
}

TEST(Dialogs, QtNameFilters) {
  // Extensions are given without dot or star: "md" becomes "*.md", and several are joined by
  // spaces inside the brackets.
  auto f = qt_name_filters({{"Markdown", {"md", "markdown"}}, {"图片", {"png"}}});
  ASSERT_EQ(f.size(), 2);
  EXPECT_EQ(f[0].toStdString(), "Markdown (*.md *.markdown)");
  EXPECT_EQ(f[1].toStdString(), "图片 (*.png)");
}

}  // namespace
