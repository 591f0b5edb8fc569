// The tables' state, kept in the editor's slot.
#include "editor/blocks/table_ui.h"

#include "editor/view/editor.h"

namespace editor::table {

TableUi& ui(view::Editor& e) { return e.slot<TableUi>(); }
const TableUi& ui(const view::Editor& e) { return e.slot<TableUi>(); }

}  // namespace editor::table
