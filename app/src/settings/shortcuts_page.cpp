// The Shortcuts page and the recorder of new key sequences.
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>

#include "base/localize.h"
#include "prefs/prefs.h"
#include "shortcuts/global_hotkey.h"
#include "settings/view.h"
#include "settings/widgets.h"
#include "shortcuts/shortcuts.h"
#include "base/utf8.h"

namespace settings {

using gui::px;

namespace {

// Trimmed of Unicode white space and lower-cased in full.
std::string query_form(std::string_view s) {
  // Two byte offsets close in from both ends, each step moving by one whole UTF-8 character. A
  // string of nothing but white space ends with from == to and gives an empty query, which
  // shortcut_settings takes as no filter.
  size_t from = 0, to = s.size();
  while (from < to) {
    auto d = ui::utf8::decode(s, from);
    if (!u_hasBinaryProperty(UChar32(d.cp), UCHAR_WHITE_SPACE)) break;
    from += d.len;
  }
  while (to > from) {
    // Walks back over continuation bytes (10xxxxxx) to the first byte of the last character,
    // because decode has to start there. For a trailing U+3000, bytes E3 80 80, start moves back
    // two bytes and to then drops by three.
    size_t start = to - 1;
    while (start > from && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    auto d = ui::utf8::decode(s, start);
    if (!u_hasBinaryProperty(UChar32(d.cp), UCHAR_WHITE_SPACE)) break;
    to = start;
  }
  return lower(s.substr(from, to - from));
}

// An empty list gives an empty string; {"ctrl-k", "ctrl-s"} gives "ctrl-k ctrl-s", the form handed
// to shortcuts::change.
std::string join(const std::vector<std::string>& strokes) {
  std::string out;
  for (const auto& s : strokes) out += (out.empty() ? "" : " ") + s;
  return out;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

gui::Div message(std::string text, float line_height) {
  return gui::div().text_size(12).line_height(line_height).text_color(look::danger()).child(std::move(text));
}

// The groups of the page, in the order of shortcuts::Info::group.
constexpr std::array<const char*, 5> CATEGORIES{{"应用与窗口", "文档", "shortcut group\004编辑", "文字样式", "段落与块"}};

// Caret keys that cannot be changed here, with the keys a Linux hand tries. The editor's
// table gives Ctrl+← / Ctrl+→ the line's start and end, which the list says.
struct CaretKeys {
  const char* zh;
  std::string_view keys;
};
// Text for display and search only. No binding is read from here, so a change to the real caret
// keys has to be repeated in this table.
constexpr CaretKeys CARET_KEYS[] = {
    {"到文档开头 / 结尾", "Ctrl+Home / Ctrl+End,  Ctrl+↑ / Ctrl+↓"},
    {"向上 / 向下翻一屏", "PageUp / PageDown"},
    {"按词移动", "Alt+← / Alt+→"},
    {"到行首 / 行尾", "Home / End,  Ctrl+← / Ctrl+→"},
};

// A titled card of rows, each parted from the next by a hairline.
gui::Div shortcut_group(gui::ElementId id, std::string title, std::vector<gui::AnyElement> rows) {
  auto card = gui::div().w_full().flex().flex_col().border(1).border_color(look::black(0.08f)).rounded(12).overflow_hidden();
  const size_t n = rows.size();
  for (size_t i = 0; i < n; ++i) {
    auto wrap = gui::div().w_full().flex().flex_col();
    // The last row gets no line, as the card's own border closes it.
    if (i + 1 < n) wrap = std::move(wrap).border_b(1).border_color(look::black(0.045f));
    card = std::move(card).child(std::move(wrap).child(std::move(rows[i])));
  }
  return gui::div()
      .id(std::move(id))
      .flex()
      .flex_col()
      .gap(8)
      .child(gui::div().px_(4).text_size(13).font_weight(600).line_height(18).text_color(look::group_title()).child(std::move(title)))
      .child(std::move(card));
}

}  // namespace

// The root locale keeps the result independent of the system language. Under Turkish rules
// "Insert" would become "ınsert", and a search for "insert" would miss it. Both sides of the
// search, query_form and matches, have to go through this function.
std::string lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size()))).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// ---- recording ----

