/*
 * Drives the shortcut code through a test app whose key tables are bound before shortcuts::init
 * runs. A test may first write shortcuts.json, then calls init, makes changes with
 * shortcuts::change and looks at the outcome in four places: the listed rows, the bindings in
 * force, the file and the registered global hotkey. These must agree after a successful change and
 * stay as they were after a refused one. Changes build on each other within a test, so the order
 * of the calls matters.
 */
#include <gtest/gtest.h>

#include "base/localize.h"
#include "gui.h"
#include "prefs/prefs.h"
#include "settings/library_root.h"
#include "testing/test_platform.h"

namespace {

using gui::testing::TestApp;
using shortcuts::Row;

}  // namespace

namespace shortcuts {
// Has to live in the namespace of Row, because googletest finds it by argument-dependent lookup
// when a comparison of rows fails.
void PrintTo(const Row& r, std::ostream* os) {
  *os << "(" << r.action << ", " << r.label << ", " << r.keys << ")";
}
}  // namespace shortcuts

namespace {

// Key tables standing in for those of the text field, the editor, the picture viewer and
// the workspace with the mode keys, registered in start-up order.
void bind(gui::App& app, std::optional<std::string> context,
          std::vector<std::pair<const char*, const char*>> rows) {
  std::vector<gui::KeyBinding> list;
  // The parse result is dereferenced unchecked, so the tables may hold only keys that parse.
  for (auto [keys, action] : rows)
    list.push_back(*gui::KeyBinding::parse(keys, gui::action(action), context));
  app.bind_keys(std::move(list));
}

// The order of these calls and of the rows in them shows up in the expected lists below. Several
// entries overlap on purpose: "cmd-c" is bound in three contexts, Redo has two bindings in one
// context, and NewDoc has two without a context.
void bind_tables(gui::App& app) {
  bind(app, "TextField",
       {{"cmd-a", "field::SelectAll"},
        {"cmd-c", "field::Copy"},
        {"cmd-x", "field::Cut"},
        {"enter", "field::Enter"}});
  bind(app, "Editor",
       {{"cmd-c", "editor::Copy"},
        {"enter", "editor::Newline"},
        {"cmd-z", "editor::Undo"},
        {"cmd-shift-z", "editor::Redo"},
        {"cmd-y", "editor::Redo"},
        {"cmd-b", "editor::Bold"},
        {"cmd-k", "editor::Link"},
        {"cmd-ctrl-c", "editor::InlineCode"},
        {"ctrl-shift-down", "editor::MoveBlockDown"},
        {"cmd-alt-1", "editor::TurnH1"}});
  bind(app, "EditorRO", {{"cmd-c", "editor::Copy"}});
  bind(app, "Lightbox", {{"right", "image_viewer::Next"}, {"cmd-b", "image_viewer::Zoom"}});
  bind(app, "Workspace", {{"secondary-z", "editor::Undo"}});
  bind(app, std::nullopt,
       {{"cmd-n", "workspace::NewDoc"},
        {"cmd-shift-n", "quick_note::QuickNew"},
        {"cmd-,", "workspace::OpenSettings"},
        {"cmd-j", "workspace::FocusSearch"},
        {"ctrl-cmd-f", "workspace::ToggleFullScreen"},
        {"ctrl-alt-e", "workspace::EditMode"},
        {"cmd-alt-n", "workspace::NewDoc"}});
}

class Shortcuts : public LibraryRoot {
 protected:
  // Stops short of init so that a test can put a shortcuts.json in place first. The tables must be
  // bound by then, since init takes the defaults from the app's bindings.
  void SetUp() override {
    LibraryRoot::SetUp();
    settings::load();
    bind_tables(t.app());
  }
  void init() { shortcuts::init(t.app()); }
  // The marker for a missing row keeps that case apart from a row whose keys were cleared, which
  // gives an empty string.
  std::string keys_of(std::string_view action) {
    for (const Row& r : shortcuts::rows(t.app()))
      if (r.action == action) return r.keys;
    return "<no row>";
  }
  // The bindings in force for an action, as "context:keys".
  std::vector<std::string> bound(std::string_view action) {
    std::vector<std::string> out;
    // A binding without a context comes out with a bare colon in front, as in ":cmd-n".
    for (const auto& b : t.app().key_bindings())
      if (b.action.name() == action) out.push_back(b.context.value_or("") + ":" + b.sequence());
    return out;
  }
  const shortcuts::Shortcuts& global() { return t.app().global<shortcuts::Shortcuts>(); }

