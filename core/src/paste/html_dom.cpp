#include "paste/html_dom.h"

#include <gumbo.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace paste {

std::string utf8_lossy(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  std::size_t copied = 0;  // start of the valid stretch not yet copied
  while (i < n) {
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    std::size_t got = 0;
    if (need > 0) {
      while (got < need && i + 1 + got < n) {
        const unsigned char c = s[i + 1 + got];
        const unsigned char l = got == 0 ? lo : 0x80;
        const unsigned char h = got == 0 ? hi : 0xBF;
        if (c < l || c > h) break;
        ++got;
      }
    }
    if (need > 0 && got == need) {
      i += 1 + need;
      continue;
    }
    // Invalid: the lead byte and the continuation bytes that fitted become
    // one replacement character.
    out.append(in.substr(copied, i - copied));
    out.append(kReplacement);
    i += 1 + got;
    copied = i;
  }
  out.append(in.substr(copied));
  return out;
}

namespace {

// Every allocation of one parse comes from this arena and is released at
// once, so the parser's own recursive tree destruction is never needed.
// Large blocks are real allocations that the parser may free early (its
// growing buffers do), so they do not pile up.
class Arena {
 public:
  ~Arena() {
    for (void* p : chunks_) std::free(p);
    for (void* p : large_) std::free(p);
  }

  void* alloc(std::size_t size) {
    size = (size + 15) & ~std::size_t{15};
    if (size == 0) size = 16;
    if (size > kLarge) {
      void* p = std::malloc(size);
      if (p == nullptr) std::abort();
      large_.push_back(p);
      return p;
    }
    if (size > left_) {
      void* chunk = std::malloc(kChunk);
      if (chunk == nullptr) std::abort();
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

}  // namespace

std::optional<Dom> Dom::parse(std::string_view bytes) {
  // The parser cannot take buffers of 4 GiB or more.
  if (bytes.size() >= std::numeric_limits<std::uint32_t>::max() / 2) return std::nullopt;
  const std::string text = utf8_lossy(bytes);

  Arena arena;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = arena_alloc;
  options.deallocator = arena_free;
  options.userdata = &arena;
  options.max_errors = 0;  // errors are never read; do not collect them
  GumboOutput* output = gumbo_parse_with_options(&options, text.data(), text.size());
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
