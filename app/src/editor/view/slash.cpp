// The slash items, turn-into items and code languages, and the filters over them.
#include "editor/view/slash.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <uuid/uuid.h>

#include <algorithm>

#include "base/localize.h"
#include "editor/view/editor.h"
#include "base/utf16.h"
#include "model/lang.h"
#include "shortcuts/shortcuts.h"
#include "themes/colors.h"

namespace editor::menus {

using SK = SlashKind;

// The position of a row matters: slash_results tests rows by number, so inserting or moving one
// means updating those tests. The task item sits at rows 8 and 14 and the callout at 11 and 19,
// once in each of two groups, and slash_results decides when the first copy shows. The number
// after the keywords is an index into SLASH_GROUPS.
const std::vector<SlashItem> SLASH_ITEMS = {
    {"文本", "type", {"正文", "文字", "text", "zhengwen", "zw", "wenben", "wb", "wenzi", "wz"}, 0, &colors::block_icon_text, SK::Text},
    {"一级标题", "heading-1", {"yijibiaoti", "yjbt", "大标题", "标题1", "heading1", "header1", "h1"}, 0, &colors::block_icon_text, SK::heading(1)},
    {"二级标题", "heading-2", {"erjibiaoti", "ejbt", "中标题", "标题2", "heading2", "header2", "h2"}, 0, &colors::block_icon_text, SK::heading(2)},
    {"三级标题", "heading-3", {"sanjibiaoti", "sjbt", "小标题", "标题3", "heading3", "header3", "h3"}, 0, &colors::block_icon_text, SK::heading(3)},
    {"四级标题", "heading-4", {"sijibiaoti", "sjbt", "标题4", "heading4", "header4", "h4"}, 0, &colors::block_icon_text, SK::heading(4)},
    {"五级标题", "heading-5", {"wujibiaoti", "wjbt", "标题5", "heading5", "header5", "h5"}, 0, &colors::block_icon_text, SK::heading(5)},
    {"有序列表", "list-ordered", {"youxuliebiao", "yxlb", "numbered", "ordered", "list"}, 0, &colors::block_icon_list, SK::Ordered},
    {"无序列表", "list", {"wuxuliebiao", "wxlb", "bullet", "unordered", "list"}, 0, &colors::block_icon_list, SK::Bullet},
    {"任务", "todo", {"todo", "renwu", "rw"}, 0, &colors::block_icon_list, SK::Todo},
    {"代码块", "braces", {"code", "daimakuai", "dmk"}, 0, &colors::block_icon_code, SK::Code},
    {"引用", "quote", {"quote", "yinyong", "yy", "cite"}, 0, &colors::block_icon_text, SK::Quote},
    {"高亮块", "callout", {"callout", "gaoliangkuai", "glk", "highlight"}, 0, &colors::block_icon_callout, SK::Callout},
    {"分隔线", "divider", {"分割线", "divider", "fengexian", "fgx", "line"}, 0, &colors::block_icon_callout, SK::Divider},
    {"链接", "link", {"lianjie", "lj", "link", "url", "hyperlink"}, 0, &colors::block_icon_text, SK::Link},
    {"任务", "todo", {"todo", "renwu", "rw"}, 1, &colors::block_icon_list, SK::Todo},
    {"图片", "image", {"image", "tupian", "tp"}, 1, &colors::block_icon_image, SK::Image},
    {"视频或文件", "paperclip",
     {"视频", "文件", "附件", "shipinhuowenjian", "sphwj", "shipin", "wenjian", "fujian", "file", "video", "attachment"},
     1, &colors::block_icon_file, SK::File},
    {"表格", "table", {"table", "biaoge", "bg"}, 1, &colors::block_icon_table, SK::Table},
    {"分栏", "columns-2", {"column", "fenlan", "fl", "grid", "buju"}, 1, &colors::block_icon_list, SK::Columns},
    {"高亮块", "callout", {"callout", "gaoliangkuai", "glk", "highlight"}, 1, &colors::block_icon_callout, SK::Callout},
    {"公式", "sigma", {"gongshi", "gs", "latex", "formula", "equation", "math"}, 1, &colors::block_icon_raw, SK::Equation},
    {"按钮", "button", {"按钮", "anniu", "an", "button"}, 1, &colors::block_icon_text, SK::Button},
    {"日期提醒", "alarm-clock", {"日期提醒", "riqitixing", "rqtx", "reminder", "tixing", "date"}, 2, &colors::block_icon_callout,
     SK::Reminder},
    {"倒计时", "timer", {"倒计时", "djs", "timer", "daojishi", "countdown"}, 3, &colors::block_icon_callout, SK::Countdown},
};

// Indexed by SlashItem::group. A query that matches a group's keyword brings in all the items of
// that group. Fill all four keyword slots, because filter_slash folds each one without checking
// for null.
const SlashGroup SLASH_GROUPS[4] = {
    {"基础", {"基础", "basic", "jichu", "jc"}},
    {"常用", {"常用", "common", "changyong", "cy"}},
    {"团队协作", {"团队协作", "collaboration", "tuanduixiezuo", "tdxz"}},
    {"小应用", {"小应用", "miniapp", "xiaoyingyong", "xyy"}},
};

namespace {

model::BlockKind heading(uint8_t level) { return model::BlockKind::Heading{level, false}; }

}  // namespace

// Key texts in the Linux form: the command key is Ctrl, the option key Alt.
const std::vector<TurnItem> TURN_ITEMS = {
    {"正文", "editor::TurnText", "type", "正文", [] { return model::BlockKind(model::BlockKind::Paragraph{}); },
     "Ctrl + Alt + 0", std::nullopt},
    {"一级标题", "editor::TurnH1", "heading-1", "一级标题", [] { return heading(1); }, "Ctrl + Alt + 1", "# 空格"},
    {"二级标题", "editor::TurnH2", "heading-2", "二级标题", [] { return heading(2); }, "Ctrl + Alt + 2", "## 空格"},
    {"三级标题", "editor::TurnH3", "heading-3", "三级标题", [] { return heading(3); }, "Ctrl + Alt + 3", "### 空格"},
    {"四级标题", "editor::TurnH4", "heading-4", "四级标题", [] { return heading(4); }, "Ctrl + Alt + 4",
     "#### 空格"},
    {"五级标题", "editor::TurnH5", "heading-5", "五级标题", [] { return heading(5); }, "Ctrl + Alt + 5",
     "##### 空格"},
    {"有序列表", "editor::TurnOrdered", "list-ordered", "有序列表",
     [] { return model::BlockKind(model::BlockKind::Numbered{}); }, "Ctrl + Shift + 7", "1. 空格"},
    {"无序列表", "editor::TurnBullet", "list", "无序列表", [] { return model::BlockKind(model::BlockKind::Bulleted{}); },
     "Ctrl + Shift + 8", "- 空格 或 * 空格"},
    {"任务", "editor::TurnTodo", "todo", "任务列表", [] { return model::BlockKind(model::BlockKind::Checkbox{false}); },
     "Ctrl + Alt + T", "[] 空格"},
    {"代码块", "editor::TurnCode", "braces", "代码块", [] { return code_block("Plain Text"); }, "Ctrl + Alt + C",
     "``` 空格 或 ``` 代码语言 空格"},
    {"引用", "editor::TurnQuote", "quote", "引用", [] { return model::BlockKind(model::BlockKind::Quote{}); },
     "Ctrl + Shift + >", "> 空格"},
    {"高亮块", "", "callout", "高亮块", [] { return callout(std::nullopt); }, std::nullopt, std::nullopt},
};

// Returns pointers into TURN_ITEMS in table order. The shapes name rows by number: 9 is the code
// block, 10 the quote and 11 the callout, so these tests must follow any reordering of the table.
std::vector<const TurnItem*> turn_items(MenuShape shape) {
  std::vector<const TurnItem*> out;
  for (size_t i = 0; i < TURN_ITEMS.size(); ++i) {
    bool keep = true;
    switch (shape) {
      case MenuShape::Full: break;
      case MenuShape::NoCallout: keep = i != 11; break;
      case MenuShape::NoCodeQuote: keep = i != 9 && i != 10; break;
      case MenuShape::Empty: keep = false; break;
    }
    if (keep) out.push_back(&TURN_ITEMS[i]);
  }
  return out;
}

// Plain text kinds are offered everything. A code block cannot turn into a callout, nor a callout
// into a code block or quote, and the remaining kinds get no turn items at all.
MenuShape block_menu_shape(const model::BlockKind& kind) {
  using T = model::BlockKind::Tag;
  switch (kind.tag()) {
    case T::Paragraph:
    case T::Heading:
    case T::Bulleted:
    case T::Numbered:
    case T::Checkbox:
    case T::Quote: return MenuShape::Full;
    case T::Code: return MenuShape::NoCallout;
    case T::Callout: return MenuShape::NoCodeQuote;
    default: return MenuShape::Empty;
  }
}

bool same_turn_kind(const model::BlockKind& a, const model::BlockKind& b) {
  if (a.tag() != b.tag()) return false;
  // The tags are equal at this point, so b holds a heading as well and its pointer can be
  // dereferenced.
  if (auto* ha = a.get_if<model::BlockKind::Heading>()) return ha->level == b.get_if<model::BlockKind::Heading>()->level;
  return true;
}

const char* const CALLOUT_EMOJI[30] = {
    "💡", "👍", "🌟", "🎉", "📌", "📚", "\u270F\uFE0F", "\u270D\uFE0F", "\u2764\uFE0F", "📍",
    "🥖", "⚽", "🎹", "🎼", "\u26F1\uFE0F", "🎨", "🥇", "🏆", "🎁", "🌅",
    "\U0001F3D5\uFE0F", "\U0001F3D6\uFE0F", "\U0001F3DD\uFE0F", "🚅", "🥛", "🌰", "🍰", "🍞", "🦄", "🐵",
};

model::BlockKind callout(std::optional<std::string> emoji) {
  model::BlockKind::Callout c;
  c.bg = "light-orange";
  c.border = "orange";
  if (emoji) {
    c.emoji = std::move(*emoji);
  } else {
    // A random version-4 UUID read as one big-endian 128-bit number, modulo 30.
    uuid_t raw;
    uuid_generate_random(raw);
    unsigned rem = 0;
    // Takes the remainder byte by byte, so no 128-bit arithmetic is needed: leading bytes 1 and 2
    // give 1, then (256 + 2) % 30 = 18. The remainder stays below 30, which must match the length
    // of CALLOUT_EMOJI.
    for (unsigned char byte : raw) rem = (rem * 256 + byte) % 30;
    c.emoji = CALLOUT_EMOJI[rem];
  }
  return model::BlockKind(std::move(c));
}

model::BlockKind code_block(std::string language) {
  model::BlockKind::Code c;
  c.wrap = false;
  c.caption.reset();
  c.lang = std::move(language);
  return model::BlockKind(std::move(c));
}

// Both sides of each comparison in the filters go through this function, so case and outer spaces
// do not affect a match. Input that is all white space comes out empty, which the filters treat as
// no query.
std::string fold_query(std::string_view s) {
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t n = int32_t(s.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // Malformed UTF-8 becomes the replacement character, so the output is valid UTF-8 and the
    // trimming below can decode it.
    if (c < 0) c = 0xFFFD;
    // Maps one code point to one, though the byte length may change: the Kelvin sign takes three
    // bytes and its lower case k takes one. That is why the output is built anew instead of being
    // edited in place.
    c = u_tolower(c);
    char buf[4];
    int32_t len = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buf), len, c);
    out.append(buf, size_t(len));
  }
  // Trim Unicode white space from both ends.
  auto ws_at_start = [&](size_t at, size_t& len) {
    const auto* q = reinterpret_cast<const uint8_t*>(out.data());
    int32_t j = int32_t(at);
    UChar32 c;
    U8_NEXT(q, j, int32_t(out.size()), c);
    len = size_t(j) - at;
    return c >= 0 && u_isUWhiteSpace(c);
  };
  size_t b = 0, len = 0;
  while (b < out.size() && ws_at_start(b, len)) b += len;
  size_t e = out.size();
  // Works backwards a character at a time: s moves left over continuation bytes to a lead byte,
  // and the character there is cut if it is white space. Stopping at b keeps the scan out of the
  // part already trimmed.
  while (e > b) {
    size_t s = e - 1;
    while (s > b && (uint8_t(out[s]) & 0xC0) == 0x80) --s;
    if (!ws_at_start(s, len)) break;
    e = s;
  }
  return out.substr(b, e - b);
}

