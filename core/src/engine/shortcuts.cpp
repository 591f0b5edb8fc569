// Markdown-style shortcuts recognised while typing, and autolink.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <string>
#include <utility>

#include "docxml/docxml.h"
#include "engine/core.h"
#include "engine/detail.h"
#include "model/lang.h"

namespace editor::core {

using detail::Tag;
using model::Block;
using model::BlockKind;
using model::Marks;
using model::RichText;

namespace {

// A collapsed caret at `offset` in a block of a kind that takes shortcuts.
struct Place {
  BlockId id = 0;
  std::size_t offset = 0;
};

// Gives a place only when the selection is collapsed and its block exists and is a paragraph,
// heading or list item. Callers rely on this and use block(at->id) without a null check.
std::optional<Place> shortcut_place(const Core& c) {
  if (c.selection().anchor != c.selection().head || !c.selection().head.block) return std::nullopt;
  const Block* b = c.block(*c.selection().head.block);
  if (!b) return std::nullopt;
  Tag t = b->kind.tag();
  if (t != Tag::Paragraph && t != Tag::Heading && t != Tag::Bulleted && t != Tag::Numbered && t != Tag::Checkbox)
    return std::nullopt;
  return Place{b->id, model::clamp_offset(b->text.text, c.selection().head.offset)};
}

// Looks along the whole path, so a block nested at any depth inside a cell counts, whereas
// parent_is looks at the direct parent alone.
bool in_cell(const Core& c, BlockId id) {
  auto p = c.path(id);
  if (!p) return false;
  for (const Seg& s : *p)
    if (s.is_cell()) return true;
  return false;
}

bool parent_is(const Core& c, BlockId id, Tag t) {
  const Block* parent = c.parent_of(id);
  return parent && parent->kind.tag() == t;
}

// The character ending at `at` and where it starts; none at the start.
std::optional<std::pair<UChar32, std::size_t>> prev_char(std::string_view s, std::size_t at) {
  if (at == 0 || at > s.size()) return std::nullopt;
  int32_t i = static_cast<int32_t>(at);
  UChar32 c = 0;
  // Moves i back to the start of the character and leaves c negative if the bytes are ill-formed.
  U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, i, c);
  return std::make_pair(c, static_cast<std::size_t>(i));
}

std::optional<UChar32> char_before(std::string_view s, std::size_t at) {
  if (auto p = prev_char(s, at)) return p->first;
  return std::nullopt;
}

// The character starting at `at`, or none at the end.
std::optional<UChar32> char_at(std::string_view s, std::size_t at) {
  if (at >= s.size()) return std::nullopt;
  int32_t i = static_cast<int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c;
}

// The sign test screens out the negative value that the U8 macros give for ill-formed bytes.
bool is_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }
// The start or end of the text serves as a word boundary just as white space does.
bool absent_or_space(std::optional<UChar32> c) { return !c || is_space(*c); }

bool has_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c = 0;
    int32_t k = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), k, static_cast<int32_t>(s.size()), c);
    if (is_space(c)) return true;
    i = static_cast<std::size_t>(k);
  }
  return false;
}

// True for an empty string too, so callers that need content test for that separately.
bool only_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c = 0;
    int32_t k = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), k, static_cast<int32_t>(s.size()), c);
    if (!is_space(c)) return false;
    i = static_cast<std::size_t>(k);
  }
  return true;
}

// "```" and a language name without white space: the language's display name.
std::optional<std::string> fence_language(std::string_view marker) {
  if (!marker.starts_with("```")) return std::nullopt;
  std::string_view name = marker.substr(3);
  // White space disqualifies the name, so a fence followed by several words stays ordinary text. A
  // bare fence passes an empty name on to lang::resolve.
  if (has_space(name)) return std::nullopt;
  return lang::resolve(name);
}

// Some run overlapping [from, to) passes the test.
template <class F>
bool any_run(const RichText& t, std::size_t from, std::size_t to, F&& test) {
  // Both ranges exclude their end, so a run that merely touches from or to does not count.
  for (const model::Span& s : t.spans())
    if (s.start < to && from < s.end && test(s.marks)) return true;
  return false;
}

// Returns null when no span covers the offset. The pointer refers into the text's own spans, so it
// must not be kept across an edit.
const Marks* run_at(const RichText& t, std::size_t at) {
  for (const model::Span& s : t.spans())
    if (s.start <= at && at < s.end) return &s.marks;
  return nullptr;
}

// With word_bounds set, the opening marker must follow a space or the text start, and the closing
// one must precede a space or the text end. This leaves names such as a_b_ alone, because the
// first underscore follows a letter.
struct InlineMarker {
  std::string_view text;
  bool bold, italic, strike, underline, code;
  bool word_bounds;
};

