/*
 * Cuts a byte string of XML into tokens that are views into that string, so the input must outlive
 * the tokenizer and its tokens. `next` looks at the byte at `pos_` and hands markup to `tag`,
 * `end_tag`, `bang` or `question`, which move `pos_` past what they read; start and end tags are
 * matched through the stack `open_`. Tokens stay raw: their bytes are not checked as UTF-8 and
 * references are not resolved here. A caller splits a tag's `body` with `read_attributes`, then
 * passes values and text through `is_plain` or `unescape`.
 */
#include "docxml/xml_tokenizer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace docxml {

namespace {

// Separate bits, because one byte can be in several classes: '>' and both quotes carry kNameStop
// and kTagStop, 2 | 4 = 6.
enum : unsigned char { kSpace = 1, kNameStop = 2, kTagStop = 4 };

// Byte classes: XML white space; bytes that may not appear in a tag or
// attribute name (they would make the element impossible to write back and
// read again as the same element); bytes that matter while scanning a tag.
constexpr std::array<unsigned char, 256> kClass = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : {' ', '\t', '\n', '\r'}) t[c] = kSpace | kNameStop;
  for (unsigned char c : {'/', '>', '<', '=', '"', '\'', '&'}) t[c] |= kNameStop;
  for (unsigned char c : {'>', '"', '\''}) t[c] |= kTagStop;
  return t;
}();

// The cast matters in these three lookups: where plain char is signed, a byte above 0x7F would
// otherwise become a negative index.
inline bool is_space(char c) { return kClass[static_cast<unsigned char>(c)] & kSpace; }
inline bool name_stop(char c) { return kClass[static_cast<unsigned char>(c)] & kNameStop; }
inline bool tag_stop(char c) { return kClass[static_cast<unsigned char>(c)] & kTagStop; }

std::string at(std::size_t offset) { return " (byte " + std::to_string(offset) + ")"; }

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes
// there do not form one. `bad` receives the length of the maximal invalid
// prefix (at least 1) in that case.
std::size_t utf8_seq(std::string_view s, std::size_t i, std::size_t& bad) {
  auto b = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(s[k]); };
  unsigned c = b(i);
  std::size_t n = s.size();
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t len;
  // Range allowed for the second byte. Four lead bytes narrow it: 0xE0 and 0xF0 to refuse overlong
  // forms, 0xED to refuse the surrogates U+D800 to U+DFFF, and 0xF4 to refuse values above
  // U+10FFFF.
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < len; ++k) {
    // Input cut short ends here with `bad` covering the bytes accepted so far: for E2 82 at the
    // end of `s`, 0x82 passes and sets `bad` to 2, then the third byte is absent.
    if (i + k >= n) return 0;
    unsigned d = b(i + k);
    if (k == 1 ? (d < lo || d > hi) : (d < 0x80 || d > 0xBF)) return 0;
    bad = k + 1;
  }
  return len;
}

// Does not check `cp`; `reference` has already refused zero, surrogates and values above 0x10FFFF.
// Example: 0x20AC takes the three-byte branch and gives E2 82 AC.
void put_utf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads one reference body (between '&' and ';'), appending its character.
bool reference(std::string_view ref, std::string& out, std::string& error) {
  // Names match by exact case. The character goes straight to `out` and is not scanned again, so
  // "&amp;lt;" yields the text "&lt;".
  if (ref == "lt") {
    out += '<';
  } else if (ref == "gt") {
    out += '>';
  } else if (ref == "amp") {
    out += '&';
  } else if (ref == "quot") {
    out += '"';
  } else if (ref == "apos") {
    out += '\'';
  } else if (!ref.empty() && ref[0] == '#') {
    std::string_view digits = ref.substr(1);
    unsigned base = 10;
    // Just the lower-case 'x' selects hexadecimal; an 'X' stays in `digits` and is refused there
    // as a non-digit.
    if (!digits.empty() && digits[0] == 'x') {
      base = 16;
      digits.remove_prefix(1);
    }
    std::uint32_t cp = 0;
    bool ok = !digits.empty();
    for (char c : digits) {
      unsigned d;
      if (c >= '0' && c <= '9') {
        d = static_cast<unsigned>(c - '0');
      } else if (base == 16 && c >= 'a' && c <= 'f') {
        d = static_cast<unsigned>(c - 'a' + 10);
      } else if (base == 16 && c >= 'A' && c <= 'F') {
        d = static_cast<unsigned>(c - 'A' + 10);
      } else {
        ok = false;
        break;
      }
      cp = cp * base + d;
      // Tested after each digit so that `cp` cannot wrap: it is at most 0x10FFFF before the next
      // step, and 0x10FFFF * 16 + 15 still fits 32 bits. Leading zeros do no harm, however many
      // there are.
      if (cp > 0x10FFFF) {
        ok = false;
        break;
      }
    }
    if (!ok || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
      error = "invalid character reference &" + std::string(ref) + ";";
      return false;
    }
    put_utf8(cp, out);
  } else {
    error = "unknown entity &" + std::string(ref) + ";";
    return false;
  }
  return true;
}

}  // namespace

