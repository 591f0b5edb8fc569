/*
 * Refuses JSON that nests too deep by counting brackets in one pass, without recursion, before the
 * parser builds anything from it.
 */
#include "store/json_read.h"

#include <cstring>

namespace store {

bool json_depth_within(std::string_view text, int limit) {
  int depth = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char c = *p++;
    switch (c) {
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}':
        --depth;
        break;
      case '"':
        // To the closing quote, over escaped characters.
        while (p < end) {
          const void* q = std::memchr(p, '"', static_cast<std::size_t>(end - p));
          // An unclosed string runs to the end of the text, so nothing after it can nest.
          if (!q) return true;
          const char* quote = static_cast<const char*>(q);
          std::size_t slashes = 0;
          for (const char* b = quote; b > p && b[-1] == '\\'; --b) ++slashes;
          p = quote + 1;
          // An even run of backslashes escapes only itself: \\" ends the string, \" does not.
          if (slashes % 2 == 0) break;
        }
        break;
      default:
        break;
    }
  }
  return true;
}

nlohmann::json parse_json(std::string_view text, int limit, const nlohmann::json::parser_callback_t& callback) {
  // The same result as for invalid JSON, so callers test only is_discarded().
  if (!json_depth_within(text, limit)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
}

}  // namespace store