// An empty query returns every row in table order. Otherwise each row gets the best rank it
// reaches, and rows without a match are dropped. The result may mix groups; slash_results gathers
// them afterwards.
std::vector<size_t> filter_slash(std::string_view query) {
  std::string q = fold_query(query);
  std::vector<size_t> rows;
  if (q.empty()) {
    for (size_t i = 0; i < SLASH_ITEMS.size(); ++i) rows.push_back(i);
    return rows;
  }
  std::vector<std::pair<int, size_t>> ranked;
  for (size_t i = 0; i < SLASH_ITEMS.size(); ++i) {
    const SlashItem& it = SLASH_ITEMS[i];
    // Both the Chinese label and its localized form are searched, so either can be typed whatever
    // language is displayed.
    std::vector<std::string> names{fold_query(it.label), fold_query(settings::localize(it.label, true))};
    for (const char* k : it.keywords) names.push_back(fold_query(k));
    std::vector<std::string> group;
    for (const char* k : SLASH_GROUPS[it.group].keywords) group.push_back(fold_query(k));
    auto any = [&](const std::vector<std::string>& words, bool prefix) {
      return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
        return prefix ? w.starts_with(q) : w.find(q) != std::string::npos;
      });
    };
    // A prefix match beats a match inside a word, and within each the item's own names beat its
    // group's. Going by the keywords, "tion" gives the equation row rank 2 through "equation", and
    // the reminder row rank 3 through its group's "collaboration".
    int rank = any(names, true) ? 0 : any(group, true) ? 1 : any(names, false) ? 2 : any(group, false) ? 3 : -1;
    if (rank >= 0) ranked.emplace_back(rank, i);
  }
  // The pairs compare by rank and then by row, so equal ranks keep the order of the table.
  std::stable_sort(ranked.begin(), ranked.end());
  for (auto& [r, i] : ranked) rows.push_back(i);
  return rows;
}