void start_recording(Host& host, std::string action) {
  // Ends a recording that may be running in another row. This has to come first: the cancel
  // rebuilds the key bindings and may register the global hotkey again, which would undo the two
  // calls below.
  cancel_shortcut_recording(host);
  State& st = host.settings_state();
  st.recording = std::move(action);
  st.shortcut_error.reset();
  // During recording neither the global hotkey nor the app's own bindings may act on the keys
  // pressed, so both are switched off. cancel_shortcut_recording brings them back.
  quick_note::suspend_hotkey();
  host.focus_self();
  host.app().clear_key_bindings();
  host.notify();
}

// Returns true when the key was consumed. While st.recording is set that holds for every key, even
// one that adds nothing, so that no keystroke reaches the rest of the window.
bool record_shortcut(Host& host, const gui::KeyDownEvent& event) {
  State& st = host.settings_state();
  if (!st.recording) return false;
  host.window().stop_propagation();
  // Auto-repeat would otherwise fill the sequence with copies of one stroke, or let a held
  // Backspace wipe it.
  if (event.is_held) return true;
  const gui::Keystroke& k = event.keystroke;
  const gui::Modifiers& m = k.mods;
  // Enter, Backspace and Escape steer the recorder only when bare, so they cannot be recorded that
  // way, not even as a later stroke. Ctrl+Enter is not plain and is recorded like other keys.
  const bool plain = !m.function && !m.control && !m.alt && !m.command && !m.shift;
  if (plain && k.key == "enter") {
    save_recorded_shortcut(host);
    return true;
  }
  if (plain && k.key == "backspace") {
    if (!st.recorded_keys.empty()) st.recorded_keys.pop_back();
    st.shortcut_error.reset();
    host.notify();
    return true;
  }
  if (plain && k.key == "escape") {
    cancel_shortcut_recording(host);
    host.notify();
    return true;
  }
  // A modifier pressed alone is swallowed. Ctrl on the way to Ctrl+K thus adds no stroke, and an
  // error on show stays until a real key follows.
  static constexpr std::string_view MODIFIER_KEYS[] = {"fn",      "alt",      "cmd",     "ctrl",
                                                       "shift",   "control",  "platform", "function"};
  for (auto name : MODIFIER_KEYS)
    if (k.key == name) return true;
  st.shortcut_error.reset();
  const std::string& action = *st.recording;
  // Only the first stroke needs Ctrl, Alt or the command key; Shift or fn alone is not enough,
  // since such a binding would get in the way of typing. Once "ctrl-k" is recorded, a bare "s" is
  // accepted as the second stroke.
  if (!(m.control || m.alt || m.command) && st.recorded_keys.empty()) {
    st.shortcut_error = {action, std::string(localized("第一组请包含 Ctrl、Super 或 Alt"))};
  } else if (st.recorded_keys.size() >= (action == "global" ? 1u : 4u)) {
    // The limit is tested before the push, so "global" holds at most one stroke and other actions
    // four. A fifth stroke leaves the four as they are and only sets this error.
    st.shortcut_error = {action, std::string(localized("已达到组合键上限，请保存或按退格修改"))};
  } else {
    gui::Keystroke stroke{k.mods, k.key, {}};
    st.recorded_keys.push_back(stroke.to_string());
  }
  host.notify();
  return true;
}

