#pragma once
// The editor's features, put together above them for the editors the program makes.
#include "editor/view/feature.h"

namespace editor::render {

// Every feature in call order: the floating layer's fields before any other feature starts,
// reading mode's copy before the others see a received document, links before buttons on the
// pointer, a crop before the find bar on Escape, the find bar before countdowns and reminders
// when the editor is built.
view::Features all_features();
// The page the editor shows, with reading mode's copy of the document; a list of features
// made for one editor puts it after the floating layer's (overlays::feature()) and before
// the rest.
view::Feature& page_feature();

}  // namespace editor::render
