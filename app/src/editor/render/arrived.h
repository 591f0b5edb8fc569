#pragma once
// The whole of a large document made ready for an editor on another thread, so that the
// window's turn that takes it in walks none of it: the engine with its block paths and (when
// the editor keeps one) the first entries of its undo history made, and the heading numbers
// and outline entries the page shows of it.
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/text/outline.h"
#include "editor/view/editor.h"
#include "engine/core.h"
#include "model/model.h"

namespace editor::render {

struct Arrived {
  core::Core engine;
  std::unordered_map<model::BlockId, std::string> numbers;  // heading numbers
  std::vector<catalogue::CatEntry> headings;                 // the outline's, the title's left out
  std::vector<TopRows> tops;  // room for the rows' record of each top-level block
};

// Reads nothing but the document (the outline's title entry, in the interface language, is
// made by the editor that takes it): safe on any thread.
Arrived make_arrived(model::Document doc, bool history);

// The editor takes the whole in, as view::Editor::receive_document does, with what was made
// of it.
void receive_arrived(view::Editor& editor, Arrived arrived, view::EditorCx& cx);

}  // namespace editor::render
