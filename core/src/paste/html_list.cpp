// Lists, list items and preformatted text of the HTML paste.

#include <array>

#include "model/lang.h"
#include "paste/html.h"
#include "paste/html_internal.h"
#include "paste/html_text.h"

namespace paste {

namespace {

// Gives none both for a missing attribute and for a value that parse_u32 rejects, so callers treat
// a malformed number like an absent one.
std::optional<std::uint32_t> number_attr(const Node& n, std::string_view name) {
  const std::optional<std::string> v = attr(n, name);
  if (!v) return std::nullopt;
  return text::parse_u32(text::trim(*v));
}

// `lower` must already be lower case, since only `a` is folded before the comparison.
bool equals_ci(std::string_view a, std::string_view lower) {
  return a.size() == lower.size() && text::lower_ascii(a) == lower;
}

// The language named by one candidate element, if any.
std::optional<std::string> lang_hint(const Node& n) {
  // Explicit language attributes win over class names, in this order. A blank value counts as
  // absent and lets the next source decide.
  for (std::string_view name : {"data-vozi-language", "data-lang", "data-language"}) {
    std::optional<std::string> v = attr(n, name);
    if (v && !text::trim(*v).empty()) return v;
  }
  const std::optional<std::string> cls = attr(n, "class");
  if (!cls) return std::nullopt;
  const std::vector<std::string_view> tokens = text::split_ws(*cls);
  bool hljs = false;
  for (std::string_view t : tokens) hljs = hljs || t == "hljs";
  // Beside "hljs" the language stands as a bare token, so the first one that isn't an "hljs-"
  // helper is taken: "hljs rust" gives "rust". With no such token the prefixes below still get
  // their turn.
  if (hljs) {
    for (std::string_view t : tokens) {
      if (t != "hljs" && !t.starts_with("hljs-")) return std::string(t);
    }
  }
  static constexpr std::array<std::string_view, 4> kPrefixes = {"language-", "lang-", "highlight-source-",
                                                                "data-vozi-language-"};
  for (std::string_view t : tokens) {
    for (std::string_view prefix : kPrefixes) {
      // The strict size test skips a bare prefix such as "lang-", which would name an empty
      // language. Class order decides before prefix order, and "lang-cpp" gives "cpp".
      if (t.size() > prefix.size() && t.starts_with(prefix)) return std::string(t.substr(prefix.size()));
    }
  }
  return std::nullopt;
}

std::string crlf_to_lf(std::string s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Drops a carriage return only when a line feed follows; a lone one stays in the text.
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

void list(const Node& node, const Ctx& ctx, std::vector<model::Block>& out, bool ordered) {
  // Stops the recursion through nested lists: at the limit the whole list becomes plain text
  // paragraphs instead of items.
  if (ctx.depth >= MAX_HTML_DEPTH) {
    model::RichText pending;
    html::flatten(node, ctx, pending);
    flush(pending, ctx.align, out);
    return;
  }
  const std::optional<std::uint32_t> start = number_attr(node, "start");
  std::vector<model::Block> collected;
  for (const Node* child : node.children) {
    if (!child->is_element()) continue;
    const std::string_view name = child->name;
    if (name == "li") {
      // Only an "li" that comes before any other collected block carries the list's start. With
      // start="5" the first item gets 5 and the later ones stay unnumbered unless they have their
      // own "value".
      const bool explicit_number = start && *start != 1 && collected.empty();
      collected.push_back(item(*child, ctx, ordered, explicit_number, start.value_or(0)));
    } else if (name == "ul" || name == "ol") {
      Ctx deeper = ctx;
      deeper.depth = ctx.depth + 1;
      std::vector<model::Block> nested;
      list(*child, deeper, nested, name == "ol");
      // A list placed directly inside a list, not in an "li", belongs to the block before it; with
      // none before it, its items join this level. The target is chosen before the loop, so the
      // first push cannot redirect the rest.
      std::vector<model::Block>& target = collected.empty() ? collected : collected.back().children;
      for (model::Block& b : nested) target.push_back(std::move(b));
    } else {
      container(*child, ctx, collected);
    }
  }
  for (model::Block& b : collected) out.push_back(std::move(b));
}

model::Block item(const Node& node, const Ctx& ctx, bool ordered, bool explicit_number, std::uint32_t number) {
  model::BlockKind kind = model::BlockKind::Bulleted{};
  const std::optional<std::string> data_list = attr(node, "data-list");
  // An explicit "data-list" state outranks a check box in the content, and both outrank numbering.
  // Other values of the attribute fall through to the next tests.
  if (data_list && *data_list == "done") {
    kind = model::BlockKind::Checkbox{true};
  } else if (data_list && (*data_list == "todo" || *data_list == "check" || *data_list == "undone")) {
    kind = model::BlockKind::Checkbox{false};
  } else if (std::optional<bool> checked = checkbox(node)) {
    kind = model::BlockKind::Checkbox{*checked};
  } else if (ordered) {
    model::BlockKind::Numbered num;
    num.seq = number_attr(node, "value");
    // The item's own "value" wins over the number handed down from the list's start.
    if (!num.seq && explicit_number) num.seq = number;
    kind = num;
  }

  std::vector<model::Block> content;
  container(node, ctx, content);
  model::Block b(std::move(kind));
  auto first = content.begin();
  // The item's own text comes from a leading childless paragraph. When the content starts with
  // something else, the text stays empty and everything becomes children.
  if (first != content.end() && first->kind.is<model::BlockKind::Paragraph>() && first->children.empty()) {
    b.text = std::move(first->text);
    content.erase(first);
  }
  b.children = std::move(content);
  return b;
}

// Depth-first search in document order, so the first check box found decides. Children are pushed
// in reverse to make the leftmost pop first.
std::optional<bool> checkbox(const Node& node) {
  std::vector<const Node*> stack;
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      // A check box inside a nested list belongs to an item of that list, not to this one.
      if (n->name == "ul" || n->name == "ol") continue;
      if (n->name == "input") {
        const std::optional<std::string> type = attr(*n, "type");
        // The presence of "checked" is what counts, so even checked="false" reads as checked.
        if (type && equals_ci(*type, "checkbox")) return attr(*n, "checked").has_value();
      }
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return std::nullopt;
}

// A language hint or a "code" element at any depth makes this a code block; otherwise the line
// breaks are kept by making a paragraph of each line.
void pre(const Node& node, const Ctx& ctx, HtmlAlign align, std::vector<model::Block>& out) {
  if (code_lang(node) || find(node, "code") != nullptr) {
    out.push_back(code(node));
    return;
  }
  std::string raw;
  raw_text(node, raw);
  std::string s = crlf_to_lf(std::move(raw));
  while (!s.empty() && s.back() == '\n') s.pop_back();
  std::size_t at = 0;
  // Blank lines inside the text survive as empty paragraphs: "a\n\nb\n" loses its final line feed
  // and gives "a", "" and "b". Empty input still gives one empty paragraph.
  while (true) {
    const std::size_t nl = s.find('\n', at);
    std::string line = s.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    for (char& c : line) {
      if (c == '\t') c = ' ';
    }
    model::RichText rt;
    rt.push(line, ctx.marks);
    out.push_back(html::make_block({}, std::move(rt), align));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
}

model::Block code(const Node& node) {
  std::string raw;
  raw_text(node, raw);
  std::string s = crlf_to_lf(std::move(raw));
  // Removes one final line feed only, unlike pre(), so "x\n\n" keeps a blank last line.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  model::BlockKind::Code kind;
  const std::optional<std::string> hint = code_lang(node);
  kind.lang = hint ? lang::resolve(*hint) : lang::from_token("");
  return html::make_block(std::move(kind), model::RichText::plain(s), std::nullopt);
}

// Looks at the element itself, then its direct "code" children, then its parent, which covers a
// wrapper carrying the class, such as "highlight-source-rust" around a "pre".
std::optional<std::string> code_lang(const Node& node) {
  if (std::optional<std::string> l = lang_hint(node)) return l;
  for (const Node* child : node.children) {
    if (child->is_element() && child->name == "code") {
      if (std::optional<std::string> l = lang_hint(*child)) return l;
    }
  }
  if (node.parent != nullptr) return lang_hint(*node.parent);
  return std::nullopt;
}

// Walks with an explicit stack, so deep nesting does not use up the call stack.
void raw_text(const Node& node, std::string& text) {
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_text()) {
      const std::string& t = n->text;
      for (std::size_t i = 0; i < t.size(); ++i) {
        // C2 A0 is the UTF-8 form of the no-break space; both bytes are replaced by one ordinary
        // space.
        if (t[i] == '\xC2' && i + 1 < t.size() && t[i + 1] == '\xA0') {
          text.push_back(' ');
          ++i;
        } else {
          text.push_back(t[i]);
        }
      }
      continue;
    }
    if (n->is_element()) {
      const std::string_view name = n->name;
      if (name == "br") {
        text.push_back('\n');
        continue;
      }
      if (html::skipped(name)) continue;
      // Starts a new line only when text precedes and the line isn't already fresh: two sibling
      // "div" elements holding "a" and "b" give "a\nb", with no leading or doubled line feed.
      if ((name == "p" || name == "div" || name == "li" || name == "tr") && !text.empty() && text.back() != '\n') {
        text.push_back('\n');
      }
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace paste
