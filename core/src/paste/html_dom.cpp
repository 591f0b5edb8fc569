#include "paste/html_dom.h"

#include <gumbo.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "docxml/xml_tokenizer.h"

namespace paste {

std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  docxml::append_utf8_lossy(in, out);
  return out;
}

namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool in_list(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// Elements that never hold others: nothing to count.
bool void_element(std::string_view n) {
  return in_list(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                     "source", "track", "wbr", "keygen", "frame", "basefont", "bgsound", "image"});
}

// Elements the parser closes by itself when a sibling starts, or that exist
// once: they cannot nest without a counted element between them.
bool self_closing_element(std::string_view n) {
  return in_list(n, {"p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot",
                     "colgroup", "caption", "rb", "rt", "rtc", "rp", "html", "head", "body"});
}

// Elements whose content is text up to their end tag.
bool raw_text_element(std::string_view n) {
  return in_list(n, {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title"});
}

// Case-insensitive search for "</name" from `from`.
std::size_t find_end_tag(std::string_view s, std::string_view name, std::size_t from) {
  for (std::size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 2)) {
    if (i + 2 + name.size() > s.size()) return std::string_view::npos;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) {
      char c = s[i + 2 + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == name[k];
    }
    if (same) return i;
  }
  return std::string_view::npos;
}

// The end of a tag whose name ends at `i`: past its ">" (or the input's
// end), skipping quoted attribute values. Sets `self_closing` for "/>".
std::size_t tag_end(std::string_view s, std::size_t i, bool& self_closing) {
  self_closing = false;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '>') return i + 1;
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '>') {
      self_closing = true;
      return i + 2;
    }
    if (tag_space(c) || c == '/') {
      ++i;
      continue;
    }
    // An attribute name (its first character may be "="), then maybe a value.
    ++i;
    while (i < s.size() && !tag_space(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') ++i;
    std::size_t j = i;
    while (j < s.size() && tag_space(s[j])) ++j;
    if (j >= s.size() || s[j] != '=') continue;
    ++j;
    while (j < s.size() && tag_space(s[j])) ++j;
    if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
      const std::size_t close = s.find(s[j], j + 1);
      if (close == std::string_view::npos) return s.size();
      i = close + 1;
    } else {
      while (j < s.size() && !tag_space(s[j]) && s[j] != '>') ++j;
      i = j;
    }
  }
  return s.size();
}

