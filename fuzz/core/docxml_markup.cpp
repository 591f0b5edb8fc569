// Reads arbitrary bytes as markup. An element written back must read as the
// same element; inline reading, objects and summaries must not fail.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "docxml/docxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto summary = docxml::raw_summary(in);
  (void)summary;
  auto dom = docxml::parse_dom(in);
  if (!dom) return 0;
  model::RichText rt;
  docxml::walk_inline(dom->nodes(), model::Marks{}, rt);
  std::string text = docxml::code_text(dom->nodes());
  for (const docxml::Node& n : dom->nodes()) {
    if (!n.is_element()) continue;
    std::string xml = docxml::serialize_el(*n.element);
    auto re = docxml::parse_dom(xml);
    if (!re || re->nodes().size() != 1 || !re->nodes()[0].is_element() ||
        docxml::serialize_el(*re->nodes()[0].element) != xml) {
      std::fprintf(stderr, "element does not read back:\n%s\n", xml.c_str());
      std::abort();
    }
    model::Inline obj = docxml::inline_of(*n.element);
    if (obj.xml != xml) std::abort();
  }
  return 0;
}
