// Reading native document markup: the DOM, inline markup and inline objects.

#include <algorithm>
#include <cstring>
#include <memory_resource>

#include "docxml/docxml.h"
#include "docxml/text_util.h"
#include "docxml/xml_tokenizer.h"
#include "model/time.h"

namespace docxml {

// Turns markup into a tree, writes elements back as markup, and turns inline markup into rich
// text. build_dom drives the tokenizer and keeps nodes, attributes and changed strings in one
// arena, while unchanged strings stay views into the text, so text and arena must both outlive the
// tree. walk carries the marks in force down that tree and hands elements it has no rule for to
// inline_of, which stores their serialize_el markup; a button's label leads back into walk_inline.
// Memory taken from the arena is given back only when the arena goes, and no destructor runs for
// what lies in it.
struct Dom::Arena {
  explicit Arena(std::size_t hint = 1024) : res(hint) {}
  std::pmr::monotonic_buffer_resource res;

  template <class T>
  T* alloc(std::size_t n) {
    // Uninitialised storage: the caller must construct or copy into it. Only types that need no
    // destructor belong here.
    return static_cast<T*>(res.allocate(n * sizeof(T), alignof(T)));
  }
  std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = alloc<char>(s.size());
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }
  template <class T>
  std::span<const T> copy(const T* first, std::size_t n) {
    if (n == 0) return {};
    T* p = alloc<T>(n);
    // A bytewise copy, so T must be trivially copyable. Copied nodes still point to the same
    // elements, which never move within the arena.
    std::memcpy(static_cast<void*>(p), first, n * sizeof(T));
    return {p, n};
  }
};

Dom::Dom() : arena_(std::make_unique<Arena>()) {}
Dom::~Dom() = default;
Dom::Dom(Dom&&) noexcept = default;
Dom& Dom::operator=(Dom&&) noexcept = default;

std::optional<std::string_view> Element::attr(std::string_view key) const {
  for (const Attr& a : attrs)
    if (a.name == key) return a.value;
  return std::nullopt;
}

namespace {

// Names are taken as UTF-8 with invalid sequences replaced.
std::string_view name_of(std::string_view raw, Dom::Arena& arena, std::string& scratch) {
  // A valid name stays a view into the text. Only a repaired one is copied to the arena, because
  // the next name or value overwrites `scratch`.
  if (valid_utf8(raw)) return raw;
  scratch.clear();
  append_utf8_lossy(raw, scratch);
  return arena.copy(scratch);
}

// Unescaped text or attribute value; views into the input when nothing changes.
bool value_of(std::string_view raw, Dom::Arena& arena, std::string& scratch, std::string_view& out,
              std::string& error) {
  if (is_plain(raw)) {
    out = raw;
    return true;
  }
  scratch.clear();
  if (!unescape(raw, scratch, error)) return false;
  out = arena.copy(scratch);
  return true;
}

}  // namespace