// One pass over the tags. With `out` null it only tells whether the limit is
// ever exceeded; otherwise it writes the limited HTML.
bool scan_nesting(std::string_view s, std::string* out) {
  std::vector<std::string> open;  // names of the counted open elements
  std::size_t dropped = 0;        // start tags removed and not yet closed
  std::size_t foreign = 0;        // open svg and math elements
  bool exceeded = false;
  auto emit = [&](std::size_t a, std::size_t b) {
    if (out != nullptr) out->append(s.substr(a, b - a));
  };
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      emit(i, s.size());
      break;
    }
    emit(i, lt);
    i = lt;
    const std::string_view rest = s.substr(i);
    std::size_t end;
    if (rest.starts_with("<!--")) {
      const std::size_t close = s.find("-->", i + 2);
      end = close == std::string_view::npos ? s.size() : close + 3;
    } else if (foreign > 0 && rest.starts_with("<![CDATA[")) {
      const std::size_t close = s.find("]]>", i + 9);
      end = close == std::string_view::npos ? s.size() : close + 3;
    } else if (rest.starts_with("<!") || rest.starts_with("<?") ||
               (rest.starts_with("</") && (rest.size() < 3 || !ascii_alpha(rest[2])))) {
      const std::size_t close = s.find('>', i + 1);
      end = close == std::string_view::npos ? s.size() : close + 1;
    } else if (rest.size() >= 2 && (ascii_alpha(rest[1]) || (rest[1] == '/' && ascii_alpha(rest[2])))) {
      const bool closing = rest[1] == '/';
      std::size_t n = i + (closing ? 2 : 1);
      const std::size_t name_start = n;
      while (n < s.size() && !tag_space(s[n]) && s[n] != '/' && s[n] != '>') ++n;
      std::string name(s.substr(name_start, n - name_start));
      for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      bool self_closing = false;
      end = tag_end(s, n, self_closing);
      bool keep = true;
      if (closing) {
        std::size_t k = open.size();
        while (k > 0 && open[k - 1] != name) --k;
        if (k > 0) {
          if (name == "svg" || name == "math") foreign = foreign > 0 ? foreign - 1 : 0;
          open.resize(k - 1);
        } else if (dropped > 0 && !void_element(name) && !self_closing_element(name) &&
                   !raw_text_element(name)) {
          --dropped;
          keep = false;
        }
      } else if (raw_text_element(name) && !self_closing) {
        // The content is text: copy it whole, up to its end tag.
        const std::size_t close = find_end_tag(s, name, end);
        end = close == std::string_view::npos ? s.size() : close;
      } else if (name == "plaintext") {
        end = s.size();
      } else if (!void_element(name) && !self_closing_element(name) && !(self_closing && (foreign > 0 || name == "svg" || name == "math"))) {
        if (open.size() >= MAX_OPEN_ELEMENTS) {
          exceeded = true;
          if (out == nullptr) return true;
          ++dropped;
          keep = false;
        } else {
          open.push_back(std::move(name));
          if (open.back() == "svg" || open.back() == "math") ++foreign;
        }
      }
      if (keep) emit(i, end);
      i = end;
      continue;
    } else {
      end = i + 1;  // a "<" that starts no tag is text
    }
    emit(i, end);
    i = end;
  }
  return exceeded;
}

}  // namespace

std::optional<std::string> limit_nesting(std::string_view html) {
  if (!scan_nesting(html, nullptr)) return std::nullopt;
  std::string out;
  out.reserve(html.size());
  scan_nesting(html, &out);
  return out;
}

namespace {

// Every allocation of one parse comes from this arena and is released at
// once, so the parser's own recursive tree destruction is never needed.
// Large blocks are real allocations that the parser may free early (its
// growing buffers do), so they do not pile up.
//
// Misnested formatting tags make the parser re-create elements over and over
// (100 kB of them asked for 2 GB). Past its budget the arena abandons the
// parse by jumping back to parse_guarded(); the parser is plain C and owns no
// memory outside the arena, so nothing leaks.
class Arena {
 public:
  Arena(std::size_t budget, std::jmp_buf* bail) : budget_(budget), bail_(bail) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (void* p : chunks_) std::free(p);
    for (void* p : large_) std::free(p);
  }

  void* alloc(std::size_t size) {
    size = (size + 15) & ~std::size_t{15};
    if (size == 0) size = 16;
    used_ += size;
    if (used_ > budget_) std::longjmp(*bail_, 1);
    if (size > kLarge) {
      void* p = std::malloc(size);
      if (p == nullptr) std::longjmp(*bail_, 1);
      large_.push_back(p);
      return p;
    }
    if (size > left_) {
      void* chunk = std::malloc(kChunk);
      if (chunk == nullptr) std::longjmp(*bail_, 1);
      chunks_.push_back(chunk);
      cur_ = static_cast<char*>(chunk);
      left_ = kChunk;
    }
    void* p = cur_;
    cur_ += size;
    left_ -= size;
    return p;
  }

  void release(void* p) {
    if (p == nullptr || large_.empty()) return;
    // Growing buffers free the block they just outgrew, usually the newest.
    for (std::size_t k = large_.size(); k-- > 0;) {
      if (large_[k] == p) {
        std::free(p);
        large_[k] = large_.back();
        large_.pop_back();
        return;
      }
      if (large_.size() - k > 8) break;
    }
  }

 private:
  static constexpr std::size_t kChunk = 256 * 1024;
  static constexpr std::size_t kLarge = 16 * 1024;
  std::size_t budget_;
  std::size_t used_ = 0;  // everything handed out, freed or not
  std::jmp_buf* bail_;
  std::vector<void*> chunks_;
  std::vector<void*> large_;
  char* cur_ = nullptr;
  std::size_t left_ = 0;
};

