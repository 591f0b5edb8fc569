// The library's emoji record: loaded from "emoji.json" on first use, written back after
// each change. The file is replaced atomically, so a crash mid-write leaves the old one.
#include "editor/emoji/emoji.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "base/localize.h"
#include "editor/view/feature.h"
#include "store/files.h"
#include "store/json_read.h"
#include "store/store.h"

namespace editor::emoji {

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// One MiB, the limit handed to read_bounded. When the read yields nothing, loaded starts from an
// empty record.
constexpr uint64_t MAX_FILE_BYTES = 1 << 20;

// The picker's state, read and written on any thread under g_mu.
std::mutex g_mu;
// Empty until the first loaded() call, which fills it even if the file could not be read, so the
// disk is not tried again on each access.
std::optional<State> g_state;

std::filesystem::path file_path() { return store::Store::root_dir() / "emoji.json"; }

// Absent, null or a string.
bool opt_string(const json& obj, const char* key, std::optional<std::string>& out) {
  // `out` keeps its value when the key is absent or null. False means a wrong type, on which parse
  // rejects the whole record.
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Call with g_mu held, and use the returned reference only while holding it: it points into
// g_state.
State& loaded() {
  if (!g_state) {
    auto bytes = store::read_bounded(file_path(), MAX_FILE_BYTES, store::Links::Refuse);
    std::optional<State> s;
    if (bytes) s = parse(*bytes);
    g_state = s.value_or(State{});
  }
  return *g_state;
}

// The record stays in memory either way; the next change writes all of it again.
store::Status save(const State& s) { return store::write_atomic(file_path(), serialize(s)); }

}  // namespace

// All or nothing: one bad value rejects the record instead of yielding part of it. Unknown keys
// are ignored, and since State has no place for them the next save leaves them out.
std::optional<State> parse(std::string_view bytes) {
  bool repeated = false;
  std::vector<std::set<std::string>> keys;
  json::parser_callback_t cb = [&](int, json::parse_event_t event, json& parsed) {
    // The JSON library accepts repeated keys silently, so one set of seen keys is kept per open
    // object. A second "last" in the same object fails to insert and sets `repeated`; the same
    // name in a nested object is fine.
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    else if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    else if (event == json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  json doc = store::parse_json(bytes, store::kJsonDepth, cb);
  if (doc.is_discarded() || repeated || !doc.is_object()) return std::nullopt;
  State s;
  // Absent or null leaves `frequently` unset, which makes frequent() use the default list; an
  // empty object is a real record with no emoji in it.
  if (auto it = doc.find("frequently"); it != doc.end() && !it->is_null()) {
    if (!it->is_object()) return std::nullopt;
    std::map<std::string, uint32_t> m;
    for (auto& [k, v] : it->items()) {
      // Negative and fractional counts are refused. The range is checked at 64 bits before
      // narrowing, as 4294967296 would otherwise become 0.
      if (!v.is_number_unsigned() || v.get<uint64_t>() > UINT32_MAX) return std::nullopt;
      m[k] = v.get<uint32_t>();
    }
    s.frequently = std::move(m);
  }
  if (!opt_string(doc, "last", s.last)) return std::nullopt;
  if (auto it = doc.find("callout"); it != doc.end()) {
    // Unlike the other two keys, a null "callout" is refused; it has to be an object if present.
    if (!it->is_object()) return std::nullopt;
    if (!opt_string(*it, "bg", s.callout.bg) || !opt_string(*it, "border", s.callout.border) ||
        !opt_string(*it, "emoji", s.callout.emoji))
      return std::nullopt;
  }
  return s;
}

// The ordered type writes keys in the order they are added here. Unset values are left out, which
// parse reads back as unset, while "callout" is written even when empty.
std::string serialize(const State& s) {
  ordered doc = ordered::object();
  if (s.frequently) {
    ordered f = ordered::object();
    for (const auto& [k, v] : *s.frequently) f[k] = v;
    doc["frequently"] = std::move(f);
  }
  if (s.last) doc["last"] = *s.last;
  ordered c = ordered::object();
  if (s.callout.bg) c["bg"] = *s.callout.bg;
  if (s.callout.border) c["border"] = *s.callout.border;
  if (s.callout.emoji) c["emoji"] = *s.callout.emoji;
  doc["callout"] = std::move(c);
  // Invalid UTF-8 is written as the replacement character; the default handler would throw.
  return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

// Gives at most eleven emoji and trims the stored record to match, so this read can also write the
// file. The identifiers are copied under the lock and resolved after it is released.
std::vector<const Emoji*> frequent() {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(g_mu);
    State& s = loaded();
    if (!s.frequently) {
      for (auto& [id, count] : default_frequent()) ids.push_back(id);
    } else {
      std::vector<std::pair<std::string, uint32_t>> all(s.frequently->begin(), s.frequently->end());
      // Highest count first; the map's order already breaks ties by identifier bytes.
      std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      for (auto& [id, count] : all) ids.push_back(id);
      // A newly picked emoji has a low count and would be cut at once, so the last pick takes the
      // eleventh place if it ranks lower. With twelve recorded and the last pick ranked twelfth,
      // the first ten and that one stay, and the eleventh is erased.
      if (ids.size() > 11) {
        std::vector<std::string> kept(ids.begin(), ids.begin() + 11);
        if (s.last && std::find(kept.begin(), kept.end(), *s.last) == kept.end())
          kept.back() = *s.last;
        // Walks the copied identifiers, not the map, so erasing entries does not disturb the loop.
        for (const std::string& id : ids)
          if (std::find(kept.begin(), kept.end(), id) == kept.end() && !(s.last && id == *s.last))
            s.frequently->erase(id);
        // The eleventh gave way to the last emoji: it leaves the record too.
        if (kept.back() != ids[10]) s.frequently->erase(ids[10]);
        ids = std::move(kept);
        // Only a trim nobody asked for: a failed write leaves the longer record on disk.
        (void)save(s);
      }
    }
  }
  std::vector<const Emoji*> out;
  // Identifiers that by_id does not know are skipped after the trim, so the result can be shorter
  // than the record.
  for (const std::string& id : ids)
    if (const Emoji* e = by_id(id)) out.push_back(e);
  return out;
}

store::Status add_frequent(std::string_view id) {
  std::lock_guard lock(g_mu);
  State& s = loaded();
  // The first pick copies the default counts into the record, so the new emoji joins the default
  // list instead of replacing it.
  if (!s.frequently) {
    s.frequently.emplace();
    for (auto& [k, count] : default_frequent()) (*s.frequently)[k] = count;
  }
  // A new identifier is inserted with 0 and counted up to 1. The count stops at the maximum, since
  // wrapping to 0 would send the most used emoji to the bottom.
  uint32_t& count = (*s.frequently)[std::string(id)];
  if (count < UINT32_MAX) ++count;
  s.last = std::string(id);
  return save(s);
}

// Returns a copy, which the caller can read without the lock.
State state() {
  std::lock_guard lock(g_mu);
  return loaded();
}

CalloutSetting callout_setting() {
  std::lock_guard lock(g_mu);
  return loaded().callout;
}

store::Status save_callout(std::optional<std::string> bg, std::optional<std::string> border,
                           std::optional<std::string> emoji) {
  std::lock_guard lock(g_mu);
  State& s = loaded();
  // Background and border are overwritten even with nothing, which clears them; the emoji changes
  // only when one is given.
  s.callout.bg = std::move(bg);
  s.callout.border = std::move(border);
  if (emoji) s.callout.emoji = std::move(emoji);
  return save(s);
}

// Drops only the copy in memory; the next access reads the file again.
void reset_for_tests() {
  std::lock_guard lock(g_mu);
  g_state.reset();
}

namespace {

// The remembered callout style is kept in the emoji record.
class EmojiFeature final : public view::Feature {
 public:
  std::optional<view::CalloutStyle> callout_style() const override {
    CalloutSetting s = callout_setting();
    return view::CalloutStyle{std::move(s.bg), std::move(s.border), std::move(s.emoji)};
  }
  std::optional<std::string> keep_callout_style(const std::optional<std::string>& bg,
                                                const std::optional<std::string>& border) override {
    // The result is the error text, so an empty one means the style was saved. Passing no emoji
    // keeps the remembered one.
    if (auto saved = save_callout(bg, border, std::nullopt); !saved)
      return settings::label("表情记录保存失败：") + settings::diagnostic(saved.message());
    return std::nullopt;
  }
};

}  // namespace

view::Feature& feature() {
  static EmojiFeature f;
  return f;
}

}  // namespace editor::emoji
