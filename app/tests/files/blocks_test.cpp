// File blocks in the editor: imports, drops, the element's views, the toolbar, audio,
// thumbnails, what is refused for files outside the library, and inline file chips.
#include <QPainter>
#include <QPdfWriter>

#include "editor/blocks/button_ui.h"
#include "editor/media/file_ui.h"
#include "editor/overlay/layer.h"
#include "editor/view/probe.h"
#include "files/fixture.h"
#include "support/files.h"
#include "engine/test_access.h"

namespace blocks_test {

using namespace files_test;
using Tag = model::BlockKind::Tag;

class Imports : public FilesTest {};

// The unreadable file stands between two good ones, so this also shows that a failure does not
// stop the files after it.
TEST_F(Imports, PickedFilesWithOneUnreadableAreOneUndoStep) {
  open(ed_test::doc("T", {ed_test::para("hello")}));
  caret(top(0), 5);
  fs::path a = write(outside(), "a.pdf", "%PDF");
  fs::path c = write(outside(), "c.zip", "PK");
  t.platform().dialogs_.answer_next(std::vector<fs::path>{a, outside() / "missing.txt", c});
  act([](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) { editor::file::pick_files(e, win, cx); });
  ASSERT_EQ(t.platform().dialogs_.path_prompts().size(), 1u);
  EXPECT_TRUE(t.platform().dialogs_.path_prompts()[0].multiple);
  EXPECT_FALSE(t.platform().dialogs_.path_prompts()[0].directories);
  // The second paragraph is new: hello was the last block, so the import adds an empty place after
  // the files for the caret.
  EXPECT_EQ(tags(), (std::vector<Tag>{Tag::Paragraph, Tag::File, Tag::File, Tag::Paragraph}));
  EXPECT_EQ(file_at(1)->name, "a.pdf");
  EXPECT_EQ(file_at(2)->name, "c.zip");
  EXPECT_EQ(toast(), "文件读取失败");
  EXPECT_EQ(core().selection().head.block, std::optional(top(3)));
  // A single undo takes away both files and the added paragraph.
  keys("cmd-z");
  EXPECT_EQ(tags(), (std::vector<Tag>{Tag::Paragraph}));
  fs::remove_all(outside());
}

TEST_F(Imports, CaretInTheTitleInsertsBeforeTheFirstBlock) {
  open(ed_test::doc("T", {ed_test::para("first")}));
  // No block id means the title.
  caret(std::nullopt, 0);
  fs::path a = write(outside(), "a.txt", "x");
  act([&](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) { editor::file::import_files(e, {a}, std::nullopt, win, cx); });
  // Unlike an import at the end of the document, no paragraph is added here, because the existing
  // first block follows the file and can take the caret.
  EXPECT_EQ(tags(), (std::vector<Tag>{Tag::File, Tag::Paragraph}));
  EXPECT_EQ(text_of(top(1)), "first");
  EXPECT_EQ(core().selection().head.block, std::optional(top(1)));
  fs::remove_all(outside());
}

TEST_F(Imports, AllFailedChangesNothingButTheToast) {
  open(ed_test::doc("T", {ed_test::para("x")}));
  caret(top(0), 1);
  act([&](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) {
    editor::file::import_files(e, {outside() / "nope"}, std::nullopt, win, cx);
  });
  EXPECT_EQ(tags(), (std::vector<Tag>{Tag::Paragraph}));
  EXPECT_EQ(toast(), "文件读取失败");
  // An import in which every file fails must not leave an empty undo step behind.
  EXPECT_EQ(core().undo_stack().size(), 0u);
}

class Drops : public FilesTest {};

TEST_F(Drops, APictureThenAFileAfterTheCaretParagraph) {
  open(ed_test::doc("T", {ed_test::para("")}));
  caret(top(0), 0);
  // The upper-case extension checks that pictures are recognised whatever the case of their name.
  fs::path pic = write(outside(), "X.PNG", pictures_test::encoded(20, 10));
  fs::path txt = write(outside(), "notes.txt", "hello");
  w->drag_files({pic, txt}, "editor-page");
  // Over the page the drop line is not there yet when no block is under the pointer.
  w->drop_files();
  t.run_until_parked();
  // The empty paragraph under the caret stays and is not replaced by the dropped files.
  EXPECT_EQ(tags(), (std::vector<Tag>{Tag::Paragraph, Tag::Image, Tag::File}));
  EXPECT_EQ(file_at(2)->name, "notes.txt");
  // After a drop the caret sits on the last inserted block itself; after an import it goes to the
  // paragraph behind the files.
  EXPECT_EQ(core().selection().head.block, std::optional(top(2)));
  EXPECT_FALSE(editor::file::ui(get()).drop_target);
  fs::remove_all(outside());
}

TEST_F(Drops, TheSizeMessageOnceAndTheOtherPicturesInOrder) {
  open(ed_test::doc("T", {ed_test::para("p")}));
  caret(top(0), 1);
  fs::path a = write(outside(), "a.png", pictures_test::encoded(10, 10));
  // Above 20 MB by either reckoning: 20 × 1024 × 1024 is 20,971,520 bytes.
  fs::path big = sparse(outside(), "big.png", 21'000'000);
  fs::path c = write(outside(), "c.jpg", pictures_test::encoded(10, 10, "JPG"));
  act([&](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) { editor::file::drop_files(e, {a, big, c}, win, cx); });
  // Stops the test on a mismatch, since src() below dereferences the image at each index without a
  // check.
  ASSERT_EQ(tags(), (std::vector<Tag>{Tag::Paragraph, Tag::Image, Tag::Image}));
  auto src = [&](size_t i) { return core().document().blocks[i].kind.get_if<model::BlockKind::Image>()->src; };
  // The stored name puts something in front of the original one, so only its end is compared. That
  // is enough to prove the order.
  EXPECT_TRUE(src(1).ends_with("-a.png")) << src(1);
  EXPECT_TRUE(src(2).ends_with("-c.jpg")) << src(2);
  EXPECT_EQ(toast(), "上传图片大小不能超过 20 MB");
  EXPECT_EQ(core().undo_stack().size(), 1u);
  fs::remove_all(outside());
}

TEST_F(Drops, AnExtensionlessPictureIsAnAttachment) {
  open(ed_test::doc("T", {ed_test::para("p")}));
  caret(top(0), 1);
  // The content is a real picture, but the choice between image and attachment goes by the
  // extension, which is missing here.
  fs::path a = write(outside(), "photo", pictures_test::encoded(10, 10));
  act([&](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) { editor::file::drop_files(e, {a}, win, cx); });
  EXPECT_EQ(tags(), (std::vector<Tag>{Tag::Paragraph, Tag::File}));
  fs::remove_all(outside());
}

TEST_F(Drops, TheLineFollowsTheBlockUnderThePointer) {
  open(ed_test::doc("T", {ed_test::para("one"), ed_test::para("two")}));
  // Block bounds come from the last layout, so a draw has to come before they are read.
  draw();
  auto b = w->bounds(gui::ElementId("editor-page"));
  ASSERT_TRUE(b);
  fs::path a = write(outside(), "a.txt", "x");
  auto second = get().geometry().block_bounds->at(top(1));
  // Two pixels below the top edge of the second paragraph puts the drop line in front of that
  // paragraph, and the file lands between the two.
  w->drag_files_to({a}, {second.left() + 20, second.top() + 2});
  draw();
  ASSERT_TRUE(editor::file::ui(get()).drop_target);
  EXPECT_TRUE(w->exists("file-drop-line"));
  w->drop_files();
  t.run_until_parked();
  EXPECT_EQ(tags(), (std::vector<Tag>{Tag::Paragraph, Tag::File, Tag::Paragraph}));
  EXPECT_EQ(core().selection().head.block, std::optional(top(1)));
  fs::remove_all(outside());
}

class Element : public FilesTest {};

TEST_F(Element, CardShowsSizeOrMissingAndThePreviewFallsBackToIt) {
  // 2048 bytes divided by 1024 gives the 2.00KB expected on the card.
  fs::path zip = stored("bundle.zip", std::string(2048, 'z'));
  open(ed_test::doc("T", {file_block(zip), file_block(assets() / "files" / "gone.pdf")}));
  draw();
  // Neither block was given the card view, yet both show a card: a zip has no preview, and the PDF
  // does not exist.
  EXPECT_TRUE(w->exists(gui::ElementId("file-card", int64_t(top(0)))));
  EXPECT_TRUE(w->exists(gui::ElementId("file-card", int64_t(top(1)))));
  EXPECT_TRUE(shows("2.00KB"));
  EXPECT_TRUE(shows("文件不存在"));
}

TEST_F(Element, AThumbnailReplacesThePlaceholderAndTheRowGrows) {
  fs::path pdf = stored("doc.pdf", "%PDF-1.4");
  // A stand-in for the PDF tool: it writes a 400 × 800 picture to the asked prefix.
  fs::path png = write(outside(), "page.png", pictures_test::encoded(400, 800));
  // The loop does nothing but leave the last argument in the variable last. The script then copies
  // the picture there with .png added, as the real tool does with its output prefix.
  fs::path tool = write(outside(), "tool.sh", "#!/bin/sh\nfor last; do :; done\ncp '" + png.string() + "' \"$last.png\"\n");
  // The script can be started only once it has the execute permission.
  fs::permissions(tool, fs::perms::owner_all);
  editor::file::set_pdf_tool(tool.string());
  // Starts as a card so that opening the document does not ask for a thumbnail before the entry
  // below is in place.
  open(ed_test::doc("T", {file_block(pdf, model::FileView::Card)}));
  // The thumbnail is waiting: the placeholder shows until the job is started below.
  update([&](ed_test::Editor& e, ed_test::Editor::Cx&) {
    editor::file::ui(e).thumbs[pdf.string()] = editor::file::Thumb{};
    e.edit().set_file_view(top(0), model::FileView::Preview);
  });
  draw();
  const gui::ElementId id("file-preview", int64_t(top(0)));
  ASSERT_TRUE(w->bounds(id));
  // The first number is the height of the picture area: 220 while waiting and 600 once the
  // thumbnail is there. The other two stay the same.
  EXPECT_FLOAT_EQ(w->bounds(id)->size.h, 220 + 42 + 2);
  EXPECT_TRUE(w->exists("file-thumb-loading"));
  const uint64_t revision = editor::file::ui(get()).layout_revision;
  update([&](ed_test::Editor& e, ed_test::Editor::Cx& cx) {
    editor::file::ui(e).queue.push_back(pdf);
    // Queueing alone starts nothing; this call works through the queue.
    editor::file::start_thumbs(e, cx);
  });
  draw();
  const auto& th = editor::file::ui(get()).thumbs.at(pdf.string());
  ASSERT_EQ(th.kind, editor::file::Thumb::Kind::Ready);
  EXPECT_EQ(th.png.parent_path(), editor::file::thumb_dir(pdf));
  // The row changes its height when the thumbnail arrives, so the layout has to be told, and
  // exactly once.
  EXPECT_EQ(editor::file::ui(get()).layout_revision, revision + 1);
  EXPECT_TRUE(w->exists(gui::ElementId("file-thumb", int64_t(top(0)))));
  // The picture is 800 high but is shown at 600.
  EXPECT_FLOAT_EQ(w->bounds(id)->size.h, 600 + 42 + 2);
  // The bounds kept for the block must grow along with the drawn element, since other code places
  // things by them.
  EXPECT_GT(get().geometry().block_bounds->at(top(0)).size.h, 600.f);
  fs::remove_all(outside());
}

TEST_F(Element, TheRealPdfToolMakesAThumbnail) {
  // Asking for the version is a cheap way to find out whether the tool can be run at all.
  if (!editor::file::run_tool({"pdftoppm", "-v"}, std::chrono::seconds(10))) GTEST_SKIP() << "pdftoppm is not installed";
  // A one-page PDF written by Qt.
  fs::path pdf = assets() / "files" / "q" / "page.pdf";
  fs::create_directories(pdf.parent_path());
  {
    // The enclosing braces end the painter first and then the writer. The PDF is finished only
    // when both are gone, so the thumbnail must be made after the block.
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, 2000, 1000), Qt::blue);
  }
  auto png = editor::file::make_thumb(pdf);
  ASSERT_TRUE(png);
  QImage img(QString::fromStdString(png->string()));
  // The longer side is fixed at 1200 pixels, whichever way the page is turned.
  EXPECT_EQ(std::max(img.width(), img.height()), 1200);
}

