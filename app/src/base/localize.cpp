// The interface-language lookup: the Chinese-to-English table, display titles and the
// library store's messages.
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "base/localize.h"
#include "base/utf8.h"
#include "model/time.h"
#include "store/messages.h"

namespace settings {

// The overloads without a language argument load this at each call; relaxed order is enough
// because the flag publishes no other data.
std::atomic<bool> ENGLISH{true};

namespace {

// Keys are Chinese texts, some led by a context that ends in the byte \004, so that one text can
// have several translations.
constexpr Pair TABLE[] = {
#include "base/lookup_table.inc"
};

// Tried from the top by english_of, where the first match wins: a narrow pattern must stand before
// a broader one that fits the same messages.
constexpr Pair PATTERNS[] = {
#include "base/message_patterns.inc"
};

// Lengths in bytes, not characters; one Chinese character usually takes 3. A key outside these
// bounds is never found, so a longer one added to the table needs MAX_KEY raised.
constexpr size_t MIN_KEY = 3, MAX_KEY = 177;

// The table sorted by key length, then bytes, with the range of each length: a lookup
// compares only keys of the input's length and never allocates.
struct Index {
  std::array<Pair, std::size(TABLE)> rows;
  // Half-open ranges of rows, indexed by key length; equal ends mean that no key has that length.
  std::array<std::pair<uint32_t, uint32_t>, MAX_KEY + 1> by_length{};

  Index() {
    std::copy(std::begin(TABLE), std::end(TABLE), rows.begin());
    std::sort(rows.begin(), rows.end(), [](const Pair& a, const Pair& b) {
      if (a.chinese.size() != b.chinese.size()) return a.chinese.size() < b.chinese.size();
      return a.chinese < b.chinese;
    });
    for (uint32_t i = 0; i < rows.size(); ++i) {
      size_t n = rows[i].chinese.size();
      // by_length has no slot for a longer key, so indexing with it would run past the array.
      if (n > MAX_KEY) continue;
      auto& r = by_length[n];
      // The first row of a length sets the start and each row moves the end: key lengths 3, 3, 6
      // give {0, 2} for 3 and {2, 3} for 6.
      if (r.first == r.second) r = {i, i};
      r.second = i + 1;
    }
  }
};

const Index& index() {
  // Built once at the first lookup, which the language makes thread-safe, and constant from then
  // on, so readers need no lock.
  static const Index ix;
  return ix;
}

// Matches a message against a pattern whose fields are "{}"; the fields on success.
std::optional<std::vector<std::string_view>> match(std::string_view message,
                                                   std::string_view pattern) {
  // The literal text around the fields, one more piece than there are fields: "a{}b{}" gives "a",
  // "b" and an empty last piece.
  std::vector<std::string_view> pieces;
  for (size_t from = 0;;) {
    size_t at = pattern.find("{}", from);
    if (at == std::string_view::npos) {
      pieces.push_back(pattern.substr(from));
      break;
    }
    pieces.push_back(pattern.substr(from, at - from));
    from = at + 2;
  }
  if (pieces.size() == 1) {
    if (message != pattern) return std::nullopt;
    return std::vector<std::string_view>{};
  }
  if (!message.starts_with(pieces.front())) return std::nullopt;
  std::vector<std::string_view> fields;
  size_t pos = pieces.front().size();
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    // The earliest occurrence is taken, so every field but the last is as short as it can be: "{}:
    // {}" on "a: b: c" gives "a" and "b: c".
    size_t at = message.find(pieces[i], pos);
    if (at == std::string_view::npos) return std::nullopt;
    fields.push_back(message.substr(pos, at - pos));
    pos = at + pieces[i].size();
  }
  std::string_view last = pieces.back();
  // The length test keeps the last piece from overlapping text already used: "ab{}b" must not
  // match "ab", where 2 - 1 is less than pos 2.
  if (!message.ends_with(last) || message.size() - last.size() < pos) return std::nullopt;
  fields.push_back(message.substr(pos, message.size() - last.size() - pos));
  return fields;
}

}  // namespace

const std::vector<Pair>& lookup_table() {
  static const std::vector<Pair> t(std::begin(TABLE), std::end(TABLE));
  return t;
}