// Tried in this order and the first that fits wins, so longer runs of a character come before
// shorter ones.
constexpr std::array<InlineMarker, 9> INLINE_MARKERS{{
    {"***", true, true, false, false, false, false},
    {"___", true, true, false, false, false, true},
    {"**", true, false, false, false, false, false},
    {"__", true, false, false, false, false, true},
    {"*", false, true, false, false, false, false},
    {"_", false, true, false, false, false, true},
    {"~~", false, false, true, false, false, false},
    {"~", false, false, false, true, false, true},
    {"`", false, false, false, false, true, false},
}};

// Characters dropped from the end of an address before it is linked.
constexpr std::array<UChar32, 20> LINK_TRIM{0x2E,   0x2C,   0x3B,   0x3A,   0x21,   0x3F,   0x29,
                                            0x5D,   0x7D,   0x27,   0x22,   0x3002, 0x3001, 0xFF0C,
                                            0xFF1B, 0xFF1A, 0xFF01, 0xFF1F, 0xFF09, 0x3011};

bool trimmed_from_link(UChar32 c) {
  for (UChar32 t : LINK_TRIM)
    if (t == c) return true;
  return false;
}

bool alnum(UChar32 c) {
  // Counts anything with a numeric type, not just decimal digits, so characters such as "½"
  // qualify.
  return u_isUAlphabetic(c) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

// ---- Block prefixes ----

bool Core::markdown_block_shortcut() { return markdown_block_trigger(false); }

// The divider is tried first; the fence is tried only if that returned false, in which case the
// document is still unchanged.
bool Core::markdown_enter_shortcut() { return markdown_divider() || markdown_block_trigger(true); }

// Reads the text from the block start to the caret as a marker and settles on either a new kind or
// a quote wrapper before touching anything. On Enter only a code fence is accepted; otherwise the
// marker must be followed by a space.
bool Core::markdown_block_trigger(bool on_enter) {
  auto at = shortcut_place(*this);
  if (!at) return false;
  const Block* b = block(at->id);
  std::string_view prefix = std::string_view(b->text.text).substr(0, at->offset);
  std::optional<BlockKind> kind;
  bool quote = false;
  const bool under_callout = parent_is(*this, at->id, Tag::Callout);

  if (on_enter) {
    auto name = fence_language(prefix);
    if (!name || under_callout) return false;
    kind = BlockKind::Code{false, std::nullopt, *name};
  } else {
    if (!prefix.ends_with(' ')) return false;
    std::string_view m = prefix.substr(0, prefix.size() - 1);
    // The result npos means that m holds nothing but "#", or is empty, which is why the heading
    // branch also tests for emptiness. "##" gives level 2.
    std::size_t hashes = m.find_first_not_of('#');
    if (m == "*" || m == "+" || m == "-") {
      kind = BlockKind::Bulleted{};
    } else if (m == ">" || m == "》" || m == "|") {
      // Refuses quotes inside cells and directly inside another quote, so the typed marker stays
      // as text.
      if (in_cell(*this, at->id) || parent_is(*this, at->id, Tag::Quote)) return false;
      quote = true;
    } else if (m == "[]" || m == "[ ]" || m == "【】") {
      kind = BlockKind::Checkbox{false};
    } else if (!m.empty() && hashes == std::string_view::npos && m.size() <= 9) {
      auto level = static_cast<uint8_t>(m.size());
      const auto* h = b->kind.get_if<BlockKind::Heading>();
      // A heading already at this level has nothing to change, so the marker stays as typed.
      if (h && h->level == level) return false;
      kind = BlockKind::Heading{level, false};
    } else if (std::size_t digits = m.find_first_not_of("0123456789");
               digits != std::string_view::npos && digits > 0 &&
               (m.substr(digits) == "." || m.substr(digits) == "。")) {
      uint64_t value = 0;
      for (char ch : m.substr(0, digits)) {
        value = value * 10 + static_cast<uint64_t>(ch - '0');
        // Checked after each digit: the value is at most UINT32_MAX before the next
        // multiplication, so the 64-bit sum cannot wrap however many digits there are.
        if (value > UINT32_MAX) return false;
      }
      // A heading keeps its level and only has its second field set; the typed number is not
      // stored.
      if (const auto* h = b->kind.get_if<BlockKind::Heading>()) {
        kind = BlockKind::Heading{h->level, true};
      } else {
        BlockKind::Numbered n;
        // "3." stores 3, while "1." leaves seq unset.
        if (value != 1) n.seq = static_cast<uint32_t>(value);
        kind = n;
      }
    } else if (auto name = fence_language(m)) {
      if (under_callout) return false;
      kind = BlockKind::Code{false, std::nullopt, *name};
    } else {
      return false;
    }
  }

  const BlockId id = at->id;
  bool turned = detail::edit_if_changed(*this, EditKind::Structural, [&] {
    // Removes the marker along with its trailing space; text after the caret stays in the block.
    // The caret therefore belongs at offset 0 once the block has been turned or wrapped.
    text_mut(id)->replace(0, at->offset, RichText{});
    if (quote) wrap_blocks({id}, BlockKind::Quote{});
    else turn_one(id, *kind);
    normalize();
    collapse(Pos{id, 0});
  });
  if (!turned) return false;
  last_checkpoint_.reset();
  return true;
}

// ---- Divider ----

bool Core::markdown_divider() {
  auto at = shortcut_place(*this);
  if (!at || in_cell(*this, at->id) || parent_is(*this, at->id, Tag::Callout)) return false;
  const Block* b = block(at->id);
  std::string_view prefix = std::string_view(b->text.text).substr(0, at->offset);
  while (prefix.ends_with(' ')) prefix.remove_suffix(1);
  // Trailing spaces were dropped above, so "--- " matches as well. Anything else before the caret,
  // even a leading space, prevents the divider.
  if (prefix != "---" && prefix != "***") return false;

  // Comes after the last test that can refuse, so a rejected attempt records no checkpoint. The
  // inline and link shortcuts below keep the same order.
  checkpoint(EditKind::Structural);
  last_checkpoint_.reset();
  auto p = path(at->id);
  auto place = container_mut(doc_.blocks, *p);
  auto& list = *place->first;
  // A reference into the list, which the insert below may invalidate. The tail text and children
  // must be taken out before old is overwritten, and old must not be used after the insert.
  Block& old = list[place->second];
  Block para = new_paragraph();
  // With "---abc" and the caret at 3, the divider is followed by a new paragraph holding "abc". It
  // is a plain paragraph even if the block was a heading or list item.
  para.text = old.text.slice(at->offset, old.text.size());
  para.children = std::move(old.children);
  // Saved now because para is moved into the list before the caret is placed.
  const BlockId pid = para.id;
  old = Block(BlockKind{BlockKind::Divider{}});
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(place->second) + 1, std::move(para));
  collapse(Pos{pid, 0});
  return true;
}

