// JSON of any depth read from a library: refused as damage, never walked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "store/intent.h"
#include "store/json_read.h"
#include "store/records.h"

namespace {

using store::detail::IntentRead;

// A value nested `depth` deep: arrays, or objects of one member.
std::string nested(std::size_t depth, bool objects) {
  std::string out;
  out.reserve(depth * 6 + 2);
  for (std::size_t i = 0; i < depth; ++i) out += objects ? "{\"a\":" : "[";
  out += "1";
  for (std::size_t i = 0; i < depth; ++i) out += objects ? '}' : ']';
  return out;
}

// A record of intent whose `field` holds `value`, the others empty.
std::string intent_with(std::string_view field, const std::string& value) {
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"operation", "\"delete\""}, {"order", "[]"}, {"trash", "{}"}, {"index", "{}"}, {"purge", "[]"}, {"titles", "{}"}};
  std::string body;
  for (const auto& [name, empty] : fields) {
    body += body.empty() ? "{\"" : ", \"";
    body += name;
    body += "\": ";
    body += name == field ? std::string_view(value) : empty;
  }
  return "velto-intent 1\n" + body + "}\n.\n";
}

TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  struct Row {
    const char* text;
    int limit;
    bool within;
  } rows[] = {
      {"", 0, true},
      {"1", 0, true},
      {"[]", 0, false},
      {"[]", 1, true},
      {"[[1],[2],{\"a\":[3]}]", 2, false},
      {"[[1],[2],{\"a\":[3]}]", 3, true},
      {"[\"[[[[\"]", 1, true},
      {"[\"\\\"[[[\"]", 1, true},           // an escaped quote does not end the string
      {"[\"\\\\\",[[1]]]", 2, false},      // an escaped backslash does not escape the quote
      {"[\"\\\\\",[[1]]]", 3, true},
      {"\"unterminated [[[[", 0, true},
  };
  for (const auto& r : rows) EXPECT_EQ(store::json_depth_within(r.text, r.limit), r.within) << r.text << " " << r.limit;
}

TEST(JsonDepth, WhatTheProgramWritesReads) {
  store::Meta m = store::Meta::fresh(1);
  m.info.hidden = true;
  store::Trashed t{m, 2, std::string("top")};
  ASSERT_TRUE(store::parse_index(store::to_json(store::Index{{"a", m}})));
  ASSERT_TRUE(store::parse_trash(store::to_json(store::TrashIndex{{"a", t}})));
  store::detail::Plan plan;
  plan.operation = "delete";
  plan.to_trash.emplace_back("a", t);
  plan.to_index.emplace_back("b", m);
  plan.titles.emplace_back("b", "title");
  plan.purge.push_back("c");
  plan.created.push_back("d");
  EXPECT_EQ(store::detail::read_plan(store::detail::plan_text(plan)), plan);
  EXPECT_EQ(store::detail::read_intent(intent_with("", "")).kind, IntentRead::Kind::Plan);
}

// Deep nesting anywhere in any of the library's JSON records: refused as damage. The reader
// must not recurse over it (a record 200,000 deep took the stack with it when it did).
TEST(JsonDepth, DeepRecordsAreDamageNotACrash) {
  struct Reader {
    const char* name;
    std::function<bool(const std::string&)> refused;
  };
  const auto damaged = [](const std::string& text) {
    return store::detail::read_intent(text).kind == IntentRead::Kind::Damaged;
  };
  const Reader readers[] = {
      {"index", [](const std::string& v) { return !store::parse_index("{\"a\": " + v + "}"); }},
      {"index record", [](const std::string& v) { return !store::parse_index(v); }},
      {"trash", [](const std::string& v) { return !store::parse_trash("{\"a\": {\"meta\": " + v + "}}"); }},
      {"settings", [](const std::string& v) { return !store::parse_settings("{\"window_size\": " + v + "}"); }},
      {"format", [](const std::string& v) { return !store::parse_format(v); }},
      {"intent trash", [&](const std::string& v) { return damaged(intent_with("trash", v)); }},
      {"intent index", [&](const std::string& v) { return damaged(intent_with("index", v)); }},
      {"intent order", [&](const std::string& v) { return damaged(intent_with("order", v)); }},
      {"intent purge", [&](const std::string& v) { return damaged(intent_with("purge", v)); }},
      {"intent titles", [&](const std::string& v) { return damaged(intent_with("titles", v)); }},
      {"intent operation", [&](const std::string& v) { return damaged(intent_with("operation", v)); }},
      {"intent created line",
       [&](const std::string& v) { return damaged(intent_with("operation", "\"import\"") + v + "\n"); }},
      {"parse_json", [](const std::string& v) { return store::parse_json(v).is_discarded(); }},
  };
  for (std::size_t depth : {std::size_t(200'000), std::size_t(1'000'000)}) {
    for (bool objects : {false, true}) {
      const std::string value = nested(depth, objects);
      for (const auto& r : readers)
        EXPECT_TRUE(r.refused(value)) << r.name << " " << depth << (objects ? " objects" : " arrays");
    }
  }
  // Just past the bound is refused too; at it, the text is judged on what it holds.
  EXPECT_TRUE(store::parse_json(nested(store::kJsonDepth + 1, false)).is_discarded());
  EXPECT_FALSE(store::parse_json(nested(store::kJsonDepth, false)).is_discarded());
}

}  // namespace
