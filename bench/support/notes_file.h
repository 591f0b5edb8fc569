// A Markdown notes file as people write them, for the save and keep-source benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// About `lines` lines: headings, marked paragraphs with links, nested lists, numbered steps,
// to-dos, quotes, code and tables.
inline std::string notes_file(std::size_t lines) {
  std::string d;
  for (std::size_t n = 0, count = 0; count < lines; ++n, count += 37) {
    const std::string k = std::to_string(n);
    d += "## Section " + k + "\n\n";
    d += "Lorem ipsum dolor sit amet, **consectetur** adipiscing elit, sed do *eiusmod tempor* incididunt "
         "ut labore et dolore magna aliqua. See [the page](https://example.com/p/" + k +
         ") or https://example.org/x/" + k + " for `details`, and ~~old~~ notes.\n\n";
    d += "* first point\n* second point with _emphasis_\n  * nested detail\n  * another one\n* third\n\n";
    d += "1. step one\n2. step two\n3. step three\n\n- [ ] open task " + k + "\n- [x] done task\n\n";
    d += "> A quoted remark that spans\n> two lines.\n\n";
    d += "```python\ndef f(x):\n    return x * " + k + "\n```\n\n";
    d += "| name | value |\n|---|---:|\n| a | 1 |\n| b | 2 |\n\n---\n\n";
  }
  return d;
}

}  // namespace bench
