#pragma once
// An editor on a headless window whose document holds image blocks naming real picture
// files in the temporary library, with the picture cache and the viewer's keys in place.
#include <fstream>

#include "base/localize.h"
#include "editor/media/doc_images.h"
#include "editor/media/image_edit.h"
#include "editor/media/lightbox.h"
#include "pictures/support.h"
#include "prefs/prefs.h"

namespace pictures_test {

class ImageEditorTest : public ed_test::EditorTest {
 protected:
  void SetUp() override {
    ed_test::EditorTest::SetUp();
    editor::image::reset_pictures_for_tests();
    editor::image::init_pictures(t.app());
    editor::image::bind_keys(t.app());
    remote_images(true);
  }
  void TearDown() override {
    editor::image::reset_pictures_for_tests();
    remote_images(true);
    ed_test::EditorTest::TearDown();
  }

  static void remote_images(bool on) {
    settings::Preferences p = settings::prefs();
    p.remote_images = on;
    settings::apply(p);
    settings::ENGLISH.store(false);
  }
  // A w × h PNG in the library; its path.
  std::string picture(const std::string& name, int w, int h) {
    auto p = library.root / name;
    std::ofstream(p, std::ios::binary) << encoded(w, h);
    return p.string();
  }
  static ed_test::Block image(const std::string& src, std::optional<float> width = std::nullopt,
                              std::optional<float> height = std::nullopt, model::Align align = model::Align::None,
                              std::optional<editor::image::Crop> crop = std::nullopt) {
    model::BlockKind::Image img;
    img.src_key = "src";
    img.src = src;
    img.width = width;
    img.height = height;
    img.crop = crop;
    ed_test::Block b{model::BlockKind(std::move(img))};
    b.align = align;
    return b;
  }
  const model::BlockKind::Image& img(size_t i) { return *core().document().blocks[i].kind.get_if<model::BlockKind::Image>(); }
  model::BlockId id(size_t i) { return core().document().blocks[i].id; }
  size_t undo_steps() { return core().undo_stack().size(); }
  size_t changed_events() {
    size_t n = 0;
    for (const auto& e : events) n += e.is<ed_test::EditorEvent::Changed>();
    return n;
  }
  // Puts the caret on a block, as a click on it would.
  void select(size_t i) {
    update([&](ed_test::Editor& e, ed_test::Editor::Cx&) { e.edit().collapse(editor::core::Pos{id(i), 0}); });
  }
};

}  // namespace pictures_test
