// Reading native documents and blocks in one pass over the text: the
// markup is read event by event and turned into blocks as it goes, with
// texts taken as views into the input wherever they need no unescaping.

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <memory_resource>
#include <unordered_map>

#include "docxml/docxml.h"
#include "docxml/text_util.h"
#include "docxml/xml_tokenizer.h"
#include "model/lang.h"

#include <pthread.h>

namespace docxml {

namespace {

using model::Block;
using model::BlockKind;
using model::Marks;

// Spans beyond this count as 1, so a hostile value cannot ask for a huge grid.
constexpr uint32_t kMaxSpan = 1000;
// Slots of one table; a larger table is kept as a raw block with its markup.
constexpr std::size_t kMaxTableCells = 100'000;
// Texts nested at most this deep are always written back readable.
constexpr std::size_t kSafeDepth = 200;
static_assert(2 * kSafeDepth + 16 <= kMaxDepth);
// Slots of all tables of one document.
constexpr std::size_t kMaxDocumentCells = 1'000'000;

// The reader recurses a few frames per level of blocks or inline elements: at the nesting limit
// that is about a megabyte, more under the sanitizers, where a worker thread's stack may hold a
// quarter of that. The levels past kLevelsInPlace are read on a thread of their own with a stack
// that holds the deepest text; the thread starts only for such a deep text.
constexpr std::size_t kLevelsInPlace = 24;
constexpr std::size_t kDeepStack = 64u << 20;  // address space; pages are touched only as used

// Runs f on a new thread with a stack of kDeepStack bytes and waits for it; exceptions reach
// the caller. Runs f in place when no thread can be started.
void on_deep_stack(const std::function<void()>& f) {
  struct Job {
    const std::function<void()>* f;
    std::exception_ptr error;
  } job{&f, nullptr};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return f();
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, kDeepStack) == 0 &&
                 pthread_create(
                     &thread, &attr,
                     [](void* arg) -> void* {
                       Job& j = *static_cast<Job*>(arg);
                       try {
                         (*j.f)();
                       } catch (...) {
                         j.error = std::current_exception();
                       }
                       return nullptr;
                     },
                     &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return f();
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

// ---------------------------------------------------------------------------
// Events

struct Ev {
  enum Kind : uint8_t { Text, Open, Close, End };
  Kind kind = End;
  std::string_view name;  // Open: the element's name
  std::string_view text;  // Text: unescaped
  uint32_t attr_first = 0;
  uint32_t attr_count = 0;
  std::size_t offset = 0;  // Open: where its tag starts
};

// The markup as events: texts (CDATA included), element openings with
// their attributes, element closings (an empty-element tag opens and closes)
// and the end. After an error every call gives the end, so that readers
// unwind without checking; the error is told once the read is over.
class Source {
 public:
  Source(std::string_view text, std::pmr::memory_resource* arena, std::vector<Attr>& attrs)
      : tok_(text), arena_(arena), attrs_(attrs), checked_(valid_utf8(text)) {
    attrs_.clear();
  }

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t max_depth() const { return tok_.max_depth_seen(); }
  // The text read (after any byte-order mark) and where the next token starts.
  std::string_view input() const { return tok_.input(); }
  std::size_t position() const { return tok_.position(); }

  struct Frame {
    std::string_view name;
    uint32_t attr_first;
  };
  // The reading state, to read again from here.
  struct Mark {
    Tokenizer tok;
    std::vector<Frame> frames;
    std::vector<Attr> attrs;
    bool close_now;
  };
  Mark mark() const { return Mark{tok_, frames_, attrs_, close_now_}; }
  void reset(const Mark& m) {
    tok_ = m.tok;
    frames_ = m.frames;
    attrs_ = m.attrs;
    close_now_ = m.close_now;
  }

  // Attribute lookup for an element that is still open.
  std::optional<std::string_view> attr(const Ev& el, std::string_view key) const {
    for (uint32_t i = el.attr_first, e = el.attr_first + el.attr_count; i < e; ++i)
      if (attrs_[i].name == key) return attrs_[i].value;
    return std::nullopt;
  }
  std::span<const Attr> attrs(const Ev& el) const { return {attrs_.data() + el.attr_first, el.attr_count}; }

  Ev next() {
    Ev ev;
    if (close_now_) {
      close_now_ = false;
      close_frame(ev);
      return ev;
    }
    if (!error_.empty()) return ev;
    Token t;
    while (true) {
      if (!tok_.next(t)) {
        error_ = tok_.error();
        return ev;
      }
      switch (t.kind) {
        case TokenKind::Text:
          if (!value_of(t.body, ev.text)) return Ev{};
          ev.kind = Ev::Text;
          return ev;
        case TokenKind::CData:
          if (t.body.empty()) continue;
          ev.text = name_of(t.body);
          ev.kind = Ev::Text;
          return ev;
        case TokenKind::StartTag:
        case TokenKind::EmptyTag:
          ev.kind = Ev::Open;
          ev.offset = t.offset;
          ev.name = name_of(t.name);
          ev.attr_first = static_cast<uint32_t>(attrs_.size());
          if (!read_attrs(t.body)) return Ev{};
          ev.attr_count = static_cast<uint32_t>(attrs_.size()) - ev.attr_first;
          frames_.push_back({ev.name, ev.attr_first});
          close_now_ = t.kind == TokenKind::EmptyTag;
          return ev;
        case TokenKind::EndTag:
          close_frame(ev);
          return ev;
        case TokenKind::End:
          if (!frames_.empty()) error_ = "unclosed element <" + std::string(frames_.back().name) + ">";
          return ev;
        default:
          continue;
      }
    }
  }

 private:
  void close_frame(Ev& ev) {
    ev.kind = Ev::Close;
    ev.name = frames_.back().name;
    attrs_.resize(frames_.back().attr_first);
    frames_.pop_back();
  }

  std::string_view keep(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(arena_->allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  // Names are taken as UTF-8 with invalid sequences replaced.
  std::string_view name_of(std::string_view raw) {
    if (checked_ || valid_utf8(raw)) return raw;
    scratch_.clear();
    append_utf8_lossy(raw, scratch_);
    return keep(scratch_);
  }

  // Unescaped text or attribute value; a view into the input when nothing
  // changes. The input as a whole was checked for UTF-8 when that passed.
  bool value_of(std::string_view raw, std::string_view& out) {
    bool plain = checked_ ? std::memchr(raw.data(), '&', raw.size()) == nullptr : is_plain(raw);
    if (plain) {
      out = raw;
      return true;
    }
    scratch_.clear();
    if (!(checked_ ? unescape_valid(raw, scratch_, error_) : unescape(raw, scratch_, error_))) return false;
    out = keep(scratch_);
    return true;
  }

  bool read_attrs(std::string_view body) {
    raw_.clear();
    if (!read_attributes(body, raw_, error_)) return false;
    for (const RawAttr& r : raw_) {
      Attr a;
      a.name = name_of(r.name);
      if (!value_of(r.value, a.value)) return false;
      attrs_.push_back(a);
    }
    return true;
  }

  Tokenizer tok_;
  std::pmr::memory_resource* arena_;
  std::vector<Attr>& attrs_;
  std::vector<Frame> frames_;
  std::vector<RawAttr> raw_;
  std::string scratch_;
  std::string error_;
  bool checked_;
  bool close_now_ = false;
};

// ---------------------------------------------------------------------------
// Building rich texts

// A rich text being read; reused from block to block.
struct TextBuf {
  std::string text;
  std::vector<model::Run> runs;

  void clear() {
    text.clear();
    runs.clear();
  }
  bool empty() const { return text.empty(); }
  void push(std::string_view piece, const Marks& m) {
    if (piece.empty()) return;
    text += piece;
    if (!runs.empty() && runs.back().marks == m)
      runs.back().len += piece.size();
    else
      runs.push_back(model::Run{m, piece.size()});
  }
  // A rich text of exactly the size it needs. The runs are moved out, which
  // spares a count up and down of every shared mark; the buffer is cleared.
  model::RichText take() {
    model::RichText rt;
    rt.text.assign(text);
    rt.runs.assign(std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
    clear();
    return rt;
  }
};

// A text node as inline content: trimmed (trim_line_breaks), then line breaks
// inside go while the spaces around them stay.
void push_clean(std::string_view t, const Marks& m, TextBuf& out) {
  t = trim_line_breaks(t);
  if (!has_line_break(t)) {
    out.push(t, m);
    return;
  }
  std::size_t at = out.text.size();
  for (char c : t)
    if (c != '\n' && c != '\r') out.text += c;
  std::size_t n = out.text.size() - at;
  if (n == 0) return;
  if (!out.runs.empty() && out.runs.back().marks == m)
    out.runs.back().len += n;
  else
    out.runs.push_back(model::Run{m, n});
}

std::string_view trim_spaces_tabs_end(std::string_view t) {
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// ---------------------------------------------------------------------------
// Attribute values

model::Align align_of(std::optional<std::string_view> v) {
  if (v == "right") return model::Align::Right;
  if (v == "center") return model::Align::Center;
  return model::Align::None;
}

std::optional<std::string> opt_string(std::optional<std::string_view> v) {
  if (!v) return std::nullopt;
  return std::string(*v);
}

bool eq_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Span attribute: 1 when absent, unreadable, 0 or beyond the limit.
uint32_t span_of(std::optional<std::string_view> v) {
  if (!v) return 1;
  auto n = parse_u64(*v);
  if (!n || *n == 0 || *n > kMaxSpan) return 1;
  return static_cast<uint32_t>(*n);
}

bool takes_bg(const Block& b) {
  switch (b.kind.tag()) {
    case BlockKind::Tag::Paragraph:
    case BlockKind::Tag::Heading:
    case BlockKind::Tag::Bulleted:
    case BlockKind::Tag::Numbered:
    case BlockKind::Tag::Checkbox:
    case BlockKind::Tag::Quote:
      return true;
    default:
      return false;
  }
}

bool is_heading_name(std::string_view n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '9'; }

// ---------------------------------------------------------------------------
// The reader

// A table cell as read, before it is placed on the grid.
struct CellRec {
  std::size_t row;
  bool th;
  uint32_t colspan, rowspan;
  std::optional<std::string> bg, valign;
  std::vector<Block> blocks;
};

// The lists one table is read with, kept for the next table.
struct TableScratch {
  struct Placed {
    std::size_t row, col;
    CellRec* rec;
  };
  std::vector<bool> from_head;         // per row
  std::vector<CellRec> cells;          // row by row
  std::vector<std::size_t> row_cells;  // first cell of each row
  std::vector<std::vector<bool>> covered;
  std::vector<std::size_t> row_len;
  std::vector<bool> all_th, first_th;
  std::vector<Placed> placed;

  void clear() {
    from_head.clear();
    cells.clear();
    row_cells.clear();
    for (auto& c : covered) c.clear();
    row_len.clear();
    all_th.clear();
    first_th.clear();
    placed.clear();
  }
};

// Storage that outlives one read, so that reading many documents on one
// thread does not allocate it again and again.
struct Scratch {
  std::pmr::monotonic_buffer_resource arena{64 * 1024};
  std::vector<Attr> attrs;
  std::deque<TextBuf> texts;  // one per text being read at once; references stay valid
  std::string xml;
  // Raw markup and code texts being read: copied out at exactly their size
  // once complete, rather than grown by doubling in the model.
  std::string markup, inner;
  std::deque<TableScratch> tables;  // one per table being read at once
};

// Lines that start with an element's start tag: the number of top-level
// blocks of a written document, an estimate for any other text. Capped, so
// that a text of many short unindented lines reserves no more than a
// fraction of its size.
std::size_t top_level_estimate(std::string_view text) {
  std::size_t n = 1;
  for (std::size_t i = 0; (i = text.find('\n', i)) != std::string_view::npos;) {
    ++i;
    if (i + 1 < text.size() && text[i] == '<' && text[i + 1] != '/') ++n;
  }
  return std::min(n, text.size() / 64 + 1);
}

class Reader {
 public:
  Reader(std::string_view text, Scratch& s) : s_(s), src_(text, &s.arena, s.attrs) {}

  Result<model::Document> document() {
    model::Document doc;
    // Written documents start every top-level element on a line of its own
    // and indent the nested ones: counting such lines sizes the list once
    // instead of growing it by doubling, which moves every block again.
    doc.blocks.reserve(top_level_estimate(src_.input()));
    top_level(doc, true);
    if (src_.failed()) return Error{src_.error()};
    if (doc.blocks.empty()) doc.blocks.emplace_back(model::kind::Paragraph{});
    // A list grown by doubling or sized too large keeps no unused room.
    doc.blocks.shrink_to_fit();
    // Written out, a document nests at most about twice as deep as the text
    // it was read from (an item alone becomes a list and an item, for
    // example). A deep text is refused when its written form could not be
    // read again, so that saving it never leaves a file that no longer opens.
    if (src_.max_depth() > kSafeDepth) {
      // Writing recurses per level too.
      bool readable = true;
      on_deep_stack([&] {
        std::string written = serialize(doc);
        Tokenizer tok(written);
        Token t;
        do {
          if (!tok.next(t)) {
            readable = false;
            break;
          }
        } while (t.kind != TokenKind::End);
      });
      if (!readable) return Error{"elements nested too deeply"};
    }
    return doc;
  }

  // The title and the first `blocks` top-level blocks. Markup that does not read ends it
  // too, without the top-level block it stood in: a text cut short shows only whole blocks.
  model::Document start(std::size_t blocks) {
    limit_ = blocks;
    model::Document doc;
    doc.blocks.reserve(blocks);
    top_level(doc, true);
    if (src_.failed() && !doc.blocks.empty()) doc.blocks.pop_back();
    return doc;
  }

 private:
  bool full(const model::Document& doc) const { return limit_ && doc.blocks.size() >= limit_; }

  // ---- Top level ----

  // The nodes of one level: the top of the text, or the content of a lone
  // "doc", "document" or "fragment" element among white space, which is
  // read as if it stood alone.
  void top_level(model::Document& doc, bool may_unwrap) {
    bool only_blank = true;  // nothing but white space seen on this level
    while (!full(doc)) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) return;
      if (ev.kind == Ev::Text) {
        std::string_view t = trim_unicode(ev.text);
        if (t.empty()) continue;
        only_blank = false;
        std::string s;
        s.reserve(t.size());
        for (char c : t)
          if (c != '\r') s += c;
        doc.blocks.emplace_back(model::kind::Paragraph{}, model::RichText::plain(s));
        continue;
      }
      if (may_unwrap && only_blank && (ev.name == "doc" || ev.name == "document" || ev.name == "fragment")) {
        Source::Mark at = src_.mark();
        std::size_t budget = cell_budget_;
        model::Document inner;
        top_level(inner, true);
        if (full(inner) || rest_is_blank()) {
          doc = std::move(inner);
          return;
        }
        // Something else stands beside it: it is an element like any other.
        src_.reset(at);
        cell_budget_ = budget;
      }
      only_blank = false;
      if (ev.name == "title")
        title(ev, doc);
      else
        block(ev, doc.blocks);
    }
  }

  // Reads the rest of the level; true when it holds only white space.
  bool rest_is_blank() {
    while (true) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) return true;
      if (ev.kind == Ev::Open || !is_blank(ev.text)) return false;
    }
  }

  void title(const Ev& el, model::Document& doc) {
    auto icon = src_.attr(el, "icon");
    doc.icon = icon && !icon->empty() ? std::optional<std::string>(std::string(*icon)) : std::nullopt;
    auto cover = src_.attr(el, "cover");
    if (cover && !cover->empty()) {
      model::Cover c;
      c.src = std::string(*cover);
      auto coord = [&](std::string_view key) {
        auto v = src_.attr(el, key);
        return (v ? parse_f32(*v) : std::nullopt).value_or(0.0f);
      };
      c.x = coord("cover-x");
      c.y = coord("cover-y");
      doc.cover = std::move(c);
    } else {
      doc.cover.reset();
    }
    TextBuf& t = text_buf();
    Marks m;
    inline_children(m, t);
    doc.title = t.take();
    release_text_buf();
  }

  // ---- Scratch texts ----

  TextBuf& text_buf() {
    if (texts_used_ == s_.texts.size()) s_.texts.emplace_back();
    TextBuf& t = s_.texts[texts_used_++];
    t.clear();
    return t;
  }
  void release_text_buf() { --texts_used_; }

  // ---- Skipping and writing back ----

  void skip_children() {
    for (int depth = 0;;) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End) return;
      if (ev.kind == Ev::Open) ++depth;
      if (ev.kind == Ev::Close && depth-- == 0) return;
    }
  }

