/*
 * Finds an emoji by scanning the embedded table text from the top on each call; the result is a
 * view into that static text, not a copy.
 */
#include "model/emoji.h"

namespace emoji {

namespace detail {
// Generated at build time from assets/emoji/emoji.tsv.
extern const unsigned char TABLE_DATA[];
extern const std::size_t TABLE_SIZE;
}  // namespace detail

std::string_view table() {
  return {reinterpret_cast<const char*>(detail::TABLE_DATA), detail::TABLE_SIZE};
}

std::optional<std::string_view> by_id(std::string_view id) {
  std::string_view rest = table();
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Steps past the line before any check, so each continue below goes on with the next one; a
    // last line without a line feed leaves rest empty.
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t t1 = line.find('\t');
    if (t1 == std::string_view::npos) continue;
    size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string_view::npos) continue;
    if (line.substr(t1 + 1, t2 - t1 - 1) != id) continue;
    size_t t3 = line.find('\t', t2 + 1);
    return line.substr(t2 + 1, t3 == std::string_view::npos ? std::string_view::npos : t3 - t2 - 1);
  }
  return std::nullopt;
}

}  // namespace emoji
