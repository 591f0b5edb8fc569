// The file block on the page: a card, an inline preview (picture, PDF page, video frame) with
// a caption bar, or an audio player row; and the bounds it records for the file toolbar and
// for seeking.
#include <algorithm>
#include <cmath>

#include "base/localize.h"
#include "editor/media/chip_card.h"
#include "editor/media/doc_images.h"
#include "editor/media/file_ui.h"
#include "editor/media/image_el.h"
#include "editor/media/image_ui.h"
#include "editor/view/block_drag.h"
#include "editor/view/render.h"
#include "richtext/inline_objects.h"
#include "richtext/text_style.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"

namespace editor::file {

using gui::px;

namespace {

// What one file kind looks like. The colour is a pointer to a token that is called where the icon
// is drawn, so a look stores no colour value of its own; the glyph is the path of an icon and
// points at a string literal.
struct KindLook {
  const colors::Token* colour;
  const char* glyph;
};

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new kind here. Other leaves the switch and takes the fallback below, which is the same look as
// Text.
KindLook look_of(FileKind k) {
  switch (k) {
    case FileKind::Pdf: return {&colors::file_pdf, "editor-icons/file-g-pdf.svg"};
    case FileKind::Word: return {&colors::file_word, "editor-icons/file-g-word.svg"};
    case FileKind::Excel: return {&colors::file_excel, "editor-icons/file-g-excel.svg"};
    case FileKind::Ppt: return {&colors::file_slides, "editor-icons/file-g-ppt.svg"};
    case FileKind::Video: return {&colors::file_video, "editor-icons/file-g-video.svg"};
    case FileKind::Audio: return {&colors::file_audio, "editor-icons/file-g-audio.svg"};
    case FileKind::Image: return {&colors::file_image, "editor-icons/file-g-image.svg"};
    case FileKind::Zip: return {&colors::file_archive, "editor-icons/file-g-zip.svg"};
    case FileKind::Text: return {&colors::file_text, "editor-icons/file-g-text.svg"};
    case FileKind::Code: return {&colors::file_code, "editor-icons/file-g-code.svg"};
    case FileKind::Other: break;
  }
  return {&colors::file_text, "editor-icons/file-g-text.svg"};
}

// One sheet of an icon. It is positioned absolutely and fills its parent, so the parent must be
// relative and have a size of its own; several layers in one parent lie exactly on top of each
// other.
gui::AnyElement layer(const char* path, gui::Hsla colour) {
  return gui::AnyElement(gui::svg().path(path).absolute().top(px(0)).left(px(0)).size_full().text_color(colour));
}

}  // namespace

// Stacks three layers, and the order of the children matters: the page in the kind's colour, the
// fold over it, the glyph last. The square does not shrink in a flex row, so a long name beside it
// gives way instead of the icon.
gui::AnyElement type_icon(FileKind kind, float size) {
  const KindLook l = look_of(kind);
  return gui::AnyElement(gui::div()
                             .relative()
                             .w(px(size))
                             .h(px(size))
                             .flex_none()
                             .child(layer("editor-icons/file-page.svg", (*l.colour)()))
                             .child(layer("editor-icons/file-fold.svg", colors::file_fold()))
                             .child(layer(l.glyph, colors::text_on_fill())));
}

// Narrows the kind to a byte, so that the text side can carry it without knowing the FileKind
// enum; paint_type_icon turns the byte back into a kind.
uint8_t chip_kind(std::string_view name) { return uint8_t(kind_of(name)); }

// The same three layers as type_icon, in the same order, but painted straight into a given square
// instead of built as elements. A change to the icon's look has to be made in both.
void paint_type_icon(uint8_t kind, gui::Bounds square, gui::Window& window) {
  // The byte comes from outside, so a value above Other is drawn as Other rather than cast to a
  // kind that does not exist. This counts on Other being the last enumerator: a kind added after
  // it would be drawn as Other too.
  const KindLook l = look_of(kind <= uint8_t(FileKind::Other) ? FileKind(kind) : FileKind::Other);
  window.paint_svg(square, "editor-icons/file-page.svg", (*l.colour)());
  window.paint_svg(square, "editor-icons/file-fold.svg", colors::file_fold());
  window.paint_svg(square, l.glyph, colors::text_on_fill());
}

namespace {

// Lets the text code name and paint file icons through its own interface, without depending on
// this block. It holds no state, so chip_icons can hand out a new one on each call.
class ChipIcons final : public text::FileIcons {
 public:
  // Calls chip_kind because a plain kind_of here would find this member instead of the free
  // function that sorts names into kinds.
  uint8_t kind_of(std::string_view name) override { return chip_kind(name); }
  void paint_type_icon(uint8_t kind, gui::Bounds square, gui::Window& window) override {
    // The namespace is needed: without it the name would resolve to this very method, not to the
    // free function.
    file::paint_type_icon(kind, square, window);
  }
};

}  // namespace

std::shared_ptr<text::FileIcons> chip_icons() { return std::make_shared<ChipIcons>(); }

// The bare 24 px button shared by the controls of a file block: size, centring and hover fill. It
// has neither an icon nor a press handler; the caller adds both, as audio_row does for play and
// mute.
gui::Div shell_btn(gui::ElementId id) {
  return gui::div()
      .id(std::move(id))
      .w(px(24))
      .h(px(24))
      .flex_none()
      .flex()
      .items_center()
      .justify_center()
      .rounded(4)
      .cursor_pointer()
      .hover([](gui::StyleRefinement& s) { s.bg(editor_theme::Theme::fill_hover_strong()); });
}

}  // namespace editor::file

