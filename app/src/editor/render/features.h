#pragma once
// The editor's features, put together above them for the editors the program makes.
#include "editor/view/feature.h"

namespace editor::render {

// Every feature in call order: links before buttons on the pointer, a crop before the find bar
// on Escape, the find bar before countdowns and reminders when the editor is built.
view::Features all_features();

}  // namespace editor::render
