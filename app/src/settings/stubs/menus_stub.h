#pragma once
// STUB: stands in for the workspace's menu bar (app::set_menus) until the workspace actions
// land; delete this file and menus_stub.cpp then, and include the real header in changes.h.
#include "app.h"

namespace app {

// Rebuilds the application menu bar in the interface language. The stub's model holds
// only an empty Edit menu, named through settings::localize.
void set_menus(gui::App& app);

}  // namespace app