  // Writes the open element back as markup, consuming it: attributes in
  // order, values escaped, texts escaped, no indentation.
  void write_back(const Ev& el, std::string& out) { write_back(src_, el, out); }
  static void write_back(Source& src, const Ev& el, std::string& out) {
    out += '<';
    out += el.name;
    for (const Attr& a : src.attrs(el)) {
      out += ' ';
      out += a.name;
      out += "=\"";
      esc_into(a.value, out, false, true);
      out += '"';
    }
    bool any = false;
    while (true) {
      Ev ev = src.next();
      if (ev.kind == Ev::End) return;
      if (ev.kind == Ev::Close) break;
      if (!any) out += '>';
      any = true;
      if (ev.kind == Ev::Text)
        esc_into(ev.text, out, false, false);
      else
        write_back(src, ev, out);
    }
    if (!any) {
      out += "/>";
      return;
    }
    out += "</";
    out += el.name;
    out += '>';
  }

  Block raw_block(const Ev& el) {
    std::string& xml = s_.markup;
    xml.clear();
    write_back(el, xml);
    return Block(model::kind::Raw{std::string(el.name), xml});
  }

  // A raw block of an element already read: its markup is read again.
  Block raw_again(const Ev& el) {
    std::string xml;
    write_again(src_.input().substr(el.offset, src_.position() - el.offset), xml);
    return Block(model::kind::Raw{std::string(el.name), std::move(xml)});
  }
  // One element's markup, already read once, written back as write_back does.
  void write_again(std::string_view markup, std::string& out) {
    std::vector<Attr> attrs;
    Source again(markup, &s_.arena, attrs);
    Ev root = again.next();
    Reader::write_back(again, root, out);
  }