const std::vector<Pair>& message_patterns() {
  static const std::vector<Pair> t(std::begin(PATTERNS), std::end(PATTERNS));
  return t;
}

// A miss returns the very view passed in. Callers compare data pointers to tell a miss from a hit,
// so this must not return a copy or a trimmed view.
std::string_view localize(std::string_view chinese, bool english) {
  if (!english) return chinese;
  size_t n = chinese.size();
  if (n < MIN_KEY || n > MAX_KEY) return chinese;
  const Index& ix = index();
  auto [b, e] = ix.by_length[n];
  auto first = ix.rows.begin() + b, last = ix.rows.begin() + e;
  auto it = std::lower_bound(first, last, chinese, [](const Pair& row, std::string_view key) {
    return row.chinese < key;
  });
  if (it != last && it->chinese == chinese) return it->english;
  return chinese;
}

std::string_view localize(std::string_view chinese) {
  return localize(chinese, ENGLISH.load(std::memory_order_relaxed));
}

namespace {

// The Chinese text of a key that may start with a context.
std::string_view without_context(std::string_view key) {
  size_t at = key.find('\004');
  return at == std::string_view::npos ? key : key.substr(at + 1);
}

}  // namespace

const char* localized(const char* chinese) {
  return localized(chinese, ENGLISH.load(std::memory_order_relaxed));
}

const char* localized(const char* chinese, bool english) {
  std::string_view key(chinese);
  std::string_view shown = localize(key, english);
  // A hit points into the table and a miss into the caller's string, which must then outlive the
  // result. The table's English texts must end in a NUL, since only the pointer is returned.
  if (shown.data() != key.data()) return shown.data();
  // The context is cut from the front, so the rest still ends at the key's own NUL.
  return without_context(key).data();
}

std::string_view chinese_of(std::string_view key) {
  return without_context(key);
}

std::string filled(std::string_view chinese, std::initializer_list<std::string_view> fields) {
  return filled(chinese, fields, ENGLISH.load(std::memory_order_relaxed));
}

std::string filled(std::string_view chinese, std::initializer_list<std::string_view> fields, bool english) {
  std::string_view pattern = localize(chinese, english);
  // Not translated: the key itself is the pattern, and its context must not be shown.
  if (pattern.data() == chinese.data()) pattern = without_context(chinese);
  std::string out;
  auto field = fields.begin();
  size_t from = 0;
  // Fields are placed once: a "{}" inside one is kept as it is.
  for (size_t at; field != fields.end() && (at = pattern.find("{}", from)) != std::string_view::npos; from = at + 2)
    out.append(pattern.substr(from, at - from)).append(*field++);
  // Surplus fields are dropped and unfilled places stay visible: "{}/{}" with the single field "3"
  // gives "3/{}".
  out.append(pattern.substr(from));
  return out;
}

std::string label(std::string_view text) {
  return std::string(localize(text));
}

std::string counted(uint64_t n, std::string_view chinese) {
  const std::string count = std::to_string(n);
  if (n == 1 && ENGLISH.load(std::memory_order_relaxed)) {
    // English may have a singular row, keyed by the context "one" before the same Chinese text.
    // Without such a row the general pattern serves for 1 as well.
    const std::string one = "one\004" + std::string(chinese);
    if (localize(one, true).data() != one.data()) return filled(one, {count}, true);
  }
  return filled(chinese, {count});
}

std::string joined(const std::vector<std::string>& texts) {
  const bool english = ENGLISH.load(std::memory_order_relaxed);
  std::string out;
  for (const std::string& t : texts) {
    if (t.empty()) continue;
    if (!out.empty()) {
      // Closing brackets and quotes are passed over to find the real end of the sentence, so
      // "(Done.)" counts as ended.
      std::string_view end = out;
      while (!end.empty() && (end.back() == ')' || end.back() == '"')) end.remove_suffix(1);
      const bool ended = end.ends_with('.') || end.ends_with('!') || end.ends_with('?') || end.ends_with("。") ||
                         end.ends_with("！") || end.ends_with("？");
      // An unfinished text gets the language's semicolon. After a finished one English needs a
      // space and Chinese nothing: "A." and "B" join as "A. B".
      if (!ended) out += localized("；", english);
      else if (english) out += ' ';
    }
    out += t;
  }
  return out;
}