bool valid_utf8(std::string_view s) {
  std::size_t i = 0, bad = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // Texts mix scripts: after each sequence, ASCII is skipped eight bytes
    // at a time again.
    for (std::uint64_t w; i + 8 <= n; i += 8) {
      // memcpy allows a load from an unaligned position, and the mask looks at the top bit of each
      // byte, so byte order does not matter. On a hit `i` stays at the start of the block, and the
      // code below steps up to the byte that caused it.
      std::memcpy(&w, s.data() + i, 8);
      if (w & 0x8080808080808080ULL) break;
    }
    if (i >= n) break;
    const unsigned c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Most of CJK and the symbols: three bytes with no narrower range.
    if (c >= 0xE1 && c != 0xED && c <= 0xEF && i + 2 < n) {
      const unsigned c1 = static_cast<unsigned char>(s[i + 1]), c2 = static_cast<unsigned char>(s[i + 2]);
      if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return false;
      i += 3;
      continue;
    }
    std::size_t len = utf8_seq(s, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

void append_utf8_lossy(std::string_view s, std::string& out) {
  if (valid_utf8(s)) {
    out += s;
    return;
  }
  std::size_t i = 0, bad = 0;
  while (i < s.size()) {
    std::size_t len = utf8_seq(s, i, bad);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // `bad` is at least 1, so the loop always advances. One mark stands for a whole broken
      // prefix: 'a' E2 82 'b' becomes 'a', U+FFFD, 'b'.
      i += bad;
    } else {
      out.append(s.data() + i, len);
      i += len;
    }
  }
}

bool is_plain(std::string_view raw) {
  // Eight bytes at a time: any byte above 0x7F or equal to '&' leaves the
  // fast path.
  const char* p = raw.data();
  std::size_t n = raw.size(), i = 0;
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    // The XOR turns each '&' byte into zero. The subtraction and masks below then give a nonzero
    // result exactly when some byte of `amp` is zero.
    std::uint64_t amp = w ^ (ones * '&');
    if ((w & highs) || ((amp - ones) & ~amp & highs)) break;
  }
  // Handles the last few bytes as well as a block that left the fast path, finding which byte was
  // the cause.
  for (; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '&') return false;
    // The first byte above 0x7F settles the answer. What precedes it is ASCII without '&', so the
    // rest starts on a sequence boundary and can be checked by itself.
    if (c >= 0x80) return std::memchr(p + i, '&', n - i) == nullptr && valid_utf8(raw.substr(i));
  }
  return true;
}

bool unescape(std::string_view raw, std::string& out, std::string& error) {
  // Checked over the whole of `raw` first, so on this error nothing has been appended to `out`.
  if (!valid_utf8(raw)) {
    error = "invalid UTF-8 in text or attribute value";
    return false;
  }
  return unescape_valid(raw, out, error);
}

// Copies the stretch before each '&', then lets `reference` append the character. For "a&lt;b",
// `amp` is 1, `semi` is 4, and reading resumes at 5. On failure `out` keeps what was appended
// before the bad reference.
bool unescape_valid(std::string_view raw, std::string& out, std::string& error) {
  // One reservation is enough, since a reference is never shorter than its character: "&#9;" is
  // four bytes for one, "&#x10FFFF;" ten for four.
  out.reserve(out.size() + raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.data() + i, raw.size() - i);
      break;
    }
    out.append(raw.data() + i, amp - i);
    std::size_t semi = raw.find(';', amp + 1);
    // Only the reference itself is looked at for another '&', so that a
    // text of many references is read in one pass.
    if (semi == std::string_view::npos || raw.substr(amp + 1, semi - amp - 1).find('&') != std::string_view::npos) {
      error = "'&' without a closing ';'";
      return false;
    }
    if (!reference(raw.substr(amp + 1, semi - amp - 1), out, error)) return false;
    i = semi + 1;
  }
  return true;
}