namespace detail {

template <class Arena>
static bool element_attrs(std::string_view body, Arena& arena, std::vector<RawAttr>& raw,
                          std::vector<Attr>& attrs, std::string& scratch, std::string& error) {
  // Both lists are buffers shared by all tags of a read. The caller has to copy `attrs` before the
  // next tag clears it; the views inside stay good.
  raw.clear();
  attrs.clear();
  if (!read_attributes(body, raw, error)) return false;
  for (const RawAttr& r : raw) {
    Attr a;
    a.name = name_of(r.name, arena, scratch);
    if (!value_of(r.value, arena, scratch, a.value, error)) return false;
    attrs.push_back(a);
  }
  return true;
}

Result<Dom> build_dom(std::string_view text, bool copy_text) {
  Dom dom;
  // The tree takes about as many bytes as the text.
  dom.arena_ = std::make_unique<Dom::Arena>(std::clamp<std::size_t>(text.size(), 256, 1 << 20));
  Dom::Arena& arena = *dom.arena_;
  // This must come before the tokenizer starts, since names and texts become views into whatever
  // `text` points at. Without the copy, the caller's text has to outlive the Dom.
  if (copy_text) text = arena.copy(text);

  struct Open {
    std::string_view name;
    std::span<const Attr> attrs;
    // An index rather than a pointer, as `pending` may reallocate while the element is open.
    std::size_t first_child;
  };
  std::vector<Open> open;
  std::vector<Node> pending;  // children of the open elements, innermost last
  std::vector<RawAttr> raw;
  std::vector<Attr> attrs;
  std::string scratch, error;

  Tokenizer tok(text);
  Token t;
  auto make = [&](const Token& tag, std::span<const Attr>* out_attrs, std::string_view* out_name) {
    *out_name = name_of(tag.name, arena, scratch);
    if (!element_attrs(tag.body, arena, raw, attrs, scratch, error)) return false;
    *out_attrs = arena.copy(attrs.data(), attrs.size());
    return true;
  };
  while (true) {
    if (!tok.next(t)) return Error{tok.error()};
    switch (t.kind) {
      case TokenKind::StartTag: {
        Open o;
        if (!make(t, &o.attrs, &o.name)) return Error{error};
        o.first_child = pending.size();
        open.push_back(o);
        break;
      }
      case TokenKind::EndTag: {
        // `open` must not be empty here. For <p>a<b>c</b></p>, p opens at index 0 and b at index
        // 1, after "a". Closing b moves "c" into its children, cuts `pending` back to 1 and adds
        // b; closing p then takes "a" and b from index 0.
        Open o = open.back();
        open.pop_back();
        Element* el = arena.alloc<Element>(1);
        new (el) Element{o.name, o.attrs,
                         arena.copy(pending.data() + o.first_child, pending.size() - o.first_child)};
        pending.resize(o.first_child);
        pending.push_back(Node{el, {}});
        break;
      }
      case TokenKind::EmptyTag: {
        Element* el = arena.alloc<Element>(1);
        // The element has to be constructed before `make` writes its name and attributes into it.
        // Its children stay empty.
        new (el) Element{};
        if (!make(t, &el->attrs, &el->name)) return Error{error};
        pending.push_back(Node{el, {}});
        break;
      }
      case TokenKind::Text: {
        Node n;
        if (!value_of(t.body, arena, scratch, n.text, error)) return Error{error};
        pending.push_back(n);
        break;
      }
      case TokenKind::CData: {
        // An empty section adds nothing: an empty text node would make an
        // element that is written back differently from how it reads.
        if (t.body.empty()) break;
        Node n;
        n.text = name_of(t.body, arena, scratch);
        pending.push_back(n);
        break;
      }
      // These add no node, so a comment is gone when the element is written back.
      case TokenKind::Comment:
      case TokenKind::Declaration:
      case TokenKind::ProcessingInstruction:
      case TokenKind::DocType:
        break;
      case TokenKind::End:
        // The innermost open element is named: <a><b> reports b.
        if (!open.empty()) return Error{"unclosed element <" + std::string(open.back().name) + ">"};
        dom.top_ = arena.copy(pending.data(), pending.size());
        dom.depth_ = tok.max_depth_seen();
        // Moving the Dom hands over the arena pointer but leaves the storage where it is, so the
        // spans and views remain valid.
        return dom;
    }
  }
}

}  // namespace detail

Result<Dom> parse_dom(std::string_view text) { return detail::build_dom(text, true); }

