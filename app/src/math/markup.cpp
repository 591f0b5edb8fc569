/*
 * Turns the engine's markup into a tree of elements and supplies the white-space helpers used for
 * trimming and splitting. The reader pulls tokens one at a time and keeps the elements still open
 * on a stack; a start tag pushes a new element, and its end tag moves the finished one into its
 * parent's children. Class lists and style declarations are split while the tag is parsed, so
 * lookups on the tree only search vectors. The helpers return views into the text they are given,
 * which must outlive them.
 */
#include "math/markup.h"

#include "docxml/xml_tokenizer.h"

namespace editor::math {

namespace {

// The code point at s[i] and its length; an invalid byte reads as U+FFFD with length 1 (never
// white space, which is all the callers ask).
std::pair<char32_t, size_t> decode(std::string_view s, size_t i) {
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative numbers.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned c = b(i);
  if (c < 0x80) return {c, 1};
  // A length of 0 marks bytes that cannot start a sequence: continuation bytes 0x80 to 0xBF and
  // everything from 0xF8. The next line also rejects a sequence cut off by the end of the text, so
  // the loop below stays in bounds.
  size_t len = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) return {0xFFFD, 1};
  // Keeps the payload bits of the lead byte. For E3 80 80 that is 3, and two rounds of shifting by
  // 6 give 0x3000, the ideographic space.
  char32_t cp = c & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  return {cp, len};
}

}  // namespace

std::vector<std::string_view> split_unicode(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0, start = 0;
  bool in_word = false;
  while (i < s.size()) {
    auto [cp, len] = decode(s, i);
    if (is_unicode_space(cp)) {
      if (in_word) out.emplace_back(s.substr(start, i - start));
      in_word = false;
    } else if (!in_word) {
      start = i;
      in_word = true;
    }
    i += len;
  }
  if (in_word) out.emplace_back(s.substr(start));
  return out;
}

namespace {

// Cuts at semicolons, then at the first colon of each piece, so a value may hold further colons.
// "height:1em;color:red;" gives two pairs: the empty piece after the last semicolon has no colon
// and is dropped.
std::vector<std::pair<std::string, std::string>> declarations(std::string_view s) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t semi = s.find(';', start);
    std::string_view piece = s.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    size_t colon = piece.find(':');
    if (colon != std::string_view::npos)
      out.emplace_back(std::string(trim_unicode(piece.substr(0, colon))), std::string(trim_unicode(piece.substr(colon + 1))));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return out;
}

std::string lossy(std::string_view s) {
  std::string out;
  docxml::append_utf8_lossy(s, out);
  return out;
}

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool name_stop(char c) {
  return xml_space(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'' || c == '&';
}

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// One forward pass, as UTF-8 is decoded from the front: end moves past each character that is not
// white space and so finishes after the last one. Inner white space stays, and text of nothing but
// white space gives an empty view.
std::string_view trim_unicode(std::string_view s) {
  size_t i = 0, start = std::string_view::npos, end = 0;
  while (i < s.size()) {
    auto [cp, len] = decode(s, i);
    if (!is_unicode_space(cp)) {
      if (start == std::string_view::npos) start = i;
      end = i + len;
    }
    i += len;
  }
  if (start == std::string_view::npos) return s.substr(0, 0);
  return s.substr(start, end - start);
}

bool El::has_class(std::string_view c) const {
  for (const auto& k : classes)
    if (k == c) return true;
  return false;
}

// Searches from the back because a later CSS declaration overrides an earlier one. The pointer
// leads into this element and is valid only while styles is unchanged.
const std::string* El::style(std::string_view name) const {
  for (auto it = styles.rbegin(); it != styles.rend(); ++it)
    if (it->first == name) return &it->second;
  return nullptr;
}

const std::string* El::attr(std::string_view name) const {
  for (const auto& [k, v] : attrs)
    if (k == name) return &v;
  return nullptr;
}

const El* El::find() const {
  if (has_class(HTML_CLASS)) return this;
  for (const N& c : children)
    if (const El* e = c.el())
      if (const El* f = e->find()) return f;
  return nullptr;
}

// The pointers lead into children, so they hold only while the element lives and that vector is
// not modified.
std::vector<const El*> El::els() const {
  std::vector<const El*> out;
  for (const N& c : children)
    if (const El* e = c.el()) out.push_back(e);
  return out;
}

// Each round of the loop moves i forward or leaves the loop, so malformed input cannot stall it.
El parse(const docxml::Token& tag) {
  El el;
  el.tag = lossy(tag.name);
  std::string_view body = tag.body;
  size_t i = 0, n = body.size();
  std::string error;
  while (i < n) {
    if (xml_space(body[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < n && !name_stop(body[i])) ++i;
    if (i == start) {  // a stray character: skip it
      ++i;
      continue;
    }
    std::string_view name = body.substr(start, i - start);
    while (i < n && xml_space(body[i])) ++i;
    // The position already stands on the next name, which the next round reads: in "a b='1'" the a
    // is dropped and b is kept.
    if (i >= n || body[i] != '=') continue;  // a name without a value
    ++i;
    while (i < n && xml_space(body[i])) ++i;
    if (i >= n || (body[i] != '"' && body[i] != '\'')) {  // an unquoted value
      while (i < n && !xml_space(body[i])) ++i;
      continue;
    }
    char q = body[i++];
    size_t close = body.find(q, i);
    // Without a closing quote the end of the value is unknown, so reading stops and the attributes
    // found so far are kept.
    if (close == std::string_view::npos) break;
    std::string_view raw = body.substr(i, close - i);
    i = close + 1;
    std::string value;
    if (!docxml::unescape(raw, value, error)) value.clear();
    if (name == "class") {
      // A repeated class attribute replaces the earlier list, as a repeated style does below;
      // other attributes are all kept, and attr returns the first.
      el.classes.clear();
      for (std::string_view c : split_unicode(value)) el.classes.emplace_back(c);
    } else if (name == "style") {
      el.styles = declarations(value);
    } else {
      el.attrs.emplace_back(lossy(name), std::move(value));
    }
  }
  return el;
}

std::optional<El> read(std::string_view markup) {
  docxml::Tokenizer tok(markup);
  std::vector<El> open;
  // This root stays at the bottom of the stack, so open.back() is valid for text and empty tags
  // outside any element.
  open.push_back(El{"#root", {}, {}, {}, {}});
  docxml::Token t;
  std::string error;
  while (true) {
    if (!tok.next(t)) return std::nullopt;
    switch (t.kind) {
      case docxml::TokenKind::StartTag:
        open.push_back(parse(t));
        break;
      case docxml::TokenKind::EndTag: {
        // Only the root is left, so this end tag closes nothing; popping here would leave no
        // parent to attach to.
        if (open.size() < 2) return std::nullopt;
        El done = std::move(open.back());
        open.pop_back();
        open.back().children.push_back(N{std::move(done)});
        break;
      }
      case docxml::TokenKind::EmptyTag:
        open.back().children.push_back(N{parse(t)});
        break;
      case docxml::TokenKind::Text: {
        std::string text;
        if (!docxml::unescape(t.body, text, error)) return std::nullopt;
        open.back().children.push_back(N{std::move(text)});
        break;
      }
      case docxml::TokenKind::End:
        // More than the root on the stack means an element was never closed.
        if (open.size() != 1) return std::nullopt;
        return std::move(open.front());
      default:  // CDATA, comments, declarations, processing instructions, document types
        break;
    }
  }
}

}  // namespace editor::math