// Compares folded names but returns them as written. An empty query lists every language, and
// within both the prefix matches and the rest the order of lang::rows() is kept.
std::vector<std::string> filter_languages(std::string_view query) {
  std::string q = fold_query(query);
  std::vector<std::string> first, rest;
  for (const lang::Row& row : lang::rows()) {
    std::string name(row.name);
    if (q.empty()) {
      first.push_back(name);
      continue;
    }
    std::string folded = fold_query(name);
    if (folded.starts_with(q)) first.push_back(name);
    else if (folded.find(q) != std::string::npos) rest.push_back(name);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// Takes key text and Markdown hint from the matching TURN_ITEMS row, so the slash menu and the
// turn-into menu agree. The divider and the link have no such row and spell theirs out here. Kinds
// not listed have no tip.
std::optional<Tip> basic_tip(SlashKind kind) {
  auto from_turn = [](size_t row) {
    const TurnItem& t = TURN_ITEMS[row];
    // Dereferences the key unchecked, so from_turn may be given only rows that have one. Row 11,
    // the callout, has none.
    Tip tip{std::string(shortcuts::hint(t.action, *t.key)), std::nullopt};
    if (t.md_hint) tip.md_hint = *t.md_hint;
    return tip;
  };
  switch (kind.tag) {
    case SK::Text: return from_turn(0);
    // Headings fill rows 1 to 5, so the level doubles as the row number. The clamp keeps level 0
    // or a level above 5 on a heading row.
    case SK::Heading: return from_turn(std::clamp<uint8_t>(kind.level, 1, 5));
    case SK::Ordered: return from_turn(6);
    case SK::Bullet: return from_turn(7);
    case SK::Code: return from_turn(9);
    case SK::Quote: return from_turn(10);
    case SK::Divider: return Tip{std::string(shortcuts::hint("editor::InsertDivider", "Ctrl + Alt + S")), "---"};
    case SK::Link: return Tip{std::string(shortcuts::hint("editor::Link", "Ctrl + K")), std::nullopt};
    default: return std::nullopt;
  }
}

// Takes the text from the stored query offset up to the selection's head. For "/ta" with the query
// starting at 1 and the head at 3 that is "ta". A missing menu and an unusable range both give an
// empty string, the same as nothing typed.
std::string slash_query(const view::Editor& e) {
  if (!e.menus().slash()) return {};
  const model::RichText* t = e.engine().text_of(e.menus().slash()->block);
  std::string_view text = t ? std::string_view(t->text) : std::string_view();
  size_t q = e.menus().slash()->query, h = e.engine().selection().head.offset;
  // Tests order, length and character boundaries before slicing. The head can move in front of the
  // query start, and cutting inside a character would yield broken UTF-8.
  if (q <= h && h <= text.size() && view::is_boundary(text, q) && view::is_boundary(text, h))
    return std::string(text.substr(q, h - q));
  return {};
}

// Picks candidate rows from the slash query, or takes all of them for the other menus, then
// filters by row number and gathers the groups. In the filter, a means that the menu is open with
// nothing typed, and b that there is content besides the slash trigger or that the item is to be
// added below.
std::vector<size_t> slash_results(const view::Editor& e) {
  std::vector<size_t> rows;
  bool a = false, b = false;
  if (e.menus().slash()) {
    rows = filter_slash(slash_query(e));
    a = slash_query(e).empty();
    const model::RichText* t = e.engine().text_of(e.menus().slash()->block);
    // Compares the text's length with that of the trigger alone. In "/" with the trigger at 0 and
    // the query at 1, 1 > 1 is false; in "hi/" with 2 and 3, 3 > 1 is true.
    b = t && t->text.size() > e.menus().slash()->query - e.menus().slash()->trigger;
  } else {
    for (size_t i = 0; i < SLASH_ITEMS.size(); ++i) rows.push_back(i);
    if (e.menus().menu() && e.menus().menu()->is(view::Menu::Kind::Insert)) {
      // b stays false, so the insert menu offers the same rows as a slash typed in an otherwise
      // empty block.
      a = true;
    } else if (e.menus().menu() && e.menus().menu()->is(view::Menu::Kind::Block) && e.menus().menu()->sub == view::Menu::ADD_BELOW) {
      a = b = true;
    }
  }
  std::vector<size_t> kept;
  for (size_t r : rows) {
    // The callout in the basic group shows only while nothing is typed. During a search its copy
    // at row 19 stands for it, so it is not listed twice.
    if (r == 11 && !a) continue;
    // Rows 8 and 0 take turns while nothing is typed: an empty block gets the basic task item, a
    // block with content gets plain text instead. One of the two is dropped either way, so the 14
    // basic rows come down to 13. With a query typed, text stays and the task is found at row 14.
    if (r == 8 && !(a && !b)) continue;
    if (r == 0 && !(!a || b)) continue;
    // In Markdown mode this leaves out both callouts, files, columns, equations, buttons,
    // reminders and countdowns.
    if (e.settings().markdown && !(r <= 10 || (r >= 12 && r <= 15) || r == 17)) continue;
    kept.push_back(r);
  }
  // Groups in the order of their first row; rows keep their order within a group.
  std::vector<size_t> out;
  // Holds each group once, in the order its first row turns up, so the group with the best match
  // leads. Kept rows 15, 0, 17 give groups 1 and 0, and the result is 15, 17, 0.
  std::vector<uint8_t> order;
  for (size_t r : kept)
    if (std::find(order.begin(), order.end(), SLASH_ITEMS[r].group) == order.end()) order.push_back(SLASH_ITEMS[r].group);
  for (uint8_t g : order)
    for (size_t r : kept)
      if (SLASH_ITEMS[r].group == g) out.push_back(r);
  return out;
}

}  // namespace editor::menus
