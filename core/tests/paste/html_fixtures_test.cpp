// Clipboard HTML as browsers, word processors and code sites put it there.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "paste/dump.h"
#include "paste/html.h"

namespace {

std::string read_fixture(const std::string& name) {
  // Binary mode passes line endings to the converter exactly as stored.
  std::ifstream in(std::string(VELTO_TEST_DATA) + "/paste/" + name, std::ios::binary);
  // A file that cannot be opened is reported without stopping the test; the text is then empty, so
  // the dump comparison usually fails as well.
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Fixture {
  const char* file;
  const char* expected;
};

class Clipboard : public testing::TestWithParam<Fixture> {};

TEST_P(Clipboard, ConvertsToTheBlocksAUserExpects) {
  const Fixture& f = GetParam();
  EXPECT_EQ(paste_test::dump(paste::html_to_blocks(read_fixture(f.file))), f.expected);
}

// In the first row "2x1:" means two columns by one row and "~" a covered cell: Result covers the
// cell to its right, and Q1, "1x2:", covers the one below it. In the second, OL4 carries the start
// number and the next item, OL, has none.
const Fixture kFixtures[] = {
    {"browser_table_merged.html",
     "TABLE(h=1;w=160,120,100){P[Quarter] | 2x1:P[Result] | ~ / 1x2:P[Q1] | P^r[12] | P[«color=green|up»] / "
     "~ | P^r[9] | P[«color=red|down»] / P[Total] | P^r[«b|21»] | P[]}"},
    {"docs_nested_lists.html",
     "P[Packing list] UL[«b|Clothes»]{UL[Socks] UL[«i|Warm» jacket]} UL[Books] "
     "OL4[Check the «u,link=https://example.com/weather|weather»] OL[Leave]"},
    {"code_line_numbers.html", "CODE(Python)[def area(r):\n\treturn 3.14 * r * r]"},
    {"code_table_line_numbers.html", "CODE(Python)[def twice(x):\n    return x * 2]"},
    {"office_inline_styles.html",
     "P^c[«b|Status report»] "
     "P[The build is «b,color=red|failing» on «i|two» machines and «s|one» «bg=yellow|needs a reboot».] "
     "P[Presentational colour is not read, but «color=green|styled colour is».] P[] "
     "P[Written 2 «i|May», see the file.]"},
    {"editor_callout_vozi.html",
     "H1^c[Notes *kept*] CALLOUT(⚠️,medium-orange,orange){P[Mind the «code|**stars**»]} DONE[Write] "
     "TODO[Review] HR IMG(https://example.com/pic.png)^c"},
};

// case_name only accepts a Case, so these rows go by their index; inserting one renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Html, Clipboard, testing::ValuesIn(kFixtures));

}  // namespace
