// STUB until the in-document navigation code lands: no document matches a mention.
#include "editor/text/links.h"

#include "editor/view/editor.h"

namespace editor::links {

std::vector<MentionHit> mention_results(const view::Editor&) { return {}; }

}  // namespace editor::links
