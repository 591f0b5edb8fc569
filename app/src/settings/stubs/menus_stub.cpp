// STUB: see stubs/menus_stub.h.
#include "settings/stubs/menus_stub.h"

#include "menus.h"
#include "settings/settings.h"

namespace app {

void set_menus(gui::App& app) {
  gui::set_menus(app, {gui::Menu{std::string(settings::localize("编辑")), {}}});
}

}  // namespace app
