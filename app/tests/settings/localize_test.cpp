#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "base/localize.h"
#include "model/time.h"
#include "store/messages.h"
#include "themes/theme_test_util.h"

// ThreadSanitizer's runtime defines the allocation functions itself and a second definition
// does not link: there allocations are not counted.
#if defined(__SANITIZE_THREAD__)
#define LOCALIZE_TEST_COUNTS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LOCALIZE_TEST_COUNTS 0
#endif
#endif
#ifndef LOCALIZE_TEST_COUNTS
#define LOCALIZE_TEST_COUNTS 1
#endif

// Counts allocations on this thread while a test asks for it.
namespace {
thread_local bool g_counting = false;
thread_local size_t g_allocations = 0;
}  // namespace

#if LOCALIZE_TEST_COUNTS
void* operator new(std::size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#endif

namespace {

class Language : public ThemeState {};

TEST(LookupData, TableAndPatternsAreWellFormed) {
  const auto& table = settings::lookup_table();
  // The pairs of the interface, the store's message about files that are no text, the
  // message of a picture that could not be written, and the notice of pictures an import
  // kept with their address; the nine failed writes of settings, emoji, records and copies,
  // the progress of eight library operations that run in the background (an import among
  // them) with what waits for them, the keys kept for a document whose open waits, and the
  // quit or close after them, the untitled name of
  // a Markdown file, a link that is not opened and two pictures refused, and the texts of the
  // information row, the key habits, menus and dialogs; the texts of the settings pages, the
  // library window, home, sidebar, updates, import and shortcuts, the patterns of texts built
  // from parts, and the rows of menus, pages and samples; times and date formats, the editor's
  // texts once chosen in place, shortcut names, the shortcut rules and groups, the application
  // menu, the release's changes and the sentences that count; why a picture is not shown, and
  // printing that is prepared, refused or meets a silent print server; the two notices of a
  // document whose text is too long to edit; the question and answers of deleting a folder
  // for good; how far a print or a PDF export got, and the pictures one could not include; a
  // print stopped once confirmed; keys kept for a document that could not open, and a rename
  // refused beside a failed save; the window shown while the library opens; the progress of
  // the manual order's setup, library work too; a document not opened or made when a failed
  // save's question was cancelled.
  ASSERT_EQ(table.size(),
            443u + 1 + 1 + 1 + 9 + 12 + 4 + 13 + 161 + 9 + 20 + 13 + 11 + 35 + 9 + 18 + 6 + 10 + 5 + 3 + 2 + 4 + 3 + 6 + 1 +
                6 + 2 + 1 + 2);
  std::set<std::string_view> keys;
  size_t shortest = SIZE_MAX, longest = 0;
  for (const auto& p : table) {
    EXPECT_TRUE(keys.insert(p.chinese).second) << p.chinese;
    EXPECT_FALSE(p.english.empty()) << p.chinese;
    shortest = std::min(shortest, p.chinese.size());
    longest = std::max(longest, p.chinese.size());
  }
  EXPECT_EQ(shortest, 3u);
  EXPECT_EQ(longest, 177u);
  // Key symbols read as Linux keys.
  for (const auto& p : table) EXPECT_EQ(p.chinese.find("⌘"), std::string_view::npos) << p.chinese;

  const auto& patterns = settings::message_patterns();
  // The store's messages, and its two about documents that do not open or would not.
  ASSERT_EQ(patterns.size(), 14u + 2);
  auto fields = [](std::string_view s) {
    size_t n = 0;
    for (size_t at = s.find("{}"); at != std::string_view::npos; at = s.find("{}", at + 2)) ++n;
    return n;
  };
  for (const auto& p : patterns) {
    EXPECT_GE(fields(p.chinese), 1u) << p.chinese;
    EXPECT_EQ(fields(p.chinese), fields(p.english)) << p.chinese;
  }
  // A text built from parts keeps every part in English.
  for (const auto& p : table) EXPECT_EQ(fields(p.chinese), fields(p.english)) << p.chinese;
}

TEST_F(Language, Localize) {
  struct Case {
    const char* in;
    const char* english;
  } cases[] = {
      {"设置", "Settings"},
      {" 设置", " 设置"},
      {"设置 ", "设置 "},
      {"不在表里", "不在表里"},
      {"搜索文档…", "Search documents…"},
      {"搜索文档...", "Search documents..."},
      {"加载失败，", "Could not load. "},
      {"空白文档", "Untitled"},
      {"未命名文档", "Untitled"},
      {"搜索(Ctrl + J)", "Search (Ctrl + J)"},
      {"天", "d"},
      {"", ""},
      {"ab", "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::localize(c.in, true), c.english) << c.in;
    EXPECT_EQ(settings::localize(c.in, false), c.in) << c.in;
  }
  // Every key finds its own text, and longer keys are not matched by their beginnings.
  for (const auto& p : settings::lookup_table())
    EXPECT_EQ(settings::localize(p.chinese, true), p.english);
  std::string longest;
  for (const auto& p : settings::lookup_table())
    if (p.chinese.size() > longest.size()) longest = p.chinese;
  EXPECT_EQ(settings::localize(longest + "x", true), longest + "x");

  settings::ENGLISH.store(false);
  EXPECT_EQ(settings::localize("设置"), "设置");
  EXPECT_EQ(settings::label("设置"), "设置");
  settings::ENGLISH.store(true);
  EXPECT_EQ(settings::label("设置"), "Settings");
}

// A literal's lookup: a text that one Chinese key shows two ways carries a context, which is
// never shown; the result is terminated static text and takes no allocation.
TEST_F(Language, LocalizedLiteralsAndContexts) {
  struct Case {
    const char* key;
    const char* english;
    const char* chinese;
  } cases[] = {
      {"设置", "Settings", "设置"},
      {"恢复默认", "Reset to default", "恢复默认"},
      {"shortcut\004恢复默认", "Reset", "恢复默认"},
      {"theme\004恢复默认", "Restore", "恢复默认"},
      {"收藏", "Favorites", "收藏"},
      {"row menu\004收藏", "Add to favorites", "收藏"},
      {"不在表里", "不在表里", "不在表里"},
      // A context the table does not know falls back to the Chinese text.
      {"nowhere\004不在表里", "不在表里", "不在表里"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    for (bool english : {true, false}) {
      settings::ENGLISH.store(english);
      g_allocations = 0;
      g_counting = true;
      const char* shown = settings::localized(c.key);
      g_counting = false;
      EXPECT_EQ(g_allocations, 0u) << c.key;
      EXPECT_STREQ(shown, english ? c.english : c.chinese) << c.key;
      // filled() reads a key the same way.
      EXPECT_EQ(settings::filled(c.key, {}), english ? c.english : c.chinese) << c.key;
      // The forms told the language follow it, not ENGLISH.
      settings::ENGLISH.store(!english);
      EXPECT_STREQ(settings::localized(c.key, english), english ? c.english : c.chinese) << c.key;
      EXPECT_EQ(settings::filled(c.key, {}, english), english ? c.english : c.chinese) << c.key;
    }
    EXPECT_EQ(settings::chinese_of(c.key), c.chinese) << c.key;
  }
}

// Texts built from parts: the pattern in the interface language with its fields in order; a
// field is placed as it is, even one that holds "{}".
TEST_F(Language, FilledPatterns) {
  struct Case {
    const char* pattern;
    std::vector<std::string> fields;
    const char* english;
    const char* chinese;
  } cases[] = {
      {"已选 {} 项", {"3"}, "Selected: 3", "已选 3 项"},
      {"回收站中有 {} 项未能删除：{}", {"2", "busy"}, "2 items were left in the Trash: busy", "回收站中有 2 项未能删除：busy"},
      {"one\004回收站中有 {} 项未能删除：{}", {"1", "busy"}, "1 item was left in the Trash: busy",
       "回收站中有 1 项未能删除：busy"},
      {"是否删除： {}？", {"{}"}, "Delete {}?", "是否删除： {}？"},
      {"是否删除： {}？", {"a {} b"}, "Delete a {} b?", "是否删除： a {} b？"},
      // Missing fields leave their places; extra ones are dropped.
      {"回收站中有 {} 项未能删除：{}", {"2"}, "2 items were left in the Trash: {}", "回收站中有 2 项未能删除：{}"},
      {"已选 {} 项", {"3", "4"}, "Selected: 3", "已选 3 项"},
      {"不在表里 {}", {"x"}, "不在表里 x", "不在表里 x"},
  };
  for (const Case& c : cases) {
    for (bool english : {true, false}) {
      settings::ENGLISH.store(english);
      std::string got;
      switch (c.fields.size()) {
        case 1: got = settings::filled(c.pattern, {c.fields[0]}); break;
        case 2: got = settings::filled(c.pattern, {c.fields[0], c.fields[1]}); break;
      }
      EXPECT_EQ(got, english ? c.english : c.chinese) << c.pattern;
    }
  }
}

// English says one thing in the singular and none or several in the plural; Chinese has one form.
// The singular is the key's "one\004" row; a key without one says every count the same way.
TEST_F(Language, CountedSentences) {
  struct Case {
    uint64_t n;
    bool english;
    const char* key;
    const char* want;
  } cases[] = {
      {0, true, "是否删除所选的 {} 项？", "Delete the 0 selected items?"},
      {1, true, "是否删除所选的 {} 项？", "Delete the 1 selected item?"},
      {2, true, "是否删除所选的 {} 项？", "Delete the 2 selected items?"},
      {1, false, "是否删除所选的 {} 项？", "是否删除所选的 1 项？"},
      {2, false, "是否删除所选的 {} 项？", "是否删除所选的 2 项？"},
      {1, true, "{} 字", "1 word"},
      {12, true, "{} 字", "12 words"},
      {1, true, "共 {} 列", "1 column"},
      {1, true, "{} 个不支持的文件会被跳过", "1 unsupported skipped"},
      {1, true, "不在表里 {} 项", "不在表里 1 项"},
  };
  for (const Case& c : cases) {
    settings::ENGLISH.store(c.english);
    EXPECT_EQ(settings::counted(c.n, c.key), c.want) << c.key << " " << c.n;
  }
}

// Texts said together are joined by a semicolon, never after one that ends its own sentence.
TEST_F(Language, JoinedTexts) {
  struct Case {
    bool english;
    std::vector<std::string> texts;
    const char* want;
  } cases[] = {
      {true, {"A", "B"}, "A; B"},
      {true, {"Made anew.", "B"}, "Made anew. B"},
      {true, {"Set aside (kept as x.json).", "B."}, "Set aside (kept as x.json). B."},
      {true, {"Set aside (kept as x.json)", "B"}, "Set aside (kept as x.json); B"},
      {true, {"A", "", "B"}, "A; B"},
      {false, {"甲", "乙"}, "甲；乙"},
      {false, {"已重新建立。", "乙"}, "已重新建立。乙"},
      {false, {"已移到一旁（保留为 x）", "乙"}, "已移到一旁（保留为 x）；乙"},
  };
  for (const Case& c : cases) {
    settings::ENGLISH.store(c.english);
    EXPECT_EQ(settings::joined(c.texts), c.want) << c.want;
  }
}

// A date format's letters stand for its fields, doubled for two digits; the table holds a format
// per language, and a key with a context shows its own.
TEST_F(Language, DatedFormats) {
  timeutil::Civil when;
  when.year = 2025;
  when.month = 3;
  when.day = 7;
  when.hour = 9;
  when.minute = 5;
  timeutil::Civil early = when;
  early.year = 987;
  struct Case {
    const char* key;
    const timeutil::Civil* when;
    const char* english;
    const char* chinese;
  } cases[] = {
      {"y年M月d日", &when, "2025-03-07", "2025年3月7日"},
      {"M月d日", &when, "03-07", "3月7日"},
      {"M月d日 HH:mm", &when, "03-07 09:05", "3月7日 09:05"},
      {"y年 M月", &when, "2025-03", "2025年 3月"},
      {"y年M月d日 HH:mm", &when, "2025-03-07 09:05", "2025年3月7日 09:05"},
      {"file info\004y年M月d日", &when, "2025-03-07", "2025年3月7日"},
      // "yyyy" pads the year to four digits, "y" keeps it as it is.
      {"file info\004y年M月d日", &early, "0987-03-07", "987年3月7日"},
      {"y年M月d日", &early, "987-03-07", "987年3月7日"},
      // A format the table does not hold is read as it is, in either language.
      {"d/M H:m", &when, "7/3 9:5", "7/3 9:5"},
  };
  for (const Case& c : cases) {
    for (bool english : {true, false}) {
      settings::ENGLISH.store(english);
      EXPECT_EQ(settings::dated(c.key, *c.when), english ? c.english : c.chinese) << c.key;
      settings::ENGLISH.store(!english);
      EXPECT_EQ(settings::dated(c.key, *c.when, english), english ? c.english : c.chinese) << c.key;
    }
  }
  // Every date format of the table keeps to the letters it knows.
  for (const auto& p : settings::lookup_table()) {
    if (p.chinese.find("M月") == std::string_view::npos) continue;
    for (char c : p.english)
      EXPECT_TRUE(std::string_view("yMdHm -:").find(c) != std::string_view::npos) << p.chinese << ": " << p.english;
  }
}

TEST_F(Language, LocalizeNeverAllocates) {
  if (!LOCALIZE_TEST_COUNTS) GTEST_SKIP() << "allocations are not counted in this build";
  std::string miss(200, 'x');
  const auto& table = settings::lookup_table();
  g_allocations = 0;
  g_counting = true;
  for (const auto& p : table) (void)settings::localize(p.chinese, true);
  (void)settings::localize(miss, true);
  (void)settings::localize("不在表里的文字", true);
  g_counting = false;
  EXPECT_EQ(g_allocations, 0u);
}

TEST_F(Language, DisplayTitle) {
  EXPECT_EQ(settings::display_title(" \t\u3000\u00A0\n"), "Untitled");
  EXPECT_EQ(settings::display_title("\u3000 标题 A\u2003"), "标题 A");
  EXPECT_EQ(settings::display_title("a\xFF "), "a\xFF");  // a stray byte is no white space
  // The name a Markdown file without a title is given in the library.
  EXPECT_EQ(settings::display_title("未命名"), "Untitled");
  EXPECT_EQ(settings::display_title("未命名 2"), "未命名 2");
  settings::ENGLISH.store(false);
  EXPECT_EQ(settings::display_title("   "), "未命名文档");
  EXPECT_EQ(settings::display_title("  x "), "x");
  EXPECT_EQ(settings::display_title("未命名"), "未命名");
}

TEST_F(Language, Diagnostic) {
  struct Case {
    std::string in, english;
  } cases[] = {
      {"无法读取文档索引：Permission denied", "Could not read document index: Permission denied"},
      {"无法读取文档索引：", "Could not read document index: "},
      // The first field ends at the first "：" after the fixed beginning.
      {"无法清理过期回收站文档 a：b：No such file",
       "Could not remove expired Trash document a: b：No such file"},
      {"恢复文档 x 失败，已恢复的文档保留在文档库",
       "Could not restore document x. Documents already restored remain in Documents."},
      {"文档索引已损坏，已从备份恢复（原文件保留为 index.json.1）",
       "Document index was damaged and restored from backup (original retained as index.json.1)."},
      // The closing piece may not overlap the opening one.
      {"恢复文档 失败，已恢复的文档保留在文档库", "恢复文档 失败，已恢复的文档保留在文档库"},
      {"文档已损坏，无法打开：unclosed element <p>", "The document is damaged and cannot be opened: unclosed element <p>"},
      {"文档写出后将无法再次打开，未覆盖磁盘内容：invalid UTF-8",
       "The document would not open again once saved. The file on disk was not overwritten: invalid UTF-8"},
      {"文档不是有效的 UTF-8 文本，无法打开", "The document is not valid UTF-8 text and cannot be opened."},
      {"保存失败", "Save failed"},
      {"没有这条消息", "没有这条消息"},
      {"无法读取文档索引", "无法读取文档索引"},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::diagnostic(c.in), c.english) << c.in;
  settings::ENGLISH.store(false);
  for (const auto& c : cases) EXPECT_EQ(settings::diagnostic(c.in), c.in);
}

// Every text of the library store reaches the person in the interface language: each
// message, filled with fields, comes out as its English text, and one nested in another's
// field (a file's refusal inside a failed save) is translated too. Matching the patterns
// in order, no message is taken for another.
TEST_F(Language, EveryStoreMessageInBothLanguages) {
  auto fill = [](std::string_view templ, std::initializer_list<std::string_view> values) {
    std::string out;
    auto v = values.begin();
    for (size_t i = 0; i < templ.size();) {
      if (templ.compare(i, 2, "{}") == 0 && v != values.end()) {
        out += *v++;
        i += 2;
      } else {
        out += templ[i++];
      }
    }
    return out;
  };
  for (const auto& m : store::messages()) {
    SCOPED_TRACE(std::string(m.name));
    settings::ENGLISH.store(true);
    EXPECT_EQ(settings::diagnostic(fill(m.chinese, {"F1", "F2"})), fill(m.english, {"F1", "F2"}));
    settings::ENGLISH.store(false);
    EXPECT_EQ(settings::diagnostic(fill(m.chinese, {"F1", "F2"})), fill(m.chinese, {"F1", "F2"}));
  }
  settings::ENGLISH.store(true);
  const std::string refused = fill(store::msg::kReadOnly.chinese, {"/lib/docs/a.xml"});
  EXPECT_EQ(settings::diagnostic(fill(store::msg::kTrashedIndexNotCleaned.chinese, {refused})),
            "Document moved to Trash, but the document index could not be cleaned up: The file is read-only and was "
            "not overwritten: /lib/docs/a.xml");
  EXPECT_EQ(settings::diagnostic(fill(store::msg::kFileError.chinese, {"Permission denied", "/lib/index.json"})),
            "Permission denied: /lib/index.json");
}

}  // namespace