namespace editor::render {

using gui::px;
using file::FileKind;
using file::Thumb;

namespace {

// Worked out anew by state_of each time the block is drawn. Every state picks a border colour;
// MenuOpen also adds the outer ring on a card or a preview, while the audio row shows it by its
// border alone.
enum class State : uint8_t { Idle, Hovered, MenuOpen, Selected };

gui::Hsla border_of(State s) {
  switch (s) {
    case State::Selected: return editor_theme::Theme::primary();
    case State::MenuOpen: return editor_theme::Theme::code_hover_ring();
    case State::Hovered: return colors::file_card_hover();
    case State::Idle: break;
  }
  return text::Tokens::button_border();
}

std::vector<gui::BoxShadow> card_shadow() {
  const bool dark = theme::dark();
  return {gui::BoxShadow{colors::shade_drop().alpha(dark ? 0.15f : 0.05f), {0, 1}, 1.5f, 0}};
}

// The negative offsets put the ring 2 px outside its parent, which must be relative and must not
// clip its children. The radius of 7 is the parent's 5 plus those 2 px, so the corners run
// parallel.
gui::AnyElement ring() {
  return gui::AnyElement(gui::div()
                             .absolute()
                             .top(px(-2))
                             .left(px(-2))
                             .right(px(-2))
                             .bottom(px(-2))
                             .rounded(7)
                             .border(1)
                             .border_color(editor_theme::Theme::code_hover_ring()));
}

// Paints nothing: its first callback stores the bounds it was given under the block's id, and the
// second is empty. It covers its parent, so the bounds are those of the parent's area. The closure
// shares ownership of the map. Callers leave it out for a ghost, which has the same id as the real
// block and would overwrite its bounds.
gui::AnyElement probe_canvas(std::shared_ptr<file::BoundsMap> map, BlockId id) {
  return gui::AnyElement(gui::canvas([map = std::move(map), id](gui::Bounds b, gui::Window&, gui::App&) { (*map)[id] = b; },
                                     [](gui::Bounds, gui::Window&, gui::App&) {})
                             .absolute()
                             .top(px(0))
                             .left(px(0))
                             .size_full());
}

// The file block is the caret's collapsed block in a focused editor with nothing else selected.
bool caret_on(const view::Editor& e, BlockId id, bool focused) {
  const core::Core& c = e.engine();
  return focused && !c.selection().block_sel && !c.selection().cell_sel && c.selection().anchor == c.selection().head && c.selection().head.block == std::optional<BlockId>(id);
}

// The tests run from strongest to weakest and the first match wins: selection, then the situations
// that suppress any highlight, then an open menu, then the pointer. Moving one changes what wins;
// with the menu test after the hover test, for example, a hovered block would light up beside the
// one whose menu is open.
State state_of(const view::Editor& e, BlockId id, bool focused, bool ghost,
               const std::unordered_set<BlockId>& selected, const std::vector<core::Unit>& units) {
  const core::Core& c = e.engine();
  const bool collapsed = c.selection().anchor == c.selection().head;
  if (!ghost && caret_on(e, id, focused)) return State::Selected;
  // This test applies to ghosts as well, unlike the caret test above and the range test below: a
  // ghost whose block is in the given set is drawn with the selected border.
  if (selected.count(id)) return State::Selected;
  // A text range that runs across the block: the selection is neither collapsed nor a block
  // selection, and the engine decides from the units whether this block lies in it.
  if (!ghost && !collapsed && !c.selection().block_sel && c.atomic_selected(id, units)) return State::Selected;
  // None of these hide a selection, because the selection tests have already returned. The drag
  // state may be absent, so it is tested before its flag is read.
  if (ghost || e.reading() || e.interaction().selecting || e.menus().slash() || (drag::ui(e) && drag::ui(e)->moving)) return State::Idle;
  const bool handle_menu = e.menus().menu() && (e.menus().menu()->is(view::Menu::Kind::Insert) || e.menus().menu()->is(view::Menu::Kind::Block));
  // With an insert or block menu open, the answer is settled here for every block: the menu's own
  // block is marked and the others are idle, even one under the pointer. Other kinds of menu fall
  // through to the hover test.
  if (handle_menu) return e.menus().menu()->block == id ? State::MenuOpen : State::Idle;
  // Hovering does not count while the page reports the hover as clipped or while the user is
  // typing.
  if (e.interaction().hovered == std::optional<BlockId>(id) && !e.geometry().page.hover_clipped && !e.interaction().typing) return State::Hovered;
  return State::Idle;
}

// The card and preview click: opens the file of a selected block, or in reading mode.
gui::Div with_click(gui::Div el, gui::WeakEntity<view::Editor> weak, BlockId id, std::optional<std::filesystem::path> path) {
  return std::move(el).on_mouse_down(
      gui::MouseButton::Left, [weak, id, path](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
        // The second press of a double click has a count of 2 and is ignored, so a double click
        // opens the file at most once from here. A press with Shift is left alone too, and neither
        // is stopped, so outer handlers still get them.
        if (ev.click_count != 1 || ev.modifiers.shift) return;
        weak.update(app, [&](view::Editor& e, view::EditorCx& c) {
          // Checked when the press happens, not when the block was drawn, since caret and focus
          // may have changed in between. Outside reading mode, a press on a block without the
          // caret returns before it is stopped and goes on to the handlers further out; opening
          // takes a press made when the caret is already on the block.
          if (!e.reading() && !caret_on(e, id, e.focused(w))) return;
          w.stop_propagation();
          w.prevent_default();
          file::open_file(e, path, c);
        });
      });
}

// For a button that opens the file by itself, with no test of caret, reading mode or click count.
// Stopping the press matters because these buttons sit inside a box that has with_click: otherwise
// one press could reach both and open the file twice.
gui::Div open_press(gui::Div el, gui::WeakEntity<view::Editor> weak, std::optional<std::filesystem::path> path) {
  return std::move(el).on_mouse_down(gui::MouseButton::Left,
                                     [weak, path](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                       w.stop_propagation();
                                       weak.update(app, [&](view::Editor& e, view::EditorCx& c) { file::open_file(e, path, c); });
                                     });
}

// Swallows the press and then runs f on the editor. The handler keeps a copy of f and runs after
// the drawing function has returned, so f must capture by value; the callers here capture at most
// the block id and look up the rest in the editor they are given.
template <class F>
gui::Div stop_press(gui::Div el, gui::WeakEntity<view::Editor> weak, F f) {
  return std::move(el).on_mouse_down(gui::MouseButton::Left,
                                     [weak, f](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
                                       w.stop_propagation();
                                       w.prevent_default();
                                       weak.update(app, [&](view::Editor& e, view::EditorCx& c) { f(e, ev, c); });
                                     });
}

// The size of an attachment, looked up once per path; none when it is not a file of the
// library's assets there: a path a document names elsewhere shows as missing, unread.
std::optional<uint64_t> size_of(file::FileUi& ui, const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  // The empty entry goes in before the lookup, so a failed lookup is remembered like a successful
  // one, and later draws of the same path do not touch the disk. The price is that a file that
  // appears, grows or goes away keeps its old answer for as long as its entry stays in the map.
  auto [it, fresh] = ui.sizes.try_emplace(path->string(), std::nullopt);
  if (fresh)
    if (auto found = file::library_file(*path)) it->second = found->node.size;
  return it->second;
}

// What drawing one file block needs.
struct FileRow {
  // A bundle for one draw: it refers to the editor and its file state and points into the block,
  // so it must not outlive the call that built it. Press handlers therefore take copies of the id,
  // the path and the weak handle, not this struct.
  view::Editor& e;
  file::FileUi& ui;
  const model::FileBlock* fb;
  BlockId id;
  // Empty when the block has no local path. The card copes with that; audio_row and preview_box
  // dereference it unchecked, relying on file_block to choose them only for a file whose size was
  // found.
  std::optional<std::filesystem::path> path;
  State state;
  gui::Hsla frame;  // the border, by state
  gui::WeakEntity<view::Editor> weak;
  bool english;
  bool ghost;
};

// The audio player row: the name and time above; play, the progress bar and mute below.
gui::Div audio_row(const FileRow& f, gui::App& app) {
  file::FileUi& ui = f.ui;
  const model::FileBlock* fb = f.fb;
  const BlockId id = f.id;
  const std::optional<std::filesystem::path>& path = f.path;
  const gui::Hsla frame = f.frame;
  const gui::WeakEntity<view::Editor> weak = f.weak;
  const bool english = f.english, ghost = f.ghost;
  // The callback asks the editor to redraw, which is how the time and the progress bar follow the
  // player. The result can be null; the row is then still drawn, with a message in place of the
  // time and greyed icons.
  std::shared_ptr<file::player::Player> p =
      ui.player(*path, [weak, &app] { weak.update(app, [](view::Editor&, view::EditorCx& c) { c.notify(); }); });
  double t = 0, d = 0;
  bool playing = false;
  if (p) {
    t = p->time();
    d = p->duration();
    playing = p->playing();
  }
  // The played share of the bar: 30 s of 120 s gives 0.25, drawn as 25% of the width. A duration
  // of 0 gives an empty bar instead of a division by zero, and the clamp keeps a time past the end
  // from drawing beyond the track.
  const float fraction = p && d > 0 ? float(std::clamp(t / d, 0.0, 1.0)) : 0.f;
  const std::string time = p ? file::time_text(t, d) : std::string(settings::localize("无法播放", english));
  const gui::Hsla icon_colour = p ? editor_theme::Theme::icon() : editor_theme::Theme::text_disabled();

  gui::Div top = gui::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .min_h(px(30))
                     .mb(2)
                     .child(gui::AnyElement(gui::div()
                                                .flex_1()
                                                .min_w(px(0))
                                                .text_size(13)
                                                .font_weight(600)
                                                .text_color(editor_theme::Theme::text())
                                                .whitespace_nowrap()
                                                .overflow_hidden()
                                                .truncate()
                                                .child(gui::AnyElement(gui::text(fb->name)))))
                     .child(gui::AnyElement(gui::div()
                                                .ml(8)
                                                .flex_none()
                                                .text_size(12)
                                                .text_color(editor_theme::Theme::text_caption())
                                                .child(gui::AnyElement(gui::text(time)))));
  // The id names the action as well as the block, so the button becomes a different element when
  // playback starts or stops. The mute button below does the same.
  gui::Div play = file::shell_btn(gui::ElementId(playing ? "file-pause" : "file-play", int64_t(id)))
                      .child(gui::AnyElement(editor_ui::icon(playing ? "pause-filled" : "play-filled", icon_colour, 18)));
  play = stop_press(std::move(play), weak, [id](view::Editor& ed, const gui::MouseDownEvent&, view::EditorCx& c) {
    file::toggle_audio(ed, id, c);
  });
  play = ui::tip_above(std::move(play), playing ? "暂停" : "播放");
  // The area that takes the press is 12 px high and the visible track inside it 4 px, centred,
  // which leaves 4 px above and below to make it easier to hit.
  gui::Div bar = gui::div()
                     .id(gui::ElementId("file-progress", int64_t(id)))
                     .relative()
                     .flex_1()
                     .h(px(12))
                     .flex()
                     .items_center()
                     .cursor_pointer()
                     .child(gui::AnyElement(gui::div()
                                                .relative()
                                                .w_full()
                                                .h(px(4))
                                                .rounded(2)
                                                .bg(editor_theme::Theme::line_border())
                                                .child(gui::AnyElement(gui::div()
                                                                           .absolute()
                                                                           .top(px(0))
                                                                           .left(px(0))
                                                                           .bottom(px(0))
                                                                           .w(gui::pct(fraction * 100))
                                                                           .rounded(2)
                                                                           .bg(editor_theme::Theme::primary())))));
  // The bar's bounds are kept apart from those of the whole box, because seeking has to relate a
  // press to the track itself.
  if (!ghost) bar = std::move(bar).child(probe_canvas(ui.bars, id));
  // Hands on the raw x of the press, which is in window coordinates; it means a place in the track
  // only together with the bounds recorded for this id in ui.bars.
  bar = stop_press(std::move(bar), weak, [id](view::Editor& ed, const gui::MouseDownEvent& ev, view::EditorCx& c) {
    file::seek_audio(ed, id, ev.position.x, c);
  });
  gui::Div mute = file::shell_btn(gui::ElementId(ui.muted ? "file-unmute" : "file-mute", int64_t(id)))
                      .child(gui::AnyElement(editor_ui::icon(ui.muted ? "volume-x" : "volume-2", icon_colour, 18)));
  mute = stop_press(std::move(mute), weak,
                    [](view::Editor& ed, const gui::MouseDownEvent&, view::EditorCx& c) { file::toggle_mute(ed, c); });
  mute = ui::tip_above(std::move(mute), ui.muted ? "取消静音" : "静音");
  gui::Div box = gui::div()
                     .id(gui::ElementId("file-audio", int64_t(id)))
                     .relative()
                     .flex()
                     .flex_row()
                     .items_center()
                     .px_(18)
                     .py(6)
                     .gap(14)
                     .rounded(5)
                     .bg(text::Tokens::bg_overlay())
                     .border(1)
                     .border_color(frame)
                     .child(gui::AnyElement(std::move(play)))
                     .child(gui::AnyElement(std::move(bar)))
                     .child(gui::AnyElement(std::move(mute)));
  // Records the rounded box alone, without the name row above it, so whatever is placed by these
  // bounds lines up with the box.
  if (!ghost) box = std::move(box).child(probe_canvas(ui.cards, id));
  return gui::div().flex().flex_col().w_full().child(gui::AnyElement(std::move(top))).child(gui::AnyElement(std::move(box)));
}

// The preview frame (a picture, a video's frame or a document's thumbnail) with its caption bar.
gui::Div preview_box(const FileRow& f, FileKind preview, FileKind kind, float W, gui::Window& window, gui::App& app) {
  view::Editor& e = f.e;
  file::FileUi& ui = f.ui;
  const model::FileBlock* fb = f.fb;
  const BlockId id = f.id;
  const std::optional<std::filesystem::path>& path = f.path;
  const State state = f.state;
  const gui::Hsla frame = f.frame;
  const gui::WeakEntity<view::Editor> weak = f.weak;
  const bool ghost = f.ghost;
  const bool video = preview == FileKind::Video;
  // A video takes the full width; the others stop at 818 px. With 1000 px available a PDF page
  // gets 818 and a video 1000; with 700 both get 700.
  const float width = video ? W : std::min(W, 818.f);
  // The width inside the 1 px border on each side: 816 for a box of 818. The lower bound keeps it
  // from going negative in a very narrow place.
  const float w2 = std::max(width - 2, 0.f);
  std::optional<std::filesystem::path> picture;
  std::optional<Thumb::Kind> thumb;
  // A picture is shown from its own file. Anything else needs a still image made from it, tracked
  // by path in ui.thumbs.
  if (preview == FileKind::Image) {
    picture = *path;
  } else {
    auto it = ui.thumbs.find(path->string());
    // The first draw of a path decides its entry: a PNG already in the thumbnail folder is used at
    // once, otherwise the path is queued and marked pending. Since the entry is then in the map,
    // later frames do not look on disk or queue the path again, and two blocks with the same file
    // share it.
    if (it == ui.thumbs.end()) {
      Thumb th;
      if (auto png = file::first_png(file::thumb_dir(*path))) {
        th.kind = Thumb::Kind::Ready;
        th.png = *png;
      } else {
        th.kind = Thumb::Kind::Pending;
        ui.queue.push_back(*path);
      }
      it = ui.thumbs.emplace(path->string(), th).first;
    }
    thumb = it->second.kind;
    if (it->second.kind == Thumb::Kind::Ready) picture = it->second.png;
  }
  gui::Div frame_el;
  // Reached only for thumbnails, since a picture file has set its path above. A pending one shows
  // a spinner, and any other state without an image shows the large type icon, both in a frame of
  // fixed height.
  if (!picture) {
    frame_el = gui::div().w(px(w2)).h(px(220)).flex().items_center().justify_center().bg(text::Tokens::bg_overlay());
    if (thumb == Thumb::Kind::Pending)
      frame_el = std::move(frame_el).child(
          image::spinning("file-thumb-loading", colors::media_spinner(), 32, 2, window, app.now()));
    else
      frame_el = std::move(frame_el).child(file::type_icon(kind, 64));
  } else {
    // Until the dimensions are known, 16 and 9 stand for the ratio alone: at an inner width of 816
    // the height becomes 9 × 816 / 16 = 459.
    auto dims = image::ui(e).dims(*picture).value_or(std::pair<float, float>{16, 9});
    // Guards the division below against a width of 0.
    const float pw = std::max(dims.first, 1.f);
    const float h = dims.second * w2 / pw;
    // The frame's height is held within limits while h keeps the true scaled height. At 816 px
    // wide, a picture of 1000 × 2000 scales to 1632 and gets a frame of 600; one of 2000 × 100
    // scales to 40.8 and gets 120.
    const float fh = std::min(std::max(h, video ? 160.f : 120.f), 600.f);
    gui::Img pic = image::doc_picture(gui::img(gui::ImageSource::file(*picture))).id(gui::ElementId("file-thumb", int64_t(id)));
    frame_el = gui::div().relative().w(px(w2)).h(px(fh)).overflow_hidden();
    if (video) {
      // A video frame fills the whole frame and is cropped where the ratios differ, unlike the
      // other previews, which keep their full height and are cut off at the bottom.
      pic = std::move(pic).size_full().object_fit(gui::ObjectFit::Cover);
      frame_el = std::move(frame_el).bg(colors::media_video_bg()).child(gui::AnyElement(std::move(pic)));
      gui::Div button = gui::div()
                            .id(gui::ElementId("file-play-video", int64_t(id)))
                            .w(px(56))
                            .h(px(56))
                            .rounded_full()
                            .flex()
                            .items_center()
                            .justify_center()
                            .bg(colors::media_play_bg())
                            .hover([](gui::StyleRefinement& s) { s.bg(colors::media_play_hover()); })
                            .cursor_pointer()
                            .child(gui::AnyElement(editor_ui::icon("play-filled", colors::text_on_fill(), 24)));
      // The button takes its press before the box around it does, so a video plays on the first
      // press, even when the caret is elsewhere.
      button = ui::tip_above(open_press(std::move(button), weak, path), "播放");
      // A layer over the whole frame that centres the button. It is added after the picture so
      // that it lies on top.
      frame_el = std::move(frame_el).child(gui::AnyElement(gui::div()
                                                               .absolute()
                                                               .top(px(0))
                                                               .left(px(0))
                                                               .size_full()
                                                               .flex()
                                                               .items_center()
                                                               .justify_center()
                                                               .child(gui::AnyElement(std::move(button)))));
    } else {
      // Uses h, not the limited fh, so the picture keeps its ratio although Fill would stretch it.
      // A tall page shows its top and the frame clips the rest; below a very flat picture the
      // background shows.
      pic = std::move(pic).absolute().top(px(0)).left(px(0)).w(px(w2)).h(px(h)).object_fit(gui::ObjectFit::Fill);
      frame_el = std::move(frame_el).bg(editor_theme::Theme::bg_body()).child(gui::AnyElement(std::move(pic)));
    }
  }
  gui::Div caption = gui::div()
                         .h(px(42))
                         .px_(12)
                         .flex()
                         .flex_row()
                         .items_center()
                         .border_t(1)
                         .border_color(editor_theme::Theme::line_divider())
                         .bg(video ? editor_theme::Theme::bg_body() : text::Tokens::bg_overlay())
                         .child(file::type_icon(kind, 20))
                         .child(gui::AnyElement(gui::div()
                                                    .ml(8)
                                                    .min_w(px(0))
                                                    .text_size(13)
                                                    .text_color(editor_theme::Theme::text())
                                                    .whitespace_nowrap()
                                                    .overflow_hidden()
                                                    .truncate()
                                                    .child(gui::AnyElement(gui::text(fb->name)))));
  // The clipping is done by the inner box, whose radius of 4 fits inside the outer 5 px corner and
  // its 1 px border. The outer box stays unclipped, because the shadow and the ring reach past its
  // edge.
  gui::Div box = gui::div()
                     .id(gui::ElementId("file-preview", int64_t(id)))
                     .relative()
                     .w(px(width))
                     .rounded(5)
                     .border(1)
                     .border_color(frame)
                     .shadow(card_shadow())
                     .cursor_pointer()
                     .child(gui::AnyElement(gui::div()
                                                .rounded(4)
                                                .overflow_hidden()
                                                .flex()
                                                .flex_col()
                                                .child(gui::AnyElement(std::move(frame_el)))
                                                .child(gui::AnyElement(std::move(caption)))));
  if (state == State::MenuOpen) box = std::move(box).child(ring());
  // A ghost gets neither recorded bounds nor the click that opens the file.
  if (!ghost) box = with_click(std::move(box).child(probe_canvas(ui.cards, id)), weak, id, path);
  return box;
}

// The card: the type icon, the name, the size (or that the file is gone) and the open button.
gui::Div attachment_card(const FileRow& f, FileKind kind, std::optional<uint64_t> size) {
  file::FileUi& ui = f.ui;
  const model::FileBlock* fb = f.fb;
  const BlockId id = f.id;
  const std::optional<std::filesystem::path>& path = f.path;
  const State state = f.state;
  const gui::Hsla frame = f.frame;
  const gui::WeakEntity<view::Editor> weak = f.weak;
  const bool english = f.english, ghost = f.ghost;
  // A known size is the sole sign that the file is there; a path outside the library's assets has
  // none and reads as missing.
  const bool exists = size.has_value();
  const bool dark = theme::dark();
  const bool playable = kind == FileKind::Video || kind == FileKind::Audio;
  // One line of 17 px. Under a name of at most two lines of 21 px that makes 42 + 17 = 59, which
  // fits the 64 px column.
  gui::Div second = gui::div().h(px(17)).text_size(12).line_height(17).whitespace_nowrap().overflow_hidden().truncate();
  // Only the chosen branch of the conditional runs, so second is moved from once and the size is
  // read only when there is one.
  second = exists ? std::move(second).text_color(editor_theme::Theme::text_caption()).child(
                        gui::AnyElement(gui::text(file::size_text(*size))))
                  : std::move(second).text_color(editor_theme::Theme::danger()).child(
                        gui::AnyElement(gui::text(std::string(settings::localize("文件不存在", english)))));
  gui::Div open = gui::div()
                      .id(gui::ElementId("file-open", int64_t(id)))
                      .w(px(34))
                      .h(px(34))
                      .mx(16)
                      .flex()
                      .items_center()
                      .justify_center()
                      .rounded(5)
                      .hover([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_hover()); })
                      .child(gui::AnyElement(editor_ui::icon(playable ? "circle-play" : "eye-open",
                                                             exists ? editor_theme::Theme::icon()
                                                                    : editor_theme::Theme::text_disabled(),
                                                             20)));
  // The button opens the file on its own press, without the caret having to be on the card first;
  // the rest of the card goes through with_click.
  open = ui::tip_above(open_press(std::move(open), weak, path), playable ? "播放" : "预览");
  // Normally 400 px wide, but no wider than its parent: in a column of 300 px it is 300.
  gui::Div card = gui::div()
                      .id(gui::ElementId("file-card", int64_t(id)))
                      .relative()
                      .flex()
                      .flex_row()
                      .w(px(400))
                      .min_w(px(200))
                      .max_w(gui::pct(100))
                      .rounded(5)
                      .border(1)
                      .border_color(frame)
                      .bg(dark ? colors::surface_dark_card() : editor_theme::Theme::bg_body())
                      .shadow(card_shadow())
                      .cursor_pointer()
                      .child(gui::AnyElement(gui::div()
                                                 .w(px(48))
                                                 .h(px(48))
                                                 .flex_none()
                                                 .mt(8)
                                                 .mr(12)
                                                 .mb(8)
                                                 .ml(8)
                                                 .child(file::type_icon(kind, 48))))
                      .child(gui::AnyElement(gui::div()
                                                 .flex_1()
                                                 .min_w(px(0))
                                                 .h(px(64))
                                                 .flex()
                                                 .flex_col()
                                                 .justify_center()
                                                 .child(gui::AnyElement(gui::div()
                                                                            .text_size(15)
                                                                            .line_height(21)
                                                                            .text_color(editor_theme::Theme::text())
                                                                            .line_clamp(2)
                                                                            .max_h(px(42))
                                                                            .overflow_hidden()
                                                                            .child(gui::AnyElement(gui::text(fb->name)))))
                                                 .child(gui::AnyElement(std::move(second)))))
                      .child(gui::AnyElement(gui::div()
                                                 .flex_none()
                                                 .pr(4)
                                                 .mt(8)
                                                 .h(px(48))
                                                 .flex()
                                                 .items_center()
                                                 .child(gui::AnyElement(std::move(open)))));
  if (state == State::MenuOpen) card = std::move(card).child(ring());
  if (!ghost) card = with_click(std::move(card).child(probe_canvas(ui.cards, id)), weak, id, path);
  return card;
}

}  // namespace