// ---- Inline markers ----

bool Core::markdown_inline_shortcut() {
  auto at = shortcut_place(*this);
  if (!at) return false;
  const BlockId id = at->id;
  const RichText& t = block(id)->text;
  // Views the block's live text, so whatever is needed from it must be copied out before text_mut
  // changes that text.
  const std::string_view s = t.text;
  const std::size_t b = at->offset;
  auto is_code = [](const Marks& m) { return m.code; };

  for (std::string_view m : {std::string_view("$$"), std::string_view("$")}) {
    const std::size_t n = m.size();
    if (b < n || s.substr(b - n, n) != m) continue;
    // Offset b - 1 is the last byte of the closing marker, and the length test above guarantees b
    // is at least 1. A marker typed inside code stays literal.
    const Marks* last = run_at(t, b - 1);
    if (last && last->code) continue;
    // Searches only the text before the closing marker, so the two cannot overlap, and takes the
    // nearest opening one. For "$x$", open is 0 and inner is "x".
    std::size_t open = s.substr(0, b - n).rfind(m);
    if (open == std::string_view::npos) continue;
    std::string_view inner = s.substr(open + n, b - n - (open + n));
    if (inner.empty() || only_space(inner) || inner.front() == '$' || inner.back() == '$') continue;
    if (inner.find(model::OBJECT_CHAR) != std::string_view::npos) continue;
    // Both outer sides need a space or the edge of the text. In "$$x$" the inner "$" follows
    // another "$", so nothing happens until the second closing sign is typed.
    if (!absent_or_space(char_before(s, open)) || !absent_or_space(char_at(s, b))) continue;
    if (any_run(t, open, b, [](const Marks& r) { return r.code || r.object(); })) continue;

    // Formatting at the start of the formula source carries over to the object that replaces it.
    Marks marks = t.marks_at(open + n);
    marks.set_object(docxml::to_inline(model::InlineKind::Math{std::string(inner)}));
    RichText obj;
    obj.push(model::OBJECT_CHAR, marks);
    checkpoint(EditKind::Structural);
    last_checkpoint_.reset();
    text_mut(id)->replace(open, b, obj);
    // Offsets are bytes, so the caret moves by the encoded length of the object character, not by
    // 1.
    collapse(Pos{id, open + model::OBJECT_CHAR.size()});
    return true;
  }

  for (const InlineMarker& mk : INLINE_MARKERS) {
    const std::string_view m = mk.text;
    const std::size_t n = m.size();
    const char c = m.front();
    if (b < n || s.substr(b - n, n) != m) continue;
    std::size_t open = s.substr(0, b - n).rfind(m);
    if (open == std::string_view::npos) continue;
    // The content between the markers. For "**hi**", open is 0, from is 2, to is 4 and b is 6;
    // once the markers are gone the caret lands at 2.
    const std::size_t from = open + n, to = b - n;
    // Skips markers with nothing between them, such as "****".
    if (from >= to) continue;
    auto first = char_at(s, from);
    if (!first || is_space(*first) || *first == static_cast<unsigned char>(c)) continue;
    if (s[to - 1] == c) continue;
    // A marker that is part of a longer run is not taken. In "**a*" the nearest "*" follows
    // another one, so italic does not fire before the second closing "*" arrives.
    if (open > 0 && s[open - 1] == c) continue;
    if (mk.word_bounds && (!absent_or_space(char_before(s, open)) || !absent_or_space(char_at(s, b)))) continue;
    // Markers around or inside code stay literal, except for the backtick itself.
    if (c != '`' && any_run(t, open, to, is_code)) continue;
    // Only switches flags on, so formatting already present inside the markers survives.
    auto apply = [&](Marks& r) {
      r.bold = r.bold || mk.bold;
      r.italic = r.italic || mk.italic;
      r.strike = r.strike || mk.strike;
      r.underline = r.underline || mk.underline;
      r.code = r.code || mk.code;
    };
    auto lacks = [&](const Marks& r) {
      Marks set = r;
      apply(set);
      return set != r;
    };
    // If all of the content already has this formatting, nothing would change, so the markers stay
    // as typed.
    if (!any_run(t, from, to, lacks)) continue;

    // Taken as a separate text before the original is edited; the marked-up piece then replaces
    // both markers and the content in one step.
    RichText inner = t.slice(from, to);
    inner.update_marks(0, inner.size(), apply);
    checkpoint(EditKind::Structural);
    last_checkpoint_.reset();
    RichText* w = text_mut(id);
    w->replace(open, b, inner);
    const std::size_t caret = open + inner.size();
    collapse(Pos{id, caret});
    Marks next = w->marks_at(caret);
    // Clears all five flags, not just those of this marker, while any other marks at the caret are
    // kept.
    next.bold = next.italic = next.underline = next.strike = next.code = false;
    pending_marks_ = next;
    return true;
  }
  return false;
}

