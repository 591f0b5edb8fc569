#pragma once
// A small XML tokenizer over a byte string, made for the native document
// text: it never normalises line ends or white space, so text and attribute
// values reach the reader exactly as written.
//
// - a UTF-8 byte-order mark at the start is skipped;
// - an end tag must name the innermost open element (checked here);
// - an empty-element tag is one token;
// - text arrives untrimmed; CDATA content arrives as written;
// - comments, declarations, processing instructions and document types
//   arrive as tokens of their own, which the reader ignores;
// - nesting is limited to `kMaxDepth` open elements, so nothing built on top
//   recurses deeper than that.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace docxml {

// Open elements allowed at once; deeper input is refused.
inline constexpr std::size_t kMaxDepth = 512;

enum class TokenKind {
  StartTag,
  EndTag,
  EmptyTag,
  Text,
  CData,
  Comment,
  Declaration,
  ProcessingInstruction,
  DocType,
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  // Tags: the tag name as written (raw bytes).
  std::string_view name;
  // Start and empty tags: the attribute part after the name. Text and CDATA:
  // the raw content. Others: their content between the delimiters.
  std::string_view body;
  // Byte offset of the token in the input (after any byte-order mark).
  std::size_t offset = 0;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input, std::size_t max_depth = kMaxDepth);

  // Reads the next token. Returns false on malformed input; `error()` then
  // holds the message and every later call fails the same way.
  bool next(Token& out);

  const std::string& error() const { return error_; }
  // The text read (after any byte-order mark) and where the next token starts.
  std::string_view input() const { return in_; }
  std::size_t position() const { return pos_; }
  std::size_t depth() const { return open_.size(); }
  // The most elements open at once so far.
  std::size_t max_depth_seen() const { return max_seen_; }

 private:
  bool fail(std::string message);
  bool tag(Token& out);
  bool bang(Token& out);
  bool question(Token& out);
  bool end_tag(Token& out);

  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t max_depth_;
  std::vector<std::string_view> open_;
  std::size_t max_seen_ = 0;
  std::string error_;
};

// One attribute as written: its name and its value still escaped.
struct RawAttr {
  std::string_view name;
  std::string_view value;
};

// Splits the attribute part of a start or empty tag. Values must be quoted
// ('"' or '\''); a repeated name is an error. Returns false with `error` set.
bool read_attributes(std::string_view body, std::vector<RawAttr>& out, std::string& error);

// Appends `raw` with the five predefined entities and character references
// resolved. Any other reference, an ampersand without a semicolon before the
// next ampersand or the end, and invalid UTF-8 are errors (false, `error` set).
bool unescape(std::string_view raw, std::string& out, std::string& error);
// The same for a `raw` already known to be valid UTF-8.
bool unescape_valid(std::string_view raw, std::string& out, std::string& error);

// True when `raw` needs no unescaping and is valid UTF-8 (it may be used as
// it stands). When false, call `unescape` to get the value or the error.
bool is_plain(std::string_view raw);

// True when `s` is valid UTF-8.
bool valid_utf8(std::string_view s);

// Appends `s` with each invalid UTF-8 sequence replaced by U+FFFD.
void append_utf8_lossy(std::string_view s, std::string& out);

}  // namespace docxml
