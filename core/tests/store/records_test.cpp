/*
 * Pins the JSON text of the store's records and the way that text is read back. The write tests
 * mostly compare whole strings, so member order, indentation and number form count as part of the
 * format, and several parse their own output to show that nothing is lost. The read tests cover
 * defaults, repeated names, malformed text and deep nesting. The last test installs a progress
 * watcher around the parsing and puts the earlier watcher back before it ends.
 */
#include <gtest/gtest.h>

#include "store/progress.h"
#include "store/records.h"

namespace {

using store::Index;
using store::Meta;

TEST(RecordsWrite, MinimalMetaHasOnlyTheFiveAlwaysWrittenMembers) {
  Meta m = Meta::fresh(7);
  // Differs from the created time, so that swapping the two members would show in the text.
  m.modified = 9;
  m.catalogue_closed = false;
  EXPECT_EQ(store::to_json(m),
            "{\n"
            "  \"created\": 7,\n"
            "  \"modified\": 9,\n"
            "  \"pinned\": false,\n"
            "  \"opened\": 0,\n"
            "  \"catalogue_closed\": false\n"
            "}");
}

// Sets the optional members as well, so the expected text fixes the place of each one among the
// members that are always written.
TEST(RecordsWrite, FullMetaKeepsMemberOrderAndNesting) {
  Meta m;
  m.folder = "F\"1\\";
  m.root_order = 3;
  m.created = 1;
  m.modified = 2;
  m.pinned = true;
  m.opened = 4;
  m.width = store::PageWidth::Wide;
  m.parent = "p";
  m.order = 5;
  m.starred = 6;
  m.reading = true;
  // One flag is assigned here, yet the info object is written with its three members.
  m.info.modified = false;
  m.refs_hidden = true;
  m.markdown = true;
  m.path = "/x/a.md";
  m.name = "名\n";
  Index idx{{"id1", m}};
  EXPECT_EQ(store::to_json(idx),
            "{\n"
            "  \"id1\": {\n"
            "    \"folder\": \"F\\\"1\\\\\",\n"
            "    \"root_order\": 3,\n"
            "    \"created\": 1,\n"
            "    \"modified\": 2,\n"
            "    \"pinned\": true,\n"
            "    \"opened\": 4,\n"
            "    \"width\": \"wide\",\n"
            "    \"catalogue_closed\": true,\n"
            "    \"parent\": \"p\",\n"
            "    \"order\": 5,\n"
            "    \"starred\": 6,\n"
            "    \"reading\": true,\n"
            "    \"info\": {\n"
            "      \"hidden\": false,\n"
            "      \"created\": false,\n"
            "      \"modified\": false\n"
            "    },\n"
            "    \"refs_hidden\": true,\n"
            "    \"markdown\": true,\n"
            "    \"path\": \"/x/a.md\",\n"
            "    \"name\": \"名\\n\"\n"
            "  }\n"
            "}");
  auto back = store::parse_index(store::to_json(idx));
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, idx);
}

TEST(RecordsWrite, EmptyMapsAndMarker) {
  EXPECT_EQ(store::to_json(Index{}), "{}");
  EXPECT_EQ(store::to_json(store::TrashIndex{}), "{}");
  EXPECT_EQ(store::to_json(store::FormatMarker{2}), "{\n  \"format\": 2\n}");
}

// Floats are written with the fewest digits that read back as the same float. Going through double
// would turn 0.1f into 0.10000000149011612, and a whole number such as 400 keeps a ".0". The
// window_size left unset does not appear, while the two home flags appear although they are false.
TEST(RecordsWrite, SettingsFloatsAreShortestWithPointZero) {
  store::Settings s;
  s.quick_note_size = {{400.0f, 0.1f}};
  s.sidebar_width = 250.5f;
  s.home_sort = "modified";
  EXPECT_EQ(store::to_json(s),
            "{\n"
            "  \"quick_note_size\": [\n"
            "    400.0,\n"
            "    0.1\n"
            "  ],\n"
            "  \"sidebar_width\": 250.5,\n"
            "  \"home_sort\": \"modified\",\n"
            "  \"home_folders_first\": false,\n"
            "  \"home_manual_initialized\": false\n"
            "}");
  auto back = store::parse_settings(store::to_json(s));
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, s);
}

// Checks the round trip alone; the exact text of a trash record is not pinned here.
TEST(RecordsWrite, TrashedRecord) {
  store::Trashed t;
  t.meta = Meta::fresh(1);
  t.deleted = 10;
  t.root = "r";
  store::TrashIndex trash{{"a", t}};
  auto back = store::parse_trash(store::to_json(trash));
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, trash);
}

// A null folder reads like an absent one, and an unknown member is skipped together with its
// nested value. A missing catalogue_closed reads as true, which is why the writer puts that member
// out even when it is false.
TEST(RecordsRead, DefaultsForMissingMembers) {
  auto idx = store::parse_index(R"({"a": {"created": 1, "modified": 2, "folder": null, "unknown": [1, {"x": 2}]}})");
  ASSERT_TRUE(idx.ok()) << idx.message();
  const Meta& m = idx->at("a");
  EXPECT_TRUE(m.catalogue_closed);
  EXPECT_FALSE(m.folder);
  EXPECT_EQ(m.info, store::InfoRow{});
  EXPECT_EQ(m.width, store::PageWidth::Standard);
}