// Reached by Enter and by the save link. With no stroke recorded it does nothing and the recording
// goes on; an empty sequence is not taken as a wish to remove the shortcut.
void save_recorded_shortcut(Host& host) {
  State& st = host.settings_state();
  if (!st.recording || st.recorded_keys.empty()) return;
  const std::string action = *st.recording;
  auto r = shortcuts::change(action, join(st.recorded_keys), host.app());
  if (r) {
    cancel_shortcut_recording(host);
    st.shortcut_error.reset();
  } else {
    // A refused change keeps the recording open with its strokes, so the user can correct them
    // with Backspace. The bindings are cleared once more because recording relies on there being
    // none.
    st.shortcut_error = {action, r.error()};
    host.app().clear_key_bindings();
  }
  host.notify();
}

void cancel_shortcut_recording(Host& host) { cancel_shortcut_recording(host.settings_state(), host.app()); }

// Strokes are dropped in any case; the rest runs only if a recording was under way, so callers can
// use this first without a check. It asks for no redraw, which is left to the caller's notify().
void cancel_shortcut_recording(State& st, gui::App& app) {
  st.recorded_keys.clear();
  if (!st.recording) return;
  st.recording.reset();
  shortcuts::rebuild(app);
  // The counterpart of suspend_hotkey() in start_recording. With the preference off the hotkey
  // stays unregistered.
  if (prefs().quick_hotkey) quick_note::register_hotkeys(app);
}

namespace {

// An empty keys text leaves the action without a shortcut, while nullopt returns it to its
// default. The action must not refer to the string in st.recording, because the cancel destroys
// that before shortcuts::change reads it.
void change_one(Host& host, const std::string& action, std::optional<std::string_view> keys) {
  cancel_shortcut_recording(host);
  State& st = host.settings_state();
  auto r = shortcuts::change(action, keys, host.app());
  if (r)
    st.shortcut_error.reset();
  else
    st.shortcut_error = {action, r.error()};
}

}  // namespace

void clear_shortcut(Host& host, const std::string& action) {
  change_one(host, action, std::string_view());
  host.notify();
}

void reset_shortcut(Host& host, const std::string& action) {
  change_one(host, action, std::nullopt);
  shortcuts::rebuild(host.app());
  host.notify();
}

void reset_all_shortcuts(Host& host) {
  cancel_shortcut_recording(host);
  gui::App& app = host.app();
  State& st = host.settings_state();
  if (!app.has_global<shortcuts::Shortcuts>()) return;
  const shortcuts::Shortcuts& g = app.global<shortcuts::Shortcuts>();
  // The new table starts empty instead of having entries erased: an action missing from it falls
  // back to its default. Only the user's "global" entry is carried over.
  shortcuts::Custom fresh;
  if (auto it = g.custom.find("global"); it != g.custom.end()) fresh.emplace(it->first, it->second);
  const std::string hotkey = fresh.count("global") ? fresh.at("global") : "alt-space";
  shortcuts::Shortcuts probe{g.defaults, fresh};
  // A returning default may collide with the kept global key. Such an action gets an empty entry,
  // meaning no shortcut: with "ctrl-n" as the global key, an action whose default is "ctrl-n" ends
  // up unbound.
  for (const std::string& name : shortcuts::conflicts(probe, "global", hotkey)) fresh[name] = "";
  // The table is written first and taken over in memory only if that worked, so a failure leaves
  // the running one as it was. The empty action name marks an error of the whole page, shown at
  // its top.
  if (auto r = shortcuts::write(fresh); !r) {
    st.shortcut_error = {"", r.error()};
  } else {
    app.global<shortcuts::Shortcuts>().custom = std::move(fresh);
    st.shortcut_error.reset();
  }
  shortcuts::rebuild(app);
  app.refresh_windows();
  host.notify();
}

// ---- the page ----

