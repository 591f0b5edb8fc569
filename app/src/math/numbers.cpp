/*
 * Counts the equation numbers each formula produces and adds them up through a document. A
 * formula's count comes from rendering it and finding the number markers in the markup, and is
 * cached per thread by source text. The document walk keeps a running total and stores for a block
 * the total before it.
 */
#include "math/numbers.h"

#include <string>

#include "math/cache.h"
#include "math/math.h"

namespace editor::math {

namespace {
thread_local BoundedMap<std::string, uint32_t> NUMBERS;
}  // namespace

uint32_t numbers_in(std::string_view text) {
  if (text.find("\\begin") == std::string_view::npos) return 0;
  std::string key(text);
  if (const uint32_t* hit = NUMBERS.find(key)) return *hit;
  uint32_t count = 0;
  if (auto html = render_html(text, is_block(text))) {
    static constexpr std::string_view NUM = "eqn-num";
    for (size_t at = html->find(NUM); at != std::string::npos; at = html->find(NUM, at + NUM.size())) ++count;
  }
  // A failed render is stored as 0, so it is not tried again while the entry lasts.
  NUMBERS.insert(std::move(key), count);
  return count;
}

}  // namespace editor::math

namespace editor::render {

EquationNumbers equation_numbers(const model::Document& doc) {
  static constexpr std::string_view OBJECT = "\xEF\xBF\xBC";  // U+FFFC
  EquationNumbers map;
  uint32_t counter = 0;
  doc.for_each_block([&](const model::Block& b) {
    if (b.text.text.find(OBJECT) == std::string::npos) return;
    uint32_t sum = 0;
    for (const model::Run& run : b.text.runs) {
      if (!run.marks.object() || run.len == 0) continue;
      const auto* formula = run.marks.object()->kind.get_if<model::InlineKind::Math>();
      if (!formula) continue;
      // The placeholder U+FFFC takes 3 bytes, so a run of 6 bytes holds the formula twice and
      // counts double.
      sum += math::numbers_in(formula->latex) * static_cast<uint32_t>(run.len / 3);
    }
    // Blocks with 0, 2, 1 and 0 numbers get no entry, 0, 2 and 3.
    if (sum != 0) {
      map[b.id] = counter;
      counter += sum;
    } else if (counter != 0) {
      map[b.id] = counter;
    }
  });
  return map;
}

}  // namespace editor::render
