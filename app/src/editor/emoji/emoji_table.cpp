// The built-in emoji table: parsed once from core's embedded text, looked up by exact
// identifier, searched by key prefixes with a score, and drawn from at random.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <mutex>

#include "editor/emoji/emoji.h"
#include "model/emoji.h"

namespace editor::emoji {

namespace {

// search cuts its list to this length only after sorting, so the entries dropped are the worst
// ranked ones.
constexpr size_t MAX_RESULTS = 90;

// Identifiers that random_pick refuses to return. They match whole identifiers exactly, and search
// and by_id still find them.
constexpr std::string_view NEGATIVE[] = {
    "dizzy_face", "rage", "angry", "face_with_symbols_on_mouth", "mask", "nauseated_face", "face_vomiting",
    "smiling_imp", "imp", "japanese_ogre", "japanese_goblin", "skull_and_crossbones", "middle_finger", "anger",
    "bomb", "hocho", "crossed_swords", "gun", "coffin", "funeral_urn", "right_anger_bubble",
    "face_with_head_bandage", "face_with_thermometer", "persevere", "disappointed_relieved", "tired_face",
    "unamused", "sweat", "pensive", "confused", "white_frowning_face", "slightly_frowning_face", "disappointed",
    "worried", "triumph", "cry", "sob", "weary", "crying_cat_face", "-1", "broken_heart", "black_heart", "sos"};

// The order carries meaning: default_frequent gives the first entry the highest count and the last
// one 1.
constexpr std::string_view DEFAULT_FREQUENT[] = {"+1",       "grinning",   "kissing_heart",
                                                 "heart_eyes", "laughing", "stuck_out_tongue_winking_eye",
                                                 "sweat_smile", "joy",     "scream",
                                                 "disappointed", "unamused"};

// The pieces are views into s, so they must not outlive its text. Each character of seps separates
// on its own and empty pieces are kept: "a,,b" at "," gives "a", "" and "b", and an empty string
// gives one empty piece. parse_table counts on this to see empty fields.
std::vector<std::string_view> split(std::string_view s, std::string_view seps) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || seps.find(s[i]) != std::string_view::npos) {
      out.push_back(s.substr(from, i - from));
      from = i + 1;
    }
  }
  return out;
}

// Full Unicode lower-casing (one character may become several).
std::string lower(std::string_view s) {
  // Pure ASCII, the usual case for identifiers, is folded by hand without going through ICU.
  bool ascii = true;
  for (char c : s) ascii = ascii && (static_cast<unsigned char>(c) < 0x80);
  if (ascii) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
  }
  // A UTF-8 text never needs more UTF-16 units than it has bytes, so this size suffices. Malformed
  // bytes become U+FFFD instead of failing the conversion.
  std::u16string wide(s.size() + 1, u'\0');
  int32_t wide_len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), int32_t(wide.size()), &wide_len, s.data(), int32_t(s.size()), 0xFFFD, nullptr,
                       &err);
  if (U_FAILURE(err)) return std::string(s);
  // Lower-casing can lengthen the text, hence the threefold room. The empty locale below selects
  // the root rules, so the result doesn't vary with the system language; if a step fails, the
  // input comes back unchanged.
  std::u16string low(size_t(wide_len) * 3 + 4, u'\0');
  err = U_ZERO_ERROR;
  const int32_t low_len = u_strToLower(low.data(), int32_t(low.size()), wide.data(), wide_len, "", &err);
  if (U_FAILURE(err)) return std::string(s);
  std::string out(size_t(low_len) * 3 + 4, '\0');
  int32_t out_len = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), int32_t(out.size()), &out_len, low.data(), low_len, &err);
  if (U_FAILURE(err)) return std::string(s);
  out.resize(size_t(out_len));
  return out;
}

// A key of only white space counts as empty.
bool blank(std::string_view s) {
  // An empty string is blank too, while a malformed byte (c below 0) makes the key count as text.
  int32_t i = 0;
  const int32_t n = int32_t(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return false;
  }
  return true;
}