gui::AnyElement shortcut_recorder(Host& host) {
  // Conflicts are worked out again on each draw, so the warning follows the strokes as they are
  // added or taken back.
  const State& st = host.settings_state();
  const std::string action = st.recording.value_or("");
  const std::string sequence = join(st.recorded_keys);
  std::vector<std::string> labels;
  if (host.app().has_global<shortcuts::Shortcuts>())
    for (const std::string& name :
         shortcuts::conflicts(host.app().global<shortcuts::Shortcuts>(), action, sequence)) {
      auto i = shortcuts::info(name);
      labels.push_back(i ? std::string(pick(i->chinese, i->english)) : name);
    }
  auto panel = gui::div().id("shortcut-recorder").flex().flex_col().gap(6).py(6);
  auto line = [](std::string text) {
    return gui::div().text_size(12).text_color(look::secondary()).child(std::move(text));
  };
  panel = std::move(panel).child(line(std::string(
      action == "global"
          ? localized("按下组合键，回车保存 · Esc 取消 · 退格重录")
          : localized("连续输入最多四组，回车保存 · Esc 取消 · 退格修改"))));
  if (!labels.empty()) {
    std::string text(localized("保存后将取消以下快捷键绑定："));
    for (size_t i = 0; i < labels.size(); ++i) text += (i ? "、" : "") + labels[i];
    panel = std::move(panel).child(line(std::move(text)));
  }
  auto links = gui::div().flex().items_center().gap(8);
  // Appears with the first stroke, in line with the guard in save_recorded_shortcut.
  if (!st.recorded_keys.empty())
    links = std::move(links).child(
        link_button("shortcut-save", localized("保存")).on_click(click_on_host(host, [](Host& h) { save_recorded_shortcut(h); })));
  links = std::move(links).child(link_button("shortcut-cancel", localized("取消")).on_click(click_on_host(host, [](Host& h) {
    cancel_shortcut_recording(h);
    h.notify();
  })));
  return gui::AnyElement(std::move(panel).child(std::move(links)));
}

gui::AnyElement shortcut_actions(Host& host) {
  // A custom "global" key alone does not count: reset_all_shortcuts keeps it, so the link would
  // have nothing to reset.
  bool any = false;
  if (host.app().has_global<shortcuts::Shortcuts>())
    for (const auto& [name, keys] : host.app().global<shortcuts::Shortcuts>().custom)
      if (name != "global") any = true;
  auto out = gui::div().flex().items_center().gap(8);
  if (any)
    out = std::move(out).child(link_button("shortcuts-reset-all", localized("全部恢复默认"))
                                   .on_click(click_on_host(host, [](Host& h) { reset_all_shortcuts(h); })));
  auto search = gui::div()
                    .id("shortcut-search-box")
                    .w(px(200))
                    .h(px(28))
                    .px_(8)
                    .flex()
                    .items_center()
                    .gap(6)
                    .rounded(8)
                    .bg(look::black(0.045f))
                    .child(look::icon_el("search", look::icon(), 14))
                    .child(gui::div().flex_1().min_w(px(0)).child(host.shortcut_search()));
  return gui::AnyElement(std::move(out).child(std::move(search)));
}