void* arena_alloc(void* userdata, std::size_t size) {
  return static_cast<Arena*>(userdata)->alloc(size);
}

void arena_free(void* userdata, void* p) { static_cast<Arena*>(userdata)->release(p); }

void lower_ascii(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

std::string element_name(const GumboElement& el) {
  std::string name;
  if (el.tag != GUMBO_TAG_UNKNOWN) {
    name = gumbo_normalized_tagname(el.tag);
  } else {
    GumboStringPiece piece = el.original_tag;
    if (piece.data != nullptr && piece.length > 0) {
      gumbo_tag_from_original_text(&piece);
      name.assign(piece.data, piece.length);
    }
  }
  lower_ascii(name);
  return name;
}

// No object with a destructor may live in this frame: the arena jumps back
// into it when the parse goes over budget.
GumboOutput* parse_guarded(const GumboOptions* options, const char* data, std::size_t size, std::jmp_buf* bail) {
  if (setjmp(*bail) != 0) return nullptr;
  return gumbo_parse_with_options(options, data, size);
}

}  // namespace

std::optional<Dom> Dom::parse(std::string_view bytes) {
  // The parser cannot take buffers of 4 GiB or more.
  if (bytes.size() >= std::numeric_limits<std::uint32_t>::max() / 2) return std::nullopt;
  std::string text = utf8_lossy(bytes);
  if (std::optional<std::string> limited = limit_nesting(text)) text = std::move(*limited);

  std::jmp_buf bail;
  Arena arena(PARSE_BUDGET_FACTOR * text.size() + PARSE_BUDGET_BASE, &bail);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = arena_alloc;
  options.deallocator = arena_free;
  options.userdata = &arena;
  options.max_errors = 0;  // errors are never read; do not collect them
  GumboOutput* output = parse_guarded(&options, text.data(), text.size(), &bail);
  if (output == nullptr || output->document == nullptr) return std::nullopt;

  Dom dom;
  // Copy the tree breadth-first with an explicit queue: depth costs nothing.
  struct Pending {
    const GumboNode* src;
    Node* dst;
  };
  std::vector<Pending> queue;
  dom.nodes_.emplace_back();
  dom.nodes_.back().kind = Node::Kind::Document;
  queue.push_back({output->document, &dom.nodes_.back()});
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const GumboNode* src = queue[q].src;
    Node* dst = queue[q].dst;
    const GumboVector* kids = nullptr;
    switch (src->type) {
      case GUMBO_NODE_DOCUMENT:
        kids = &src->v.document.children;
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& el = src->v.element;
        dst->name = element_name(el);
        dst->attrs.reserve(el.attributes.length);
        for (unsigned a = 0; a < el.attributes.length; ++a) {
          const auto* attr = static_cast<const GumboAttribute*>(el.attributes.data[a]);
          dst->attrs.emplace_back(attr->name ? attr->name : "", attr->value ? attr->value : "");
        }
        kids = &el.children;
        break;
      }
      default:
        break;
    }
    if (kids == nullptr) continue;
    dst->children.reserve(kids->length);
    for (unsigned k = 0; k < kids->length; ++k) {
      const auto* child = static_cast<const GumboNode*>(kids->data[k]);
      Node& n = dom.nodes_.emplace_back();
      n.parent = dst;
      switch (child->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
          n.kind = Node::Kind::Element;
          break;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
          n.kind = Node::Kind::Text;
          if (child->v.text.text != nullptr) n.text = child->v.text.text;
          break;
        case GUMBO_NODE_COMMENT:
          n.kind = Node::Kind::Comment;
          break;
        default:
          n.kind = Node::Kind::Other;
          break;
      }
      dst->children.push_back(&n);
      queue.push_back({child, &n});
    }
  }
  // The arena goes with the parser's tree; gumbo_destroy_output is not called.
  return dom;
}

}  // namespace paste