// UTF-16 code units of a UTF-8 prefix.
size_t utf16_units(std::string_view s) {
  // Continuation bytes add nothing, and a lead byte from 0xF0 up stands for a surrogate pair. "é"
  // (two bytes) gives 1, an emoji of four bytes gives 2.
  size_t n = 0;
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b & 0xC0) == 0x80) continue;
    n += b >= 0xF0 ? 2 : 1;
  }
  return n;
}

// Query terms: split at White_Space, "," and "|", empty and repeated terms dropped.
std::vector<std::string> terms_of(std::string_view query) {
  // Lowered first because the search keys are stored lowered. "Cat, cat|dog" yields "cat" and
  // "dog".
  const std::string q = lower(query);
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty() && std::find(out.begin(), out.end(), cur) == out.end()) out.push_back(cur);
    cur.clear();
  };
  int32_t i = 0;
  const int32_t n = int32_t(q.size());
  while (i < n) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(q.data(), i, n, c);
    if (c == ',' || c == '|' || (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))) flush();
    else cur.append(q, size_t(start), size_t(i - start));
  }
  flush();
  return out;
}

// Compares character by character, class before code point; when one key is the start of the
// other, the shorter comes first.
bool key_less(const std::vector<std::pair<uint8_t, char32_t>>& a, const std::vector<std::pair<uint8_t, char32_t>>& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

// A usable line has exactly seven tab-separated fields; lines with another count, blank ones
// included, are skipped. The fifth field is not read.
Data parse_table(std::string_view text) {
  Data d;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> f = split(line, "\t");
    if (f.size() != 7) continue;
    unsigned category = 0;
    {
      // Reads a decimal number with an optional plus sign: "+3" gives 3, while "" and "3x" give 0.
      // The bound on v stops long digit runs before they could overflow.
      std::string_view c = f[0];
      if (!c.empty() && c.front() == '+') c.remove_prefix(1);
      bool ok = !c.empty();
      unsigned v = 0;
      for (char ch : c) {
        if (ch < '0' || ch > '9' || v > 100000) {
          ok = false;
          break;
        }
        v = v * 10 + unsigned(ch - '0');
      }
      category = ok ? v : 0;
    }
    // Key order sets the ranking, as search charges for the distance to the match: identifier
    // first, then the words of the name, then the two comma lists.
    std::vector<std::string> keys;
    keys.push_back(lower(f[1]));
    for (std::string_view piece : split(f[3], "-|_ ")) keys.push_back(lower(piece));
    for (std::string_view piece : split(f[5], ",")) keys.push_back(lower(piece));
    for (std::string_view piece : split(f[6], ",")) keys.push_back(lower(piece));
    Emoji e;
    // A comma goes before each key, so that "," plus a term can match only at the start of a key.
    for (const std::string& k : keys) {
      if (blank(k)) continue;
      e.search += ',';
      e.search += k;
    }
    e.id = f[1];
    e.emoji = f[2];
    e.name = f[3];
    e.category = category;
    d.rows.push_back(std::move(e));
  }
  // Each category becomes a half-open range of row positions, from its first row to one past its
  // last. Its rows must stand together in the table, or the range takes in the rows between them.
  std::array<bool, 7> seen{};
  for (size_t i = 0; i < d.rows.size(); ++i) {
    const unsigned c = d.rows[i].category;
    if (c >= 7) continue;
    if (!seen[c]) d.categories[c] = {i, i};
    seen[c] = true;
    d.categories[c].second = i + 1;
  }
  for (size_t i = 0; i < d.rows.size(); ++i) d.index.emplace(d.rows[i].id, i);
  return d;
}

// Parsed on first use, once even when threads race for it. The table is not freed, so row pointers
// handed out by by_id and search stay valid until the program ends.
const Data& data() {
  static std::once_flag once;
  static const Data* table = nullptr;
  std::call_once(once, [] { table = new Data(parse_table(::emoji::table())); });
  return *table;
}