// Looks up the path and size, settles the view and the state, and hands them in one FileRow to one
// of three builders. The result is set in a full-width row that applies the block's alignment.
gui::AnyElement file_block(R& r, const Block& b, float available) {
  view::Editor& editor = r.editor;
  view::Editor::Cx& cx = r.cx;
  gui::Window& window = r.window;
  const bool focused = r.focused, ghost = r.ghost;
  const auto& selected = r.selected;
  const auto& units = r.units;
  const auto* fb = b.kind.get_if<model::BlockKind::File>();
  // A block of another kind becomes an empty full-width element, so the code below can use fb
  // without further checks.
  if (!fb) return gui::AnyElement(gui::div().w_full());
  view::Editor& e = editor;
  file::FileUi& ui = file::ui(e);
  const BlockId id = b.id;
  // A width of 0 or less means the caller has none to give, and the page's own width is used.
  const float W = available > 0 ? available : e.geometry().page_layout.width;

  const std::optional<std::filesystem::path> path = file::local_path(*fb);
  const std::optional<uint64_t> size = size_of(ui, path);
  const bool exists = size.has_value();
  const FileKind kind = file::kind_of(fb->name);
  // Stays empty for a card. It is set only when a size was found, and size_of gives one only for a
  // path that exists, so the path can be dereferenced here and in the inline views. A name that
  // preview_of has no inline view for falls back to the card.
  std::optional<FileKind> preview;
  // Inline views read the file with other programs: only for files of the library.
  if (fb->view == model::FileView::Preview && exists && ui.inside_library(*path)) preview = file::preview_of(fb->name);
  const State state = state_of(e, id, focused, ghost, *selected, *units);
  const gui::Hsla frame = border_of(state);
  gui::WeakEntity<view::Editor> weak = cx.weak();
  const bool english = settings::ENGLISH.load();

  const FileRow row_of{e, ui, fb, id, path, state, frame, weak, english, ghost};
  gui::Div view = preview && *preview == FileKind::Audio ? audio_row(row_of, cx.app())
                  : preview ? preview_box(row_of, *preview, kind, W, window, cx.app())
                            : attachment_card(row_of, kind, size);
  gui::Div row = gui::div().w_full().flex().flex_row().font_family(".SystemUIFont");
  // Any alignment other than centre or right is drawn at the left. It shows only when the view is
  // narrower than the row, as a card or a capped preview can be; the audio row takes the full
  // width.
  row = b.align == model::Align::Center ? std::move(row).justify_center()
        : b.align == model::Align::Right ? std::move(row).justify_end()
                                          : std::move(row).justify_start();
  return gui::AnyElement(std::move(row).child(gui::AnyElement(std::move(view))));
}

}  // namespace editor::render
