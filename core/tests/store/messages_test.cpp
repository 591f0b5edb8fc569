// Every text the store shows a person exists in both interface languages: the store keeps
// them all in one list, and no Chinese text is written anywhere else in its sources.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "store/messages.h"

namespace messages_test {

std::size_t fields(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2)) ++n;
  return n;
}

// Whether the text holds a CJK ideograph.
bool has_ideograph(std::string_view s) {
  for (std::size_t i = 0; i + 2 < s.size(); ++i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if ((b0 & 0xF0) != 0xE0) continue;
    char32_t c = char32_t(b0 & 0x0F) << 12 | char32_t(static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6 |
                 char32_t(static_cast<unsigned char>(s[i + 2]) & 0x3F);
    if (c >= 0x4E00 && c <= 0x9FFF) return true;
  }
  return false;
}

// The string literals of one line of C++, comments left out.
std::vector<std::string> literals(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 2, "//") == 0) break;
    if (line[i] == '\'') {  // a character literal such as '"'
      i = line.find('\'', i + (line[i + 1] == '\\' ? 3 : 2));
      if (i == std::string::npos) break;
      continue;
    }
    if (line[i] != '"') continue;
    std::string lit;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) lit += line[i++];
      lit += line[i];
    }
    out.push_back(std::move(lit));
  }
  return out;
}

TEST(StoreMessages, EachHasBothTextsWithTheSameFields) {
  std::set<std::string_view> names, chinese;
  ASSERT_GT(store::messages().size(), 40u);
  for (const auto& m : store::messages()) {
    SCOPED_TRACE(std::string(m.name));
    EXPECT_TRUE(names.insert(m.name).second) << "listed twice";
    EXPECT_TRUE(chinese.insert(m.chinese).second) << "two messages share a Chinese text";
    EXPECT_FALSE(m.english.empty());
    // Only a file's system error reads the same in both languages.
    EXPECT_TRUE(has_ideograph(m.chinese) || m.name == "kFileError") << m.chinese;
    EXPECT_FALSE(has_ideograph(m.english)) << m.english;
    EXPECT_EQ(fields(m.chinese), fields(m.english));
  }
}

// A Chinese text written straight into the store's code would reach a person untranslated.
TEST(StoreMessages, NoChineseTextOutsideTheList) {
  const std::filesystem::path dir = std::filesystem::path(VELTO_SOURCE_DIR) / "core" / "src" / "store";
  std::vector<std::string> found;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto& p = entry.path();
    if (p.filename() == "messages.inc" || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
    ++files;
    std::ifstream in(p);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      for (const auto& lit : literals(line)) {
        // The name the listing gives an adopted Markdown file is stored data, not a message.
        if (lit == "未命名") continue;
        if (has_ideograph(lit)) found.push_back(p.filename().string() + ":" + std::to_string(n) + ": " + lit);
      }
    }
  }
  EXPECT_GT(files, 10u);
  std::ostringstream all;
  for (const auto& f : found) all << f << "\n";
  EXPECT_TRUE(found.empty()) << all.str();
}

}  // namespace messages_test