  TestApp t;
};

TEST_F(Shortcuts, RowsWithoutAFile) {
  // Before init there are no rows, even though the tables are already bound.
  EXPECT_TRUE(shortcuts::rows(t.app()).empty());
  init();
  auto rows = shortcuts::rows(t.app());
  // Each action gets one row with its first binding, so NewDoc shows "cmd-n" and not "cmd-alt-n".
  // Keys appear in normalized order: "cmd-alt-1" becomes "alt-cmd-1". Binding order alone does not
  // decide the row order, as Link is bound after Bold but listed before it. Newline, field::Enter
  // and the picture viewer's actions have no row.
  std::vector<Row> want = {
      {"global", "全局快速新建笔记窗口", "alt-space"},
      {"workspace::NewDoc", "新建文档", "cmd-n"},
      {"quick_note::QuickNew", "新建笔记窗口", "cmd-shift-n"},
      {"workspace::OpenSettings", "打开设置", "cmd-,"},
      {"workspace::FocusSearch", "搜索文档", "cmd-j"},
      {"workspace::ToggleFullScreen", "进入 / 退出全屏", "ctrl-cmd-f"},
      {"workspace::EditMode", "编辑模式", "ctrl-alt-e"},
      {"field::SelectAll", "全选", "cmd-a"},
      {"field::Copy", "复制", "cmd-c"},
      {"field::Cut", "剪切", "cmd-x"},
      {"editor::Copy", "复制", "cmd-c"},
      {"editor::Undo", "撤销", "cmd-z"},
      {"editor::Redo", "重做", "cmd-shift-z"},
      {"editor::Link", "插入链接", "cmd-k"},
      {"editor::MoveBlockDown", "下移当前块", "ctrl-shift-down"},
      {"editor::Bold", "加粗", "cmd-b"},
      {"editor::InlineCode", "行内代码", "ctrl-cmd-c"},
      {"editor::TurnH1", "1 级标题", "alt-cmd-1"},
  };
  EXPECT_EQ(rows, want);
  // No second init is needed: labels are chosen when rows is called.
  settings::ENGLISH.store(true);
  EXPECT_EQ(shortcuts::rows(t.app())[0], (Row{"global", "Quick note from anywhere", "alt-space"}));
  EXPECT_EQ(shortcuts::rows(t.app())[1].label, "New document");
}

TEST_F(Shortcuts, DefaultKeys) {
  init();
  const auto& d = global().defaults;
  // Defaults are kept per binding, not per action, and include actions that have no row.
  EXPECT_EQ(d.size(), t.app().key_bindings().size());
  struct Case {
    const char* action;
    const char* keys;
  } cases[] = {{"global", "alt-space"},    {"workspace::NewDoc", "cmd-n"},
               {"other::NewDoc", "cmd-n"}, {"editor::Redo", "cmd-shift-z"},
               {"editor::Undo", "cmd-z"},  {"editor::InlineCode", "ctrl-cmd-c"},
               {"editor::Nothing", ""},    {"image_viewer::Next", "right"}};
  for (const auto& c : cases) EXPECT_EQ(shortcuts::default_key(d, c.action), c.keys) << c.action;
}

TEST_F(Shortcuts, RefusedChangesLeaveEverythingAsItWas) {
  put("shortcuts.json", "{\n  \"editor::Link\": \"\"\n}");
  init();
  // The rules covered, in order: too many strokes, a first stroke with no modifier other than
  // shift or fn, a first stroke equal to the global hotkey, the reserved cmd-alt-space, and
  // clearing the hotkey. "alt-space cmd-b" is refused although it is longer than the hotkey,
  // because its first stroke is the hotkey itself.
  struct Case {
    const char* action;
    const char* keys;
    const char* error;
  } cases[] = {
      {"editor::Bold", "cmd-a cmd-b cmd-c cmd-d cmd-e", "应用快捷键最多四组，全局快捷键只支持一组"},
      {"global", "alt-k alt-j", "应用快捷键最多四组，全局快捷键只支持一组"},
      {"editor::Bold", "shift-a", "第一组请包含 Ctrl、Super 或 Alt"},
      {"editor::Bold", "fn-shift-a cmd-b", "第一组请包含 Ctrl、Super 或 Alt"},
      {"editor::Bold", "alt-space", "与全局快速新建快捷键冲突，请先修改全局快捷键"},
      {"editor::Bold", "alt-space cmd-b", "与全局快速新建快捷键冲突，请先修改全局快捷键"},
      {"editor::Bold", "cmd-alt-space", "Ctrl+Alt+Space 用于全局打开上次的文档，请选择其他组合"},
      {"global", "cmd-alt-space", "Ctrl+Alt+Space 用于全局打开上次的文档，请选择其他组合"},
      {"global", "", "请使用开关关闭全局快捷键"},
  };
  std::string file = get("shortcuts.json");
  auto before = t.app().key_bindings().size();
  for (const auto& c : cases) {
    // The keys argument has three meanings: a text sets the keys, an empty text clears them, and
    // nullopt goes back to the defaults.
    auto r = shortcuts::change(c.action, std::string_view(c.keys), t.app());
    ASSERT_FALSE(r.ok()) << c.keys;
    EXPECT_EQ(r.error(), c.error) << c.keys;
  }
  auto bad = shortcuts::change("editor::Bold", std::string_view("cmd-nokey"), t.app());
  ASSERT_FALSE(bad.ok());
  // A stroke that does not parse is reported with the offending key name, so only that part of the
  // message is checked.
  EXPECT_NE(bad.error().find("nokey"), std::string::npos);
  // Compares the whole file text, so even a change that only added an entry would show up.
  EXPECT_EQ(get("shortcuts.json"), file);
  EXPECT_EQ(keys_of("editor::Bold"), "cmd-b");
  EXPECT_EQ(t.app().key_bindings().size(), before);
  settings::ENGLISH.store(true);
  auto r = shortcuts::change("editor::Bold", std::string_view("shift-a"), t.app());
  EXPECT_EQ(r.error(), "Start with Ctrl, Super or Alt");
  // Later strokes may be plain; a first stroke with Super alone is enough.
  EXPECT_TRUE(shortcuts::change("editor::Bold", std::string_view("cmd-a shift-b"), t.app()).ok());
  EXPECT_TRUE(shortcuts::change("editor::Bold", std::string_view("ctrl-q"), t.app()).ok());
}

TEST_F(Shortcuts, NewKeysTakeOverClashingShortcuts) {
  init();
  ASSERT_TRUE(shortcuts::change("editor::Bold", std::string_view("cmd-y"), t.app()).ok());
  // One of Redo's bindings clashes: all of its keys go.
  EXPECT_EQ(keys_of("editor::Redo"), "");
  EXPECT_TRUE(bound("editor::Redo").empty());
  EXPECT_EQ(bound("editor::Bold"), std::vector<std::string>{"Editor:cmd-y"});
  // The picture viewer's "cmd-b" shares no context with Bold and has no row: it stays.
  EXPECT_EQ(bound("image_viewer::Zoom"), std::vector<std::string>{"Lightbox:cmd-b"});
  // The loser of a clash is saved with empty keys. Without that entry the next init would give
  // Redo its default "cmd-y" again, next to Bold. Entries are sorted by action and the text has no
  // final newline.
  EXPECT_EQ(get("shortcuts.json"),
            "{\n  \"editor::Bold\": \"cmd-y\",\n  \"editor::Redo\": \"\"\n}");

  // Listed actions clash in every context: the text field's copy goes too.
  ASSERT_TRUE(shortcuts::change("editor::Link", std::string_view("cmd-c"), t.app()).ok());
  EXPECT_EQ(keys_of("field::Copy"), "");
  EXPECT_EQ(keys_of("editor::Copy"), "");
  // Prefixes clash both ways; a mere shared first stroke does not.
  ASSERT_TRUE(shortcuts::change("editor::Link", std::string_view("cmd-k cmd-b"), t.app()).ok());
  ASSERT_TRUE(shortcuts::change("editor::Undo", std::string_view("cmd-k cmd-i"), t.app()).ok());
  EXPECT_EQ(keys_of("editor::Link"), "cmd-k cmd-b");
  ASSERT_TRUE(shortcuts::change("editor::Bold", std::string_view("cmd-k"), t.app()).ok());
  EXPECT_EQ(keys_of("editor::Link"), "");
  EXPECT_EQ(keys_of("editor::Undo"), "");
  // Unlisted actions clash only in a context the action has.
  EXPECT_EQ(shortcuts::conflicts(global(), "editor::Bold", "enter"),
            std::vector<std::string>{"editor::Newline"});
  EXPECT_EQ(shortcuts::conflicts(global(), "global", "enter"),
            (std::vector<std::string>{"field::Enter", "editor::Newline"}));
  EXPECT_TRUE(shortcuts::conflicts(global(), "editor::Bold", "not a key").empty());
}

TEST_F(Shortcuts, DefaultsAndResets) {
  init();
  ASSERT_TRUE(shortcuts::change("editor::Bold", std::string_view("cmd-shift-z"), t.app()).ok());
  EXPECT_EQ(keys_of("editor::Redo"), "");
  // Back to the defaults by text: the entry goes.
  ASSERT_TRUE(shortcuts::change("editor::Bold", std::string_view("cmd-b"), t.app()).ok());
  EXPECT_EQ(global().custom, (shortcuts::Custom{{"editor::Redo", ""}}));
  ASSERT_TRUE(shortcuts::change("editor::Redo", std::nullopt, t.app()).ok());
  // With no entries left the file is still written, as an empty object.
  EXPECT_EQ(get("shortcuts.json"), "{}");
  // A reset restores both default bindings, not just the one shown in the row.
  EXPECT_EQ(bound("editor::Redo"),
            (std::vector<std::string>{"Editor:cmd-shift-z", "Editor:cmd-y"}));
  // Clearing an action removes its bindings in every context.
  ASSERT_TRUE(shortcuts::change("editor::Copy", std::string_view(""), t.app()).ok());
  EXPECT_TRUE(bound("editor::Copy").empty());
  // Custom keys replace the defaults in each of the action's contexts.
  ASSERT_TRUE(shortcuts::change("editor::Copy", std::string_view("alt-c"), t.app()).ok());
  EXPECT_EQ(bound("editor::Copy"), (std::vector<std::string>{"Editor:alt-c", "EditorRO:alt-c"}));
  // A reset also clears whoever holds the default keys by then.
  ASSERT_TRUE(shortcuts::change("editor::Undo", std::string_view("cmd-b"), t.app()).ok());
  EXPECT_EQ(keys_of("editor::Bold"), "");
  ASSERT_TRUE(shortcuts::change("editor::Bold", std::nullopt, t.app()).ok());
  EXPECT_EQ(keys_of("editor::Bold"), "cmd-b");
  EXPECT_EQ(keys_of("editor::Undo"), "");
  // CUSTOM is a second copy of the map held by the app, and hint reads that copy, so the two must
  // match after every change.
  EXPECT_EQ(shortcuts::CUSTOM.read([](const auto& c) { return c; }), global().custom);
}

TEST_F(Shortcuts, TheFile) {
  struct Case {
    const char* file;
    shortcuts::Custom custom;
  } cases[] = {
      {R"({"editor::Bold": "cmd-k", "editor::Link": "", "global": "alt-j"})",
       {{"editor::Bold", "cmd-k"}, {"editor::Link", ""}, {"global", "alt-j"}}},
      {R"({"editor::Bold": "cmd-k", "editor::Link": 1})", {}},
      {R"({"editor::Bold": "cmd-k", "editor::Bold": "cmd-j"})", {}},
      {R"({"editor::Bold": "cmd-k"} [])", {}},
      {R"({"editor::Bold": {"a": "b"}})", {}},
      {R"(["cmd-k"])", {}},
      {"\xEF\xBB\xBF{}", {}},
      {"not json", {}},
  };
  for (const auto& c : cases) {
    put("shortcuts.json", c.file);
    // Runs again for each case on the same app, so entries loaded by an earlier case must be gone.
    // The second case would otherwise still see the first one's keys.
    shortcuts::init(t.app());
    EXPECT_EQ(global().custom, c.custom) << c.file;
    EXPECT_EQ(get("shortcuts.json"), c.file) << "a rejected file stays untouched";
  }
  EXPECT_EQ(shortcuts::serialize({}), "{}");
  // Sorting is by byte value, so "A" comes before "a" and "b". Quotes are escaped, while UTF-8
  // text is written as it is.
  EXPECT_EQ(shortcuts::serialize({{"b", "x"}, {"a\"", "\xE4\xB8\xAD"}, {"A", ""}}),
            "{\n  \"A\": \"\",\n  \"a\\\"\": \"中\",\n  \"b\": \"x\"\n}");
}

TEST_F(Shortcuts, UnparsableValueKeepsTheDefaultBinding) {
  put("shortcuts.json", R"({"editor::Bold": "cmd-bogus", "editor::Nope": "cmd-q"})");
  init();
  // The default binding keeps working while the row shows the text from the file. The entry for
  // editor::Nope parses, but no table binds that action, so there is no context to bind it in and
  // nothing is added.
  EXPECT_EQ(bound("editor::Bold"), std::vector<std::string>{"Editor:cmd-b"});
  EXPECT_EQ(keys_of("editor::Bold"), "cmd-bogus");
  EXPECT_TRUE(bound("editor::Nope").empty());
}

TEST_F(Shortcuts, GlobalHotkey) {
  init();
  // Registered at once while the hotkey is on; a key it refuses writes nothing.
  auto r = shortcuts::change("global", std::string_view("alt-f1"), t.app());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "全局快捷键请使用字母、数字或空格");
  // No file existed at the start and init creates none, so its absence shows that the refusal came
  // before any write.
  EXPECT_FALSE(std::filesystem::exists(root_ / "shortcuts.json"));
  ASSERT_TRUE(shortcuts::change("global", std::string_view("alt-k"), t.app()).ok());
  EXPECT_EQ(quick_note::registered_for_tests(), "alt-k");
  EXPECT_EQ(shortcuts::global_key(), "alt-k");
  EXPECT_EQ(keys_of("global"), "alt-k");
  // The hotkey's first stroke is refused to other actions.
  EXPECT_FALSE(shortcuts::change("editor::Bold", std::string_view("alt-k cmd-b"), t.app()).ok());
  // "alt-space" became free once the hotkey moved to "alt-k".
  EXPECT_TRUE(shortcuts::change("editor::Bold", std::string_view("alt-space"), t.app()).ok());
  // Back to the default hotkey: the entry goes.
  ASSERT_TRUE(shortcuts::change("global", std::nullopt, t.app()).ok());
  EXPECT_EQ(quick_note::registered_for_tests(), "alt-space");
  EXPECT_EQ(global().custom.count("global"), 0u);
  EXPECT_EQ(keys_of("editor::Bold"), "") << "the hotkey took Bold's keys";

