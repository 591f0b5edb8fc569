/*
 * Puts a probe to the editor's features in order; the first rectangle returned wins.
 */
#include "editor/view/probe.h"

#include "editor/view/editor.h"

namespace editor::overlays {

std::optional<gui::Bounds> ask(view::Editor& e, const Probe& p) {
  for (view::Feature* f : e.features())
    if (auto answer = f->probed(e, p)) return answer;
  return std::nullopt;
}

}  // namespace editor::overlays
