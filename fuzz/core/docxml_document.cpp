// Reads arbitrary bytes as a native document. Whatever reads must write a
// text that reads again and writes back to the very same text.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "docxml/docxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto doc = docxml::parse(in);
  if (!doc) return 0;
  std::string first = docxml::serialize(*doc);
  auto again = docxml::parse(first);
  if (!again) {
    std::fprintf(stderr, "written text does not read: %s\n%s\n", again.error().c_str(), first.c_str());
    std::abort();
  }
  std::string second = docxml::serialize(*again);
  if (second != first) {
    std::fprintf(stderr, "not stable:\n--- first\n%s\n--- second\n%s\n", first.c_str(), second.c_str());
    std::abort();
  }
  return 0;
}
