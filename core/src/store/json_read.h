#pragma once
// JSON read from a library's files. Anyone may have written them, so a text is first checked
// for how deep its arrays and objects nest: the program never writes one deeper than a few
// levels, and a value nested hundreds of thousands deep would take the stack of whatever
// walks it afterwards (printing, copying, comparing) with it.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace store {

// The deepest any JSON file of the program nests is five (a record of intent's trash
// record); settings of a later version may add a level or two.
inline constexpr int kJsonDepth = 16;

// Whether the arrays and objects of the text nest at most `limit` deep. Strings are skipped;
// the text need not be valid JSON (the parser judges that).
bool json_depth_within(std::string_view text, int limit = kJsonDepth);

// The text's value; discarded (is_discarded()) when it is no JSON or nests deeper than `limit`.
// `callback` is the parser's (see nlohmann::json::parse).
nlohmann::json parse_json(std::string_view text, int limit = kJsonDepth,
                          const nlohmann::json::parser_callback_t& callback = nullptr);

// nlohmann::json::sax_parse over the text (strict: nothing after the value), refused unread
// when it nests deeper than `limit`.
template <class Sax>
bool sax_parse_json(std::string_view text, Sax* sax, int limit = kJsonDepth) {
  if (!json_depth_within(text, limit)) return false;
  return nlohmann::json::sax_parse(text.begin(), text.end(), sax, nlohmann::json::input_format_t::json, true);
}

}  // namespace store
