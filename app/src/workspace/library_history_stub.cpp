// STUB for the library history's owner: the undo and redo requests stay in `history_queue`
// until the library undo runs them.
#include "workspace/workspace.h"

namespace app {

void Workspace::run_file_history(gui::Window&, Cx&) {}

}  // namespace app
