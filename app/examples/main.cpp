// The examples share one program, since each alone compiled the same templates again. The link
// <name>-example beside it, or its first argument, picks the example to run.
#include <cstdio>
#include <string_view>

// clang-format off
namespace export_example { int run(int argc, char** argv); }
namespace home_example { int run(int argc, char** argv); }
namespace kit_example { int run(int argc, char** argv); }
namespace math_example { int run(int argc, char** argv); }
namespace richtext_example { int run(int argc, char** argv); }
namespace settings_example { int run(int argc, char** argv); }
namespace sidebar_example { int run(int argc, char** argv); }
namespace two_windows_example { int run(int argc, char** argv); }
// clang-format on

namespace {

// The name is the key that find compares; run is called with argument zero as the program name and
// the options from index one.
struct Example {
  std::string_view name;
  int (*run)(int argc, char** argv);
};

constexpr Example EXAMPLES[] = {
    {"export", export_example::run},     {"home", home_example::run},
    {"kit", kit_example::run},           {"math", math_example::run},
    {"richtext", richtext_example::run}, {"settings", settings_example::run},
    {"sidebar", sidebar_example::run},   {"two_windows", two_windows_example::run},
};

// Matches the whole name exactly and returns a pointer into the constant table, or null when
// nothing matches.
const Example* find(std::string_view name) {
  for (const Example& e : EXAMPLES)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view self = argv[0];
  // The path is cut first, so "build/math-example" becomes "math-example".
  if (auto slash = self.rfind('/'); slash != std::string_view::npos) self.remove_prefix(slash + 1);
  // The suffix has 8 characters: "math-example" has 12, so the first 4, "math", are looked up.
  const Example* example =
      self.ends_with("-example") ? find(self.substr(0, self.size() - 8)) : nullptr;
  // Only reached when the program's own name picked nothing. The name argument is dropped by
  // moving the program name over it: {prog, math, --dark} with argc 3 becomes {prog, --dark} with
  // argc 2, so the example parses the same layout as when started by its link.
  if (!example && argc > 1 && (example = find(argv[1]))) {
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
  if (!example) {
    std::fprintf(stderr, "usage: %s <example> [arguments]\nexamples:", argv[0]);
    for (const Example& e : EXAMPLES)
      std::fprintf(stderr, " %.*s", int(e.name.size()), e.name.data());
    std::fprintf(stderr, "\n");
    return 2;
  }
  return example->run(argc, argv);
}