// The names and values are views into `body`, with values still escaped. On failure, attributes
// read before the error remain in `out`.
bool read_attributes(std::string_view body, std::vector<RawAttr>& out, std::string& error) {
  // `out` may already hold entries from elsewhere; repeats are looked for from this index on,
  // among this tag's own attributes.
  std::size_t first = out.size();
  std::optional<std::unordered_set<std::string_view>> seen;  // made only for a tag of many
  std::size_t i = 0, n = body.size();
  while (true) {
    while (i < n && is_space(body[i])) ++i;
    if (i >= n) break;
    std::size_t start = i;
    while (i < n && !name_stop(body[i])) ++i;
    std::string_view name = body.substr(start, i - start);
    // Reached when a name-stop byte such as '=' or '/' stands where a name should begin. The
    // message quotes at most 16 bytes.
    if (name.empty()) {
      error = "malformed attribute near '" + std::string(body.substr(start, 16)) + "'";
      return false;
    }
    while (i < n && is_space(body[i])) ++i;
    if (i >= n || body[i] != '=') {
      error = "attribute '" + std::string(name) + "' has no value";
      return false;
    }
    ++i;
    while (i < n && is_space(body[i])) ++i;
    if (i >= n || (body[i] != '"' && body[i] != '\'')) {
      error = "attribute '" + std::string(name) + "' has an unquoted value";
      return false;
    }
    char q = body[i++];
    // Searches for the same quote that opened the value, so the other kind may appear inside it.
    std::size_t close = body.find(q, i);
    if (close == std::string_view::npos) {
      error = "attribute '" + std::string(name) + "' has an unclosed value";
      return false;
    }
    std::string_view value = body.substr(i, close - i);
    i = close + 1;
    // Few attributes are compared directly; many go through a set, so that
    // a tag with thousands of them does not take quadratic time.
    bool repeated = false;
    if (out.size() - first < 16) {
      for (std::size_t k = first; k < out.size() && !repeated; ++k) repeated = out[k].name == name;
    } else {
      // The 17th attribute is the first to come here. The set is filled with the 16 before it, and
      // from then on each insert both tests the name and records it, keeping `seen` in step with
      // `out`.
      if (!seen) {
        seen.emplace();
        for (std::size_t k = first; k < out.size(); ++k) seen->insert(out[k].name);
      }
      repeated = !seen->insert(name).second;
    }
    if (repeated) {
      error = "repeated attribute '" + std::string(name) + "'";
      return false;
    }
    out.push_back({name, value});
  }
  return true;
}

Tokenizer::Tokenizer(std::string_view input, std::size_t max_depth)
    : in_(input), max_depth_(max_depth) {
  if (in_.substr(0, 3) == "\xEF\xBB\xBF") in_.remove_prefix(3);
}

// Always returns false so that callers can write `return fail(...)`. The message must not be
// empty, because `next` recognises the failed state by a non-empty `error_`.
bool Tokenizer::fail(std::string message) {
  error_ = std::move(message);
  pos_ = in_.size();
  return false;
}

bool Tokenizer::next(Token& out) {
  if (!error_.empty()) return false;
  out = Token{};
  out.offset = pos_;
  // Repeated calls at the end give End again. It comes whether or not elements are still open;
  // `depth()` tells how many are.
  if (pos_ >= in_.size()) {
    out.kind = TokenKind::End;
    return true;
  }
  if (in_[pos_] != '<') {
    const void* lt = std::memchr(in_.data() + pos_, '<', in_.size() - pos_);
    std::size_t end = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - in_.data()) : in_.size();
    out.kind = TokenKind::Text;
    out.body = in_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }
  if (pos_ + 1 >= in_.size()) return fail("unclosed tag" + at(pos_));
  char c = in_[pos_ + 1];
  if (c == '!') return bang(out);
  if (c == '?') return question(out);
  if (c == '/') return end_tag(out);
  return tag(out);
}

// Finds the closing '>' first, jumping over quoted values, and then takes the name from the front
// of what lies between. For `<a b=">"/>` the name is "a" and the body is ` b=">"`.
bool Tokenizer::tag(Token& out) {
  std::size_t start = pos_;
  std::size_t i = pos_ + 1, n = in_.size();
  while (true) {
    while (i < n && !tag_stop(in_[i])) ++i;
    if (i >= n || in_[i] == '>') break;
    // A quoted value may hold '>'.
    const void* close = std::memchr(in_.data() + i + 1, in_[i], n - i - 1);
    // An unclosed quote is reported as an unclosed tag, since no later '>' can be told from part
    // of the value.
    if (!close) {
      i = n;
      break;
    }
    i = static_cast<std::size_t>(static_cast<const char*>(close) - in_.data()) + 1;
  }
  if (i >= n) return fail("unclosed tag" + at(start));
  std::string_view inner = in_.substr(start + 1, i - start - 1);
  pos_ = i + 1;
  // The slash must come off before the name is read: in "<br/>" it would otherwise follow "br"
  // directly and be refused as an invalid name.
  bool empty = !inner.empty() && inner.back() == '/';
  if (empty) inner.remove_suffix(1);
  std::size_t k = 0;
  while (k < inner.size() && !name_stop(inner[k])) ++k;
  if (k == 0) return fail("missing or invalid tag name" + at(start));
  if (k < inner.size() && !is_space(inner[k])) return fail("invalid tag name" + at(start));
  out.name = inner.substr(0, k);
  out.body = inner.substr(k);
  out.offset = start;
  if (empty) {
    out.kind = TokenKind::EmptyTag;
  } else {
    // Checked before the push, so `open_` never exceeds `max_depth_`. Empty tags are not pushed
    // and are accepted even at the limit.
    if (open_.size() >= max_depth_)
      return fail("elements nested deeper than " + std::to_string(max_depth_) + " levels" + at(start));
    open_.push_back(out.name);
    if (open_.size() > max_seen_) max_seen_ = open_.size();
    out.kind = TokenKind::StartTag;
  }
  return true;
}

