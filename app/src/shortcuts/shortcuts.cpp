/*
 * Keeps the user's key choices as differences from a snapshot of the default bindings and merges
 * the two into the live key table. init() has to run once the defaults are bound: it takes the
 * snapshot, loads the stored differences and calls rebuild(), which binds the merged list.
 * change() tests a request against the rules, writes the new map to disk, then swaps it into the
 * application global and rebuilds. conflicts() finds the actions whose keys a new sequence would
 * collide with, so that change() can strip them. Clashes are judged on the keystrokes that
 * sequence() parses, not on the spelling of the text.
 */
#include "shortcuts/shortcuts.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "base/guarded.h"
#include "base/localize.h"
#include "prefs/prefs.h"
#include "shortcuts/global_hotkey.h"
#include "store/files.h"
#include "store/json_read.h"
#include "store/store.h"

namespace shortcuts {

base::Guarded<Custom> CUSTOM;

namespace {

using json = nlohmann::json;

// Key of the system-wide hotkey in a Custom map. rebuild() looks up the names of default bindings
// only, so an entry under this key is not turned into a binding inside the application.
constexpr std::string_view GLOBAL = "global";
constexpr std::string_view DEFAULT_HOTKEY = "alt-space";
// The fixed second system-wide hotkey: the document used last.
constexpr std::string_view LAST_DOCUMENT_KEY = "cmd-alt-space";
// A shortcuts file larger than this is not read.
constexpr uint64_t MAX_FILE_BYTES = 1 << 20;

// An action's name as the table holds it: its Chinese text, with a context where that text
// has another English elsewhere.
struct ActionRow {
  std::string_view name, key;
  int group;
};

// An action without a row here is left off the Shortcuts page, and conflicts() then tests it only
// when it shares a context with the changed action or when the global hotkey changes. The order of
// rows within a group has no effect on the page, which follows the registration order of the
// bindings.
constexpr ActionRow ACTIONS[] = {
    {"NewDoc", "新建文档", 0},
    {"QuickNew", "新建笔记窗口", 0},
    {"OpenSettings", "打开设置", 0},
    {"GoHome", "shortcut\004返回主页", 0},
    {"CloseWindow", "关闭窗口", 0},
    {"ToggleSidebar", "展开 / 收起侧栏", 0},
    {"FocusSearch", "搜索文档", 0},
    {"HideApp", "隐藏 Velto.md", 0},
    {"Minimize", "最小化窗口", 0},
    {"ToggleFullScreen", "进入 / 退出全屏", 0},
    {"ToggleShortcuts", "查看快捷键", 0},
    {"Save", "保存文档", 1},
    {"ImportDoc", "导入文档", 1},
    {"OpenFile", "打开 Markdown 文件", 1},
    {"FindInDoc", "文档内查找", 1},
    {"ReplaceInDoc", "查找和替换", 1},
    {"EditMode", "编辑模式", 1},
    {"ReadMode", "阅读模式", 1},
    {"Print", "打印文档", 1},
    {"SelectAll", "全选", 2},
    {"Copy", "复制", 2},
    {"Cut", "剪切", 2},
    {"Paste", "粘贴", 2},
    {"PastePlain", "粘贴为纯文本", 2},
    {"Undo", "撤销", 2},
    {"Redo", "重做", 2},
    {"ToggleTodo", "切换任务完成状态", 2},
    {"Link", "插入链接", 2},
    {"InsertReminder", "插入提醒", 2},
    {"MoveBlockUp", "上移当前块", 2},
    {"MoveBlockDown", "下移当前块", 2},
    {"Bold", "加粗", 3},
    {"Italic", "斜体", 3},
    {"Underline", "下划线", 3},
    {"Strike", "删除线", 3},
    {"InlineCode", "行内代码", 3},
    {"ApplyLastColor", "应用上次的文字色和背景色", 3},
    {"TurnText", "正文", 4},
    {"TurnH1", "1 级标题", 4},
    {"TurnH2", "2 级标题", 4},
    {"TurnH3", "3 级标题", 4},
    {"TurnH4", "4 级标题", 4},
    {"TurnH5", "5 级标题", 4},
    {"TurnH6", "6 级标题", 4},
    {"TurnH7", "7 级标题", 4},
    {"TurnH8", "8 级标题", 4},
    {"TurnH9", "9 级标题", 4},
    {"TurnOrdered", "有序列表", 4},
    {"TurnBullet", "无序列表", 4},
    {"TurnTodo", "任务列表", 4},
    {"TurnCode", "代码块", 4},
    {"TurnQuote", "引用", 4},
    {"InsertDivider", "分隔线", 4},
    {"InsertTable", "插入表格", 4},
    {"AlignLeft", "左对齐", 4},
    {"AlignCenter", "居中对齐", 4},
    {"AlignRight", "右对齐", 4},
};
static_assert(std::size(ACTIONS) == 57);

// Messages of the rules for a new binding.
constexpr const char* TOO_MANY = "应用快捷键最多四组，全局快捷键只支持一组";
constexpr const char* NO_MODIFIER = "第一组请包含 Ctrl、Super 或 Alt";
constexpr const char* HOTKEY_CLASH = "与全局快速新建快捷键冲突，请先修改全局快捷键";
constexpr const char* RESERVED = "Ctrl+Alt+Space 用于全局打开上次的文档，请选择其他组合";
constexpr const char* EMPTY_HOTKEY = "请使用开关关闭全局快捷键";

gui::Error fail(const char* message) {
  return gui::error(std::string(settings::localized(message)));
}

// The size test has to come first, because std::equal reads a.size() elements from b. An empty
// sequence is a prefix of every other one.
bool prefix_of(const std::vector<gui::Keystroke>& a, const std::vector<gui::Keystroke>& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}
// Two sequences clash when one begins with the other: "cmd-k" clashes with "cmd-k cmd-s", while
// "cmd-k cmd-s" and "cmd-k cmd-d" can live side by side. An empty sequence would clash with
// everything, so callers rule it out first.
bool clash(const std::vector<gui::Keystroke>& a, const std::vector<gui::Keystroke>& b) {
  return prefix_of(a, b) || prefix_of(b, a);
}

const std::string& action_name(const gui::KeyBinding& b) {
  return b.action.name();
}

// Works on a map in memory, whereas global_key() reads the file again.
std::string current_hotkey(const Custom& custom) {
  auto it = custom.find(std::string(GLOBAL));
  return it != custom.end() ? it->second : std::string(DEFAULT_HOTKEY);
}

// An unreadable file, one over the limit and a malformed one all give nothing; init() then starts
// without changes and global_key() falls back to the default hotkey.
std::optional<Custom> read_file() {
  auto bytes = store::read_bounded(path(), MAX_FILE_BYTES, store::Links::Refuse);
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

// One object whose members all hold strings, each key once.
class Reader final : public nlohmann::json_sax<json> {
 public:
  // A callback that returns false stops the parse, so each kind of value the format does not allow
  // simply refuses. Members parsed before the stop stay in `out`, which parse() therefore drops on
  // failure.
  explicit Reader(Custom& out) : out_(out) {}
  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool string(string_t& v) override {
    // Depth 0 here means the whole document is a bare string.
    if (depth_ != 1) return false;
    out_[key_] = std::move(v);
    return true;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    // Refuses an object nested as a value, so the depth is never more than 1.
    if (depth_ != 0 || started_) return false;
    started_ = true;
    depth_ = 1;
    return true;
  }
  bool key(string_t& k) override {
    // An earlier member is already in the map once its value has been read, so {"a": "x", "a":
    // "y"} fails at the second "a" instead of letting the last one win.
    if (out_.count(k)) return false;
    key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return false; }
  bool end_array() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  Custom& out_;
  // Name of the member whose value is expected next.
  std::string key_;
  int depth_ = 0;
  bool started_ = false;
};

// Chinese and other non-ASCII text stays as UTF-8, and an invalid byte becomes U+FFFD; the strict
// handler would throw instead.
std::string json_text(std::string_view s) {
  return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::optional<Info> info(std::string_view action) {
  // For "editor::Bold" the last separator is at 6 and the short name starts at 8. Actions of
  // different namespaces that end in the same name share one row.
  size_t at = action.rfind("::");
  std::string_view short_name = at == std::string_view::npos ? action : action.substr(at + 2);
  for (const ActionRow& r : ACTIONS)
    if (r.name == short_name) return Info{settings::chinese_of(r.key), r.group, settings::localize(r.key, true)};
  return std::nullopt;
}

std::filesystem::path path() {
  return store::Store::root_dir() / "shortcuts.json";
}

// In "cmd-k  cmd-s" the first space closes the piece 0 to 5, the second yields an empty piece that
// is skipped, and the end of the text closes 7 to 12. The first piece that does not parse decides
// the error, and later ones are not tried.
gui::Result<std::vector<gui::Keystroke>> sequence(std::string_view text) {
  std::vector<gui::Keystroke> out;
  std::optional<std::string> failure;
  auto piece = [&](int32_t from, int32_t to) {
    if (to <= from || failure) return;
    auto k = gui::Keystroke::parse(text.substr(size_t(from), size_t(to - from)));
    if (k)
      out.push_back(std::move(*k));
    else
      failure = k.error();
  };
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t len = static_cast<int32_t>(text.size());
  int32_t start = 0;
  for (int32_t i = 0; i < len;) {
    int32_t at = i;
    UChar32 c;
    // Moves i past one code point. Ill-formed bytes give a negative c, which never counts as white
    // space, so they stay in their piece for Keystroke::parse() to judge.
    U8_NEXT(s, i, len, c);
    if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
      piece(start, at);
      start = i;
    }
  }
  piece(start, len);
  if (failure) return gui::error(*failure);
  return out;
}

// When an action has several default bindings, the first registered one speaks for it. The two
// fixed answers come before the search, so they hold whatever is bound; an action with no binding
// gives the empty text.
std::string default_key(const std::vector<gui::KeyBinding>& defaults, std::string_view action) {
  if (action == GLOBAL) return std::string(DEFAULT_HOTKEY);
  if (action.ends_with("::NewDoc")) return "cmd-n";
  for (const auto& b : defaults)
    if (action_name(b) == action) return b.sequence();
  return {};
}

std::optional<Custom> parse(std::string_view bytes) {
  // A leading UTF-8 byte order mark makes the file malformed; it is tested before the parser sees
  // the bytes.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  Custom out;
  Reader reader(out);
  if (!store::sax_parse_json(bytes, &reader))
    return std::nullopt;
  return out;
}

// The map's byte order gives the same text for the same content, one member per line, in a form
// parse() accepts.
std::string serialize(const Custom& custom) {
  if (custom.empty()) return "{}";
  std::string out = "{\n";
  size_t i = 0;
  for (const auto& [k, v] : custom) {
    out += "  " + json_text(k) + ": " + json_text(v);
    // The last member gets no comma: with two members, i is 1 after the first and 2 after the
    // second.
    out += ++i < custom.size() ? ",\n" : "\n";
  }
  out += "}";
  return out;
}

gui::Result<void> write(const Custom& custom) {
  if (auto st = store::write_atomic(path(), serialize(custom)); !st)
    return gui::error(settings::diagnostic(st.message()));
  return {};
}

std::string global_key() {
  if (auto custom = read_file()) {
    auto it = custom->find(std::string(GLOBAL));
    // Returned as stored, even when empty and without checking that it parses.
    if (it != custom->end()) return it->second;
  }
  return std::string(DEFAULT_HOTKEY);
}

void init(gui::App& app) {
  // Has to be copied before rebuild() clears the bindings. A second init() would take the user's
  // own keys for defaults.
  std::vector<gui::KeyBinding> defaults = app.key_bindings();
  app.set_global(Shortcuts{std::move(defaults), read_file().value_or(Custom{})});
  rebuild(app);
}

void rebuild(gui::App& app) {
  const Shortcuts& g = app.global<Shortcuts>();
  // Refreshed from the global each time, so the copy follows every change that ends in a rebuild.
  CUSTOM.write([&](Custom& c) { c = g.custom; });
  std::vector<gui::KeyBinding> list;
  list.reserve(g.defaults.size());
  for (const auto& b : g.defaults) {
    auto it = g.custom.find(action_name(b));
    if (it == g.custom.end()) {
      list.push_back(b);
      continue;
    }
    // The empty text takes the keys away: the binding is left out, not reset to its default.
    if (it->second.empty()) continue;
    // Keys the framework refuses leave the default binding in place.
    auto strokes = sequence(it->second);
    std::optional<gui::KeyBinding> custom;
    // Each default binding of an action is replaced separately and keeps its own context, so an
    // action bound in two contexts gets the new keys in both.
    if (strokes && !strokes->empty()) {
      auto parsed =
          gui::KeyBinding::parse(gui::keystrokes_to_string(*strokes), b.action, b.context);
      if (parsed) custom = std::move(*parsed);
    }
    list.push_back(custom ? std::move(*custom) : b);
  }
  // The list holds the whole key table, untouched defaults included, so the old one goes first;
  // otherwise replaced and removed keys would remain bound.
  app.clear_key_bindings();
  app.bind_keys(std::move(list));
}

std::vector<Row> rows(gui::App& app) {
  if (!app.has_global<Shortcuts>()) return {};
  const Shortcuts& g = app.global<Shortcuts>();
  struct Listed {
    int group;
    Row row;
  };
  std::vector<Listed> listed;
  std::set<std::string_view> seen;
  for (const auto& b : g.defaults) {
    const std::string& name = action_name(b);
    auto row = info(name);
    // Only the first binding of an action makes a row. The set holds views of names owned by
    // g.defaults, which does not change during the loop.
    if (!row || !seen.insert(name).second) continue;
    auto it = g.custom.find(name);
    std::string keys = it != g.custom.end() ? it->second : default_key(g.defaults, name);
    listed.push_back({row->group, Row{name, std::string(settings::pick(row->chinese, row->english)),
                                      std::move(keys)}});
  }
  // Stability keeps the registration order inside each group.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const Listed& a, const Listed& b) { return a.group < b.group; });
  std::vector<Row> out;
  out.reserve(listed.size() + 1);
  out.push_back(Row{std::string(GLOBAL),
                    settings::localized("全局快速新建笔记窗口"), global_key()});
  for (auto& l : listed) out.push_back(std::move(l.row));
  return out;
}

std::vector<std::string> conflicts(const Shortcuts& g, std::string_view action,
                                   std::string_view keys) {
  std::vector<std::string> out;
  auto wanted = sequence(keys);
  // Keys that do not parse take nothing over; change() has already refused them by the time it
  // asks.
  if (!wanted) return out;
  // A context of the action's own bindings; nothing stands for "no context".
  std::vector<std::optional<std::string>> contexts;
  for (const auto& b : g.defaults)
    if (action_name(b) == action) contexts.push_back(b.context);
  const bool global = action == GLOBAL;
  for (const auto& b : g.defaults) {
    const std::string& name = action_name(b);
    if (name == action || std::find(out.begin(), out.end(), name) != out.end()) continue;
    // The global hotkey is tested against every binding. For other actions, those in the table are
    // tested whatever their context, and the rest only where they share a context with the changed
    // one.
    bool tested = global || info(name) ||
                  std::find(contexts.begin(), contexts.end(), b.context) != contexts.end();
    if (!tested) continue;
    // What counts is what the action has now: a user's text replaces the default strokes, so a
    // default that was changed away no longer conflicts.
    auto it = g.custom.find(name);
    auto theirs = it != g.custom.end() ? sequence(it->second)
                                       : gui::Result<std::vector<gui::Keystroke>>(b.keystrokes);
    if (!theirs) continue;
    if (!wanted->empty() && !theirs->empty() && clash(*wanted, *theirs)) out.push_back(name);
  }
  return out;
}

// Works on a copy of the map and returns at the first broken rule, before anything outside has
// been touched. The steps with outside effects come last: hotkey, file, global, bindings.
gui::Result<void> change(std::string_view action, std::optional<std::string_view> keys,
                         gui::App& app) {
  if (!app.has_global<Shortcuts>()) return gui::error("shortcuts are not loaded");
  const Shortcuts& g = app.global<Shortcuts>();
  const bool global = action == GLOBAL;
  Custom working = g.custom;
  // A reset passes through the same rules as typed keys, so it too can fail or take keys from
  // other actions.
  const std::string text = keys ? std::string(*keys) : default_key(g.defaults, action);
  auto strokes = sequence(text);
  if (!strokes) return gui::error(strokes.error());
  if (!strokes->empty()) {
    if (strokes->size() > (global ? 1u : 4u)) return fail(TOO_MANY);
    // Only the first stroke needs a modifier, and Shift does not count: "cmd-k s" passes,
    // "shift-a" does not.
    const gui::Modifiers& m = strokes->front().mods;
    if (!m.command && !m.control && !m.alt) return fail(NO_MODIFIER);
    if (!global) {
      auto hotkey = sequence(current_hotkey(g.custom));
      if (!hotkey) return gui::error(hotkey.error());
      // With the hotkey at "alt-space", an application sequence that merely starts with that
      // stroke is refused as well.
      if (!hotkey->empty() && clash(*strokes, *hotkey)) return fail(HOTKEY_CLASH);
    }
    auto reserved = sequence(LAST_DOCUMENT_KEY);
    if (reserved && clash(*strokes, *reserved)) return fail(RESERVED);
  } else if (global) {
    return fail(EMPTY_HOTKEY);
  }
  // The losing actions get the empty text, which unbinds them; erasing their entries would bring
  // their default keys back.
  for (const std::string& name : conflicts(g, action, text)) working[name] = "";
  // Only differences are stored, so choosing the default text removes the entry.
  if (text == default_key(g.defaults, action))
    working.erase(std::string(action));
  else
    working[std::string(action)] = text;
  const std::string previous_hotkey = current_hotkey(g.custom);
  const bool hotkey_on = global && settings::prefs().quick_hotkey;
  // Registered before the file is written, so that a refused hotkey leaves the file as it was.
  // While the preference is off the keys are only stored.
  if (hotkey_on)
    if (auto r = quick_note::set_hotkey(text, app); !r) return r;
  if (auto w = write(working); !w) {
    // Puts the old hotkey back so that the registration matches the unchanged file; the write
    // error is the one reported.
    if (hotkey_on) (void)quick_note::set_hotkey(previous_hotkey, app);
    return w;
  }
  // g refers to this same global, so everything that needs the old map has to be done by now.
  // rebuild() reads the new one.
  app.update_global<Shortcuts>([&](Shortcuts& s, gui::App&) { s.custom = std::move(working); });
  rebuild(app);
  app.refresh_windows();
  return {};
}

}  // namespace shortcuts
