// The published preferences record and its file "preferences.json" in the library root.
#include <QLocale>
#include <QStringList>
#include <array>
#include <bitset>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/localize.h"
#include "prefs/prefs.h"
#include "store/aside.h"
#include "store/confined.h"
#include "store/json_read.h"
#include "store/store.h"
#include "themes/themes.h"

namespace settings {

// Written by apply and read by prefs; both go through the guard's callbacks, so no reference to
// the record outlives the access.
base::Guarded<std::optional<Preferences>> PREFS;

namespace {

using json = nlohmann::json;

// A preferences file larger than this is not read.
constexpr uint64_t MAX_FILE_BYTES = 1 << 20;

// Guards the replaceable language source below. Both live inside functions, so they are
// constructed on first use whatever the order of static initialisation.
std::mutex& languages_mutex() {
  static std::mutex mu;
  return mu;
}
std::function<std::vector<std::string>()>& languages_source() {
  static std::function<std::vector<std::string>()> f;
  return f;
}

std::vector<std::string> system_ui_languages() {
  std::vector<std::string> out;
  for (const QString& l : QLocale::system().uiLanguages()) out.push_back(l.toStdString());
  return out;
}

// The values double as indexes into KEYS and as bit positions in seen_, so the order must match
// KEYS. Unknown comes last and lies outside both.
enum Key : int {
  Theme,
  Tovik,
  English,
  RemoteImages,
  QuickHotkey,
  AutoUpdate,
  Appearance,
  SeenVersion,
  Motion,
  Unknown
};
constexpr std::array<std::string_view, 9> KEYS = {"theme",         "tovik",        "english",
                                                   "remote_images", "quick_hotkey", "auto_update",
                                                   "appearance",    "seen_version", "motion"};
// Null means that the key does not hold text, and the reader uses that as its type check.
// flag_field is the counterpart for booleans, and each known key has a field in exactly one of the
// two.
std::string* text_field(Preferences& p, int k) {
  switch (k) {
    case Theme:
      return &p.theme;
    case Appearance:
      return &p.appearance;
    case SeenVersion:
      return &p.seen_version;
    case Motion:
      return &p.motion;
    default:
      return nullptr;
  }
}
bool* flag_field(Preferences& p, int k) {
  switch (k) {
    case Tovik:
      return &p.tovik;
    case English:
      return &p.english;
    case RemoteImages:
      return &p.remote_images;
    case QuickHotkey:
      return &p.quick_hotkey;
    case AutoUpdate:
      return &p.auto_update;
    default:
      return nullptr;
  }
}

// Reads one object: the nine keys at most once each with their own value types; any
// other member is skipped whatever it holds.
class Reader final : public nlohmann::json_sax<json> {
 public:
  // Values are stored as they arrive, so a file rejected halfway leaves the record partly filled.
  // parse therefore hands in a copy and discards it on failure.
  explicit Reader(Preferences& out) : out_(out) {}

