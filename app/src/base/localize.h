#pragma once
// The interface language: the flag hot paths read without a lock and the lookup of a Chinese
// interface text's English counterpart. Workers localise too, so nothing here takes a lock.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace timeutil {
struct Civil;
}

namespace settings {

// On while the English interface is chosen. Starts on: text produced before the
// preferences are applied is English.
extern std::atomic<bool> ENGLISH;

// The English counterpart of a Chinese interface text when `english` is on and the table
// holds the text exactly; otherwise the text itself. Never allocates.
std::string_view localize(std::string_view chinese, bool english);
// localize() under ENGLISH.
std::string_view localize(std::string_view chinese);
// localize() under ENGLISH for a literal: the table's texts are literals too, so the result stays
// a terminated static text. Where one Chinese text has two English ones, the key starts with a
// context and "\004" ("shortcut\004恢复默认"); localized() and filled() never show the context.
const char* localized(const char* chinese);
// localized() in the language `english` names, for code that is told the language.
const char* localized(const char* chinese, bool english);
// A text built from parts: the table's pattern for `chinese` under ENGLISH, its "{}" replaced by
// the fields in order.
std::string filled(std::string_view chinese, std::initializer_list<std::string_view> fields);
// filled() in the language `english` names, for code that is told the language.
std::string filled(std::string_view chinese, std::initializer_list<std::string_view> fields, bool english);
// The Chinese text of a key: the key without its context.
std::string_view chinese_of(std::string_view key);
// The Chinese or the English text by ENGLISH, for texts the table does not hold. The result
// keeps the arguments' type: literals stay pointers to static text, owned strings are moved.
// Interface texts belong in the table: a literal pair here fails scripts/check-words.sh.
template <class Text>
Text pick(Text chinese, Text english) {
  return ENGLISH.load() ? std::move(english) : std::move(chinese);
}
// An owned copy of localize() under ENGLISH.
std::string label(std::string_view text);
// A sentence that counts: the table's pattern for `chinese` under ENGLISH, its "{}" replaced by
// the count. English says a single thing with the key's "one\004" row where the table has one;
// Chinese has no plural.
std::string counted(uint64_t n, std::string_view chinese);
// Texts said together in the interface language: one after another with "；" ("; ") between them,
// except after a text that already ends its sentence, which the next follows after a space in
// English and directly in Chinese.
std::string joined(const std::vector<std::string>& texts);
// A date in the interface language: the table's format for `chinese` with the fields of `when`.
// In a format "yyyy" is the year of at least four digits, "y" the year, "MM" and "M" the month
// with two digits or as it is, "dd" and "d" the day, "HH" and "H" the hour, "mm" the minute;
// any other character is kept, so a format holds no words.
std::string dated(std::string_view chinese, const timeutil::Civil& when);
// dated() in the language `english` names.
std::string dated(std::string_view chinese, const timeutil::Civil& when, bool english);
// The title trimmed of white space, or the localised "未命名文档" when that is empty.
std::string display_title(std::string_view title);
// The name the library gives a Markdown file it takes in without a title ("未命名"): a name
// of the listing's, shown in the interface language, not a title the document has.
bool listing_untitled(std::string_view title);
// A message of the library store in the interface language: its fixed parts translated,
// its fields (file names, ids, system messages) kept as they are, except a field that is
// itself a store message, which is translated too.
std::string diagnostic(std::string_view message);

// The lookup table and the store's message patterns, for checks of the data.
struct Pair {
  std::string_view chinese, english;
};
const std::vector<Pair>& lookup_table();
const std::vector<Pair>& message_patterns();

}  // namespace settings