  // While the hotkey is off only the rules here apply, and nothing is registered.
  auto p = settings::prefs();
  p.quick_hotkey = false;
  ASSERT_TRUE(settings::save(p).ok());
  // The same "alt-f1" was refused above. That refusal belongs to registering the key, a step that
  // is skipped while the hotkey is off.
  ASSERT_TRUE(shortcuts::change("global", std::string_view("alt-f1"), t.app()).ok());
  // Still the key from the earlier reset: with the hotkey off, change neither registers the new
  // key nor releases the old one.
  EXPECT_EQ(quick_note::registered_for_tests(), "alt-space");
  EXPECT_EQ(shortcuts::global_key(), "alt-f1");
  // global_key reads the disk on each call.
  put("shortcuts.json", "{}");
  EXPECT_EQ(shortcuts::global_key(), "alt-space");
}

TEST_F(Shortcuts, HandEditedHotkeyThatDoesNotParse) {
  put("shortcuts.json", R"({"global": "alt-nokey"})");
  init();
  // Each change to another action is checked against the hotkey, so a hotkey that does not parse
  // makes even the harmless "cmd-j" fail, with the hotkey's error. Resetting the hotkey is still
  // possible and clears the way.
  auto r = shortcuts::change("editor::Bold", std::string_view("cmd-j"), t.app());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("nokey"), std::string::npos);
  EXPECT_TRUE(shortcuts::change("global", std::nullopt, t.app()).ok());
  EXPECT_TRUE(shortcuts::change("editor::Bold", std::string_view("cmd-j"), t.app()).ok());
}

