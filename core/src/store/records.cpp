/*
 * Turns the library's records into indented JSON text and back. Writing appends straight to one
 * string through a small object writer, with map entries sorted by key. Reading first builds a
 * JSON tree under strict rules, then typed readers copy the members out; they throw an internal
 * error type that the wrappers around them turn into a returned Error. Member names stand in both
 * halves, so a new field needs a writer and a reader. The only shared state is the installed
 * progress watcher, held under a mutex and copied once for each index parse.
 */
#include "store/records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "store/json_read.h"
#include "store/progress.h"
#include "store/records_json.h"

namespace store {

using json = nlohmann::json;

// Fields other than the two times keep their defaults.
Meta Meta::fresh(std::uint64_t time) {
  Meta m;
  m.created = time;
  m.modified = time;
  return m;
}

// The switch has no default case, so a compiler can warn when a new enumerator is not handled.
// Standard, and a value outside the enumeration, end in "standard". The names must match those
// as_width accepts.
std::string_view page_width_name(PageWidth width) {
  switch (width) {
    case PageWidth::Wide:
      return "wide";
    case PageWidth::Full:
      return "full";
    case PageWidth::Standard:
      break;
  }
  return "standard";
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Bytes are taken as unsigned, so those of 0x80 and above are not mistaken for control characters
// and UTF-8 text passes through unchanged. Its validity is not checked here.
void put_string(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// JSON has no NaN or infinity, so null is written for them.
void put_float(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same float, and
  // does so independently of the locale.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  out += s;
  // Keeps a whole number recognisable as floating point: 240 prints as "240" and becomes "240.0",
  // while "1e+20" already shows it by its exponent.
  if (s.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

// An object being written: members on their own lines, indented two blanks
// per level; the closing brace at the object's own level.
class Obj {
 public:
  // The brace is written at once, but nothing closes the object by itself: close() must be called
  // exactly once. Nested objects append to the same string, so an inner one has to be closed
  // before the outer one gets its next key.
  Obj(std::string& out, int level) : out_(out), level_(level) { out_ += '{'; }

  // Writes the separator before each member rather than after it, so no comma is left over at the
  // end. The caller must append exactly one value next. At level 0 the key is indented by 2
  // blanks, at level 1 by 4.
  void key(std::string_view k) {
    out_ += first_ ? "\n" : ",\n";
    first_ = false;
    out_.append(static_cast<std::size_t>(2 * (level_ + 1)), ' ');
    put_string(out_, k);
    out_ += ": ";
  }
  void num(std::string_view k, std::uint64_t v) {
    key(k);
    out_ += std::to_string(v);
  }
  void boolean(std::string_view k, bool v) {
    key(k);
    out_ += v ? "true" : "false";
  }
  void str(std::string_view k, std::string_view v) {
    key(k);
    put_string(out_, v);
  }
  void flt(std::string_view k, float v) {
    key(k);
    put_float(out_, v);
  }
  // Puts each number on its own line one level deeper than the key: at level 0 the numbers get 4
  // blanks and the closing bracket 2.
  void pair(std::string_view k, const std::array<float, 2>& v) {
    key(k);
    std::string pad(static_cast<std::size_t>(2 * (level_ + 2)), ' ');
    out_ += "[\n" + pad;
    put_float(out_, v[0]);
    out_ += ",\n" + pad;
    put_float(out_, v[1]);
    out_ += '\n';
    out_.append(static_cast<std::size_t>(2 * (level_ + 1)), ' ');
    out_ += ']';
  }
  // The level to pass to an object written as the value of one of this object's members.
  int inner() const { return level_ + 1; }
  void close() {
    // An object without members stays "{}" on one line.
    if (!first_) {
      out_ += '\n';
      out_.append(static_cast<std::size_t>(2 * level_), ' ');
    }
    out_ += '}';
  }

 private:
  std::string& out_;
  int level_;
  bool first_ = true;
};

void put_info(std::string& out, const InfoRow& info, int level) {
  Obj o(out, level);
  o.boolean("hidden", info.hidden);
  o.boolean("created", info.created);
  o.boolean("modified", info.modified);
  o.close();
}

// Members that are unset, zero, false or standard are mostly left out to keep the index small to
// read, but created and modified must always be written because read_meta requires them. An
// optional string that is set but empty is still written, which keeps it distinct from an absent
// one.
void put_meta(std::string& out, const Meta& m, int level) {
  Obj o(out, level);
  if (m.folder) o.str("folder", *m.folder);
  if (m.root_order) o.num("root_order", *m.root_order);
  o.num("created", m.created);
  o.num("modified", m.modified);
  o.boolean("pinned", m.pinned);
  o.num("opened", m.opened);
  if (m.width != PageWidth::Standard) o.str("width", page_width_name(m.width));
  o.boolean("catalogue_closed", m.catalogue_closed);
  if (m.parent) o.str("parent", *m.parent);
  if (m.order != 0) o.num("order", m.order);
  if (m.starred != 0) o.num("starred", m.starred);
  if (m.reading) o.boolean("reading", true);
  if (m.info != InfoRow{}) {
    o.key("info");
    put_info(out, m.info, o.inner());
  }
  if (m.refs_hidden) o.boolean("refs_hidden", true);
  if (m.markdown) o.boolean("markdown", true);
  if (m.path) o.str("path", *m.path);
  if (m.name) o.str("name", *m.name);
  o.close();
}

// The record is nested whole under "meta", in the same form as in the index, so read_trashed can
// hand it to read_meta.
void put_trashed(std::string& out, const Trashed& t, int level) {
  Obj o(out, level);
  o.key("meta");
  put_meta(out, t.meta, o.inner());
  o.num("deleted", t.deleted);
  if (t.root) o.str("root", *t.root);
  o.close();
}

// Sorts pointers to the entries instead of copying the records; the map must stay unchanged
// meanwhile. The sorted order makes equal maps give equal text, whatever order the map iterates
// in.
template <class Map, class Put>
std::string put_map(const Map& map, Put put) {
  std::vector<const typename Map::value_type*> items;
  items.reserve(map.size());
  for (const auto& kv : map) items.push_back(&kv);
  std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->first < b->first; });
  std::string out;
  // An estimate that only spares regrowth; longer records still fit.
  out.reserve(map.size() * 160 + 2);
  Obj o(out, 0);
  for (auto* kv : items) {
    o.key(kv->first);
    put(out, kv->second, o.inner());
  }
  o.close();
  return out;
}

}  // namespace

std::string to_json(const Index& index) { return put_map(index, put_meta); }
std::string to_json(const TrashIndex& trash) { return put_map(trash, put_trashed); }

std::string to_json(const Meta& meta) {
  std::string out;
  put_meta(out, meta, 0);
  return out;
}

std::string to_json(const Settings& s) {
  std::string out;
  Obj o(out, 0);
  if (s.quick_note_size) o.pair("quick_note_size", *s.quick_note_size);
  if (s.sidebar_width) o.flt("sidebar_width", *s.sidebar_width);
  if (s.refs_hide_no_ask) o.boolean("refs_hide_no_ask", true);
  if (s.home_list) o.boolean("home_list", true);
  if (s.home_sort) o.str("home_sort", *s.home_sort);
  o.boolean("home_folders_first", s.home_folders_first);
  o.boolean("home_manual_initialized", s.home_manual_initialized);
  if (s.window_size) o.pair("window_size", *s.window_size);
  o.close();
  return out;
}

std::string to_json(const FormatMarker& marker) {
  std::string out;
  Obj o(out, 0);
  o.num("format", marker.format);
  o.close();
  return out;
}

// ---------------------------------------------------------------------------
// Reading

namespace {


// Builds a JSON value, refusing a member repeated within an object. At depth 1
// of an id map a repeated key is allowed and the later value wins.
class StrictDom {
 public:
  explicit StrictDom(bool id_map) : id_map_(id_map) {}

  // The handlers below are called by the parser in the order of the text, and returning false
  // stops it. For {"a":{"b":1}} the outer object becomes root, key "a" sets slot_, the inner
  // object fills that slot and goes on the stack, and key "b" then sets slot_ inside it.
  bool null() { return put(json(nullptr)); }
  bool boolean(bool v) { return put(json(v)); }
  bool number_integer(json::number_integer_t v) { return put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
  bool string(json::string_t& v) { return put(json(std::move(v))); }
  bool binary(json::binary_t&) { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& k) {
    json& obj = *stack_.back();
    auto it = obj.find(k);
    if (it != obj.end()) {
      // A stack of size 1 means the key belongs to the outermost object. Two entries for one id
      // are thus accepted, but a member repeated inside either record fails the whole parse.
      if (!(id_map_ && stack_.size() == 1)) return fail("duplicate field `" + k + "`");
      obj.erase(it);
    }
    // The slot holds null until the value arrives. The next value must be placed before another
    // key is seen, which JSON syntax ensures.
    slot_ = &obj[k];
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (error_.empty()) error_ = ex.what();
    return false;
  }

  json root;
  std::string error_;

 private:
  // The first message is kept, as the one closest to the cause.
  bool fail(std::string msg) {
    if (error_.empty()) error_ = std::move(msg);
    return false;
  }
  // Stores a value where the parse stands: as the root, at the end of the open array, or in the
  // slot of the last key. The returned pointer lets open() push a container it has just placed.
  json* place(json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  bool open(json::value_t t) {
    // Tested before the push, so at most kJsonDepth containers are open at once.
    if (static_cast<int>(stack_.size()) >= kJsonDepth) return fail("JSON nested too deeply");
    stack_.push_back(place(json(t)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  bool id_map_;
  // The open containers, outermost first. Pointers into the tree stay valid because only the
  // innermost container grows: an array gets its next element only after the previous one has been
  // closed and popped.
  std::vector<json*> stack_;
  json* slot_ = nullptr;
};

// Thrown by the typed readers below and caught in read_with and value_map, so that nested readers
// need not pass errors up by hand. Call the readers only under one of those two.
struct Bad {
  std::string message;
};

// Guards the pointer only; the counters behind it are atomic and are updated without the lock.
std::mutex g_watch_mutex;
std::shared_ptr<ReadProgress> g_watch;

// Returns a shared copy, so a parse keeps its watcher alive even if watch_reading replaces it
// meanwhile.
std::shared_ptr<ReadProgress> watching() {
  std::lock_guard lock(g_watch_mutex);
  return g_watch;
}

// A place in the text being parsed that tells the watcher how far the parse has come, every
// 64 KB.
class Counting {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  Counting() = default;
  Counting(const char* at, const char* base, std::atomic<std::uint64_t>* done) : at_(at), base_(base), done_(done) {}
  reference operator*() const { return *at_; }
  Counting& operator++() {
    ++at_;
    // The low 16 bits of the offset are zero at 65536, 131072 and so on, so a 150000 byte text
    // reports twice on the way. Relaxed order is enough, since the number only informs a display
    // and no other data depends on it.
    if (((at_ - base_) & 0xFFFF) == 0) done_->store(static_cast<std::uint64_t>(at_ - base_), std::memory_order_relaxed);
    return *this;
  }
  Counting operator++(int) {
    Counting before = *this;
    ++*this;
    return before;
  }
  // Only the position counts; both ends of a range are built on the same base.
  bool operator==(const Counting& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  const char* base_ = nullptr;
  std::atomic<std::uint64_t>* done_ = nullptr;
};

Result<json> parse_strict(std::string_view text, bool id_map) {
  StrictDom dom(id_map);
  bool ok = false;
  // An index map is what takes long to read: a window may show how far it has come.
  if (auto watch = id_map ? watching() : nullptr) {
    watch->done.store(0, std::memory_order_relaxed);
    watch->total.store(text.size(), std::memory_order_relaxed);
    watch->files.fetch_add(1, std::memory_order_relaxed);
    const char* base = text.data();
    // The last argument makes the parser refuse anything but blanks after the first complete
    // value.
    ok = json::sax_parse(Counting(base, base, &watch->done), Counting(base + text.size(), base, &watch->done), &dom,
                         json::input_format_t::json, true);
    // Set after a failed parse too. It also covers the rest after the last 64 KB step, which the
    // iterator does not report.
    watch->done.store(text.size(), std::memory_order_relaxed);
  } else {
    // Settings and the format marker come this way, as does an index when nobody watches.
    ok = json::sax_parse(text.begin(), text.end(), &dom, json::input_format_t::json, true);
  }
  if (!ok) return Error{dom.error_.empty() ? std::string("invalid JSON") : dom.error_};
  return std::move(dom.root);
}

const char* type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "an integer";
    case json::value_t::number_float:
      return "a floating-point number";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "a map";
    default:
      return "an unexpected value";
  }
}

// Never returns, which lets as_u64 end with this call. A text in place of a time gives "invalid
// type: a string, expected u64 for `created`".
[[noreturn]] void wrong(const json& v, std::string_view field, std::string_view expected) {
  throw Bad{"invalid type: " + std::string(type_name(v)) + ", expected " + std::string(expected) +
            " for `" + std::string(field) + "`"};
}

// The text serves as both the expected type and the field name in the message, because a record
// has no field name of its own here.
const json& object_of(const json& v, std::string_view what) {
  if (!v.is_object()) wrong(v, what, what);
  return v;
}

// Only whole numbers pass: 5.0 is refused as floating point, and so is a number above the 64-bit
// range, which the parser delivers as floating point.
std::uint64_t as_u64(const json& v, std::string_view field) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // The parser yields unsigned values for integers without a sign, but a value built in code may
  // hold a signed one that is not negative.
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i >= 0) return static_cast<std::uint64_t>(i);
    throw Bad{"invalid value: negative integer, expected u64 for `" + std::string(field) + "`"};
  }
  wrong(v, field, "u64");
}

bool as_bool(const json& v, std::string_view field) {
  if (!v.is_boolean()) wrong(v, field, "a boolean");
  return v.get<bool>();
}

std::string as_string(const json& v, std::string_view field) {
  if (!v.is_string()) wrong(v, field, "a string");
  return v.get<std::string>();
}

// Integers are accepted as well, so 240 and 240.0 read alike; the value is rounded to float
// precision.
float as_f32(const json& v, std::string_view field) {
  if (!v.is_number()) wrong(v, field, "f32");
  return static_cast<float>(v.get<double>());
}

std::array<float, 2> as_pair(const json& v, std::string_view field) {
  if (!v.is_array()) wrong(v, field, "an array of two numbers");
  if (v.size() != 2)
    throw Bad{"invalid length " + std::to_string(v.size()) + ", expected 2 numbers for `" + std::string(field) + "`"};
  return {as_f32(v[0], field), as_f32(v[1], field)};
}

// The pointer leads into the tree and lives only as long as it. A null member counts as present
// here, so "pinned": null is a type error rather than a default.
const json* member(const json& obj, std::string_view name) {
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

// Optional members: null counts as absent.
const json* optional_member(const json& obj, std::string_view name) {
  const json* v = member(obj, name);
  return v && v->is_null() ? nullptr : v;
}

// A null value passes this test and is then refused by the type check of the caller.
const json& required(const json& obj, std::string_view name) {
  const json* v = member(obj, name);
  if (!v) throw Bad{"missing field `" + std::string(name) + "`"};
  return *v;
}

PageWidth as_width(const json& v) {
  std::string s = as_string(v, "width");
  if (s == "standard") return PageWidth::Standard;
  if (s == "wide") return PageWidth::Wide;
  if (s == "full") return PageWidth::Full;
  throw Bad{"unknown variant `" + s + "`, expected one of `standard`, `wide`, `full`"};
}

InfoRow read_info(const json& v) {
  object_of(v, "struct InfoRow");
  InfoRow info;
  if (auto* x = member(v, "hidden")) info.hidden = as_bool(*x, "hidden");
  if (auto* x = member(v, "created")) info.created = as_bool(*x, "created");
  if (auto* x = member(v, "modified")) info.modified = as_bool(*x, "modified");
  return info;
}

// An absent member keeps the default of its field; only created and modified must be there.
// Unknown members are ignored without an error, and since they are not stored, writing the record
// again drops them.
Meta read_meta(const json& v) {
  object_of(v, "struct Meta");
  Meta m;
  if (auto* x = optional_member(v, "folder")) m.folder = as_string(*x, "folder");
  if (auto* x = optional_member(v, "root_order")) m.root_order = as_u64(*x, "root_order");
  m.created = as_u64(required(v, "created"), "created");
  m.modified = as_u64(required(v, "modified"), "modified");
  if (auto* x = member(v, "pinned")) m.pinned = as_bool(*x, "pinned");
  if (auto* x = member(v, "opened")) m.opened = as_u64(*x, "opened");
  if (auto* x = member(v, "width")) m.width = as_width(*x);
  if (auto* x = member(v, "catalogue_closed")) m.catalogue_closed = as_bool(*x, "catalogue_closed");
  if (auto* x = optional_member(v, "parent")) m.parent = as_string(*x, "parent");
  if (auto* x = member(v, "order")) m.order = as_u64(*x, "order");
  if (auto* x = member(v, "starred")) m.starred = as_u64(*x, "starred");
  if (auto* x = member(v, "reading")) m.reading = as_bool(*x, "reading");
  if (auto* x = member(v, "info")) m.info = read_info(*x);
  if (auto* x = member(v, "refs_hidden")) m.refs_hidden = as_bool(*x, "refs_hidden");
  if (auto* x = member(v, "markdown")) m.markdown = as_bool(*x, "markdown");
  if (auto* x = optional_member(v, "path")) m.path = as_string(*x, "path");
  if (auto* x = optional_member(v, "name")) m.name = as_string(*x, "name");
  return m;
}

// The nested record must be complete in itself, with its own created and modified.
Trashed read_trashed(const json& v) {
  object_of(v, "struct Trashed");
  Trashed t;
  t.meta = read_meta(required(v, "meta"));
  t.deleted = as_u64(required(v, "deleted"), "deleted");
  if (auto* x = optional_member(v, "root")) t.root = as_string(*x, "root");
  return t;
}

// Joins the two stages: a syntax error returns before read runs, and a Bad thrown by read becomes
// an Error with the same message.
template <class T, class Read>
Result<T> read_with(std::string_view text, bool id_map, Read read) {
  auto doc = parse_strict(text, id_map);
  if (!doc) return std::move(doc).error();
  try {
    return read(*doc);
  } catch (const Bad& bad) {
    return Error{bad.message};
  }
}

// One faulty record fails the whole map, as its Bad leaves the loop and the part already built is
// dropped. Keys are taken as they stand, without a check by valid_id. An empty object gives an
// empty map.
template <class Map, class Read>
Map map_of(const json& doc, Read read_record) {
  object_of(doc, "a map");
  Map map;
  map.reserve(doc.size());
  for (auto it = doc.begin(); it != doc.end(); ++it) map.emplace(it.key(), read_record(it.value()));
  return map;
}

template <class Map, class Read>
Result<Map> read_map(std::string_view text, Read read_record) {
  // Passing true allows repeated ids and turns on progress reports, for the index and the trash
  // alike.
  return read_with<Map>(text, true, [&](const json& doc) { return map_of<Map>(doc, read_record); });
}

// For a tree that has already been built: the checks for repeated members and depth, and the
// progress reports, belong to parse_strict and do not happen here.
template <class Map, class Read>
Result<Map> value_map(const json& doc, Read read_record) {
  try {
    return map_of<Map>(doc, read_record);
  } catch (const Bad& bad) {
    return Error{bad.message};
  }
}

}  // namespace

std::shared_ptr<ReadProgress> watch_reading(std::shared_ptr<ReadProgress> progress) {
  std::lock_guard lock(g_watch_mutex);
  // After the swap the parameter holds the former watcher, which is returned. A parse already
  // running goes on reporting to the one it copied.
  std::swap(g_watch, progress);
  return progress;
}

Result<Index> parse_index(std::string_view text) { return read_map<Index>(text, read_meta); }

Result<TrashIndex> parse_trash(std::string_view text) { return read_map<TrashIndex>(text, read_trashed); }

namespace detail {

Result<Index> index_from(const json& value) { return value_map<Index>(value, read_meta); }
Result<TrashIndex> trash_from(const json& value) { return value_map<TrashIndex>(value, read_trashed); }

}  // namespace detail

// Every member may be missing, so "{}" gives the defaults. Null is accepted only for the optional
// ones. Unlike in an id map, a repeated member is an error at the top level too.
Result<Settings> parse_settings(std::string_view text) {
  return read_with<Settings>(text, false, [](const json& v) {
    object_of(v, "struct Settings");
    Settings s;
    if (auto* x = optional_member(v, "quick_note_size")) s.quick_note_size = as_pair(*x, "quick_note_size");
    if (auto* x = optional_member(v, "sidebar_width")) s.sidebar_width = as_f32(*x, "sidebar_width");
    if (auto* x = member(v, "refs_hide_no_ask")) s.refs_hide_no_ask = as_bool(*x, "refs_hide_no_ask");
    if (auto* x = member(v, "home_list")) s.home_list = as_bool(*x, "home_list");
    if (auto* x = optional_member(v, "home_sort")) s.home_sort = as_string(*x, "home_sort");
    if (auto* x = member(v, "home_folders_first")) s.home_folders_first = as_bool(*x, "home_folders_first");
    if (auto* x = member(v, "home_manual_initialized"))
      s.home_manual_initialized = as_bool(*x, "home_manual_initialized");
    if (auto* x = optional_member(v, "window_size")) s.window_size = as_pair(*x, "window_size");
    return s;
  });
}

Result<FormatMarker> parse_format(std::string_view text) {
  return read_with<FormatMarker>(text, false, [](const json& v) {
    object_of(v, "struct FormatMarker");
    std::uint64_t f = as_u64(required(v, "format"), "format");
    // Checked before narrowing: 4294967296 would otherwise be cut to 0 and pass for another
    // format.
    if (f > std::numeric_limits<std::uint32_t>::max())
      throw Bad{"invalid value: integer `" + std::to_string(f) + "`, expected u32 for `format`"};
    return FormatMarker{static_cast<std::uint32_t>(f)};
  });
}

}  // namespace store
