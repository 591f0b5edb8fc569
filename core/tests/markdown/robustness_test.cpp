// Outside Markdown: every example of the CommonMark suite and the project's
// own Markdown files read without failing, and what the writer makes of them
// reads back to the same Markdown (write -> read -> write is stable).
// The suite is test data fetched by scripts/setup.sh (npm package
// "commonmark-spec"); without it the suite test is skipped.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "markdown/writer.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The examples of the suite's document: Markdown between the example fence and
// a line holding ".", with "→" standing for a tab.
std::vector<std::string> examples(const std::string& suite) {
  const std::string fence(32, '`');
  std::vector<std::string> out;
  std::istringstream in(suite);
  std::string line, cur;
  enum { Outside, Markdown, Html } state = Outside;
  while (std::getline(in, line)) {
    if (state == Outside && line == fence + " example") {
      state = Markdown;
      cur.clear();
    } else if (state == Markdown && line == ".") {
      std::string md;
      for (std::size_t i = 0; i < cur.size(); ++i) {
        if (cur.compare(i, 3, "\xE2\x86\x92") == 0) {
          md.push_back('\t');
          i += 2;
        } else {
          md.push_back(cur[i]);
        }
      }
      out.push_back(md);
      state = Html;
    } else if (state == Markdown) {
      cur += line + "\n";
    } else if (state == Html && line == fence) {
      state = Outside;
    }
  }
  return out;
}

// Reads the text every way the system does and checks that the writer's
// output is a fixed point after one round.
void exercise(const std::string& md, const std::string& what) {
  paste::MdOptions all;
  all.in_bullet = all.in_numbered = all.in_checkbox = all.in_quote = all.in_callout = true;
  (void)paste::markdown_to_blocks(md);
  (void)paste::markdown_to_blocks(md, all);
  (void)paste::markdown_inline_lines(md);
  model::Document doc = markdown::parse_file(md, "t");
  std::string once = markdown::write_file(doc, "");
  std::string twice = markdown::write_file(markdown::parse_file(once, "t"), "");
  EXPECT_EQ(once, twice) << what << "\ninput:\n" << md;
  // Keeping the source never changes what the file says.
  markdown::Setup keep;
  keep.previous = md;
  std::string kept = markdown::write_file_with(doc, "", keep).text;
  EXPECT_EQ(markdown::write_file(markdown::parse_file(kept, "t"), ""), once) << what;
  // Saved unchanged, a file keeps its bytes (leading byte-order marks are
  // put back by the store, not by the writer).
  std::string_view body = md;
  while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  EXPECT_EQ(markdown::write_file_with(doc, markdown::front_matter(body).first, keep).text, body) << what;
}

TEST(Robustness, CommonMarkSuite) {
  fs::path file = fs::path(VELTO_TEST_DATA) / "markdown" / "commonmark-spec" / "spec.txt";
  if (!fs::exists(file))
    GTEST_SKIP() << "CommonMark examples not present (" << file << "); scripts/setup.sh fetches them with npm";
  std::string text = read_file(file);
  auto ex = examples(text);
  ASSERT_GT(ex.size(), 600u);
  for (std::size_t i = 0; i < ex.size(); ++i) exercise(ex[i], "example " + std::to_string(i + 1));
  // The suite's own document, and all examples as one long file.
  exercise(text, "spec.txt");
  std::string all;
  for (const auto& e : ex) all += e + "\n";
  exercise(all, "all examples");
}

TEST(Robustness, ProjectMarkdownFiles) {
  std::size_t seen = 0;
  for (const char* rel : {"README.md", "core/tests/data/markdown/commonmark-spec/README.md"}) {
    fs::path p = fs::path(VELTO_SOURCE_DIR) / rel;
    if (!fs::exists(p)) continue;
    exercise(read_file(p), rel);
    ++seen;
  }
  for (const auto& e : fs::directory_iterator(fs::path(VELTO_TEST_DATA) / "markdown")) {
    if (e.path().extension() != ".md") continue;
    exercise(read_file(e.path()), e.path().filename().string());
    ++seen;
  }
  EXPECT_GT(seen, 0u);
}

}  // namespace