const Emoji* by_id(std::string_view id) {
  const Data& d = data();
  auto it = d.index.find(id);
  return it == d.index.end() ? nullptr : &d.rows[it->second];
}

// Sorts other characters before digits and digits before letters, ignoring ASCII case: "a_b" comes
// before "a1", and "a1" before "ab".
std::vector<std::pair<uint8_t, char32_t>> locale_key(std::string_view text) {
  std::vector<std::pair<uint8_t, char32_t>> key;
  int32_t i = 0;
  const int32_t n = int32_t(text.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    if (c < 0) c = 0xFFFD;
    uint8_t cls = 0;
    if (c >= '0' && c <= '9') {
      cls = 1;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      cls = 2;
      if (c <= 'Z') c += 'a' - 'A';
    } else if (c >= 170 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) {
      cls = 2;
    }
    key.emplace_back(cls, char32_t(c));
  }
  return key;
}

// A row must match every term to stay, and a lower total score ranks higher. A query without terms
// finds nothing.
std::vector<const Emoji*> search(std::string_view query) {
  const std::vector<std::string> terms = terms_of(query);
  if (terms.empty()) return {};
  const Data& d = data();
  struct Cand {
    const Emoji* e;
    size_t score;
  };
  std::vector<Cand> cands;
  cands.reserve(d.rows.size());
  for (const Emoji& e : d.rows) cands.push_back({&e, 0});
  for (const std::string& term : terms) {
    const std::string needle = "," + term;
    std::vector<Cand> kept;
    for (Cand c : cands) {
      const size_t at = c.e->search.find(needle);
      if (at == std::string::npos) continue;
      // An identifier equal to the term costs nothing; otherwise the cost is the UTF-16 length
      // before the first hit, plus one. In ",heart,love" the term "love" is found at 6 and costs
      // 7, while "hea" costs 1.
      if (c.e->id != term) c.score += utf16_units(std::string_view(c.e->search).substr(0, at)) + 1;
      kept.push_back(c);
    }
    cands = std::move(kept);
  }
  // The identifier keys of equal scores, computed once each.
  std::vector<std::pair<Cand, std::vector<std::pair<uint8_t, char32_t>>>> keyed;
  keyed.reserve(cands.size());
  for (const Cand& c : cands) keyed.emplace_back(c, locale_key(c.e->id));
  // Equal scores fall back to the identifier's key, and the stable sort leaves full ties in table
  // order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first.score != b.first.score) return a.first.score < b.first.score;
    return key_less(a.second, b.second);
  });
  std::vector<const Emoji*> out;
  for (size_t i = 0; i < keyed.size() && i < MAX_RESULTS; ++i) out.push_back(keyed[i].first.e);
  return out;
}

bool is_negative(std::string_view id) {
  return std::find(std::begin(NEGATIVE), std::end(NEGATIVE), id) != std::end(NEGATIVE);
}

// Draws again until the identifier is not in NEGATIVE, so the table must hold at least one row
// outside that list.
const Emoji& random_pick() {
  const Data& d = data();
  for (;;) {
    uuid_t raw;
    uuid_generate_random(raw);
    uint64_t rem = 0;
    // Takes the 16 random bytes as one big number modulo the row count, a byte at a time, which
    // keeps rem small. With 1000 rows, the bytes 3 and 232 give 3 and then (3 * 256 + 232) % 1000
    // = 0.
    for (unsigned char byte : raw) rem = (rem * 256 + byte) % d.rows.size();
    const Emoji& e = d.rows[rem];
    if (!is_negative(e.id)) return e;
  }
}

std::vector<std::pair<std::string, uint32_t>> default_frequent() {
  std::vector<std::pair<std::string, uint32_t>> out;
  // Equals the length of DEFAULT_FREQUENT, so the counts run from 11 down to 1. A longer list
  // needs a higher start, or the unsigned count reaches 0 and wraps.
  uint32_t count = 11;
  for (std::string_view id : DEFAULT_FREQUENT) out.emplace_back(std::string(id), count--);
  return out;
}

}  // namespace editor::emoji
