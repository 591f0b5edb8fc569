// The document's cover and icon: the header entries, presets, uploads, the menu and the
// panel, and moving the picture inside the cover.
#include "editor/media/cover_ui.h"
#include "editor/render/reading.h"
#include "files/fixture.h"
#include "editor/media/file_ui.h"
#include "engine/test_access.h"

namespace cover_test {

using namespace files_test;
using editor::cover::Geometry;
using Mode = editor::cover::Reposition::Mode;

// Tests reach the cover code in two ways: they call the editor::cover functions directly, with a
// geometry set by hand, or they click and drag the drawn elements by id. Either way they then read
// the document, the cover's ui state and the undo stack.
class Covers : public FilesTest {
 protected:
  // Encodes a picture of w by h and writes it into the library's assets, so a test can pick the
  // proportions. The path comes back as the string that a Cover takes as src.
  std::string picture(const std::string& name, int w, int h) {
    return write(assets(), name, pictures_test::encoded(w, h)).string();
  }
  size_t undo_steps() { return core().undo_stack().size(); }
  // Runs f inside an update of the editor, which supplies the window and the context that the
  // cover functions ask for.
  void run(std::function<void(ed_test::Editor&, gui::Window&, ed_test::Editor::Cx&)> f) {
    ed.update(t.app(), [&](ed_test::Editor& e, ed_test::Editor::Cx& cx) { f(e, w->window(), cx); });
  }
};

// Follows one drag from press to confirm. An offset is the shift as a fraction of the scaled
// picture's size, and the whole reposition becomes a single undo step, made when it is confirmed.
TEST_F(Covers, DraggingAWidePictureStoresTheRoundedOffset) {
  open(ed_test::doc("T", {ed_test::para("p")}));
  run([](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) {
    // Writing the cover straight into the document bypasses the edit history, so the count at the
    // end holds just the step made by confirming.
    editor::core::TestAccess::doc(e.edit()).cover = model::Cover{"covers/none.png", 0, 0};
    // A 4000 by 400 picture in a 1000 by 250 cover is scaled by max(1000/4000, 250/400) = 0.625 to
    // 2500 by 250. That leaves 1500 to move sideways and nothing vertically.
    editor::cover::ui(e).geometry = Geometry{4000, 400, 1000, 250};
    editor::cover::start_reposition(e, cx);
    editor::cover::press_cover(e, {500, 100}, cx);
    editor::cover::drag_cover(e, true, {800, 130}, cx);
    // The pointer went 300 right and 30 down: 300 / 2500 = 0.12 across, and 0 down because the
    // scaled picture is exactly as high as the cover.
    EXPECT_EQ(editor::cover::ui(e).reposition.live_focal, (std::pair{0.12f, 0.f}));
    // Beyond the edge the picture stops there: ±E / (2L).
    editor::cover::drag_cover(e, true, {5000, 100}, cx);
    // With E = 1500 and L = 2500 the limit is 1500 / 5000 = 0.3, although the pointer's 4500 would
    // give 1.8.
    EXPECT_FLOAT_EQ(editor::cover::ui(e).reposition.live_focal.first, 0.3f);
    // Back at x = 800 the offset is 0.12 again, because the shift is counted from the press point
    // and not from the clamped position.
    editor::cover::drag_cover(e, true, {800, 100}, cx);
    editor::cover::release_cover(e, cx);
    EXPECT_EQ(editor::cover::ui(e).reposition.mode, Mode::Adjusting);
    editor::cover::confirm_reposition(e, win, cx);
  });
  t.run_until_parked();
  ASSERT_TRUE(core().document().cover);
  EXPECT_FLOAT_EQ(core().document().cover->x, 0.12f);
  EXPECT_EQ(undo_steps(), 1u);
  EXPECT_EQ(editor::cover::ui(get()).reposition.mode, Mode::Off);
}

// Confirms twice with nothing changed: after a drag that had no room to move the picture, and
// without any press at all. Neither may add a step, or undo would have one with no visible effect.
TEST_F(Covers, ConfirmWithoutAMoveAndASquareFitAddNoStep) {
  open(ed_test::doc("T", {ed_test::para("p")}));
  run([](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) {
    editor::core::TestAccess::doc(e.edit()).cover = model::Cover{"covers/none.png", 0, 0};
    // Picture and cover have the same size, so the scale is 1 and the spare length is 0 both ways.
    // The limit is then 0 too, and a drag of 400 by 100 leaves the offset at 0.
    editor::cover::ui(e).geometry = Geometry{1000, 250, 1000, 250};
    editor::cover::start_reposition(e, cx);
    editor::cover::press_cover(e, {500, 100}, cx);
    editor::cover::drag_cover(e, true, {900, 200}, cx);
    EXPECT_EQ(editor::cover::ui(e).reposition.live_focal, (std::pair{0.f, 0.f}));
    editor::cover::confirm_reposition(e, win, cx);
    editor::cover::start_reposition(e, cx);
    editor::cover::confirm_reposition(e, win, cx);
  });
  t.run_until_parked();
  EXPECT_EQ(undo_steps(), 0u);
}

// Applying a preset gives the document a file of its own, so choosing the same one again still
// changes src and counts as an edit. The first file has to survive the second choice, because undo
// goes back to a cover that names it.
TEST_F(Covers, TheSamePresetTwiceIsTwoCopiesAndTwoSteps) {
  open(ed_test::doc("T", {ed_test::para("p")}));
  act([](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) { editor::cover::apply_preset(e, "aurora-3", win, cx); });
  // Taken as a copy, since the next call replaces the cover it is read from.
  const std::string first = core().document().cover->src;
  act([](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) { editor::cover::apply_preset(e, "aurora-3", win, cx); });
  EXPECT_NE(core().document().cover->src, first);
  EXPECT_TRUE(fs::exists(first));
  EXPECT_TRUE(fs::exists(core().document().cover->src));
  EXPECT_EQ(undo_steps(), 2u);
  // An unknown preset name must leave the history at two steps.
  act([](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) { editor::cover::apply_preset(e, "aurora-99", win, cx); });
  EXPECT_EQ(undo_steps(), 2u);
}

TEST_F(Covers, AHugeUploadIsRefusedBeforeReading) {
  open(ed_test::doc("T", {ed_test::para("p")}));
  // Sparse, so the 2 GiB are only a length and the test does not have to write them.
  fs::path huge = sparse(outside(), "huge.png", 2'147'483'648ull);
  // The answer is queued before the upload starts, because the upload asks for a path while it
  // runs.
  t.platform().dialogs_.answer_next(std::vector<fs::path>{huge});
  act([](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) { editor::cover::upload_cover(e, win, cx); });
  EXPECT_EQ(toast(), "上传图片大小不能超过 20 MB");
  EXPECT_FALSE(core().document().cover);
  // One prompt for a single file: a document has one cover, so there is no use for several paths.
  ASSERT_EQ(t.platform().dialogs_.path_prompts().size(), 1u);
  EXPECT_FALSE(t.platform().dialogs_.path_prompts()[0].multiple);
  fs::remove_all(outside());
}

// The refused file goes first, while the document has no cover, which lets the test see that a
// refusal sets nothing. The accepted one must end up inside the library, so the cover does not
// depend on the outside folder deleted at the end.
TEST_F(Covers, UploadedPicturesBecomeTheCoverAndOthersAreRefused) {
  open(ed_test::doc("T", {ed_test::para("p")}));
  // The upper-case extension checks that PNG is accepted just as png is.
  fs::path good = write(outside(), "wide.PNG", pictures_test::encoded(40, 10));
  fs::path text = write(outside(), "notes.txt", "hello");
  t.platform().dialogs_.answer_next(std::vector<fs::path>{text});
  act([](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) { editor::cover::upload_cover(e, win, cx); });
  EXPECT_EQ(toast(), "图片格式仅支持 jpeg、jpg、png、gif、webp、bmp");
  EXPECT_FALSE(core().document().cover);
  t.platform().dialogs_.answer_next(std::vector<fs::path>{good});
  act([](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) { editor::cover::upload_cover(e, win, cx); });
  ASSERT_TRUE(core().document().cover);
  EXPECT_TRUE(editor::file::in_library(core().document().cover->src));
  fs::remove_all(outside());
}

// The two window heights bring out both ends of the panel's height: 120 in a window of 160, where
// space is short, and 520 in one of 1400, where there is plenty. The width stays 540.
TEST_F(Covers, ThePanelIsPlacedUnderItsEntryWithinItsHeightLimits) {
  struct Case {
    float window_h;
    float panel_h;
  };
  for (const Case& c : {Case{160, 120}, Case{1400, 520}}) {
    open(ed_test::doc("T", {ed_test::para("p")}), {900, c.window_h});
    draw();
    ASSERT_TRUE(w->exists("add-doc-cover"));
    w->click("add-doc-cover");
    draw();
    auto panel = w->bounds("cover-panel");
    ASSERT_TRUE(panel) << c.window_h;
    EXPECT_FLOAT_EQ(panel->size.w, 540);
    EXPECT_FLOAT_EQ(panel->size.h, c.panel_h);
  }
  // Checked after the loop, so in the tall window that was opened last.
  EXPECT_TRUE(w->exists(gui::ElementId("cover-thumb", 103)));
  EXPECT_TRUE(w->exists(gui::ElementId("cover-thumb-mask", 103)));
}

// Goes from the panel to the cover's menu and back to no cover by clicks alone. The header entry
// that opened the panel disappears once a cover exists, so the panel has to stay open without it.
TEST_F(Covers, APickedThumbnailSetsTheCoverAndTheMenuFollowsIt) {
  open(ed_test::doc("T", {ed_test::para("p")}), {900, 900});
  draw();
  w->click("add-doc-cover");
  draw();
  w->click(gui::ElementId("cover-thumb", 2));
  draw();
  ASSERT_TRUE(core().document().cover);
  EXPECT_TRUE(w->exists("cover-panel"));
  EXPECT_TRUE(w->exists("doc-cover"));
  EXPECT_FALSE(w->exists("add-doc-cover"));
  // The cover's button closes the open panel; a second press opens the menu.
  w->click("cover-edit");
  draw();
  EXPECT_FALSE(w->exists("cover-panel"));
  t.advance_clock(std::chrono::seconds(1));
  w->click("cover-edit");
  draw();
  draw();
  EXPECT_TRUE(w->exists("cover-menu"));
  EXPECT_TRUE(w->exists("cover-move"));
  // No draw follows: the click alone has to change the document.
  w->click("cover-remove");
  EXPECT_FALSE(core().document().cover);
}

// No picture is stored under this src, so there are no proportions from which to work out a shift.
// The menu leaves out the move entry but keeps the ones for picking another cover and removing
// this one.
TEST_F(Covers, AnUnreadableCoverOffersNoMove) {
  open(ed_test::doc("T", {ed_test::para("p")}));
  run([](ed_test::Editor& e, gui::Window&, ed_test::Editor::Cx&) { editor::core::TestAccess::doc(e.edit()).cover = model::Cover{"assets/gone.png", 0, 0}; });
  draw();
  w->click("cover-edit");
  draw();
  draw();
  EXPECT_TRUE(w->exists("cover-pick"));
  EXPECT_FALSE(w->exists("cover-move"));
  EXPECT_TRUE(w->exists("cover-remove"));
}

// Repeats the drag with mouse events on the laid-out cover and a real picture, so the geometry
// comes from drawing and not from the test.
TEST_F(Covers, DraggingTheDrawnCoverMovesItsPicture) {
  // Four times as high as it is wide, so when it fills the cover the spare length is vertical and
  // the drag changes y.
  const std::string src = picture("tall.png", 100, 400);
  model::Document d = ed_test::doc("T", {ed_test::para("p")});
  d.cover = model::Cover{src, 0, 0};
  open(std::move(d));
  draw();
  // The first draw must have filled in the geometry, which the drag needs to turn pixels into an
  // offset.
  ASSERT_TRUE(editor::cover::ui(get()).geometry);
  run([](ed_test::Editor& e, gui::Window&, ed_test::Editor::Cx& cx) { editor::cover::start_reposition(e, cx); });
  draw();
  EXPECT_TRUE(w->exists("cover-hint"));
  auto box = w->bounds("doc-cover");
  ASSERT_TRUE(box);
  const gui::Point from{box->left() + 100, box->top() + 50};
  w->mouse_down_at(from);
  t.run_until_parked();
  draw();
  w->move_mouse_to(gui::Point{from.x, from.y + 40}, {});
  t.run_until_parked();
  EXPECT_EQ(editor::cover::ui(get()).reposition.mode, Mode::Dragging);
  // Dragging down gives a positive y: the picture follows the pointer.
  EXPECT_GT(editor::cover::ui(get()).reposition.live_focal.second, 0.f);
  w->mouse_up_at({from.x, from.y + 40});
  t.run_until_parked();
  draw();
  // The hint shows until the picture has been dragged once; the confirm button is still there
  // afterwards.
  EXPECT_FALSE(w->exists("cover-hint"));
  w->click("cover-confirm");
  EXPECT_GT(core().document().cover->y, 0.f);
  EXPECT_EQ(core().undo_stack().size(), 1u);
}

// A pressed drag follows the pointer past the cover and the window, and any of three signs must
// end it. Each case then cancels, which has to leave the cover's offset and the undo stack as they
// were.
TEST_F(Covers, ADragLeavingTheCoverEndsAnywhereAndCancelKeepsTheDocument) {
  const std::string src = picture("tall.png", 100, 400);
  struct Case {
    const char* name;
    std::function<void(gui::testing::TestWindow&, gui::Point)> end;
  };
  const Case cases[] = {
      {"release outside the window", [](gui::testing::TestWindow& win, gui::Point at) { win.mouse_up_at(at); }},
      {"right button released",
       [](gui::testing::TestWindow& win, gui::Point at) { win.mouse_up_at(at, gui::MouseButton::Right); }},
      {"release lost: a move without the button",
       [](gui::testing::TestWindow& win, gui::Point at) {
         // Sent as a raw event with no pressed button, from which the drag can tell that the
         // release never arrived.
         win.window().dispatch_input(gui::MouseMoveEvent{at, std::nullopt, {}});
         win.draw();
       }},
  };
  for (const Case& c : cases) {
    model::Document d = ed_test::doc("T", {ed_test::para("p")});
    d.cover = model::Cover{src, 0, 0};
    open(std::move(d));
    draw();
    run([](ed_test::Editor& e, gui::Window&, ed_test::Editor::Cx& cx) { editor::cover::start_reposition(e, cx); });
    draw();
    const gui::Bounds box = *w->bounds("doc-cover");
    const gui::Point from{box.left() + 100, box.top() + 50};
    w->mouse_down_at(from);
    ASSERT_EQ(editor::cover::ui(get()).reposition.mode, Mode::Dragging) << c.name;
    // This layer is present while the drag lasts and must be gone as soon as it ends.
    EXPECT_TRUE(w->exists("cover-drag-layer")) << c.name;
    // Down the page, far below the cover, then out of the window.
    w->move_mouse_to({from.x, from.y + 30});
    const float shifted = editor::cover::ui(get()).reposition.live_focal.second;
    EXPECT_GT(shifted, 0.f) << c.name;
    w->move_mouse_to({from.x, box.bottom() + 200});
    const float further = editor::cover::ui(get()).reposition.live_focal.second;
    EXPECT_GT(further, shifted) << c.name;
    const gui::Point out_of_window{-20, box.bottom() + 900};
    w->move_mouse_to(out_of_window);
    const float outside = editor::cover::ui(get()).reposition.live_focal.second;
    // Equal is allowed, because the offset may have reached its limit at the earlier point and
    // then stays there.
    EXPECT_GE(outside, further) << c.name;
    c.end(*w, out_of_window);
    EXPECT_EQ(editor::cover::ui(get()).reposition.mode, Mode::Adjusting) << c.name;
    EXPECT_FALSE(w->exists("cover-drag-layer")) << c.name;
    // A drag that was still alive would follow the pointer upwards and lower the offset.
    w->move_mouse_to({from.x, from.y - 200});
    EXPECT_EQ(editor::cover::ui(get()).reposition.live_focal.second, outside) << c.name;
    // Cancel drops the moved picture: the document keeps its offsets and history.
    w->click("cover-cancel");
    EXPECT_EQ(editor::cover::ui(get()).reposition.mode, Mode::Off) << c.name;
    EXPECT_EQ(core().document().cover->y, 0.f) << c.name;
    EXPECT_EQ(undo_steps(), 0u) << c.name;
  }
}

// Icon and cover are offered when the document has neither, and the info entry when the row is
// hidden. Markdown takes away the first two but not the third, and read-only mode takes away all
// three.
TEST_F(Covers, HeaderEntriesFollowWhatTheDocumentLacks) {
  struct Case {
    bool markdown, hidden, read_only;
    std::vector<const char*> shown;
  };
  const Case cases[] = {{false, false, false, {"add-doc-icon", "add-doc-cover"}},
                        {true, true, false, {"show-doc-info"}},
                        {true, false, false, {}},
                        {false, true, true, {}}};
  for (const Case& c : cases) {
    open(ed_test::doc("T", {ed_test::para("p")}));
    run([&](ed_test::Editor& e, gui::Window&, ed_test::Editor::Cx& cx) {
      e.settings().markdown = c.markdown;
      store::InfoRow row = e.settings().info_row;
      row.hidden = c.hidden;
      e.settings().info_row = row;
      editor::reading::set_read_only(e, c.read_only, cx);
    });
    draw();
    for (const char* id : {"add-doc-icon", "add-doc-cover", "show-doc-info"}) {
      // The string_view makes find compare characters; two const char* would be compared by
      // address.
      const bool expected = std::find(c.shown.begin(), c.shown.end(), std::string_view(id)) != c.shown.end();
      // Checks absence as well as presence, so an entry that shows when it should not fails too.
      EXPECT_EQ(w->exists(id), expected) << id << " markdown " << c.markdown;
    }
  }
}

// The icon goes into the document without a step in the undo history, yet a change event must
// still be sent. Showing the information row changes a setting and is reported by an event of its
// own.
TEST_F(Covers, AddingAnIconTakesNoUndoStepAndShowingInfoTellsTheWorkspace) {
  open(ed_test::doc("T", {ed_test::para("p")}));
  run([](ed_test::Editor& e, gui::Window&, ed_test::Editor::Cx&) {
    store::InfoRow row = e.settings().info_row;
    row.hidden = true;
    e.settings().info_row = row;
  });
  draw();
  w->click("add-doc-icon");
  ASSERT_TRUE(core().document().icon);
  EXPECT_EQ(core().undo_stack().size(), 0u);
  EXPECT_GE(changed_events(), 1u);
  t.advance_clock(std::chrono::milliseconds(250));
  draw();
  EXPECT_TRUE(w->exists("doc-icon"));
  EXPECT_FALSE(w->exists("add-doc-icon"));
  w->click("show-doc-info");
  bool told = false;
  // Each later InfoRow event overwrites told, so the last one decides.
  for (const auto& ev : events)
    if (auto* info = ev.get<ed_test::EditorEvent::InfoRow>()) told = !info->flags.hidden;
  EXPECT_TRUE(told);
}

// The information row under the title: what it says for each set of flags and language,
// and its hide control, which the header's entry undoes.
TEST_F(Covers, TheInformationRowFollowsItsFlagsAndHidesFromItsControl) {
  // A fixed clock and a zero offset make the texts the same on any day and machine: with noon of
  // 2026-06-10 as now, 09:30 that morning reads as today, while 2025-03-05 is written out as a
  // date.
  timeutil::set_fixed_offset(0);
  const int64_t today_noon = timeutil::local_to_unix(2026, 6, 10, 12, 0);
  timeutil::set_clock([today_noon] { return std::chrono::system_clock::from_time_t(today_noon); });
  const uint64_t created = uint64_t(timeutil::local_to_unix(2025, 3, 5, 8, 0));
  const uint64_t modified = uint64_t(timeutil::local_to_unix(2026, 6, 10, 9, 30));
  struct Case {
    const char* name;
    // In the order hidden, created, modified: {false, false, true} shows just the modified time.
    store::InfoRow flags;
    bool english, reading;
    uint64_t modified;
    const char* text;  // empty: no row
    bool control;
  };
  const Case cases[] = {
      {"the stored default: modified only", {false, false, true}, false, false, modified, "修改于 今天 09:30", true},
      {"both, English", {false, true, true}, true, false, modified, "Created 2025-03-05  ·  Modified Today 09:30", true},
      {"created only", {false, true, false}, false, false, modified, "创建于 2025年3月5日", true},
      {"a time the index lacks is left out", {false, true, true}, true, false, 0, "Created 2025-03-05", true},
      {"neither", {false, false, false}, false, false, modified, "", false},
      {"hidden", {true, true, true}, false, false, modified, "", false},
      {"reading mode has no control", {false, false, true}, true, true, modified, "Modified Today 09:30", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The language is a global setting, so it is set before the document opens and put back after
    // the loop; otherwise the last case's choice would carry over.
    settings::ENGLISH.store(c.english);
    open(ed_test::doc("T", {ed_test::para("p")}));
    run([&](ed_test::Editor& e, gui::Window&, ed_test::Editor::Cx& cx) {
      e.settings().info_row = c.flags;
      e.settings().doc_times = {created, c.modified};
      editor::reading::set_read_only(e, c.reading, cx);
    });
    draw();
    const std::string want = c.text;
    EXPECT_EQ(w->exists("doc-info-row"), !want.empty());
    if (!want.empty()) {
      EXPECT_EQ(w->texts(gui::ElementId("doc-info-row")), std::vector<std::string>{want});
    }
    EXPECT_EQ(w->exists("hide-doc-info"), c.control);
    // Follows the hidden flag and not the missing row: with neither date chosen there is no row,
    // but no entry to bring it back either.
    EXPECT_EQ(w->exists("show-doc-info"), c.flags.hidden);
  }
  settings::ENGLISH.store(false);

  // Hiding tells the workspace and offers the entry that brings the row back, dates unchanged.
  open(ed_test::doc("T", {ed_test::para("p")}));
  run([&](ed_test::Editor& e, gui::Window&, ed_test::Editor::Cx&) {
    // Only the created date is chosen, so the round trip can show that hiding flips the first flag
    // and leaves the other two alone.
    e.settings().info_row = {false, true, false};
    e.settings().doc_times = {created, modified};
  });
  draw();
  // Kept for the end, where the row has to return to the same place on the page.
  const float row_top = w->bounds("doc-info-row")->top();
  w->click("hide-doc-info");
  draw();
  ASSERT_FALSE(events.empty());
  const auto* told = events.back().get<ed_test::EditorEvent::InfoRow>();
  ASSERT_TRUE(told);
  EXPECT_EQ(told->flags, (store::InfoRow{true, true, false}));
  EXPECT_FALSE(w->exists("doc-info-row"));
  EXPECT_TRUE(w->exists("show-doc-info"));
  EXPECT_EQ(core().undo_stack().size(), 0u) << "the row is no part of the document";
  w->click("show-doc-info");
  draw();
  EXPECT_EQ(events.back().get<ed_test::EditorEvent::InfoRow>()->flags, (store::InfoRow{false, true, false}));
  ASSERT_TRUE(w->exists("doc-info-row"));
  EXPECT_EQ(w->texts(gui::ElementId("doc-info-row")), std::vector<std::string>{"创建于 2025年3月5日"});
  EXPECT_EQ(w->bounds("doc-info-row")->top(), row_top) << "back where it was";
}

// A cover or an icon added from the header leaves the caret where it was, and the page too,
// also when Escape closes the cover panel: the new cover shows at the top, whether the
// caret stands on the last line above the bottom margin or further down, out of view, after the
// page was scrolled back to the top.
TEST_F(Covers, AddingACoverOrAnIconKeepsThePageWhereItWas) {
  const std::vector<gui::ElementId> cover_clicks{"add-doc-cover", gui::ElementId("cover-thumb", 2)};
  const std::vector<gui::ElementId> icon_clicks{"add-doc-icon"};
  struct Case {
    const char* name;
    // Refers to one of the two lists above, which therefore have to outlive the table.
    const std::vector<gui::ElementId>& clicks;
    const char* shows;
    bool caret_below;  // the caret out of view below the window
    bool panel;        // the cover panel stays open, for Escape to close
  };
  const Case cases[] = {
      {"cover, caret on the lowest line", cover_clicks, "doc-cover", false, true},
      {"cover, caret below", cover_clicks, "doc-cover", true, true},
      {"icon, caret on the lowest line", icon_clicks, "doc-icon", false, false},
      {"icon, caret below", icon_clicks, "doc-icon", true, false},
  };
  for (const Case& c : cases) {
    std::vector<ed_test::Block> blocks;
    // Sixty paragraphs make the page longer than the window, so that it can scroll.
    for (int i = 0; i < 60; ++i) blocks.push_back(ed_test::para("p" + std::to_string(i)));
    open(ed_test::doc("T", std::move(blocks)), {1280, 800});
    draw();
    const gui::Bounds vp = *get().geometry().list.viewport_bounds();
    auto wheel = [&](float lines) {
      w->scroll_wheel("editor-page", gui::Lines{0, lines});
      draw();
    };
    // The lowest paragraph whose line keeps the reveal's bottom margin, pressed into.
    auto press_lowest = [&] {
      std::optional<gui::Point> lowest;
      // Runs from top to bottom and lets each match replace the one before, so the last fitting
      // paragraph remains.
      for (size_t i = 0; i < 60; ++i) {
        auto it = get().geometry().layouts->find(top(i));
        if (it == get().geometry().layouts->end()) continue;
        const gui::Point p = it->second.position_for(0);
        if (p.y < vp.top() || p.y + it->second.line_height > vp.bottom() - 40) continue;
        // Slightly right of the line's start and at half its height, so the press lands inside the
        // line and not on its edge.
        lowest = gui::Point{p.x + 4, p.y + it->second.line_height / 2};
      }
      ASSERT_TRUE(lowest) << c.name;
      w->click_at(*lowest);
      draw();
    };
    if (c.caret_below) {
      // Scrolls down 20 lines, presses, then scrolls up 40. That is more than the way down, so the
      // page stops at its top and the caret is left below the window.
      wheel(-20);
      press_lowest();
      wheel(40);
    } else {
      press_lowest();
    }
    // Both kinds of case must start at the top, or an offset of 0 after the clicks would not show
    // that the page stayed.
    ASSERT_EQ(get().geometry().list.metrics().offset, 0.f) << c.name;
    for (const gui::ElementId& id : c.clicks) {
      w->click(id);
      draw();
    }
    t.advance_clock(std::chrono::milliseconds(250));
    draw();
    draw();
    ASSERT_TRUE(w->exists(c.shows)) << c.name;
    EXPECT_EQ(get().geometry().list.metrics().offset, 0.f) << c.name;
    // Escape closes the cover panel; the page stays.
    if (c.panel) {
      // The panel has to be open before the key press, or the check that Escape closed it would
      // pass without testing anything.
      ASSERT_TRUE(get().menus().menu().has_value()) << c.name;
      keys("escape");
      draw();
      draw();
      EXPECT_FALSE(get().menus().menu().has_value()) << c.name;
      EXPECT_EQ(get().geometry().list.metrics().offset, 0.f) << c.name;
    }
    EXPECT_GE(w->bounds(c.shows)->top(), vp.top()) << c.name;
  }
}

}  // namespace cover_test