  // ---- Inline content ----

  // The marks of an inline object: the object is read once per markup and
  // shared by every run that stands for it.
  Marks object_marks(const Ev& el, const Marks& m) {
    // Looked up by the element's markup as it stands in the text: equal
    // markup writes back equally, so it is written back only once.
    const std::size_t start = el.offset;
    skip_children();
    if (src_.failed()) return m;
    const std::string_view raw = src_.input().substr(start, src_.position() - start);
    auto it = objects_.find(raw);
    if (it == objects_.end()) {
      std::string& xml = s_.xml;
      xml.clear();
      write_again(raw, xml);
      Marks proto;
      auto dom = parse_dom(xml);
      if (dom && dom->nodes().size() == 1 && dom->nodes()[0].is_element())
        proto.set_object(inline_of(*dom->nodes()[0].element));
      else
        proto.set_object(model::Inline{model::InlineKind::Raw{std::string(el.name)}, xml});
      it = objects_.emplace(raw, std::move(proto)).first;
    }
    if (!m.link() && !m.color() && !m.bg()) {
      Marks out = it->second;
      out.bold = m.bold;
      out.italic = m.italic;
      out.underline = m.underline;
      out.strike = m.strike;
      out.code = m.code;
      return out;
    }
    Marks out = m;
    if (const model::Inline* obj = it->second.object()) out.set_object(*obj);
    return out;
  }