TEST_F(Element, AFolderHoldingAPngRunsNoTool) {
  fs::path pdf = stored("doc.pdf", "%PDF-1.4");
  // The picture has a name unrelated to the PDF: any PNG in the thumbnail folder is enough to be
  // used.
  write(editor::file::thumb_dir(pdf), "old.png", pictures_test::encoded(40, 40));
  fs::path marker = outside() / "ran";
  // This tool only leaves a marker file, so the absence of the marker at the end proves that it
  // was not started.
  fs::path tool = write(outside(), "tool.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  fs::permissions(tool, fs::perms::owner_all);
  editor::file::set_pdf_tool(tool.string());
  open(ed_test::doc("T", {file_block(pdf)}));
  draw();
  draw();
  EXPECT_EQ(editor::file::ui(get()).thumbs.at(pdf.string()).kind, editor::file::Thumb::Kind::Ready);
  EXPECT_FALSE(fs::exists(marker));
  fs::remove_all(outside());
}

TEST_F(Element, AHungToolIsKilledAndTheTypeIconShows) {
  fs::path pdf = stored("doc.pdf", "%PDF-1.4");
  // exec replaces the shell with sleep, so the process that gets killed is the sleeping one and no
  // child is left running.
  fs::path tool = write(outside(), "tool.sh", "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(tool, fs::perms::owner_all);
  editor::file::set_pdf_tool(tool.string());
  open(ed_test::doc("T", {file_block(pdf, model::FileView::Card)}));
  const auto started = std::chrono::steady_clock::now();
  update([&](ed_test::Editor& e, ed_test::Editor::Cx&) {
    // The limit has to be shortened before the view changes, because the next draw starts the
    // thumbnail with whatever limit is set.
    editor::file::ui(e).thumb_limit = std::chrono::milliseconds(100);
    e.edit().set_file_view(top(0), model::FileView::Preview);
  });
  draw();
  // Ten seconds leaves room for a slow machine and is still well short of the 30 the tool would
  // sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(editor::file::ui(get()).thumbs.at(pdf.string()).kind, editor::file::Thumb::Kind::Failed);
  EXPECT_FALSE(w->exists(gui::ElementId("file-thumb", int64_t(top(0)))));
  EXPECT_FALSE(w->exists("file-thumb-loading"));
  fs::remove_all(outside());
}

TEST_F(Element, AlignmentMovesTheCard) {
  fs::path zip = stored("a.zip");
  // All three blocks name the same file, so alignment is the only thing that can move a card.
  auto left = file_block(zip), centre = file_block(zip), right = file_block(zip);
  centre.align = model::Align::Center;
  right.align = model::Align::Right;
  open(ed_test::doc("T", {left, centre, right}));
  draw();
  auto x = [&](size_t i) { return w->bounds(gui::ElementId("file-card", int64_t(top(i))))->left(); };
  EXPECT_LT(x(0), x(1));
  EXPECT_LT(x(1), x(2));
}

class FileToolbar : public FilesTest {};

TEST_F(FileToolbar, ButtonsAndWidthsByKind) {
  struct Case {
    const char* name;
    float width;
    bool full, preview;
  };
  // Each button is 32 wide and the rest of the bar takes 19. The zip has three buttons, 3 × 32 +
  // 19 = 115; audio gains the preview button for 147, and the PDF gains the full view as well for
  // 179.
  const Case cases[] = {{"song.mp3", 147, false, true}, {"doc.pdf", 179, true, true}, {"pack.zip", 115, false, false}};
  for (const Case& c : cases) {
    fs::path p = stored(c.name);
    open(ed_test::doc("T", {ed_test::para("p"), file_block(p, model::FileView::Card)}));
    // The toolbar belongs to the file block that holds the caret.
    caret(top(1), 0);
    draw();
    draw();
    auto bar = w->bounds("file-toolbar");
    ASSERT_TRUE(bar) << c.name;
    EXPECT_FLOAT_EQ(bar->size.w, c.width) << c.name;
    EXPECT_EQ(w->exists("ftb-full"), c.full) << c.name;
    EXPECT_EQ(w->exists("ftb-preview"), c.preview) << c.name;
    EXPECT_TRUE(w->exists("ftb-download"));
    EXPECT_TRUE(w->exists("ftb-card"));
  }
}

TEST_F(FileToolbar, ViewButtonsChangeTheBlockOnce) {
  fs::path p = stored("doc.pdf");
  open(ed_test::doc("T", {ed_test::para("p"), file_block(p, model::FileView::Card)}));
  caret(top(1), 0);
  draw();
  draw();
  // The block is a card already, so this click must not record an undo step.
  w->click("ftb-card");
  EXPECT_EQ(core().undo_stack().size(), 0u);
  w->click("ftb-preview");
  EXPECT_EQ(file_at(1)->view, model::FileView::Preview);
  EXPECT_EQ(core().undo_stack().size(), 1u);
  draw();
  // The text button turns the file block into a paragraph that holds the file inline.
  w->click("ftb-text");
  EXPECT_EQ(tags(), (std::vector<Tag>{Tag::Paragraph, Tag::Paragraph}));
}

TEST_F(FileToolbar, DownloadAsksForAPlaceAndCopies) {
  fs::path p = stored("doc.pdf", "content");
  open(ed_test::doc("T", {ed_test::para("p"), file_block(p, model::FileView::Card)}));
  caret(top(1), 0);
  draw();
  draw();
  // No answer is queued, so the panel is cancelled and only the request and its suggested name are
  // checked.
  w->click("ftb-download");
  ASSERT_EQ(t.platform().dialogs_.new_path_prompts().size(), 1u);
  EXPECT_EQ(t.platform().dialogs_.new_path_prompts()[0].suggested_name, "doc.pdf");
}

class Audio : public FilesTest {};

TEST_F(Audio, PlayingOnePausesTheOtherAndBlocksOfOneFileShareAPlayer) {
  fs::path a = stored("a.mp3"), b = stored("b.wav");
  open(ed_test::doc("T", {file_block(a), file_block(b), file_block(a)}));
  draw();
  // Three blocks but only two files: the first and the third share players[0].
  ASSERT_EQ(players.size(), 2u);
  w->click(gui::ElementId("file-play", int64_t(top(0))));
  EXPECT_TRUE(players[0]->is_playing);
  draw();
  // The third block was not clicked, yet it shows the pause button, because it reads the state of
  // the shared player.
  EXPECT_TRUE(w->exists(gui::ElementId("file-pause", int64_t(top(2)))));
  w->click(gui::ElementId("file-play", int64_t(top(1))));
  EXPECT_FALSE(players[0]->is_playing);
  EXPECT_TRUE(players[1]->is_playing);
}

TEST_F(Audio, NothingPollsWhileNothingPlays) {
  fs::path a = stored("a.mp3");
  open(ed_test::doc("T", {file_block(a)}));
  draw();
  EXPECT_FALSE(editor::file::ui(get()).ticking);
  w->click(gui::ElementId("file-play", int64_t(top(0))));
  EXPECT_TRUE(editor::file::ui(get()).ticking);
  const uint64_t frames = w->frame_count();
  // The clock of the test is moved by hand; playing alone must cause new frames, with no input in
  // between.
  t.advance_clock(std::chrono::milliseconds(450));
  EXPECT_GT(w->frame_count(), frames);
  // Set directly on the player, so nothing tells the editor about it and only the next poll can
  // notice.
  players[0]->is_playing = false;  // the file ended
  t.advance_clock(std::chrono::milliseconds(250));
  EXPECT_FALSE(editor::file::ui(get()).ticking);
  // The poll that finds nothing playing also schedules no further one.
  EXPECT_FALSE(editor::file::ui(get()).tick.is_pending());
  draw();
  EXPECT_TRUE(w->exists(gui::ElementId("file-play", int64_t(top(0)))));
}

TEST_F(Audio, MuteReachesOpenAndLaterPlayers) {
  fs::path a = stored("a.mp3"), b = stored("b.mp3");
  open(ed_test::doc("T", {file_block(a)}));
  draw();
  // Muting is kept for the whole editor: it reaches the players that are open and those opened
  // afterwards.
  w->click(gui::ElementId("file-mute", int64_t(top(0))));
  EXPECT_EQ(players[0]->volume, 0.f);
  // The block is pushed straight into the document, past the editing commands, so the change has
  // to be counted by hand.
  update([&](ed_test::Editor& e, ed_test::Editor::Cx&) { editor::core::TestAccess::blocks(e.edit()).push_back(file_block(b)); editor::core::TestAccess::count_change(e.edit()); });
  draw();
  ASSERT_EQ(players.size(), 2u);
  // This player was opened by the draw after the mute, so it has to start silent.
  EXPECT_EQ(players[1]->volume, 0.f);
  w->click(gui::ElementId("file-unmute", int64_t(top(0))));
  EXPECT_EQ(players[0]->volume, 1.f);
  EXPECT_EQ(players[1]->volume, 1.f);
}

TEST_F(Audio, OnlyPreviewableAudioGetsControls) {
  // The first file has a type without controls, and the upper-case name shows that the extension
  // is compared without regard to case.
  fs::path ogg = stored("a.ogg"), mp3 = stored("B.MP3");
  open(ed_test::doc("T", {file_block(ogg), file_block(mp3)}));
  draw();
  EXPECT_FALSE(w->exists(gui::ElementId("file-audio", int64_t(top(0)))));
  EXPECT_TRUE(w->exists(gui::ElementId("file-audio", int64_t(top(1)))));
  // A file without controls must not even be opened.
  EXPECT_EQ(opened, (std::vector<fs::path>{mp3}));
}

TEST_F(Audio, AFailedOpenShowsItAndPlayIsRefused) {
  // Has to be set before the draw, which is what opens the player.
  players_fail = true;
  fs::path a = stored("a.mp3");
  open(ed_test::doc("T", {file_block(a)}));
  draw();
  EXPECT_TRUE(shows("无法播放"));
  w->click(gui::ElementId("file-play", int64_t(top(0))));
  EXPECT_EQ(toast(), "无法播放该音频");
  draw();
  // Neither the click nor the second draw tries again after the first failure.
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Audio, SeekingClampsToTheBar) {
  fs::path a = stored("a.mp3");
  open(ed_test::doc("T", {file_block(a)}));
  draw();
  // The draw records where each seek bar lies, so the bounds can be read only afterwards.
  const gui::Bounds bar = editor::file::ui(get()).bars->at(top(0));
  struct Case {
    float x;
    double at;
  };
  // Positions are fractions of a length of 60: the middle gives 30, and 30 pixels beyond either
  // end gives 0 or 60 instead of a value outside the range.
  const Case cases[] = {{bar.left() - 30, 0}, {bar.left() + bar.size.w / 2, 30}, {bar.right() + 30, 60}};
  for (const Case& c : cases) {
    update([&](ed_test::Editor& e, ed_test::Editor::Cx& cx) { editor::file::seek_audio(e, top(0), c.x, cx); });
    EXPECT_NEAR(players[0]->at, c.at, 0.01) << c.x;
  }
}

class Refusals : public FilesTest {};

TEST_F(Refusals, AFileOutsideTheLibraryStartsNothingAndItsClickIsRefused) {
  fs::path song = write(outside(), "song.mp3", "x");
  fs::path pdf = write(outside(), "doc.pdf", "%PDF");
  open(ed_test::doc("T", {file_block(song), file_block(pdf)}));
  draw();
  draw();
  EXPECT_TRUE(opened.empty());
  // The file is turned away before a thumbnail entry is made, so no tool could be started for it
  // later.
  EXPECT_TRUE(editor::file::ui(get()).thumbs.empty());
  EXPECT_TRUE(w->exists(gui::ElementId("file-card", int64_t(top(1)))));
  w->click(gui::ElementId("file-open", int64_t(top(1))));
  EXPECT_EQ(toast(), "只能打开资料库中的附件");
  EXPECT_TRUE(previewed.empty());
  // The audio file is refused in the same way: opening it must not reach the preview either.
  w->click(gui::ElementId("file-open", int64_t(top(0))));
  EXPECT_TRUE(previewed.empty());
  fs::remove_all(outside());
}

// A card that names a file elsewhere (directly, or through a link in the attachments'
// folder) shows it as missing without reading its size, and Download copies nothing; an
// attachment of the library is copied where the person chose.
TEST_F(Refusals, ACardNamingAFileElsewhereShowsItMissingAndDownloadCopiesNothing) {
  // The length is chosen so that the size label would read "85 B", a text that would give away
  // that the file had been read.
  const std::string secret(85, 's');
  fs::path key = write(outside(), "id_rsa", secret);
  fs::path link = assets() / "files" / "l" / "notes.pdf";
  fs::create_directories(link.parent_path());
  // The path of the link lies inside the library while its target does not, so comparing the
  // written path alone would let it through.
  fs::create_symlink(key, link);
  fs::path mine = stored("mine.pdf", "mine");
  const fs::path saved = outside() / "saved.pdf";
  const struct Case {
    const char* name;
    fs::path path;
    bool copied;
  } cases[] = {{"an outside path", key, false}, {"a link to outside", link, false}, {"a library file", mine, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the copy of an earlier case, so that the check for the file speaks only for this one.
    fs::remove(saved);
    // The shown name is the same in every case, so only the path can decide the outcome.
    open(ed_test::doc("T", {ed_test::para("p"), file_block(c.path, model::FileView::Card, "report.pdf")}));
    caret(top(1), 0);
    draw();
    draw();
    EXPECT_EQ(shows("85 B"), false);
    EXPECT_EQ(shows("文件不存在"), !c.copied);
    const size_t prompts = t.platform().dialogs_.new_path_prompts().size();
    // Queued only where the panel is expected to open; an unused answer would be left for a later
    // prompt.
    if (c.copied) t.platform().dialogs_.answer_next(std::vector<fs::path>{saved});
    w->click("ftb-download");
    t.run_until_parked();
    // The dialogs keep the prompts of all cases, so the count is compared with the one taken
    // before the click.
    EXPECT_EQ(t.platform().dialogs_.new_path_prompts().size(), prompts + (c.copied ? 1 : 0));
    if (c.copied) {
      EXPECT_EQ(test_files::read(saved), "mine");
    } else {
      EXPECT_FALSE(fs::exists(saved));
      EXPECT_EQ(toast(), "文件不存在");
    }
  }
  // Neither the direct path nor the link may have changed the file outside.
  EXPECT_EQ(test_files::read(key), secret);
  fs::remove_all(outside());
}

TEST_F(Refusals, DesktopEntriesAndExecutablesNeverReachThePreview) {
  // One file is refused for its extension, written here in mixed case, and the other for its
  // execute permission despite a harmless extension. Either one is enough.
  fs::path desktop = stored("app.Desktop", "[Desktop Entry]");
  fs::path exe = stored("tool.txt", "#!/bin/sh");
  fs::permissions(exe, fs::perms::owner_exec, fs::perm_options::add);
  fs::path fine = stored("fine.zip");
  open(ed_test::doc("T", {file_block(desktop, model::FileView::Card), file_block(exe, model::FileView::Card),
                          file_block(fine, model::FileView::Card)}));
  draw();
  w->click(gui::ElementId("file-open", int64_t(top(0))));
  EXPECT_EQ(toast(), "不能打开可执行文件");
  w->click(gui::ElementId("file-open", int64_t(top(1))));
  w->click(gui::ElementId("file-open", int64_t(top(2))));
  // Three clicks were made, and only the one on the plain zip got through.
  ASSERT_EQ(previewed.size(), 1u);
  EXPECT_EQ(previewed[0].filename(), "fine.zip");
}

TEST_F(Refusals, AFirstClickSelectsAndASecondOpens) {
  fs::path fine = stored("fine.zip");
  open(ed_test::doc("T", {ed_test::para("p"), file_block(fine)}));
  // Puts the caret elsewhere, so that the first click finds the file not yet selected.
  caret(top(0), 0);
  draw();
  const gui::ElementId card("file-card", int64_t(top(1)));
  w->click(card);
  EXPECT_TRUE(previewed.empty());
  EXPECT_EQ(core().selection().head.block, std::optional(top(1)));
  // Keeps the two clicks apart, so that the second counts as a new click on a selected block and
  // not as part of a double click.
  t.advance_clock(std::chrono::seconds(1));
  draw();
  w->click(card);
  EXPECT_EQ(previewed.size(), 1u);
}

class FileChips : public FilesTest {
 protected:
  // A document whose second paragraph holds the attachment as an inline chip at offset 0.
  void open_chip(model::FileBlock f) {
    open(ed_test::doc("T", {ed_test::para("p"), ed_test::Block(model::BlockKind(std::move(f))), ed_test::para("end")}));
    // Turns the file block into a paragraph with the file inside. The paragraphs on both sides
    // stay, so the chip is still found at top(1).
    update([&](ed_test::Editor& e, ed_test::Editor::Cx&) { e.edit().file_to_inline(top(1)); });
    caret(top(0), 0);
    draw();
    draw();
  }
  // The position comes from the last layout, so the document has to be drawn first. If the chip is
  // not found the test is marked as failed and a default point keeps it from dereferencing
  // nothing.
  gui::Point chip() {
    std::optional<gui::Bounds> b = editor::overlays::probe(get(), editor::overlays::Probe::object(top(1), 0));
    EXPECT_TRUE(b);
    return b ? b->center() : gui::Point{};
  }
};

TEST_F(FileChips, AClickPreviewsTheAttachmentOrSaysItIsMissing) {
  struct Case {
    const char* name;
    std::string key;
    std::function<fs::path()> src;
    bool previews;
  };
  // Only an existing file named by a path is previewed. A folder exists but is not a file, and a
  // token names nothing on the disk, so both are reported like a missing file. The sources are
  // functions so that each is made when its case runs.
  const Case cases[] = {
      {"stored file", "path", [this] { return stored("fine.zip"); }, true},
      {"file gone", "path", [this] { return assets() / "files" / "gone.zip"; }, false},
      {"folder", "path", [this] { return assets(); }, false},
      {"token source", "token", [] { return fs::path("tok-123"); }, false},
  };
  for (const Case& c : cases) {
    previewed.clear();
    model::FileBlock f;
    f.src_key = c.key;
    f.src = c.src().string();
    f.name = "fine.zip";
    f.view = model::FileView::Card;
    open_chip(std::move(f));
    ASSERT_TRUE(core().file_at(top(1), 0)) << c.name;
    const gui::Point at = chip();
    w->mouse_down_at(at);
    w->mouse_up_at(at);
    EXPECT_EQ(previewed.size(), c.previews ? 1u : 0u) << c.name;
    EXPECT_EQ(toast(), c.previews ? std::nullopt : std::optional<std::string>("文件不存在")) << c.name;
  }
  // Pressed on the chip and released elsewhere: nothing.
  previewed.clear();
  const gui::Point at = chip();
  w->mouse_down_at(at);
  w->mouse_up_at({at.x, at.y + 200});
  EXPECT_TRUE(previewed.empty());
}

TEST_F(FileChips, TheCardFollowsTheChipHoverTimingAndItsButtonsHideItAtOnce) {
  model::FileBlock f;
  f.src_key = "path";
  f.src = stored("doc.pdf").string();
  f.name = "doc.pdf";
  open_chip(std::move(f));
  w->move_mouse_to(chip());
  // The waits of 190 and then 20 ms fall on both sides of a 200 ms delay: no card after 190, a
  // card after 210.
  t.advance_clock(std::chrono::milliseconds(190));
  draw();
  EXPECT_FALSE(w->exists("file-card-pop"));
  t.advance_clock(std::chrono::milliseconds(20));
  draw();
  draw();
  ASSERT_TRUE(w->exists("file-card-pop"));
  EXPECT_TRUE(w->exists("fcard-preview"));  // a PDF can be previewed
  const gui::Bounds card = *w->bounds("file-card-pop");
  // Four buttons of 32 and the same 19 for the rest as on the toolbar of a file block, 147 in all.
  EXPECT_FLOAT_EQ(card.size.w, 32.f * 4 + 19);
  // Over the card it stays; leaving both hides it 300 ms later.
  w->move_mouse_to("file-card-pop");
  t.advance_clock(std::chrono::milliseconds(1000));
  draw();
  EXPECT_TRUE(w->exists("file-card-pop"));
  w->move_mouse_to(gui::Point{5, 650});
  // Again both sides of the limit are tried: the card is still there after 290 ms and gone after
  // 310.
  t.advance_clock(std::chrono::milliseconds(290));
  draw();
  EXPECT_TRUE(w->exists("file-card-pop"));
  t.advance_clock(std::chrono::milliseconds(20));
  draw();
  EXPECT_FALSE(w->exists("file-card-pop"));
  // "Card view" turns the chip into a file block and the card goes at once.
  w->move_mouse_to(chip());
  t.advance_clock(std::chrono::milliseconds(210));
  draw();
  draw();
  ASSERT_TRUE(w->exists("fcard-card"));
  // Making the chip may have left steps already, so only the one added by the click is counted.
  const size_t steps = core().undo_stack().size();
  w->click("fcard-card");
  draw();
  // The clock has not moved since the click, so the card is gone without the usual delay, both
  // from the state and from the screen.
  EXPECT_FALSE(editor::button::ui(get()).card);
  EXPECT_FALSE(w->exists("file-card-pop"));
  ASSERT_TRUE(file_at(1));
  EXPECT_EQ(file_at(1)->view, model::FileView::Card);
  EXPECT_EQ(core().undo_stack().size(), steps + 1);
}

}  // namespace blocks_test
