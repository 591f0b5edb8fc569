#include "editor/render/features.h"

#include "editor/blocks/button_ui.h"
#include "editor/blocks/countdown_ui.h"
#include "editor/blocks/link_ui.h"
#include "editor/blocks/reminder_ui.h"
#include "editor/blocks/table_ui.h"
#include "editor/emoji/emoji.h"
#include "editor/media/image_ui.h"
#include "editor/text/find.h"
#include "editor/text/links.h"
#include "editor/text/outline.h"

namespace editor::render {

view::Features all_features() {
  static view::Feature* const LIST[] = {
      &link::feature(),
      &button::feature(),
      &image::feature(),
      &find::feature(),
      &countdown::feature(),
      &reminder::feature(),
      &catalogue::feature(),
      &links::feature(),
      &table::feature(),
      &emoji::feature(),
  };
  return LIST;
}

}  // namespace editor::render