  // Sets the link, reusing the marks made for the same link before.
  void set_link(Marks& m, std::optional<std::string_view> href) {
    if (!href || m.color() || m.bg() || m.object()) {
      m.set_link(opt_string(href));
      return;
    }
    auto it = links_.find(*href);
    if (it == links_.end()) {
      Marks proto;
      proto.set_link(std::string(*href));
      it = links_.emplace(std::string(*href), std::move(proto)).first;
    }
    Marks out = it->second;
    out.bold = m.bold;
    out.italic = m.italic;
    out.underline = m.underline;
    out.strike = m.strike;
    out.code = m.code;
    m = std::move(out);
  }

  // Reads the children of the open element as inline content.
  void inline_children(Marks& m, TextBuf& out) {
    while (true) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) return;
      inline_node(ev, m, out);
    }
  }

  // One node of inline content. Marks in force change for an element's
  // children and are restored afterwards.
  void inline_node(const Ev& ev, Marks& m, TextBuf& out) {
    if (ev.kind == Ev::Text) {
      push_clean(ev.text, m, out);
      return;
    }
    deeper([&] { inline_element(ev, m, out); });
  }

  void inline_element(const Ev& ev, Marks& m, TextBuf& out) {
    if (ev.kind == Ev::Text) {
      push_clean(ev.text, m, out);
      return;
    }
    std::string_view name = ev.name;
    auto flag = [&](bool Marks::*f) {
      bool saved = m.*f;
      m.*f = true;
      inline_children(m, out);
      m.*f = saved;
    };
    if (name == "b" || name == "strong") {
      flag(&Marks::bold);
    } else if (name == "i" || name == "em") {
      flag(&Marks::italic);
    } else if (name == "u") {
      flag(&Marks::underline);
    } else if (name == "s" || name == "del") {
      flag(&Marks::strike);
    } else if (name == "code") {
      flag(&Marks::code);
    } else if (name == "a" && !(src_.attr(ev, "type") == "url-preview" && !src_.attr(ev, "href"))) {
      Marks saved = m;
      set_link(m, src_.attr(ev, "href"));
      inline_children(m, out);
      m = std::move(saved);
    } else if (name == "span") {
      Marks saved = m;
      if (auto color = src_.attr(ev, "text-color")) m.set_color(std::string(*color));
      if (auto bg = src_.attr(ev, "background-color")) m.set_bg(std::string(*bg));
      inline_children(m, out);
      m = std::move(saved);
    } else if (name == "br") {
      out.push("\n", m);
      skip_children();
    } else if (name != "source" && is_block_tag(name)) {
      // A block element nested in inline content cannot be kept as an
      // object: written back inside a paragraph it would read as a child
      // block. Its content is read as inline content instead.
      inline_children(m, out);
    } else {
      out.push(model::OBJECT_CHAR, object_marks(ev, m));
    }
  }

  // ---- Blocks ----

  // The content of p, headings, to-do items and list items: their inline
  // content into `text` and the blocks of their block elements. A text
  // right before a block element loses its trailing spaces and tabs; a
  // blank text once a block was read is dropped.
  void text_and_children(TextBuf& text, std::vector<Block>& blocks) {
    Marks m;
    std::optional<std::string_view> pending;
    auto settle = [&](bool before_block) {
      if (!pending) return;
      if (before_block)
        push_clean(trim_spaces_tabs_end(*pending), m, text);
      else if (blocks.empty() || !is_blank(*pending))
        push_clean(*pending, m, text);
      pending.reset();
    };
    while (true) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) break;
      if (ev.kind == Ev::Text) {
        settle(false);
        pending = ev.text;
        continue;
      }
      bool is_block = ev.name != "source" && is_block_tag(ev.name);
      settle(is_block);
      if (is_block)
        block(ev, blocks);
      else
        inline_node(ev, m, text);
    }
    settle(false);
  }

  void text_block(Block& b) {
    TextBuf& t = text_buf();
    text_and_children(t, b.children);
    b.text = t.take();
    release_text_buf();
  }

  // The content of quotes, callouts, columns and cells: inline content
  // between blocks becomes a paragraph unless it is only white space.
  void blocks_of(std::vector<Block>& out) {
    TextBuf& t = text_buf();
    bool content = false;
    auto flush = [&] {
      if (content) {
        std::size_t start = 0, end = t.text.size();
        while (start < end && (t.text[start] == ' ' || t.text[start] == '\t')) ++start;
        while (end > start && (t.text[end - 1] == ' ' || t.text[end - 1] == '\t')) --end;
        model::RichText rt = t.take();
        if (start != 0 || end != rt.text.size()) rt = rt.slice(start, end);
        out.emplace_back(model::kind::Paragraph{}, std::move(rt));
      }
      t.clear();
      content = false;
    };
    Marks m;
    while (true) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) break;
      if (ev.kind == Ev::Text) {
        push_clean(ev.text, m, t);
        content = content || !is_blank(ev.text);
        continue;
      }
      if (is_block_tag(ev.name) || ev.name == "title") {
        flush();
        block(ev, out);
      } else {
        inline_node(ev, m, t);
        content = true;
      }
    }
    flush();
    release_text_buf();
  }

  void non_empty_blocks(std::vector<Block>& out) {
    blocks_of(out);
    if (out.empty()) out.emplace_back(model::kind::Paragraph{});
  }

  Block li(const Ev& el, bool numbered) {
    Block b;
    if (numbered) {
      model::kind::Numbered num;
      if (auto v = src_.attr(el, "seq")) num.seq = parse_u32(*v);
      b.kind = num;
    } else {
      b.kind = model::kind::Bulleted{};
    }
    b.align = align_of(src_.attr(el, "align"));
    b.folded = src_.attr(el, "folded") == "true";
    b.set_bg(opt_string(src_.attr(el, "background-color")));
    TextBuf& t = text_buf();
    std::vector<Block> blocks;
    text_and_children(t, blocks);
    if (t.empty() && !blocks.empty() && blocks.front().kind.is<model::kind::Paragraph>()) {
      Block first = std::move(blocks.front());
      blocks.erase(blocks.begin());
      b.text = std::move(first.text);
      // Its children stay with the item rather than being lost.
      b.children = std::move(first.children);
      for (Block& c : blocks) b.children.push_back(std::move(c));
    } else {
      b.text = t.take();
      b.children = std::move(blocks);
    }
    release_text_buf();
    return b;
  }

  void list(const Ev&, bool numbered, std::vector<Block>& out) {
    while (true) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) return;
      if (ev.kind == Ev::Text) continue;
      if (ev.name == "li") {
        out.push_back(li(ev, numbered));
      } else if (is_block_tag(ev.name)) {
        block(ev, out);
      } else {
        // Stray inline content becomes a paragraph, as it would anywhere
        // else blocks are read; kept as a raw block it would read back as
        // text of the enclosing item once written.
        TextBuf& t = text_buf();
        Marks m;
        inline_node(ev, m, t);
        out.emplace_back(model::kind::Paragraph{}, t.take());
        release_text_buf();
      }
    }
  }

  Block code_block(const Ev& el) {
    model::kind::Code code;
    code.lang = lang::from_token(src_.attr(el, "lang").value_or(""));
    code.caption = opt_string(src_.attr(el, "caption"));
    code.wrap = src_.attr(el, "wrap") == "true";
    // The content of the first `code` child, or all of the content.
    std::string& all = s_.markup;
    std::string& inner = s_.inner;
    all.clear();
    inner.clear();
    bool found = false;
    while (true) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) break;
      if (ev.kind == Ev::Text) {
        all += ev.text;
      } else if (!found && ev.name == "code") {
        found = true;
        code_text_of(inner);
      } else if (!found) {
        code_text_node(ev, all);
      } else {
        skip_children();
      }
    }
    return Block(std::move(code), model::RichText::plain(found ? inner : all));
  }

  // Text content: texts unchanged, `br` as a line feed, other elements'
  // content.
  void code_text_node(const Ev& el, std::string& out) {
    if (el.name == "br") {
      out += '\n';
      skip_children();
    } else {
      code_text_of(out);
    }
  }
  void code_text_of(std::string& out) {
    while (true) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) return;
      if (ev.kind == Ev::Text)
        out += ev.text;
      else
        code_text_node(ev, out);
    }
  }

  Block image_block(const Ev& el) {
    model::kind::Image img;
    img.src_key = "src";
    for (std::string_view key : {"path", "href", "src"}) {
      if (auto v = src_.attr(el, key)) {
        img.src_key = std::string(key);
        img.src = std::string(*v);
        break;
      }
    }
    if (auto v = src_.attr(el, "width")) img.width = parse_f32(*v);
    if (auto v = src_.attr(el, "height")) img.height = parse_f32(*v);
    if (auto v = src_.attr(el, "caption"); v && !v->empty()) img.caption = std::string(*v);
    if (auto v = src_.attr(el, "crop")) img.crop = parse_crop(*v);
    skip_children();
    return Block(std::move(img));
  }

  Block callout_block(const Ev& el) {
    model::kind::Callout c;
    c.emoji = std::string(src_.attr(el, "emoji").value_or("\xF0\x9F\x92\xA1"));
    c.bg = opt_string(src_.attr(el, "background-color"));
    c.border = opt_string(src_.attr(el, "border-color"));
    c.text_color = opt_string(src_.attr(el, "text-color"));
    Block b{std::move(c)};
    non_empty_blocks(b.children);
    return b;
  }

  Block countdown_block(const Ev& el) {
    model::Countdown c;
    if (auto v = src_.attr(el, "duration")) c.duration = parse_f64(*v).value_or(0);
    if (auto v = src_.attr(el, "start-time")) c.start_time = parse_u64(*v).value_or(0);
    c.notify = src_.attr(el, "notify") != "false";
    static constexpr std::string_view kColors[] = {"#F76964", "#FF8800", "#FFC60A", "#62D256",
                                                   "#4E83FD", "#935AF6", "#BBBFC4"};
    c.color = "#FF8800";
    if (auto v = src_.attr(el, "color")) {
      for (std::string_view k : kColors) {
        if (eq_ascii_nocase(*v, k)) {
          c.color = std::string(*v);
          break;
        }
      }
    }
    c.timing = src_.attr(el, "timing") == "date" ? model::CountdownTiming::Date : model::CountdownTiming::Duration;
    auto u32 = [&](std::string_view key) -> uint32_t {
      auto v = src_.attr(el, key);
      return v ? parse_u32(*v).value_or(0) : 0;
    };
    c.days = u32("days");
    c.hours = u32("hours");
    c.minutes = u32("minutes");
    c.seconds = u32("seconds");
    c.date = std::string(src_.attr(el, "date").value_or(""));
    c.time = std::string(src_.attr(el, "time").value_or(""));
    skip_children();
    return Block(std::move(c));
  }

  Block grid_block(const Ev&) {
    Block grid{model::kind::Grid{}};
    while (true) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) break;
      if (ev.kind == Ev::Text) continue;
      if (ev.name != "column") {
        skip_children();
        continue;
      }
      model::kind::Column c;
      auto v = src_.attr(ev, "width-ratio");
      c.ratio = (v ? parse_f32(*v) : std::nullopt).value_or(0.5f);
      Block b{c};
      non_empty_blocks(b.children);
      grid.children.push_back(std::move(b));
    }
    return grid;
  }

  // A `figure` holding a `source` child is a file; any other is kept raw.
  Block figure_block(const Ev& el) {
    std::optional<model::FileBlock> file;
    auto vt = src_.attr(el, "view-type");
    model::FileView view = vt && eq_ascii_nocase(*vt, "preview") ? model::FileView::Preview : model::FileView::Card;
    std::string& xml = s_.markup;
    xml.clear();
    xml += '<';
    xml += el.name;
    for (const Attr& a : src_.attrs(el)) {
      xml += ' ';
      xml += a.name;
      xml += "=\"";
      esc_into(a.value, xml, false, true);
      xml += '"';
    }
    bool any = false;
    while (true) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) break;
      if (!any) xml += '>';
      any = true;
      if (ev.kind == Ev::Text) {
        esc_into(ev.text, xml, false, false);
        continue;
      }
      if (!file && ev.name == "source") file = file_of(src_.attrs(ev), view);
      write_back(ev, xml);
    }
    if (file) return Block(std::move(*file));
    if (any) {
      xml += "</";
      xml += el.name;
      xml += '>';
    } else {
      xml += "/>";
    }
    return Block(model::kind::Raw{std::string(el.name), xml});
  }

  Block button_block(const Ev& el) {
    Block b;
    TextBuf& t = text_buf();
    t.push(model::OBJECT_CHAR, object_marks(el, Marks{}));
    b.text = t.take();
    release_text_buf();
    return b;
  }

  // ---- Tables ----

  // The table, or nothing when it is too large to build (then kept raw).
  std::optional<Block> table_block(const Ev&) {
    // A table in a cell takes the next scratch.
    if (tables_used_ == s_.tables.size()) s_.tables.emplace_back();
    TableScratch& ts = s_.tables[tables_used_++];
    ts.clear();
    struct Release {
      std::size_t& used;
      ~Release() { --used; }
    } release{tables_used_};
    model::Table table;
    auto& from_head = ts.from_head;
    auto& cells = ts.cells;
    auto& row_cells = ts.row_cells;
    bool too_large = false;
    std::size_t least_width = 0;  // a lower bound of the grid's width
    auto cell_content = [&](const Ev& c) {
      std::size_t r = from_head.size() - 1;
      CellRec rec{r, c.name == "th", span_of(src_.attr(c, "colspan")), span_of(src_.attr(c, "rowspan")),
                  opt_string(src_.attr(c, "background-color")), opt_string(src_.attr(c, "vertical-align")), {}};
      // Contents are read only while the table can still fit.
      if (too_large)
        skip_children();
      else
        non_empty_blocks(rec.blocks);
      cells.push_back(std::move(rec));
    };
    auto row = [&](bool head) {
      from_head.push_back(head);
      row_cells.push_back(cells.size());
      std::size_t sum = 0;
      while (true) {
        Ev ev = src_.next();
        if (ev.kind == Ev::End || ev.kind == Ev::Close) break;
        if (ev.kind == Ev::Text) continue;
        if (ev.name != "td" && ev.name != "th") {
          skip_children();
          continue;
        }
        sum += span_of(src_.attr(ev, "colspan"));
        cell_content(ev);
        least_width = std::max(least_width, sum);
        if (from_head.size() * std::max(least_width, table.widths.size()) > kMaxTableCells) too_large = true;
      }
    };
    while (true) {
      Ev ev = src_.next();
      if (ev.kind == Ev::End || ev.kind == Ev::Close) break;
      if (ev.kind == Ev::Text) continue;
      if (ev.name == "colgroup") {
        while (true) {
          Ev c = src_.next();
          if (c.kind == Ev::End || c.kind == Ev::Close) break;
          if (c.kind == Ev::Text) continue;
          float w = 100;
          if (auto v = src_.attr(c, "width")) {
            std::string_view s = *v;
            while (s.size() >= 2 && s.substr(s.size() - 2) == "px") s.remove_suffix(2);
            w = parse_f32(s).value_or(100);
          }
          uint32_t span = span_of(src_.attr(c, "span"));
          skip_children();
          if (too_large || table.widths.size() + span > kMaxTableCells) {
            too_large = true;
            continue;
          }
          table.widths.insert(table.widths.end(), span, w);
        }
      } else if (ev.name == "tr") {
        row(false);
      } else if (ev.name == "thead" || ev.name == "tbody" || ev.name == "tfoot") {
        bool head = ev.name == "thead";
        while (true) {
          Ev r = src_.next();
          if (r.kind == Ev::End || r.kind == Ev::Close) break;
          if (r.kind == Ev::Text) continue;
          if (r.name == "tr")
            row(head);
          else
            skip_children();
        }
      } else {
        skip_children();
      }
    }
    if (too_large) return std::nullopt;
    // Placement on the occupancy grid.
    const std::size_t n_rows = from_head.size();
    auto& covered = ts.covered;
    if (covered.size() < n_rows) covered.resize(n_rows);
    auto& row_len = ts.row_len;
    row_len.assign(n_rows, 0);
    auto& all_th = ts.all_th;
    auto& first_th = ts.first_th;
    all_th.assign(n_rows, false);
    first_th.assign(n_rows, false);
    auto& placed = ts.placed;
    placed.reserve(cells.size());
    std::size_t width = table.widths.size();
    const std::size_t height = std::max<std::size_t>(n_rows, 1);
    auto is_covered = [&](std::size_t r, std::size_t c) { return c < covered[r].size() && covered[r][c]; };
    for (std::size_t r = 0; r < n_rows; ++r) {
      first_th[r] = is_covered(r, 0);
      bool all = true, any = false;
      std::size_t c = 0;
      std::size_t last = r + 1 < n_rows ? row_cells[r + 1] : cells.size();
      for (std::size_t i = row_cells[r]; i < last; ++i) {
        CellRec& cell = cells[i];
        while (is_covered(r, c)) ++c;
        cell.rowspan = static_cast<uint32_t>(std::min<std::size_t>(cell.rowspan, n_rows - r));
        width = std::max(width, c + cell.colspan);
        if (height * width > kMaxTableCells) return std::nullopt;
        for (std::size_t rr = r; rr < r + cell.rowspan; ++rr) {
          if (covered[rr].size() < c + cell.colspan) covered[rr].resize(c + cell.colspan, false);
          std::fill(covered[rr].begin() + static_cast<std::ptrdiff_t>(c),
                    covered[rr].begin() + static_cast<std::ptrdiff_t>(c + cell.colspan), true);
          row_len[rr] = std::max(row_len[rr], c + cell.colspan);
        }
        placed.push_back({r, c, &cell});
        if (c == 0) first_th[r] = cell.th;
        all = all && cell.th;
        any = true;
        c += cell.colspan;
      }
      all_th[r] = all && any;
    }
    width = std::max<std::size_t>(width, 1);
    if (height * width > cell_budget_) return std::nullopt;
    cell_budget_ -= height * width;
    // Header rows and header column.
    std::size_t head = 0;
    while (head < n_rows && from_head[head]) ++head;
    if (head == 0 && n_rows > 0 && all_th[0]) head = 1;
    table.header_rows = head;
    table.header_col = head < n_rows;
    for (std::size_t r = head; r < n_rows && table.header_col; ++r) table.header_col = first_th[r];
    // The grid: placed cells, covered markers, and plain cells in holes.
    // Placed cells come row by row, left to right.
    table.rows.resize(n_rows);
    std::size_t next = 0;
    for (std::size_t r = 0; r < n_rows; ++r) {
      table.rows[r].reserve(row_len[r]);
      for (std::size_t c = 0; c < row_len[r]; ++c) {
        if (next < placed.size() && placed[next].row == r && placed[next].col == c) {
          CellRec& rec = *placed[next++].rec;
          model::TableCell& cell = table.rows[r].emplace_back();
          cell.blocks = std::move(rec.blocks);
          cell.bg = std::move(rec.bg);
          cell.valign = std::move(rec.valign);
          cell.colspan = rec.colspan;
          cell.rowspan = rec.rowspan;
        } else {
          table.rows[r].push_back(is_covered(r, c) ? model::TableCell::covered() : model::TableCell::empty());
        }
      }
    }
    std::size_t longest = 0;
    for (std::size_t len : row_len) longest = std::max(longest, len);
    if (table.widths.size() < longest) table.widths.resize(longest, 100.0f);
    table.repair();
    return Block(std::move(table));
  }

  // ---- One block element ----

  // Appends the blocks the open element stands for, consuming it.
  void block(const Ev& el, std::vector<Block>& out) {
    deeper([&] { block_here(el, out); });
  }

  void block_here(const Ev& el, std::vector<Block>& out) {
    std::string_view name = el.name;
    if (name == "ul" || name == "ol") {
      list(el, name == "ol", out);
      return;
    }
    if (name == "li") {
      out.push_back(li(el, false));
      return;
    }
    // Attributes are read before the content, which closes the element.
    auto align = src_.attr(el, "align");
    model::Align al = align_of(align);
    if (!align && name == "img") al = model::Align::Center;
    bool folded = src_.attr(el, "folded") == "true";
    // Views into the text, valid after the element closes.
    std::optional<std::string_view> bg = src_.attr(el, "background-color");
    Block b;
    if (name == "p") {
      text_block(b);
    } else if (is_heading_name(name)) {
      b.kind = model::kind::Heading{static_cast<uint8_t>(name[1] - '0'), src_.attr(el, "seq") == "auto"};
      text_block(b);
    } else if (name == "hr") {
      b.kind = model::kind::Divider{};
      skip_children();
    } else if (name == "pre") {
      b = code_block(el);
    } else if (name == "img") {
      b = image_block(el);
    } else if (name == "grid") {
      b = grid_block(el);
    } else if (name == "table") {
      auto t = table_block(el);
      b = t ? std::move(*t) : raw_again(el);
    } else if (name == "source") {
      b.kind = file_of(src_.attrs(el), model::FileView::Card);
      skip_children();
    } else if (name == "figure") {
      b = figure_block(el);
    } else if (name == "button") {
      b = button_block(el);
    } else if (name == "callout") {
      b = callout_block(el);
    } else if (name == "checkbox") {
      b.kind = model::kind::Checkbox{src_.attr(el, "done") == "true"};
      text_block(b);
    } else if (name == "countdown") {
      b = countdown_block(el);
    } else if (name == "blockquote") {
      b.kind = model::kind::Quote{};
      non_empty_blocks(b.children);
    } else if (name == "sub-page-list") {
      b.kind = model::kind::SubPageList{};
      skip_children();
    } else {
      b = raw_block(el);
    }
    b.align = al;
    b.folded = folded;
    if (bg && takes_bg(b)) b.set_bg(std::string(*bg));
    out.push_back(std::move(b));
  }

  // One more level of blocks or inline elements: read in place, or from kLevelsInPlace on, on a
  // stack of its own (once per read).
  template <class F>
  void deeper(F&& read) {
    if (levels_ == kLevelsInPlace && !deep_) {
      deep_ = true;
      on_deep_stack(std::function<void()>(std::forward<F>(read)));
      deep_ = false;
      return;
    }
    ++levels_;
    read();
    --levels_;
  }

  Scratch& s_;
  Source src_;
  std::size_t levels_ = 0;
  bool deep_ = false;
  std::size_t texts_used_ = 0;
  std::size_t tables_used_ = 0;
  std::size_t cell_budget_ = kMaxDocumentCells;
  std::size_t limit_ = 0;  // top-level blocks to read at most; 0 for all
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Marks, Hash, std::equal_to<>> objects_;
  std::unordered_map<std::string, Marks, Hash, std::equal_to<>> links_;
};

}  // namespace