bool Tokenizer::end_tag(Token& out) {
  std::size_t start = pos_;
  const void* gt = std::memchr(in_.data() + pos_, '>', in_.size() - pos_);
  if (!gt) return fail("unclosed end tag" + at(start));
  std::size_t close = static_cast<std::size_t>(static_cast<const char*>(gt) - in_.data());
  // Trailing white space is dropped below, so "</a >" closes "a". Leading space stays in the name,
  // and "</ a>" therefore does not match.
  std::string_view name = in_.substr(start + 2, close - start - 2);
  while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
  pos_ = close + 1;
  if (open_.empty())
    return fail("end tag </" + std::string(name) + "> without an open element" + at(start));
  // A byte-for-byte comparison, so case counts. The element is popped after it succeeds.
  if (open_.back() != name)
    return fail("end tag </" + std::string(name) + "> does not close <" + std::string(open_.back()) +
                ">" + at(start));
  open_.pop_back();
  out.kind = TokenKind::EndTag;
  out.name = name;
  out.offset = start;
  return true;
}

bool Tokenizer::bang(Token& out) {
  std::size_t start = pos_;
  std::string_view rest = in_.substr(pos_);
  out.offset = start;
  // A comment or CDATA section: its body is everything up to the closing mark.
  auto section = [&](std::string_view open, std::string_view end, TokenKind kind, std::string_view what) {
    // The search starts after the whole opening mark, so the two marks cannot share bytes: "<!-->"
    // is not a complete comment.
    std::size_t close = in_.find(end, start + open.size());
    if (close == std::string_view::npos) return fail("unclosed " + std::string(what) + at(start));
    out.kind = kind;
    out.body = in_.substr(start + open.size(), close - start - open.size());
    pos_ = close + end.size();
    return true;
  };
  if (rest.starts_with("<!--")) return section("<!--", "-->", TokenKind::Comment, "comment");
  if (rest.starts_with("<![CDATA[")) return section("<![CDATA[", "]]>", TokenKind::CData, "CDATA section");
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  static constexpr std::string_view kDoctype = "<!DOCTYPE";
  // The length test keeps `rest[k]` within bounds in the loop below, which accepts the keyword in
  // either case.
  bool doctype = rest.size() >= kDoctype.size();
  for (std::size_t k = 0; doctype && k < kDoctype.size(); ++k) doctype = upper(rest[k]) == kDoctype[k];
  if (!doctype) return fail("malformed markup after '<!'" + at(start));
  // The internal subset may hold nested declarations: balance the brackets.
  std::size_t depth = 1;
  // Angle brackets inside quotes are not counted. In `<!DOCTYPE a [<!ENTITY b "x>">]>` the depth
  // goes from 1 to 2 at "<!ENTITY", ignores the quoted '>', returns to 1, and reaches 0 at the
  // last '>'.
  char quote = 0;
  std::size_t i = start + kDoctype.size();
  for (; i < in_.size(); ++i) {
    char c = in_[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '<') {
      ++depth;
    } else if (c == '>' && --depth == 0) {
      break;
    }
  }
  if (i >= in_.size()) return fail("unclosed document type" + at(start));
  out.kind = TokenKind::DocType;
  out.body = in_.substr(start + kDoctype.size(), i - start - kDoctype.size());
  pos_ = i + 1;
  return true;
}

bool Tokenizer::question(Token& out) {
  std::size_t start = pos_;
  // Starts past "<?" so that the opening '?' cannot also serve as the closing one in "<?>".
  std::size_t close = in_.find("?>", start + 2);
  if (close == std::string_view::npos) return fail("unclosed processing instruction" + at(start));
  std::string_view body = in_.substr(start + 2, close - start - 2);
  // "xml" must be the whole target: `<?xml-stylesheet ...?>` has '-' as its fourth byte and stays
  // a processing instruction. The target remains at the front of `body`.
  bool decl = body.substr(0, 3) == "xml" && (body.size() == 3 || is_space(body[3]));
  out.kind = decl ? TokenKind::Declaration : TokenKind::ProcessingInstruction;
  out.body = body;
  out.offset = start;
  pos_ = close + 2;
  return true;
}

}  // namespace docxml