TEST_F(Shortcuts, FailedWriteChangesNothing) {
  init();
  // Succeeds first so that there is a custom hotkey, different from the default, to which the
  // failed change below must leave things.
  ASSERT_TRUE(shortcuts::change("global", std::string_view("alt-k"), t.app()).ok());
  std::filesystem::remove_all(root_);  // the folder is not created again
  auto r = shortcuts::change("global", std::string_view("alt-j"), t.app());
  ASSERT_FALSE(r.ok());
  // The refusal names the file it concerns.
  EXPECT_EQ(r.error(), std::make_error_code(std::errc::no_such_file_or_directory).message() + ": " +
                           (root_ / "shortcuts.json").string());
  // The key in force and the map in memory both still say "alt-k", matching what was last saved. A
  // failed write must not leave "alt-j" registered.
  EXPECT_EQ(quick_note::registered_for_tests(), "alt-k");
  EXPECT_EQ(global().custom.at("global"), "alt-k");
  EXPECT_FALSE(shortcuts::change("editor::Bold", std::string_view("cmd-j"), t.app()).ok());
  EXPECT_EQ(bound("editor::Bold"), std::vector<std::string>{"Editor:cmd-b"});
}

TEST_F(Shortcuts, Sequences) {
  struct Case {
    const char* text;
    const char* parsed;  // nullptr: an error
  } cases[] = {
      {"", ""},
      {"  \t ", ""},
      {"cmd-k cmd-b", "cmd-k cmd-b"},
      {" cmd-k\u3000\u00A0cmd-b\n", "cmd-k cmd-b"},
      {"secondary-shift-z", "cmd-shift-z"},
      {"shift-cmd-alt-ctrl-fn-x", "fn-ctrl-alt-cmd-shift-x"},
      {"cmd-k nokey", nullptr},
      {"cmd-", nullptr},
  };
  for (const auto& c : cases) {
    auto s = shortcuts::sequence(c.text);
    if (!c.parsed) {
      EXPECT_FALSE(s.ok()) << c.text;
      // A failed result holds no strokes to read, so the comparison below has to be skipped.
      continue;
    }
    ASSERT_TRUE(s.ok()) << c.text;
    EXPECT_EQ(gui::keystrokes_to_string(*s), c.parsed);
  }
}

