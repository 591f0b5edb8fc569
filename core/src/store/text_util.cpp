/*
 * Fills message templates, trims white space from UTF-8 text and splits file names. Trimming and
 * splitting return views into the caller's text, so that text must outlive the results.
 */
#include "store/text_util.h"

namespace store::detail {

std::string fill(std::string_view templ, std::initializer_list<std::string_view> values) {
  std::string out;
  auto it = values.begin();
  std::size_t i = 0;
  while (i < templ.size()) {
    // Only the template is scanned, so a "{}" inside a value stays as it is. Once the values run
    // out, further "{}" are copied literally; surplus values are ignored.
    if (templ.compare(i, 2, "{}") == 0 && it != values.end()) {
      out += *it++;
      i += 2;
    } else {
      out += templ[i++];
    }
  }
  return out;
}

namespace {

// Length of a white-space character (Unicode White_Space) at the start of s.
std::size_t space_at_start(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto is = [&](std::string_view seq) { return s.substr(0, seq.size()) == seq ? seq.size() : 0; };
  static constexpr std::string_view kSpaces[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  for (auto sp : kSpaces)
    if (std::size_t n = is(sp)) return n;
  return 0;
}

std::size_t space_at_end(std::string_view s) {
  // Tries tails of one to three bytes, the longest sequence in the table. The match must fill the
  // tail: for "a\xC2\xA0", one byte fails and two match.
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    std::string_view tail = s.substr(s.size() - n);
    if (space_at_start(tail) == n) return n;
  }
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (std::size_t n = space_at_start(text)) text.remove_prefix(n);
  while (std::size_t n = space_at_end(text)) text.remove_suffix(n);
  return text;
}

NameParts split_name(std::string_view name) {
  if (name.empty() || name == "..") return {};
  std::size_t dot = name.rfind('.');
  // "a.b.md" gives "a.b" and "md"; "a." gives an extension that is present but empty.
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace store::detail