// A repeated id is accepted and the later record wins, unlike a member repeated inside one record,
// which is an error in the cases below.
TEST(RecordsRead, RepeatedIdTakesTheLaterValue) {
  auto idx = store::parse_index(R"({"a": {"created": 1, "modified": 1}, "a": {"created": 5, "modified": 6}})");
  ASSERT_TRUE(idx.ok()) << idx.message();
  ASSERT_EQ(idx->size(), 1u);
  EXPECT_EQ(idx->at("a").created, 5u);
}

// An empty mentions string is found in any message, so cases that use it check just that the parse
// fails.
struct BadCase {
  const char* name;
  const char* text;
  const char* mentions;  // part of the error message
};

class RecordsReject : public ::testing::TestWithParam<BadCase> {};

// The fault makes the whole parse an error, with no partly filled index handed back.
TEST_P(RecordsReject, WholeFileUnreadable) {
  auto r = store::parse_index(GetParam().text);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.message().find(GetParam().mentions), std::string::npos) << r.message();
}

// The lambda turns each case's name into the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Index, RecordsReject,
    ::testing::Values(BadCase{"missing_created", R"({"a": {"modified": 1}})", "created"},
                      BadCase{"repeated_member", R"({"a": {"created": 1, "modified": 1, "pinned": true, "pinned": false}})",
                              "pinned"},
                      BadCase{"repeated_in_info",
                              R"({"a": {"created": 1, "modified": 1, "info": {"hidden": true, "hidden": true}}})", "hidden"},
                      BadCase{"bad_width", R"({"a": {"created": 1, "modified": 1, "width": "narrow"}})", "narrow"},
                      BadCase{"negative", R"({"a": {"created": -1, "modified": 1}})", "created"},
                      BadCase{"float_time", R"({"a": {"created": 1.5, "modified": 1}})", "created"},
                      BadCase{"null_flag", R"({"a": {"created": 1, "modified": 1, "pinned": null}})", "pinned"},
                      BadCase{"wrong_record", R"({"a": 3})", "Meta"},
                      BadCase{"not_a_map", R"([1])", "map"},
                      BadCase{"trailing", R"({} x)", ""},
                      BadCase{"empty", "", ""},
                      BadCase{"bad_utf8", "{\"\xff\": {\"created\": 1, \"modified\": 1}}", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordsRead, DeepNestingIsRefusedNotFollowed) {
  // The nesting sits under an unknown member, which the reader would otherwise skip over.
  // Following 100000 levels by recursion could exhaust the stack, so the parser has to give up at
  // some depth.
  std::string deep = R"({"a": {"created": 1, "modified": 1, "x": )" + std::string(100000, '[') +
                     std::string(100000, ']') + "}}";
  EXPECT_FALSE(store::parse_index(deep).ok());
}

TEST(RecordsRead, SettingsAndMarker) {
  EXPECT_FALSE(store::parse_settings(R"({"home_list": 1})").ok());
  EXPECT_FALSE(store::parse_settings(R"({"window_size": [1, 2, 3]})").ok());
  // A whole number is accepted where a float is expected, but the array must hold exactly two
  // values.
  auto s = store::parse_settings(R"({"window_size": [800, 600.5]})");
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(*s->window_size, (std::array<float, 2>{800.0f, 600.5f}));

  EXPECT_EQ(store::parse_format("{\"format\": 3}")->format, 3u);
  // 4294967296 is 2 to the power 32, one more than a 32-bit unsigned value can hold; it must be
  // refused and not wrap to 0.
  EXPECT_FALSE(store::parse_format("{\"format\": 4294967296}").ok());
  EXPECT_FALSE(store::parse_format("{}").ok());
  EXPECT_FALSE(store::parse_format("{\"format\": 2, \"format\": 3}").ok());
}

// The index maps report how far their parse has come to the watcher; the other records, read
// at once, do not.
TEST(RecordsRead, AnIndexBeingParsedTellsTheWatcherHowFarItHasCome) {
  Index index;
  for (int i = 0; i < 2000; ++i) index["doc-" + std::to_string(i)] = Meta::fresh(static_cast<std::uint64_t>(i));
  const std::string text = store::to_json(index);
  // Makes sure the sample stays above 131072 bytes if the record's text ever gets shorter.
  ASSERT_GT(text.size(), std::size_t(1) << 17);
  auto progress = std::make_shared<store::ReadProgress>();
  // Returns the watcher that was set before, which has to be put back at the end so that later
  // tests do not report to this one.
  auto before = store::watch_reading(progress);
  ASSERT_TRUE(store::parse_index(text));
  EXPECT_EQ(progress->files.load(), 1u);
  EXPECT_EQ(progress->total.load(), text.size());
  EXPECT_EQ(progress->done.load(), text.size());
  ASSERT_TRUE(store::parse_settings(store::to_json(store::Settings{})));
  ASSERT_TRUE(store::parse_trash("{}"));
  // The settings did not count and the trash index did, so files goes from 1 to 2. The total is
  // now 2, the length of "{}": it starts anew with each file and does not add up.
  EXPECT_EQ(progress->files.load(), 2u);
  EXPECT_EQ(progress->total.load(), 2u);
  store::watch_reading(std::move(before));
  ASSERT_TRUE(store::parse_index(text));
  EXPECT_EQ(progress->files.load(), 2u) << "no longer watched";
}

}  // namespace