bool is_block_tag(std::string_view n) {
  switch (n.size()) {
    case 1:
      return n == "p";
    case 2:
      if (n[0] == 'h' && n[1] >= '1' && n[1] <= '9') return true;
      return n == "ul" || n == "ol" || n == "li" || n == "hr";
    case 3:
      return n == "pre" || n == "img" || n == "okr";
    case 4:
      return n == "grid" || n == "task";
    case 5:
      return n == "table" || n == "sheet";
    case 6:
      return n == "column" || n == "source" || n == "figure";
    case 7:
      return n == "callout";
    case 8:
      return n == "checkbox" || n == "bookmark";
    case 9:
      return n == "chat_card" || n == "countdown";
    case 10:
      return n == "blockquote" || n == "whiteboard";
    case 11:
      return n == "html5-block";
    case 13:
      return n == "sub-page-list";
    default:
      return false;
  }
}

std::vector<Block> non_empty(std::vector<Block> blocks) {
  if (blocks.empty()) blocks.emplace_back(model::kind::Paragraph{});
  return blocks;
}

const Element* figure_source(std::span<const Node> nodes) {
  for (const Node& n : nodes)
    if (n.is_element() && n.element->name == "source") return n.element;
  return nullptr;
}

std::optional<std::array<float, 4>> parse_crop(std::string_view text) {
  std::array<float, 4> v{};
  std::size_t count = 0;
  std::size_t from = 0;
  while (true) {
    std::size_t comma = text.find(',', from);
    std::string_view piece = text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    if (auto f = parse_f32(trim_unicode(piece))) {
      if (count == 4) return std::nullopt;
      // Held as written: the text keeps four decimals.
      v[count++] = round_to(*f, 10000.0f);
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  if (count != 4) return std::nullopt;
  for (float f : v)
    if (!(f >= 0 && f <= 1)) return std::nullopt;
  if (!(v[2] > v[0]) || !(v[3] > v[1])) return std::nullopt;
  if (v[0] == 0 && v[1] == 0 && v[2] == 1 && v[3] == 1) return std::nullopt;
  return v;
}

namespace {

// Runs a read with the thread's scratch storage (or storage of its own when a read is already
// using it), and trims what a huge text left in it.
template <class F>
auto with_scratch(F&& read) {
  thread_local Scratch shared;
  thread_local bool busy = false;
  std::optional<Scratch> own;
  Scratch& s = busy ? own.emplace() : shared;
  bool was_busy = std::exchange(busy, true);
  auto doc = read(s);
  busy = was_busy;
  s.arena.release();
  // A huge text does not keep its buffers alive for the next read.
  for (TextBuf& t : s.texts)
    if (t.text.capacity() > (1u << 16)) t = TextBuf{};
  for (std::string* t : {&s.markup, &s.inner})
    if (t->capacity() > (1u << 16)) *t = std::string();
  // Nor does a large table keep its cells.
  for (TableScratch& t : s.tables) {
    t.clear();
    if (t.cells.capacity() > 1024 || t.covered.size() > 1024) t = TableScratch{};
  }
  return doc;
}

}  // namespace

Result<model::Document> parse(std::string_view text) {
  return with_scratch([&](Scratch& s) { return Reader(text, s).document(); });
}

model::Document parse_start(std::string_view text, std::size_t blocks) {
  return with_scratch([&](Scratch& s) { return Reader(text, s).start(std::max<std::size_t>(blocks, 1)); });
}

}  // namespace docxml