TEST_F(Shortcuts, ActionTable) {
  struct Case {
    const char* action;
    const char* chinese;
    int group;
    const char* english;
  } cases[] = {
      {"field::Copy", "复制", 2, "Copy"},
      {"Copy", "复制", 2, "Copy"},
      {"a::b::TurnH9", "9 级标题", 4, "Heading 9"},
      {"workspace::ToggleShortcuts", "查看快捷键", 0, "Show shortcuts"},
      {"editor::ReadMode", "阅读模式", 1, "Reading mode"},
      {"editor::ApplyLastColor", "应用上次的文字色和背景色", 3, "Apply last colors"},
      // A name whose Chinese the table shows another way elsewhere keeps its own English.
      {"workspace::GoHome", "返回主页", 0, "Go to Home"},
      {"workspace::CloseWindow", "关闭窗口", 0, "Close window"},
  };
  for (const auto& c : cases) {
    auto i = shortcuts::info(c.action);
    ASSERT_TRUE(i) << c.action;
    EXPECT_EQ(i->chinese, c.chinese);
    EXPECT_EQ(i->group, c.group);
    EXPECT_EQ(i->english, c.english);
  }
  // Names are case-sensitive, heading levels stop short of 10, and an empty name after the prefix
  // finds nothing.
  for (const char* none : {"editor::copy", "editor::TurnH10", "", "editor::"})
    EXPECT_FALSE(shortcuts::info(none)) << none;
}

}  // namespace