// ---- Autolink ----

bool Core::autolink() {
  auto at = shortcut_place(*this);
  if (!at) return false;
  const BlockId id = at->id;
  const RichText& t = block(id)->text;
  const std::string_view s = t.text;
  // The offset test must come first, as it keeps the index from wrapping below zero. Linking is
  // triggered by the space that ends the word.
  if (at->offset == 0 || s[at->offset - 1] != ' ') return false;
  const std::size_t end = at->offset - 1;
  // Walks back character by character to the nearest white space or the text start, so start ends
  // on a character boundary. Two spaces in a row leave an empty word.
  std::size_t start = end;
  while (auto c = prev_char(s, start)) {
    if (is_space(c->first)) break;
    start = c->second;
  }
  std::string_view word = s.substr(start, end - start);
  if (word.empty()) return false;
  // Repeats until the last character is not in the list, so a word ending in ")." loses both. A
  // word made up entirely of such characters becomes empty, and prev_char then ends the loop.
  while (auto c = prev_char(word, word.size())) {
    if (!trimmed_from_link(c->first)) break;
    word = word.substr(0, c->second);
  }

  std::string lower(word);
  // Folding ASCII letters alone keeps the byte length, so skip is valid for the original word too,
  // whose spelling is what gets linked.
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  std::size_t skip = 0;
  if (lower.starts_with("https://")) skip = 8;
  else if (lower.starts_with("http://")) skip = 7;
  else if (lower.starts_with("www.")) skip = 4;
  else return false;
  std::string_view rest = word.substr(skip);
  if (rest.size() < 2) return false;
  bool any_alnum = false;
  // Requires a letter or number after the prefix, so a prefix followed by mere punctuation is not
  // linked.
  for (std::size_t i = 0; i < rest.size() && !any_alnum;) {
    UChar32 c = 0;
    int32_t k = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(rest.data()), k, static_cast<int32_t>(rest.size()), c);
    any_alnum = c >= 0 && alnum(c);
    i = static_cast<std::size_t>(k);
  }
  if (!any_alnum) return false;
  const std::size_t wend = start + word.size();
  // Leaves the word alone if any part of it is already a link, code or an object.
  if (any_run(t, start, wend, [](const Marks& m) { return m.link() || m.code || m.object(); })) return false;

  // An own copy, since word is a view into the text about to be edited.
  std::string target(word);
  if (skip == 4) target = "https://" + target;
  checkpoint(EditKind::Structural);
  last_checkpoint_.reset();
  // Only marks change, not the text, so offsets and the caret stay valid. The range stops at wend,
  // leaving trimmed punctuation and the space unlinked.
  text_mut(id)->update_marks(start, wend, [&](Marks& m) { m.set_link(target); });
  return true;
}

}  // namespace editor::core
