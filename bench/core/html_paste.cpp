// Converting a 1 MB web page pasted from the clipboard.

#include <benchmark/benchmark.h>

#include <string>

#include "paste/html.h"
#include "support/group.h"

namespace html_paste_bench {

namespace {

// An article-like page: headings, styled paragraphs, links, nested lists,
// a table and highlighted code, repeated until it reaches the size.
std::string make_page(std::size_t size) {
  // The head carries a style sheet and a script, whose "1 < 2" is raw text in HTML and must not
  // open a tag.
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=utf-8><title>Article</title>"
      "<style>body{font-family:sans-serif} .x{color:red}</style>"
      "<script>window.analytics = function() { return 1 < 2; };</script></head><body>";
  std::size_t n = 0;
  // The size is tested before each section, so the page ends up longer than asked, by less than
  // one section plus the closing tags.
  while (page.size() < size) {
    // The number makes each section's anchor, link and picture address its own: the first has s0,
    // page/0 and 0.png.
    const std::string k = std::to_string(n++);
    page += "<section class=\"post\"><h2 id=\"s" + k + "\">Section " + k + " of the article</h2>";
    page +=
        "<p style=\"line-height:1.5;margin:0 0 12px\">Lorem ipsum dolor sit amet, <b>consectetur</b> "
        "adipiscing elit, sed do <em>eiusmod tempor</em> incididunt ut labore et dolore magna aliqua. "
        "<span style=\"color:rgb(216, 57, 49);font-weight:700\">Ut enim</span> ad minim veniam, quis "
        "<a href=\"https://example.com/page/" + k + "\">nostrud exercitation</a> ullamco laboris nisi ut "
        "aliquip ex ea commodo <code>consequat()</code>.&nbsp;Duis aute irure dolor in "
        "<span style=\"background-color:#FBBFBC\">reprehenderit</span> in voluptate velit esse.</p>";
    page +=
        "<div class=\"note\" style=\"font-size:14px\"><p>Excepteur sint occaecat cupidatat non proident, "
        "sunt in culpa qui officia deserunt mollit anim id est laborum. Sed ut perspiciatis unde omnis "
        "iste natus error sit voluptatem accusantium doloremque laudantium, totam rem aperiam.</p></div>";
    // Covers a list inside a list item, a checkbox as the start of an item, and an ordered list
    // that begins at 3 rather than 1.
    page +=
        "<ul><li>First point with <strong>weight</strong></li><li>Second point<ul><li>nested a</li>"
        "<li>nested b with <a href=\"https://example.org\">a link</a></li></ul></li>"
        "<li><input type=\"checkbox\" checked> done item</li></ul>"
        "<ol start=\"3\"><li>three</li><li>four</li></ol>";
    // Three columns with merged cells: "Values" spans two of them, and "alpha" spans two rows, so
    // the row of 3 and 4 has only two cells of its own.
    page +=
        "<table><thead><tr><th>Name</th><th colspan=\"2\">Values</th></tr></thead><tbody>"
        "<tr><td rowspan=\"2\">alpha</td><td style=\"text-align:right\">1</td><td>2</td></tr>"
        "<tr><td>3</td><td>4</td></tr><tr><td>beta</td><td>5</td><td><em>6</em></td></tr></tbody></table>";
    // White space counts inside pre, so the indent and the empty line belong to the code, while
    // the highlighting spans cut it into small pieces. The quote holds Markdown marks as ordinary
    // text.
    page +=
        "<pre class=\"language-python\"><code><span class=\"k\">def</span> <span class=\"f\">f</span>(x):\n"
        "    <span class=\"k\">return</span> x * 2\n\nprint(f(21))\n</code></pre>"
        "<blockquote><p>A quoted remark, with *stars* and `ticks` to re-read.</p></blockquote>"
        "<p><img src=\"https://example.com/img/" + k + ".png\" alt=\"figure\"></p><hr></section>";
  }
  page += "</body></html>";
  return page;
}

void BM_HtmlToBlocks1MB(benchmark::State& state) {
  // 1 << 20 is 1,048,576 bytes. The page is built before the loop, so its making is not timed.
  const std::string page = make_page(1 << 20);
  std::size_t blocks = 0;
  for (auto _ : state) {
    auto out = paste::html_to_blocks(page);
    // The input is the same on each pass, so the last count stands for all. It is the length of
    // the returned list.
    blocks = out.size();
    benchmark::DoNotOptimize(out);
  }
  // Both factors are cast first, so the product is signed 64-bit: at 2,048 passes it is already
  // beyond a signed 32-bit integer.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.counters["blocks"] = static_cast<double>(blocks);
}

// Stops at the DOM for a page made the same way, so its time can be set beside that of the full
// conversion.
void BM_HtmlParseOnly1MB(benchmark::State& state) {
  const std::string page = make_page(1 << 20);
  for (auto _ : state) {
    auto dom = paste::Dom::parse(page);
    benchmark::DoNotOptimize(dom);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}

}  // namespace

// BENCHMARK declares a static, so inside a function the registration happens when add first runs,
// not at program start.
void add() {
  BENCHMARK(BM_HtmlToBlocks1MB)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_HtmlParseOnly1MB)->Unit(benchmark::kMillisecond);
}

}  // namespace html_paste_bench

VELTO_BENCH_GROUP(html_paste, html_paste_bench::add, nullptr)
