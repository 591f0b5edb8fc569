/*
 * Splits the taking in of a document into a build step, which derives numbers, headings and row
 * slots from the engine's document, and a hand-over step, which moves them into the editor once it
 * has the engine.
 */
#include "editor/render/arrived.h"

#include <cstdint>

#include "engine/numbering.h"

namespace editor::render {

Arrived make_arrived(model::Document doc, bool history) {
  Arrived a{core::Core(std::move(doc)), {}, {}, {}};
  const model::Document& d = a.engine.document();
  // Paged in here, not on the window's thread.
  a.tops.assign(d.blocks.size(), TopRows{});
  a.numbers = core::heading_orders(d.blocks);
  a.headings = catalogue::heading_entries(d, a.numbers);
  a.engine.prepare_paths();
  if (history) a.engine.prepare_history(UINT64_MAX);
  return a;
}

void receive_arrived(view::Editor& editor, Arrived arrived, view::EditorCx& cx) {
  editor.receive_document(std::move(arrived.engine), cx);
  view::Editor::PageWriter w = editor.page_writer();
  w.heading_numbers = std::move(arrived.numbers);
  // Read after the editor has received the new engine, so the numbers carry that engine's version.
  w.page.numbers_version = editor.engine().version();
  w.page.spare_tops = std::move(arrived.tops);
  catalogue::take_headings(editor, std::move(arrived.headings));
}

}  // namespace editor::render