  bool null() override { return other(); }
  bool boolean(bool v) override {
    if (!member()) return other();
    if (bool* f = flag_field(out_, key_)) {
      *f = v;
      return true;
    }
    // Returning false from a callback stops the parser. Here a known text key was given a boolean.
    return false;
  }
  // No known key takes a number, so numbers are accepted only where values are skipped. The same
  // holds for null.
  bool number_integer(number_integer_t) override { return other(); }
  bool number_unsigned(number_unsigned_t) override { return other(); }
  bool number_float(number_float_t, const string_t&) override { return other(); }
  bool string(string_t& v) override {
    if (!member()) return other();
    if (std::string* t = text_field(out_, key_)) {
      *t = std::move(v);
      return true;
    }
    return false;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    // A second object at the top level is refused.
    if (depth_ == 0 && started_) return false;
    // A known key cannot hold an object, while an unknown one may, and its contents are then
    // skipped by depth.
    if (depth_ == 1 && key_ != Unknown) return false;
    started_ = true;
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    // Keys of nested objects are ignored, even when they are spelled like a known one. key_ keeps
    // the value Unknown meanwhile, since only an unknown key can open a nested level.
    if (depth_ != 1) return true;
    key_ = Unknown;
    for (int i = 0; i < int(KEYS.size()); ++i)
      if (k == KEYS[size_t(i)]) key_ = i;
    if (key_ == Unknown) return true;
    // A repeated known key rejects the file instead of letting the last value win. Unknown keys
    // may repeat.
    if (seen_.test(size_t(key_))) return false;
    seen_.set(size_t(key_));
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    // Arrays are allowed only below an unknown key. They count towards the depth like objects, so
    // their elements are skipped too.
    if (depth_ == 0 || (depth_ == 1 && key_ != Unknown)) return false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // A value directly inside the top object.
  bool member() const { return depth_ == 1; }
  // A value that belongs to no known key (or lies deeper) is skipped; a known key's
  // value of the wrong type, or a value outside any object, rejects the file.
  bool other() const { return depth_ > 1 || (depth_ == 1 && key_ == Unknown); }

  // Refers to the caller's record, which must outlive the reader.
  Preferences& out_;
  // Number of open objects and arrays: 0 outside, 1 directly inside the record, more within
  // skipped values.
  int depth_ = 0;
  // The key whose value comes next at depth 1, as an index into KEYS or Unknown.
  int key_ = Unknown;
  bool started_ = false;
  // One bit for each known key already met, to detect repeats.
  std::bitset<9> seen_;
};

// Returns the quoted and escaped JSON string. Bytes that are not valid UTF-8 become the
// replacement character, where the library's default would throw and make saving fail.
std::string json_text(std::string_view s) {
  return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::vector<std::string> preferred_languages(
    const std::function<const char*(const char*)>& getenv,
    const std::function<std::vector<std::string>()>& fallback) {
  std::vector<std::string> out;
  auto set = [&](const char* name) -> std::optional<std::string_view> {
    const char* v = getenv(name);
    // A variable set to the empty string counts as unset.
    if (!v || !*v) return std::nullopt;
    return std::string_view(v);
  };
  if (auto list = set("LANGUAGE")) {
    // Empty entries are dropped: "de::en" gives "de" and "en". At the last entry the colon search
    // fails, the end of the list stands in for it, and the next start lies past the end, which
    // finishes the loop.
    for (size_t from = 0; from <= list->size();) {
      size_t at = list->find(':', from);
      if (at == std::string_view::npos) at = list->size();
      if (at > from) out.emplace_back(list->substr(from, at - from));
      from = at + 1;
    }
  }
  // Only the first variable that is set counts, and its value goes after the LANGUAGE entries
  // because those have priority.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto v = set(name)) {
      // "zh_CN.UTF-8@latin": the codeset and the modifier say nothing of the language.
      out.emplace_back(v->substr(0, v->find_first_of(".@")));
      break;
    }
  }
  if (out.empty()) return fallback();
  return out;
}

std::vector<std::string> preferred_languages() {
  std::function<std::vector<std::string>()> source;
  {
    std::lock_guard lock(languages_mutex());
    // The source is copied under the lock and called after its release, so a slow source blocks
    // nobody and one that calls set_languages_source does not deadlock.
    source = languages_source();
  }
  if (source) return source();
  return preferred_languages([](const char* n) { return std::getenv(n); }, system_ui_languages);
}

void set_languages_source(std::function<std::vector<std::string>()> source) {
  std::lock_guard lock(languages_mutex());
  languages_source() = std::move(source);
}

Preferences Preferences::system_default() {
  return defaults(preferred_languages());
}

// The order matters: the flags and the theme are taken from p before it is moved away, and the
// record comes last, so whoever finds it published for the first time also finds the flags set.
void apply(Preferences p) {
  apply_flags(p);
  themes::select(p.theme_id());
  PREFS.write([&](std::optional<Preferences>& slot) { slot = std::move(p); });
}

Preferences prefs() {
  // Loading always ends in apply, so the record is present afterwards whatever state the file is
  // in.
  if (!PREFS.read([](const std::optional<Preferences>& p) { return p.has_value(); })) load();
  auto p = PREFS.read([](const std::optional<Preferences>& v) { return v; });
  return p ? std::move(*p) : Preferences::system_default();
}

std::filesystem::path path() {
  return store::Store::root_dir() / "preferences.json";
}

std::optional<Preferences> parse(std::string_view bytes, const Preferences& defaults) {
  // The JSON reader would skip a byte-order mark; the file format has none.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // Starting from the defaults is what gives missing keys their values: "{}" returns the defaults
  // unchanged.
  Preferences p = defaults;
  Reader reader(p);
  if (!store::sax_parse_json(bytes, &reader))
    return std::nullopt;
  return p;
}

std::string serialize(const Preferences& p) {
  auto flag = [](bool v) { return std::string(v ? "true" : "false"); };
  // Must follow the order of KEYS, because the loop below pairs names and values by index.
  const std::array<std::string, 9> values = {
      json_text(p.theme),   flag(p.tovik),       flag(p.english),         flag(p.remote_images),
      flag(p.quick_hotkey), flag(p.auto_update), json_text(p.appearance), json_text(p.seen_version),
      json_text(p.motion)};
  std::string out = "{\n";
  for (size_t i = 0; i < KEYS.size(); ++i) {
    out += "  \"";
    out += KEYS[i];
    out += "\": ";
    out += values[i];
    // The last member takes no comma, since JSON does not allow a trailing one.
    out += i + 1 < KEYS.size() ? ",\n" : "\n";
  }
  out += "}";
  return out;
}

void load() {
  // Needed even when the file can be read, as it fills in the keys the file lacks.
  Preferences defaults = Preferences::system_default();
  std::optional<Preferences> read;
  // A link or a pipe in the file's place is not read: it is set aside and said.
  (void)store::detail::set_aside_unless_plain(path(), MAX_FILE_BYTES);
  if (auto library = store::Confined::open(store::Store::root_dir()))
    if (auto bytes = library->read("preferences.json", MAX_FILE_BYTES)) read = parse(*bytes, defaults);
  // A root that cannot be opened, an unreadable file and a rejected one all end here with the
  // defaults, so loading reports no error to its caller.
  apply(read ? std::move(*read) : std::move(defaults));
}

gui::Result<void> save(const Preferences& p) {
  // The library root is made when missing; the file is written from its descriptor, never
  // through a link.
  auto library = store::Confined::open(store::Store::root_dir(), true);
  if (!library) return gui::error(diagnostic(library.message()));
  if (auto st = library->write("preferences.json", serialize(p)); !st) return gui::error(diagnostic(st.message()));
  // Reached only after a successful write, so a failed save leaves the published record and the
  // flags as they were.
  apply(p);
  return {};
}

}  // namespace settings