std::string dated(std::string_view chinese, const timeutil::Civil& when) {
  return dated(chinese, when, ENGLISH.load(std::memory_order_relaxed));
}

std::string dated(std::string_view chinese, const timeutil::Civil& when, bool english) {
  std::string_view format = localize(chinese, english);
  if (format.data() == chinese.data()) format = without_context(chinese);
  std::string out;
  char buf[32];
  // The format is read as runs of one repeated byte: "yyyy-MM-d" for 5 March 2024 gives
  // "2024-03-5". The letters y, M, d, H and m are replaced wherever they stand, so a format cannot
  // hold them as plain text.
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    auto number = [&](const char* wide, const char* narrow, unsigned long long v) {
      std::snprintf(buf, sizeof buf, run >= 2 ? wide : narrow, v);
      out += buf;
    };
    switch (c) {
      case 'y':
        std::snprintf(buf, sizeof buf, run >= 4 ? "%04lld" : "%lld", static_cast<long long>(when.year));
        out += buf;
        break;
      case 'M': number("%02llu", "%llu", when.month); break;
      case 'd': number("%02llu", "%llu", when.day); break;
      case 'H': number("%02llu", "%llu", when.hour); break;
      case 'm': number("%02llu", "%llu", when.minute); break;
      // Multi-byte characters pass through here byte by byte and stay whole, as no byte of them
      // equals an ASCII letter.
      default: out.append(format.substr(i, run)); break;
    }
    i += run;
  }
  return out;
}

std::string display_title(std::string_view title) {
  const std::string_view trimmed = ui::utf8::trim_white(title);
  if (trimmed.empty()) return label("未命名文档");
  // What is stored stays; the interface shows it in its language.
  if (listing_untitled(trimmed)) return label(trimmed);
  return std::string(trimmed);
}

bool listing_untitled(std::string_view title) { return title == "未命名"; }

namespace {

// Fills an English pattern with the fields of a Chinese one.
std::string fill_english(std::string_view english, const std::vector<std::string>& fields) {
  std::string out;
  size_t next = 0, from = 0;
  for (;;) {
    size_t at = english.find("{}", from);
    if (at == std::string_view::npos || next == fields.size()) {
      out.append(english.substr(from));
      break;
    }
    out.append(english.substr(from, at - from));
    // Fields are placed in the order they were matched, so an English pattern must name them in
    // the same order as its Chinese one.
    out.append(fields[next++]);
    from = at + 2;
  }
  return out;
}

// A message in English: matched against our patterns, then against every message of the
// store, and for a whole message (never a field, which may be a file name) the lookup table
// and last the store's bare "reason: file" form, whose parts may be store texts. A field
// that is itself a store message (the error inside a failed save) is translated the same
// way. None when nothing matches.
std::optional<std::string> english_of(std::string_view message, int depth) {
  auto translate = [&](std::string_view chinese, std::string_view english) -> std::optional<std::string> {
    auto fields = match(message, chinese);
    if (!fields) return std::nullopt;
    std::vector<std::string> filled;
    for (std::string_view f : *fields) {
      // Fields are translated down to depth 4 and kept as they are below it. The limit also ends
      // the recursion if a pattern returns the whole message as its field.
      std::optional<std::string> inner = depth < 4 ? english_of(f, depth + 1) : std::nullopt;
      filled.push_back(inner ? std::move(*inner) : std::string(f));
    }
    return fill_english(english, filled);
  };
  for (const Pair& p : PATTERNS)
    if (auto out = translate(p.chinese, p.english)) return out;
  const store::Message& bare = store::msg::kFileError;
  for (const store::Message& m : store::messages())
    if (m.name != bare.name)
      if (auto out = translate(m.chinese, m.english)) return out;
  if (depth > 0) return std::nullopt;
  // Compares the text, not the pointer, so a row whose English equals its key counts as no match
  // and the bare form is still tried.
  if (std::string_view t = localize(message, true); t != message) return std::string(t);
  return translate(bare.chinese, bare.english);
}

}  // namespace

std::string diagnostic(std::string_view message) {
  // Messages are written in Chinese, so that interface shows them unchanged.
  if (!ENGLISH.load(std::memory_order_relaxed)) return std::string(message);
  if (auto out = english_of(message, 0)) return std::move(*out);
  return std::string(message);
}

}  // namespace settings
