/*
 * Puts the editor's features into one ordered list and supplies the feature that draws the page,
 * which forwards its calls to the reading-mode functions and to render_editor.
 */
#include "editor/render/features.h"

#include "editor/blocks/button_ui.h"
#include "editor/blocks/countdown_ui.h"
#include "editor/blocks/link_ui.h"
#include "editor/blocks/reminder_ui.h"
#include "editor/blocks/table_ui.h"
#include "editor/emoji/emoji.h"
#include "editor/media/image_ui.h"
#include "editor/overlay/layer.h"
#include "editor/render/page.h"
#include "editor/render/reading.h"
#include "editor/render/table.h"
#include "editor/text/find.h"
#include "editor/text/links.h"
#include "editor/text/outline.h"

namespace editor::render {

namespace {

// The page the editor shows and the copy of the document reading mode keeps.
class PageFeature final : public view::Feature {
 public:
  void received(view::Editor& e, view::EditorCx&) override {
    // The mode is asked at each call, so the same hook either keeps the reading state or drops it.
    if (e.reading()) reading::keep_reading_state(e);
    else reading::drop_reading_state(e);
  }
  bool refuse_change(view::Editor& e, view::EditorCx& cx) override { return reading::reject_read_only_edit(e, cx); }
  void retitled(view::Editor& e) override { reading::keep_reading_title(e); }
  std::optional<gui::AnyElement> render(view::Editor& e, gui::Window& window, view::EditorCx& cx) override {
    return render_editor(e, window, cx);
  }
};

}  // namespace

view::Feature& page_feature() {
  // Made on the first call and shared by all callers; it has no fields, so whatever belongs to one
  // editor must stay in the editor passed in.
  static PageFeature f;
  return f;
}

view::Features all_features() {
  // Static, so the pointers outlive the call; filled on the first call, not at program start.
  static view::Feature* const LIST[] = {
      &overlays::feature(),
      &page_feature(),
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
