/*
 * Turns an operation's plan into text and back, and keeps that text in one locked file. plan_text
 * puts a head line, a JSON object and an end line before the created ids, one a line; read_intent
 * takes the same layout apart and sorts what it finds into kinds, so that only a whole plan with
 * valid ids comes out as one. An IntentFile is had from take, which locks the record. Its write
 * must come before add_created, which appends at the size the last write left.
 */
#include "store/intent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "store/clock.h"
#include "store/files.h"
#include "store/messages.h"
#include "store/paths.h"
#include "store/text_util.h"

namespace store::detail {

namespace {

using json = nlohmann::json;

constexpr std::string_view kHead = "velto-intent 1\n";
// The line after the plan: a plan without it was cut short.
constexpr std::string_view kEnd = "\n.\n";

// Bytes that are not UTF-8 become the replacement character; the default handler would throw here.
std::string json_string(std::string_view s) { return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string plan_text(const Plan& plan) {
  TrashIndex trash;
  // The trash records are keyed by id, so the plan's sequence is kept apart in this array.
  json order = json::array();
  for (const auto& [id, rec] : plan.to_trash) {
    order.push_back(id);
    trash[id] = rec;
  }
  Index index(plan.to_index.begin(), plan.to_index.end());
  json titles = json::object();
  for (const auto& [id, title] : plan.titles) titles[id] = title;
  json purge = json::array();
  for (const auto& id : plan.purge) purge.push_back(id);
  auto dump = [](const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); };
  std::string out(kHead);
  out += "{\"operation\": " + json_string(plan.operation);
  out += ",\n\"order\": " + dump(order);
  out += ",\n\"trash\": " + to_json(trash);
  out += ",\n\"index\": " + to_json(index);
  out += ",\n\"purge\": " + dump(purge);
  out += ",\n\"titles\": " + dump(titles);
  out += "}";
  out += kEnd;
  // Created ids stand after the end line, so add_created can append one without rewriting the
  // plan.
  for (const auto& id : plan.created) out += json_string(id) + "\n";
  return out;
}

namespace {

// One created entry's line: most are a plain quoted id, taken as it stands.
std::string created_id(std::string_view line) {
  // A line "a1" yields a1 directly; one with a backslash or a control character goes to the
  // parser, whose exception read_intent turns into Damaged.
  if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
    std::string_view inner = line.substr(1, line.size() - 2);
    bool plain = true;
    for (char c : inner) plain = plain && c != '\\' && c != '"' && static_cast<unsigned char>(c) >= 0x20;
    if (plain && valid_utf8(inner)) return std::string(inner);
  }
  return json::parse(line).get<std::string>();
}

}  // namespace

IntentRead read_intent(std::string_view text) {
  using Kind = IntentRead::Kind;
  IntentRead out;
  if (text.empty()) return out;
  if (!text.starts_with(kHead)) {
    // A beginning of the head, such as "velto-in", is a write cut short; "velto-x" could not grow
    // into it and is Damaged.
    out.kind = kHead.starts_with(text) ? Kind::Unfinished : Kind::Damaged;
    return out;
  }
  text.remove_prefix(kHead.size());
  // The first end line closes the plan: JSON escapes line breaks within strings, so no title can
  // contain one.
  const std::size_t end = text.find(kEnd);
  if (end == std::string_view::npos) {
    out.kind = Kind::Unfinished;
    return out;
  }
  std::string_view body = text.substr(0, end);
  std::string_view created = text.substr(end + kEnd.size());
  Plan& plan = out.plan;
  try {
    const json j = json::parse(body);
    plan.operation = j.at("operation").get<std::string>();
    auto trash = parse_trash(j.at("trash").dump());
    auto index = parse_index(j.at("index").dump());
    if (!trash || !index) {
      out.kind = Kind::Damaged;
      return out;
    }
    for (const auto& id : j.at("order")) {
      auto it = trash->find(id.get<std::string>());
      if (it == trash->end()) {
        out.kind = Kind::Damaged;
        return out;
      }
      plan.to_trash.emplace_back(it->first, it->second);
    }
    plan.to_index.assign(index->begin(), index->end());
    // Sorting by id makes the result independent of the map's iteration order.
    std::sort(plan.to_index.begin(), plan.to_index.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& id : j.at("purge")) plan.purge.push_back(id.get<std::string>());
    for (const auto& [id, title] : j.at("titles").items()) plan.titles.emplace_back(id, title.get<std::string>());
    while (!created.empty()) {
      const std::size_t nl = created.find('\n');
      if (nl == std::string_view::npos) break;  // cut short: that entry was not made
      plan.created.push_back(created_id(created.substr(0, nl)));
      created.remove_prefix(nl + 1);
    }
  } catch (const json::exception&) {
    out.kind = Kind::Damaged;
    out.plan = {};
    return out;
  }
  // Every id the plan names, as the index's ids are checked.
  auto check = [&](const std::string& id, bool folder) {
    if (!valid_id(id) && !folder) out.named.push_back(id);
  };
  for (const auto& [id, rec] : plan.to_trash) check(id, rec.meta.folder.has_value());
  for (const auto& [id, meta] : plan.to_index) check(id, meta.folder.has_value());
  for (const auto& id : plan.purge) check(id, false);
  for (const auto& [id, title] : plan.titles) check(id, false);
  for (const auto& id : plan.created) check(id, false);
  out.kind = out.named.empty() ? Kind::Plan : Kind::Outside;
  // One bad id empties the whole plan, so a caller cannot carry out the rest of it.
  if (!out.named.empty()) out.plan = {};
  return out;
}

std::optional<Plan> read_plan(std::string_view text) {
  IntentRead read = read_intent(text);
  if (read.kind != IntentRead::Kind::Plan) return std::nullopt;
  return std::move(read.plan);
}

Result<std::optional<IntentFile>> IntentFile::take(const fs::path& root, bool create, bool wait,
                                                   std::vector<fs::path>* set_aside) {
  auto dir = Confined::open(root);
  if (!dir) return std::move(dir).error();
  auto held = dir->hold(kIntentFile, create, wait ? lock_wait() : std::chrono::milliseconds(0));
  if (!held) {
    // Only a lock held elsewhere gets this message, which intent_busy compares to tell it from
    // other failures; the error code is not passed on.
    if (held.error().code == EWOULDBLOCK) return Error{std::string(msg::kIntentBusy.chinese)};
    return std::move(held).error();
  }
  if (set_aside)
    for (const std::string& aside : held->set_aside()) set_aside->push_back(root / aside);
  if (!*held) return std::optional<IntentFile>();
  return std::optional<IntentFile>(IntentFile(std::move(*dir), std::move(*held)));
}

bool intent_busy(const Error& error) { return error.message == msg::kIntentBusy.chinese; }

Result<IntentRead> IntentFile::read(std::uint64_t bound) const {
  auto text = held_.read(bound);
  if (!text) {
    // Too large a file is an answer about the record, not a failure to read it.
    if (text.error().code != EFBIG) return std::move(text).error();
    IntentRead too_large;
    too_large.kind = IntentRead::Kind::TooLarge;
    return too_large;
  }
  return read_intent(*text);
}

Result<fs::path> IntentFile::set_aside() {
  auto aside = dir_.set_aside(kIntentFile);
  if (!aside) return std::move(aside).error();
  return dir_.shown(*aside);
}

Status IntentFile::sync_folder() {
  if (!made_) return {};
  // On failure made_ stays set, so the next write tries the flush again.
  if (auto st = dir_.sync(); !st) return st;
  made_ = false;
  return {};
}

Status IntentFile::write(const Plan& plan) {
  const std::string text = plan_text(plan);
  if (auto st = held_.rewrite(text); !st) return st;
  size_ = text.size();
  return sync_folder();
}

Status IntentFile::add_created(std::string_view id) {
  const std::string line = json_string(id) + "\n";
  // size_ grows only on success: after 120 bytes a 39-byte line goes at 120 and the next at 159,
  // while a failed line is written over by the next.
  if (auto st = held_.write_at(line, size_); !st) return st;
  size_ += line.size();
  return {};
}

Status IntentFile::clear() {
  // An empty text reads back as Empty, so the file can stay in place, with its lock still held.
  if (auto st = held_.rewrite(""); !st) return st;
  size_ = 0;
  return {};
}

}  // namespace store::detail