Result<std::vector<std::pair<std::string, std::string>>> attrs_of(std::string_view tag_body) {
  std::vector<RawAttr> raw;
  std::string error;
  if (!read_attributes(tag_body, raw, error)) return Error{error};
  std::vector<std::pair<std::string, std::string>> out;
  // Names and values are built as strings of their own, so the result does not depend on
  // `tag_body` afterwards.
  for (const RawAttr& r : raw) {
    std::string name, value;
    append_utf8_lossy(r.name, name);
    if (!unescape(r.value, value, error)) return Error{error};
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Writing an element back

namespace {

void serialize_into(const Element& el, std::string& out) {
  out += '<';
  out += el.name;
  for (const Attr& a : el.attrs) {
    out += ' ';
    out += a.name;
    out += "=\"";
    esc_into(a.value, out, false, true);
    out += '"';
  }
  // <b></b> and <b/> have the same tree and both come out as <b/>.
  if (el.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const Node& n : el.children) {
    if (n.is_text())
      esc_into(n.text, out, false, false);
    else
      serialize_into(*n.element, out);
  }
  out += "</";
  out += el.name;
  out += '>';
}

}  // namespace

std::string serialize_el(const Element& el) {
  std::string out;
  serialize_into(el, out);
  return out;
}

// ---------------------------------------------------------------------------
// Text content

namespace {

// Depth first, in text order: x<b>y</b><br/>z gives "xy", a line feed, then "z". Anything inside a
// `br` is dropped.
void code_text_into(std::span<const Node> nodes, std::string& out) {
  for (const Node& n : nodes) {
    if (n.is_text())
      out += n.text;
    else if (n.element->name == "br")
      out += '\n';
    else
      code_text_into(n.element->children, out);
  }
}

// A text node as inline content: trimmed (trim_line_breaks), then line breaks
// inside go while the spaces around them stay.
void push_clean(std::string_view t, const model::Marks& m, model::RichText& out) {
  t = trim_line_breaks(t);
  if (!has_line_break(t)) {
    out.push(t, m);
    return;
  }
  std::string s;
  s.reserve(t.size());
  // "one \n two" becomes "one  two", with both spaces kept; "one\ntwo" becomes "onetwo".
  for (char c : t)
    if (c != '\n' && c != '\r') s += c;
  out.push(s, m);
}

// Integers in inline objects: trimmed, optional sign, decimal digits.
std::optional<int64_t> read_i64(std::string_view s) {
  s = trim_unicode(s);
  return parse_i64(s);
}

}  // namespace

std::string code_text(std::span<const Node> nodes) {
  std::string out;
  code_text_into(nodes, out);
  return out;
}

namespace {

// Appends a piece, moving the marks into a new run when one is needed.
void push_moved(model::RichText& out, std::string_view piece, model::Marks&& m) {
  if (piece.empty()) return;
  out.text += piece;
  // Run lengths count bytes and must add up to the size of the text. A piece whose marks equal the
  // last run's extends that run, so neighbouring runs made here always differ.
  if (!out.runs.empty() && out.runs.back().marks == m)
    out.runs.back().len += piece.size();
  else
    out.runs.push_back(model::Run{std::move(m), piece.size()});
}

// The marks in force are changed in place for an element's children and
// restored afterwards, which spares a copy per element.
void walk(std::span<const Node> nodes, model::Marks& m, model::RichText& out) {
  for (const Node& n : nodes) {
    if (n.is_text()) {
      push_clean(n.text, m, out);
      continue;
    }
    const Element& el = *n.element;
    std::string_view name = el.name;
    auto flag = [&](bool model::Marks::*f) {
      // The old value is restored rather than cleared: in <b>x<b>y</b>z</b>, z is still bold after
      // the inner element ends.
      bool saved = m.*f;
      m.*f = true;
      walk(el.children, m, out);
      m.*f = saved;
    };
    if (name == "b" || name == "strong") {
      flag(&model::Marks::bold);
    } else if (name == "i" || name == "em") {
      flag(&model::Marks::italic);
    } else if (name == "u") {
      flag(&model::Marks::underline);
    } else if (name == "s" || name == "del") {
      flag(&model::Marks::strike);
    } else if (name == "code") {
      flag(&model::Marks::code);
    } else if (name == "a" && !(el.attr("type") == "url-preview" && !el.attr("href"))) {
      // An `a` of type url-preview without an href does not get here; it falls through to the last
      // branch and is kept as an object. Any other `a` without an href takes the outer link off
      // its content. All marks are saved because a nested link replaces the outer one.
      model::Marks saved = m;
      if (auto href = el.attr("href"))
        m.set_link(std::string(*href));
      else
        m.set_link(std::nullopt);
      walk(el.children, m, out);
      m = std::move(saved);
    } else if (name == "span") {
      model::Marks saved = m;
      // An absent attribute leaves the outer span's colour in force.
      if (auto color = el.attr("text-color")) m.set_color(std::string(*color));
      if (auto bg = el.attr("background-color")) m.set_bg(std::string(*bg));
      walk(el.children, m, out);
      m = std::move(saved);
    } else if (name == "br") {
      // Pushed directly, since push_clean would remove the line feed.
      out.push("\n", m);
    } else if (is_block_tag(name) && name != "source") {
      // A block element nested in inline content cannot be kept as an object:
      // written back inside a paragraph it would read as a child block. Its
      // content is read as inline content instead.
      walk(el.children, m, out);
    } else {
      // The object takes a copy of the marks around it, so a bold or linked object keeps them. Its
      // children are not walked: their content lives on in the object's markup.
      model::Marks c = m;
      c.set_object(inline_of(el));
      push_moved(out, model::OBJECT_CHAR, std::move(c));
    }
  }
}

}  // namespace

void walk_inline(std::span<const Node> nodes, const model::Marks& m, model::RichText& out) {
  // walk changes the marks in place, so it works on a copy and the caller's stay as they were.
  model::Marks marks = m;
  walk(nodes, marks, out);
}

model::Inline inline_of(const Element& el) {
  model::Inline result;
  // Set before the kind is chosen, so that every return, the early one included, carries the
  // markup.
  result.xml = serialize_el(el);
  std::string_view name = el.name;
  auto raw = [&] { result.kind = model::InlineKind::Raw{std::string(name)}; };
  if (name == "source") {
    result.kind = file_of(el.attrs, model::FileView::Card);
  } else if (name == "button") {
    model::InlineButton b;
    auto action = el.attr("action");
    if (action == "FollowPage")
      b.action = model::ButtonAction::FollowPage;
    else if (action == "DuplicatePage")
      b.action = model::ButtonAction::DuplicatePage;
    else
      b.action = model::ButtonAction::OpenLink;
    model::RichText label;
    walk_inline(el.children, model::Marks{}, label);
    // Formatting inside the button is read and then dropped; the markup in `xml` still has it.
    b.label = label.plain_text();
    b.src = std::string(el.attr("src").value_or(""));
    auto bg = el.attr("background-color");
    b.bg = bg ? std::string(*bg) : std::string("light-blue");
    result.kind = std::move(b);
  } else if (name == "latex") {
    result.kind = model::InlineKind::Math{code_text(el.children)};
  } else if (name == "time") {
    auto expire = el.attr("expire-time");
    std::optional<int64_t> at = expire ? read_i64(*expire) : std::nullopt;
    // Without a readable expire-time there is no reminder to build, so the element stays raw. A
    // missing or unreadable notify-time merely falls back to the expire time.
    if (!at) {
      raw();
      return result;
    }
    model::InlineReminder r;
    r.expire_time = *at;
    auto notify = el.attr("notify-time");
    std::optional<int64_t> nt = notify ? read_i64(*notify) : std::nullopt;
    r.notify_time = nt.value_or(*at);
    r.should_notify = el.attr("should-notify") != "false";
    if (auto whole = el.attr("is-whole-day")) {
      r.is_whole_day = *whole == "true";
    } else {
      // Without is-whole-day, the time of day decides: 23:59, whatever the second, means a whole
      // day. Times before zero count as 0.
      int64_t secs = (*at < 0 ? 0 : *at) / 1000;
      timeutil::Civil c = timeutil::civil(secs);
      r.is_whole_day = c.hour == 23 && c.minute == 59;
    }
    result.kind = r;
  } else if (name == "cite") {
    auto id = el.attr("doc-id");
    // Both type="doc" and a doc-id are needed; any other `cite` is kept raw.
    if (el.attr("type") == "doc" && id) {
      result.kind = model::InlineDocLink{std::string(*id), code_text(el.children)};
    } else {
      raw();
    }
  } else {
    raw();
  }
  return result;
}

model::FileBlock file_of(std::span<const Attr> attrs, model::FileView view) {
  auto get = [&](std::string_view key) -> std::optional<std::string_view> {
    for (const Attr& a : attrs)
      if (a.name == key) return a.value;
    return std::nullopt;
  };
  model::FileBlock f;
  // `path` wins over `token`, even when it is empty. With neither, the key is "path" and the
  // source is empty.
  if (auto p = get("path")) {
    f.src_key = "path";
    f.src = std::string(*p);
  } else if (auto tk = get("token")) {
    f.src_key = "token";
    f.src = std::string(*tk);
  } else {
    f.src_key = "path";
  }
  if (auto n = get("name")) {
    f.name = std::string(*n);
  } else if (f.src_key == "path") {
    // "a/b/c.txt" gives "c.txt", and a path without a slash is its own name. A token says nothing
    // about a name, so the name stays empty there.
    std::size_t slash = f.src.rfind('/');
    f.name = slash == std::string::npos ? f.src : f.src.substr(slash + 1);
  }
  f.view = view;
  return f;
}

std::pair<std::string, std::optional<std::string>> raw_summary(std::string_view markup) {
  // The text need not be copied: `markup` outlives this local tree, and the results are strings of
  // their own. Markup that does not read gives an empty text and no link.
  auto dom = detail::build_dom(markup, false);
  if (!dom) return {std::string(), std::nullopt};
  std::optional<std::string> link;
  for (const Node& n : dom->nodes()) {
    if (!n.is_element() || n.element->attrs.empty()) continue;
    // The order of the keys decides, not that of the attributes: src="s" url="u" gives "u". Only
    // top-level elements are looked at, and the first one with such a key ends the search.
    for (std::string_view key : {"href", "url", "src", "link"}) {
      if (auto v = n.element->attr(key)) {
        link = std::string(*v);
        break;
      }
    }
    if (link) break;
  }
  std::string text = code_text(dom->nodes());
  return {std::string(trim_unicode(text)), link};
}

}  // namespace docxml