gui::AnyElement shortcut_settings(Host& host) {
  gui::App& app = host.app();
  const State& st = host.settings_state();
  const std::string query = query_form(host.shortcut_search().read(app).text);
  shortcuts::Custom custom;
  if (app.has_global<shortcuts::Shortcuts>()) custom = app.global<shortcuts::Shortcuts>().custom;
  // True if at least one text contains the query as a plain substring. With " CTRL " typed, query
  // is "ctrl" and a row with the keys "ctrl-s" stays.
  auto matches = [&](std::initializer_list<std::string_view> texts) {
    if (query.empty()) return true;
    for (auto t : texts)
      if (contains(lower(t), query)) return true;
    return false;
  };

  std::array<std::vector<gui::AnyElement>, 5> groups;
  for (const shortcuts::Row& r : shortcuts::rows(app)) {
    if (r.action == "global") continue;
    auto info = shortcuts::info(r.action);
    // Without an info entry there is neither a name to search nor a group to put the row in.
    if (!info) continue;
    const std::string shown = shortcuts::pretty(r.keys);
    if (!matches({info->chinese, info->english, shown, r.keys})) continue;
    const bool recording = st.recording == r.action;
    const bool customised = custom.count(r.action) != 0;
    auto main = gui::div().flex().items_center().min_h(px(28)).gap(12).child(
        gui::div().flex_1().min_w(px(0)).text_size(13).line_height(20).child(r.label));
    // The reset and remove links give way while the row is recorded. Their handlers run after this
    // loop has ended, so each holds its own copy of the action name.
    if (customised && !recording)
      main = std::move(main).child(gui::div()
                                       .id("reset-" + r.action)
                                       .flex_none()
                                       .h(px(26))
                                       .px_(8)
                                       .flex()
                                       .items_center()
                                       .rounded(7)
                                       .cursor_pointer()
                                       .text_size(12)
                                       .text_color(look::accent())
                                       .hover([](gui::StyleRefinement& s) { s.bg(look::black(0.045f)); })
                                       .child(std::string(localized("shortcut\004恢复默认")))
                                       .on_click(click_on_host(host, [a = r.action](Host& h) { reset_shortcut(h, a); })));
    // The link is hidden by opacity rather than left out, so it keeps its place and the row does
    // not shift on hover.
    if (!r.keys.empty() && !recording)
      main = std::move(main).child(link_button("clear-" + r.action, localized("移除"))
                                       .opacity(0)
                                       .group_hover("shortcut-row", [](gui::StyleRefinement& s) { s.opacity(1); })
                                       .on_click(click_on_host(host, [a = r.action](Host& h) { clear_shortcut(h, a); })));
    main = std::move(main).child(keycap(r.action, recording ? join(st.recorded_keys) : r.keys, recording)
                                     .on_click(click_on_host(host, [a = r.action](Host& h) { start_recording(h, a); })));
    auto row_el = gui::div().group("shortcut-row").w_full().flex().flex_col().px_(16).py(7).gap(2).child(std::move(main));
    if (recording) row_el = std::move(row_el).child(shortcut_recorder(host));
    if (st.shortcut_error && st.shortcut_error->first == r.action)
      row_el = std::move(row_el).child(message(st.shortcut_error->second, 17));
    // The clamp keeps the index inside the array: a group of 7 lands in the last one, -1 in the
    // first. The 4 has to follow the size of groups and CATEGORIES.
    groups[size_t(std::clamp(info->group, 0, 4))].emplace_back(std::move(row_el));
  }

  const Preferences p = prefs();
  const std::string hotkey = shortcuts::global_key();
  // The two global rows are shown together: a match on either brings up both.
  const bool global_shown =
      matches({"快速新建笔记", settings::localize("快速新建笔记", true), shortcuts::pretty(hotkey)}) ||
      matches({"打开上次使用的文档", settings::localize("打开上次使用的文档", true), "ctrl+alt+space"});

  auto page = gui::div().id("shortcuts-page").w_full().flex().flex_col().gap(28);
  if (st.shortcut_error && st.shortcut_error->first.empty())
    page = std::move(page).child(message(st.shortcut_error->second, 18).px_(4));
  if (global_shown) {
    const bool recording = st.recording == "global";
    auto first = gui::div().w_full().px_(16).py(10).flex().items_center().gap(12).child(
        gui::div().flex_1().min_w(px(0)).text_size(13).line_height(20).child(std::string(localized("快速新建笔记"))));
    // "alt-space" stands for the default here as in reset_all_shortcuts; the two have to agree.
    if (p.quick_hotkey && hotkey != "alt-space" && !recording)
      first = std::move(first).child(link_button("global-reset", localized("shortcut\004恢复默认"))
                                         .on_click(click_on_host(host, [](Host& h) { reset_shortcut(h, "global"); })));
    if (p.quick_hotkey)
      first = std::move(first).child(keycap("global-key", recording ? join(st.recorded_keys) : hotkey, recording)
                                         .on_click(click_on_host(host, [](Host& h) { start_recording(h, "global"); })));
    // The click flips the value stored at that moment, not the copy p taken when the page was
    // drawn.
    first = std::move(first).child(switch_("pref-hotkey", p.quick_hotkey).on_click(click_on_host(host, [](Host& h) {
      h.set_pref([](Preferences& r) { r.quick_hotkey = !r.quick_hotkey; });
    })));
    auto second = gui::div()
                      .w_full()
                      .px_(16)
                      .py(10)
                      .flex()
                      .items_center()
                      .gap(12)
                      .child(gui::div().flex_1().min_w(px(0)).text_size(13).line_height(20).child(
                          std::string(localized("打开上次使用的文档"))))
                      .child(gui::div().text_size(13).text_color(look::secondary()).child(std::string("Ctrl+Alt+Space")));
    std::vector<gui::AnyElement> rows;
    rows.emplace_back(std::move(first));
    rows.emplace_back(std::move(second));
    auto section = gui::div().id("shortcuts-global").flex().flex_col().gap(8).child(
        group(std::string(localized("全局")), std::move(rows)));
    if (recording) section = std::move(section).child(shortcut_recorder(host));
    // An error from recording or changing the key goes before a registration error, which is shown
    // only while the hotkey is switched on.
    if (st.shortcut_error && st.shortcut_error->first == "global")
      section = std::move(section).child(message(st.shortcut_error->second, 18).px_(4));
    else if (p.quick_hotkey)
      if (auto e = quick_note::hotkey_error()) section = std::move(section).child(message(*e, 18).px_(4));
    page = std::move(page).child(std::move(section));
  }
  bool any_row = false;
  for (const auto& g : groups) any_row = any_row || !g.empty();
  if (!any_row && !global_shown)
    page = std::move(page).child(gui::div()
                                     .id("shortcuts-none")
                                     .py(40)
                                     .flex()
                                     .justify_center()
                                     .text_size(13)
                                     .text_color(look::secondary())
                                     .child(std::string(localized("没有匹配的快捷键"))));
  for (size_t c = 0; c < groups.size(); ++c) {
    // A group emptied by the search goes together with its title. The index c is also part of the
    // element id, so a group keeps its id when others are filtered out.
    if (groups[c].empty()) continue;
    page = std::move(page).child(
        shortcut_group(gui::ElementId("shortcut-group", int64_t(c)), std::string(localized(CATEGORIES[c])),
                       std::move(groups[c])));
  }
  std::vector<gui::AnyElement> caret_rows;
  for (const CaretKeys& k : CARET_KEYS) {
    if (!matches({k.zh, settings::localize(k.zh, true), k.keys})) continue;
    caret_rows.emplace_back(gui::div()
                                .w_full()
                                .px_(16)
                                .py(7)
                                .min_h(px(42))
                                .flex()
                                .items_center()
                                .gap(12)
                                .child(gui::div().flex_1().min_w(px(0)).text_size(13).line_height(20).child(label(k.zh)))
                                .child(gui::div().flex_none().text_size(13).text_color(look::secondary()).child(std::string(k.keys))));
  }
  // The note is added to the Div that shortcut_group returns, so it sits below the card and goes
  // with it when no caret row matches.
  if (!caret_rows.empty())
    page = std::move(page).child(
        shortcut_group("shortcut-caret-keys", label("光标移动"), std::move(caret_rows))
            .child(gui::div().px_(4).text_size(12).line_height(18).text_color(look::secondary()).child(label(
                "按住 Shift 可同时选中。编辑器的按键表把 Ctrl+← / Ctrl+→ 留给行首和行尾，按词移动请用 Alt+← / Alt+→"))));
  return gui::AnyElement(std::move(page));
}

}  // namespace settings
