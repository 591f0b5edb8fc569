// What the editor does with attachments: picking and importing files, dropped files,
// saving a copy, opening one in the system preview, audio playback, thumbnails and the
// file toolbar.
#include <QStandardPaths>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "base/localize.h"
#include "dialogs.h"
#include "editor/media/chip_card.h"
#include "editor/media/file_ui.h"
#include "editor/media/images.h"
#include "editor/view/block_drag.h"
#include "editor/view/editor.h"
#include "editor/view/overlays.h"
#include "file_drag.h"
#include "richtext/text_style.h"
#include "store/confined.h"
#include "themes/editor_theme.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"

namespace editor::file {

using gui::px;
using view::Editor;
using view::EditorCx;

namespace {

void error_toast(Editor& e, std::string_view text, EditorCx& cx) {
  e.toast_kind(ui::ToastKind::Error, settings::label(text), cx);
}

// The callback can be kept by a player that itself sits in the editor's state, so it holds the
// editor weakly and does nothing once the editor is gone. The App is held as a raw pointer and has
// to outlive the callback.
std::function<void()> repaint(EditorCx& cx) {
  gui::WeakEntity<Editor> weak = cx.weak();
  gui::App* app = &cx.app();
  return [weak, app] { weak.update(*app, [](Editor&, EditorCx& c) { c.notify(); }); };
}

// Null both when the block no longer exists and when it is of another kind. The pointer leads into
// the live document, so don't keep it across an edit; button handlers look the block up again by
// id or hold a copy.
const model::FileBlock* file_of(const Editor& e, BlockId id) {
  const model::Block* b = e.engine().block(id);
  return b ? b->kind.get_if<model::BlockKind::File>() : nullptr;
}

// Inserts the blocks an import made, as one undo step.
void insert_imported(Editor& e, std::vector<std::optional<model::Block>> made,
                     std::optional<std::pair<BlockId, uint8_t>> target, gui::Window& window, EditorCx& cx) {
  // A failed path costs only itself: with three paths and one unreadable, two blocks go in and a
  // single toast is shown, however many failed.
  std::vector<model::Block> blocks;
  bool failed = false;
  for (auto& b : made) {
    if (b) blocks.push_back(std::move(*b));
    else failed = true;
  }
  if (failed) error_toast(e, "文件读取失败", cx);
  if (blocks.empty()) return;
  core::Core& c = e.edit();
  // Taken before the vector is moved into the core, because the caret is placed by this id
  // afterwards.
  const BlockId last = blocks.back().id;
  c.clear_block_sel();
  c.clear_cell_sel();
  // The import ran in the background, so the target block may have been deleted meanwhile. In that
  // case the blocks go in by the current selection, as if no target had been given.
  if (target && c.block(target->first)) {
    c.insert_blocks_at(std::move(blocks), target->first, core::DropPlace(target->second));
    c.collapse(core::Pos{last, 0});
  } else {
    // A selection whose head has no block means the caret is in the title. There is no body
    // position to insert at then, so the blocks go before the first block, unless the document is
    // empty and insert_blocks handles it.
    const bool in_title = !c.selection().head.block.has_value();
    if (!in_title || c.document().blocks.empty()) {
      if (!c.insert_blocks(std::move(blocks))) return;
    } else {
      c.insert_blocks_at(std::move(blocks), c.document().blocks.front().id, core::DropPlace::Before);
    }
    // Without a target the caret moves on to a paragraph after the last attachment, so typing can
    // continue there. With a target it stays on the last inserted block itself.
    const BlockId next = c.ensure_paragraph_after(last);
    c.collapse(core::Pos{next, 0});
  }
  window.focus(e.focus_handle());
  e.changed(window, cx);
}

// Qt returns an empty string when it can't determine a location, so the home folder stands in for
// a missing downloads folder.
std::filesystem::path downloads_dir() {
  QString d = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (d.isEmpty()) d = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  return std::filesystem::path(d.toStdString());
}

// Goes by the name alone, ignoring ASCII case: "photo.JPG" counts as a picture. The list is
// shorter than the image list of kind_of, so a dropped svg, tiff or heic is imported as a file
// attachment and not as a picture block.
bool is_picture_name(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  if (ext.size() <= 1) return false;
  ext.erase(0, 1);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return ext == "jpg" || ext == "png" || ext == "gif" || ext == "bmp" || ext == "jpeg" || ext == "webp";
}

// One icon button of the file toolbar or the chip card: the active one is tinted, a press runs
// `act` on the editor without reaching the page.
gui::AnyElement tool_button(gui::WeakEntity<Editor> weak, const char* bid, const char* icon, std::string_view tip,
                            bool on, std::function<void(Editor&, gui::Window&, EditorCx&)> act) {
  gui::Div b = shell_btn(bid).child(
      gui::AnyElement(editor_ui::icon(icon, on ? editor_theme::Theme::primary() : editor_theme::Theme::icon(), 18)));
  if (on) b = std::move(b).bg(text::Tokens::fill_turninto_active());
  b = std::move(b).on_mouse_down(gui::MouseButton::Left,
                                 [weak, act](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                   w.stop_propagation();
                                   w.prevent_default();
                                   // The chip card passes an empty act for the view that is
                                   // already active; the press is still swallowed, but nothing
                                   // runs.
                                   if (act) weak.update(app, [&](Editor& ed, EditorCx& cc) { act(ed, w, cc); });
                                 });
  return gui::AnyElement(ui::tip_above(std::move(b), tip));
}

}  // namespace

// The prompt answers later, when the editor or window may be closed, so the editor is held weakly
// and the window by id. No target is passed on: the files land by the selection as it stands when
// the import finishes, not when the dialog was opened.
void pick_files(Editor&, gui::Window& window, EditorCx& cx) {
  gui::PathPrompt prompt;
  prompt.files = true;
  prompt.directories = false;
  prompt.multiple = true;
  prompt.prompt = settings::label("插入视频或文件");
  gui::WeakEntity<Editor> weak = cx.weak();
  const gui::WindowId wid = window.id();
  gui::prompt_for_paths(cx.app(), std::move(prompt),
                        [weak, wid](std::optional<std::vector<std::filesystem::path>> paths, gui::App& app) {
                          if (!paths || paths->empty()) return;
                          gui::Window* w = app.window(wid);
                          if (!w) return;
                          weak.update(app, [&](Editor& e, EditorCx& c) { import_files(e, std::move(*paths), std::nullopt, *w, c); });
                        });
}

// Copying into the library can be slow, so it runs as a background job that touches no editor
// state. The second callback returns to the editor with the finished blocks and insert_imported
// edits the document. Nothing is inserted if the window or editor has gone by then, though the
// copies have already been made.
void import_files(Editor&, std::vector<std::filesystem::path> paths, std::optional<std::pair<BlockId, uint8_t>> target,
                  gui::Window& window, EditorCx& cx) {
  using Made = std::vector<std::optional<model::Block>>;
  gui::WeakEntity<Editor> weak = cx.weak();
  const gui::WindowId wid = window.id();
  cx.app()
      .background<Made>(
          [paths = std::move(paths)](gui::StopToken) {
            // One entry per path, in the order given, with an empty one where the file could not
            // be read or copied; insert_imported relies on the empty entries to report failure.
            Made out;
            out.reserve(paths.size());
            for (const auto& p : paths) out.push_back(file_block_from_path(p));
            return out;
          },
          [weak, wid, target](Made made, gui::App& app) {
            gui::Window* w = app.window(wid);
            if (!w) return;
            weak.update(app, [&](Editor& e, EditorCx& c) { insert_imported(e, std::move(made), target, *w, c); });
          })
      .detach();
}

// Checks the attachment before asking for a destination, so a missing file is reported without
// opening a dialog. The copy then runs in the background. The handlers capture the source path and
// not the block, so later edits to the document don't affect a save in progress.
void download_file(Editor& e, const model::FileBlock& file, gui::Window&, EditorCx& cx) {
  std::optional<std::filesystem::path> src = local_path(file);
  // Only an attachment stored in the library is copied out; a path the document names
  // elsewhere is not read.
  if (!src || !library_file(*src)) {
    error_toast(e, "文件不存在", cx);
    return;
  }
  gui::WeakEntity<Editor> weak = cx.weak();
  gui::prompt_for_new_path(
      cx.app(), downloads_dir(), file.name, [weak, src = *src](std::optional<std::filesystem::path> dest, gui::App& app) {
        if (!dest) return;
        app.background<bool>(
               [src, dest = *dest](gui::StopToken) {
                 return save_copy(src, dest);
               },
               [weak](bool ok, gui::App& app) {
                 // Success is silent; only a failed copy is reported, and only if the editor still
                 // exists.
                 if (ok) return;
                 weak.update(app, [](Editor& ed, EditorCx& c) { error_toast(ed, "文件保存失败", c); });
               })
            .detach();
      });
}

// Looks the attachment up again instead of relying on the check in download_file, since the file
// can change while the dialog is open. False when the attachment is no longer a regular file under
// the library's assets, when the destination can't be used, or when the copy fails.
bool save_copy(const std::filesystem::path& attachment, const std::filesystem::path& dest) {
  // Read from the library's descriptor, written where the person chose, each without
  // following a link at the file itself.
  auto from = library_file(attachment);
  auto to = store::Confined::chosen(dest);
  if (!from || !to) return false;
  auto in = from->root.open_read(from->name);
  return in && library_files::stream_into(in->get(), to->folder, to->name);
}

// The order of the checks decides the message: first a missing path or one that is not a regular
// file, then a file outside the library, and last a refusal by quick_look. The error_code overload
// keeps an unreadable path from throwing.
void open_file(Editor& e, const std::optional<std::filesystem::path>& path, EditorCx& cx) {
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec) || ec) {
    error_toast(e, "文件不存在", cx);
    return;
  }
  if (!in_library(*path)) {
    error_toast(e, "只能打开资料库中的附件", cx);
    return;
  }
  // Existence and library membership are settled by now, so a refusal here normally means that an
  // execute bit is set or that the name ends in ".desktop".
  if (!quick_look(*path)) error_toast(e, "不能打开可执行文件", cx);
}

// Players are kept by path, not by block, so two blocks with the same source share one player and
// its position. The repaint callback matters only on the first open of a path; later calls get the
// stored player, or null again if that open failed.
std::shared_ptr<player::Player> audio_player(Editor& e, BlockId block, EditorCx& cx) {
  const model::FileBlock* f = file_of(e, block);
  if (!f) return nullptr;
  std::optional<std::filesystem::path> path = local_path(*f);
  if (!path) return nullptr;
  return file::ui(e).player(*path, repaint(cx));
}

void toggle_audio(Editor& e, BlockId block, EditorCx& cx) {
  std::shared_ptr<player::Player> p = audio_player(e, block, cx);
  if (!p) {
    error_toast(e, "无法播放该音频", cx);
    return;
  }
  if (p->playing()) {
    p->pause();
  } else {
    // At most one attachment of this editor plays at a time. Entries may be null, since failed
    // opens are remembered in the same map.
    for (auto& [path, other] : file::ui(e).players)
      if (other && other != p && other->playing()) other->pause();
    p->play();
    // One timer serves all players of the editor; the flag keeps a second play press from starting
    // another while the first still runs.
    if (!file::ui(e).ticking) {
      file::ui(e).ticking = true;
      gui::WeakEntity<Editor> weak = cx.weak();
      file::ui(e).tick = cx.app().interval(std::chrono::milliseconds(200), [weak](gui::App& app) {
        bool more = false;
        weak.update(app, [&](Editor& ed, EditorCx& c) {
          // Repaints before looking for a playing file, so the tick that finds everything stopped
          // still draws the final state.
          c.notify();
          for (const auto& [path, pl] : file::ui(ed).players)
            if (pl && pl->playing()) more = true;
          file::ui(ed).ticking = more;
        });
        // False ends the timer, and ticking was cleared along with it so that the next play starts
        // a new one. If the editor is gone the update does not run, more stays false and the timer
        // ends too.
        return more;
      });
    }
  }
  cx.notify();
}

// Mute belongs to the whole editor, not to one file. Open players are changed here; those opened
// later take their volume from the flag in FileUi::player.
void toggle_mute(Editor& e, EditorCx& cx) {
  file::ui(e).muted = !file::ui(e).muted;
  for (auto& [path, p] : file::ui(e).players)
    if (p) p->set_volume(file::ui(e).muted ? 0.f : 1.f);
  cx.notify();
}

void seek_audio(Editor& e, BlockId block, float x, EditorCx& cx) {
  std::shared_ptr<player::Player> p = audio_player(e, block, cx);
  if (!p) return;
  auto it = file::ui(e).bars->find(block);
  // Without recorded bounds for the block's progress bar there is nothing to measure x against, so
  // the press is ignored.
  if (it == file::ui(e).bars->end()) return;
  // A width of at least 1 keeps the division below from dividing by zero. With a bar starting at
  // 100 and 200 wide, x = 150 gives 0.25, which is 15 s into a 60 s file; x = 90 gives a negative
  // share and is clamped to the start.
  const float w = it->second.size.w > 1 ? it->second.size.w : 1.f;
  const double f = std::clamp(double((x - it->second.left()) / w), 0.0, 1.0);
  p->seek(p->duration() * f);
  cx.notify();
}

void start_thumbs(Editor& e, EditorCx& cx) {
  if (file::ui(e).queue.empty()) return;
  // The queue is taken over whole and left empty, so each queued path is started once and paths
  // queued by later frames collect separately.
  std::vector<std::filesystem::path> queue = std::move(file::ui(e).queue);
  file::ui(e).queue.clear();
  gui::WeakEntity<Editor> weak = cx.weak();
  for (auto& path : queue) {
    // A file outside the library is marked failed at once, with no job, so its contents are not
    // read for a thumbnail.
    if (!file::ui(e).inside_library(path)) {
      file::ui(e).thumbs[path.string()] = Thumb{Thumb::Kind::Failed, {}};
      continue;
    }
    cx.app()
        .background<std::optional<std::filesystem::path>>(
            [path, limit = file::ui(e).thumb_limit](gui::StopToken) { return make_thumb(path, limit); },
            [weak, key = path.string()](std::optional<std::filesystem::path> png, gui::App& app) {
              weak.update(app, [&](Editor& ed, EditorCx& c) {
                // Stored under the path string, which still identifies the file however the
                // document has changed. No picture is recorded as Failed, so the entry is settled
                // either way.
                file::ui(ed).thumbs[key] = png ? Thumb{Thumb::Kind::Ready, *png} : Thumb{Thumb::Kind::Failed, {}};
                ++file::ui(ed).layout_revision;
                c.notify();
              });
            })
        .detach();
  }
}

void file_drag_move(Editor& e, gui::Point position, gui::Bounds element, EditorCx& cx) {
  std::optional<DropTarget> next;
  // The edges count as inside. Outside the element next stays empty, which removes a drop line
  // drawn earlier.
  const bool inside = position.x >= element.left() && position.x <= element.right() && position.y >= element.top() &&
                      position.y <= element.bottom();
  if (inside)
    if (auto t = e.find_drop({}, position)) next = DropTarget{t->anchor, uint8_t(t->place), t->line};
  // Moves arrive far more often than the target changes; without this check each one would repaint
  // the page.
  if (next == file::ui(e).drop_target) return;
  file::ui(e).drop_target = next;
  cx.notify();
}

void drop_files(Editor& e, std::vector<std::filesystem::path> paths, gui::Window& window, EditorCx& cx) {
  core::Core& c = e.edit();
  std::optional<std::pair<BlockId, uint8_t>> anchor;
  // Where the files go, in order of preference: the drop line last shown, before the first block
  // when the caret is in the title, after the caret's block, and after the last block. In an empty
  // document there is no anchor and the insert falls back to the core's own choice.
  if (file::ui(e).drop_target) {
    anchor = std::pair{file::ui(e).drop_target->block, file::ui(e).drop_target->place};
  } else if (!c.selection().head.block && !c.document().blocks.empty()) {
    anchor = std::pair{c.document().blocks.front().id, uint8_t(core::DropPlace::Before)};
  } else if (c.selection().head.block && c.block(*c.selection().head.block)) {
    anchor = std::pair{*c.selection().head.block, uint8_t(core::DropPlace::After)};
  } else if (!c.document().blocks.empty()) {
    anchor = std::pair{c.document().blocks.back().id, uint8_t(core::DropPlace::After)};
  }
  file::ui(e).drop_target.reset();

  std::vector<model::Block> pictures;
  std::vector<std::filesystem::path> others;
  std::optional<std::string> failure;
  for (auto& p : paths) {
    // Pictures become image blocks right here, while other files go through the background import.
    if (!is_picture_name(p)) {
      others.push_back(std::move(p));
      continue;
    }
    auto block = image::image_block_from_file(p);
    // Overwrites an earlier failure, so several bad pictures give one toast with the last reason.
    if (block) pictures.push_back(std::move(*block));
    else failure = block.error();
  }
  if (failure) error_toast(e, *failure, cx);
  if (!others.empty()) {
    std::optional<std::pair<BlockId, uint8_t>> at = anchor;
    // The other files follow the last picture: dropping a.png, b.pdf and c.png gives a, c, b. The
    // id is usable although the picture is not in the document yet, because the import looks the
    // block up only after its background job is done, by which time the pictures have been
    // inserted below.
    if (!pictures.empty()) at = std::pair{pictures.back().id, uint8_t(core::DropPlace::After)};
    import_files(e, std::move(others), at, window, cx);
  }
  if (pictures.empty()) {
    // Nothing has been inserted yet, but the drop line was cleared above and has to disappear from
    // the page.
    cx.notify();
    return;
  }
  const BlockId last = pictures.back().id;
  // The anchor can name a block that has since been removed, so it is checked before use.
  if (anchor && c.block(anchor->first)) c.insert_blocks_at(std::move(pictures), anchor->first, core::DropPlace(anchor->second));
  else c.insert_blocks(std::move(pictures));
  c.clear_block_sel();
  c.clear_cell_sel();
  c.collapse(core::Pos{last, 0});
  window.focus(e.focus_handle());
  e.changed(window, cx);
}

std::optional<gui::AnyElement> file_toolbar(Editor& e, gui::Window& window, EditorCx& cx) {
  const core::Core& c = e.engine();
  // The toolbar belongs to a bare caret on a file block in the focused editor; a range, block or
  // cell selection hides it, and so does a caret in the title.
  if (!e.focused(window) || c.selection().block_sel || c.selection().cell_sel || c.selection().anchor != c.selection().head || !c.selection().head.block) return std::nullopt;
  if (e.reading() || e.menus().menu() || e.menus().slash() || e.interaction().selecting || drag::ui(e)) return std::nullopt;
  const BlockId id = *c.selection().head.block;
  const model::FileBlock* f = file_of(e, id);
  if (!f) return std::nullopt;
  std::optional<gui::Bounds> card = overlays::ask(e, overlays::Probe::file_card(id));
  std::optional<gui::Bounds> vp = e.geometry().list.viewport_bounds();
  if (!card || !vp) return std::nullopt;
  // The card must overlap the viewport on both axes. The comparisons are strict, so a card that
  // merely touches an edge counts as scrolled out.
  if (!(card->left() < vp->right() && card->right() > vp->left() && card->top() < vp->bottom() &&
        card->bottom() > vp->top()))
    return std::nullopt;

  const std::optional<FileKind> preview = preview_of(f->name);
  // Audio has a preview view but gets no full-screen button.
  const bool full = preview && *preview != FileKind::Audio;
  // A kind without a preview is treated as a card whatever view the block stores, so a .zip always
  // marks the card button as active.
  const model::FileView active = preview ? f->view : model::FileView::Card;
  // A copy for the full-screen handler, which runs later, when the pointer into the document may
  // no longer be valid.
  const model::FileBlock record = *f;
  gui::WeakEntity<Editor> weak = cx.weak();
  auto button = [weak](const char* bid, const char* icon, std::string_view tip, bool on,
                       std::function<void(Editor&, gui::Window&, EditorCx&)> act) {
    return tool_button(weak, bid, icon, tip, on, std::move(act));
  };
  auto set_view = [id](model::FileView v) {
    return [id, v](Editor& ed, gui::Window& w, EditorCx& cc) {
      ed.edit().set_file_view(id, v);
      ed.changed(w, cc);
    };
  };
  gui::Div row = editor_ui::popover().id("file-toolbar").h(px(40)).px_(8).flex().flex_row().items_center().gap(8);
  int optional_buttons = 0;
  if (full) {
    ++optional_buttons;
    row = std::move(row).child(button("ftb-full", "maximize", "全屏", false, [record](Editor& ed, gui::Window&, EditorCx& cc) {
      open_file(ed, local_path(record), cc);
    }));
  }
  row = std::move(row).child(button("ftb-download", "download", "下载", false, [id](Editor& ed, gui::Window& w, EditorCx& cc) {
    if (const model::FileBlock* fb = file_of(ed, id)) download_file(ed, *fb, w, cc);
  }));
  row = std::move(row).child(gui::AnyElement(gui::div().w(px(1)).h(px(18)).flex_none().bg(editor_theme::Theme::line_divider())));
  row = std::move(row).child(button("ftb-text", "view-text", "文本视图", false, [id](Editor& ed, gui::Window& w, EditorCx& cc) {
    ed.edit().file_to_inline(id);
    ed.changed(w, cc);
  }));
  ++optional_buttons;
  row = std::move(row).child(
      button("ftb-card", "view-card", "卡片视图", active == model::FileView::Card, set_view(model::FileView::Card)));
  if (preview) {
    ++optional_buttons;
    row = std::move(row).child(button("ftb-preview", "view-preview", "预览视图", active == model::FileView::Preview,
                                      set_view(model::FileView::Preview)));
  }
  // The buttons stop their own presses; this catches those on the gaps and the divider, which
  // would otherwise reach the page and could move the caret that keeps the toolbar open.
  row = std::move(row).on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) {
    w.stop_propagation();
    w.prevent_default();
  });

  // Must match the buttons added above, as it is used for centring before the row is laid out.
  // Each button takes 32, and 83 is the same 19 of fixed width as in file_card plus the two
  // buttons that are always there, download and text. A PDF adds full screen, card and preview: 83
  // + 96 = 179. A .zip adds only card: 115.
  const float W = 83.f + 32.f * float(optional_buttons);
  float x = card->left() + card->size.w / 2 - W / 2;
  // Keeps 8 px to the viewport's sides. The left limit is applied last, so it wins when the
  // viewport is narrower than the toolbar. With a viewport from 0 to 800 and a width of 179, a
  // card centred at 800 asks for 710.5 and gets 613.
  x = std::max(std::min(x, vp->right() - W - 8), vp->left() + 8);
  // The row is 40 high, so this leaves 10 px between it and the card. When that would pass the
  // viewport's top, it goes 8 px below the card instead.
  float y = card->top() - 50;
  if (y < vp->top()) y = card->bottom() + 8;
  return overlays::at(gui::Corner::TopLeft, overlays::local(e, {x, y}), gui::AnyElement(std::move(row)));
}

// The popover for a file shown as an inline chip, placed by the chip's bounds; nothing is returned
// while those are unknown. The hooks let the owner follow hovering and close the card, and any of
// them may be empty.
std::optional<gui::AnyElement> file_card(Editor& e, BlockId block, size_t offset, const model::FileBlock& file,
                                         ChipCardHooks hooks, gui::Window&, EditorCx& cx) {
  std::optional<gui::Bounds> chip = overlays::ask(e, overlays::Probe::object(block, offset));
  if (!chip) return std::nullopt;
  const bool previewable = preview_of(file.name).has_value();
  gui::WeakEntity<Editor> weak = cx.weak();
  auto button = [weak](const char* bid, const char* icon, std::string_view tip, bool on,
                       std::function<void(Editor&, gui::Window&, EditorCx&)> act) {
    return tool_button(weak, bid, icon, tip, on, std::move(act));
  };
  auto to_block = [block, offset, hooks](model::FileView v) {
    return [block, offset, hooks, v](Editor& ed, gui::Window& w, EditorCx& cc) {
      // When the core refuses the conversion, the card stays open and no change is reported.
      if (!ed.edit().inline_to_file(block, offset, v)) return;
      if (hooks.dismiss) hooks.dismiss(ed, cc);
      w.focus(ed.focus_handle());
      ed.changed(w, cc);
    };
  };
  // Dismissing the card comes before the download, so the handler needs its own copy of the record
  // and not a reference to the caller's.
  const model::FileBlock record = file;
  // It covers the page: its buttons must not hover the text or chips beneath.
  gui::Div row = editor_ui::popover().id("file-card-pop").occlude().h(px(40)).px_(8).flex().flex_row().items_center().gap(8);
  row = std::move(row).child(button("fcard-download", "download", "下载", false,
                                    [record, hooks](Editor& ed, gui::Window& w, EditorCx& cc) {
                                      if (hooks.dismiss) hooks.dismiss(ed, cc);
                                      download_file(ed, record, w, cc);
                                    }));
  row = std::move(row).child(gui::AnyElement(gui::div().w(px(1)).h(px(18)).flex_none().bg(editor_theme::Theme::line_divider())));
  row = std::move(row).child(button("fcard-text", "view-text", "文本视图", true, {}));
  row = std::move(row).child(button("fcard-card", "view-card", "卡片视图", false, to_block(model::FileView::Card)));
  if (previewable)
    row = std::move(row).child(button("fcard-preview", "view-preview", "预览视图", false, to_block(model::FileView::Preview)));
  row = std::move(row)
            .on_hover([weak, hooks](bool in, gui::Window&, gui::App& app) {
              if (hooks.hovered) weak.update(app, [&](Editor& ed, EditorCx& cc) { hooks.hovered(ed, in, cc); });
            })
            .on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) {
              w.stop_propagation();
              w.prevent_default();
            });
  // 32 for each button plus 19 of fixed width: three buttons give 115, and the preview button
  // makes it 147. Keep it in step with the buttons above, or the card sits off centre.
  const float W = 32.f * (previewable ? 4.f : 3.f) + 19.f;
  const float x = chip->left() + chip->size.w / 2 - W / 2;
  return overlays::at(gui::Corner::BottomLeft, overlays::local(e, {x, chip->top() - 4}), gui::AnyElement(std::move(row)));
}

void page_frame(Editor& e, gui::Window& window, EditorCx& cx) {
  // A drag that leaves the window or is cancelled brings no drop to clear the target, so a line
  // left over without an active drag is removed here.
  if (file::ui(e).drop_target && !window.has_active_drag()) file::ui(e).drop_target.reset();
  gui::WeakEntity<Editor> weak = cx.weak();
  // The rows queue thumbnails while the frame is laid out; the jobs start after it.
  cx.app().defer([weak](gui::App& app) {
    weak.update(app, [](Editor& ed, EditorCx& c) { start_thumbs(ed, c); });
  });
}

// Moves keep the drop target up to date and the drop then uses it, so both handlers have to sit on
// the same page element.
gui::Div accept_drops(gui::Div page, EditorCx& cx) {
  gui::WeakEntity<Editor> weak = cx.weak();
  return std::move(page)
      .on_drag_move<gui::ExternalPaths>([weak](const gui::DragMoveEvent<gui::ExternalPaths>& ev, gui::Window&, gui::App& app) {
        weak.update(app, [&](Editor& e, EditorCx& c) { file_drag_move(e, ev.position, ev.element_bounds, c); });
      })
      .on_drop<gui::ExternalPaths>([weak](const gui::ExternalPaths& paths, gui::Window& w, gui::App& app) {
        weak.update(app, [&](Editor& e, EditorCx& c) { drop_files(e, paths.paths, w, c); });
      });
}

std::vector<gui::AnyElement> file_layers(Editor& e, gui::Window&, EditorCx&) {
  std::vector<gui::AnyElement> out;
  if (!file::ui(e).drop_target) return out;
  // The target's line is in the same coordinates as the drag position; subtracting the editor's
  // origin makes it relative to the page layer. Its width is used, but the height is fixed at 2.
  const gui::Bounds line = file::ui(e).drop_target->line;
  const gui::Point origin = *e.geometry().origin;
  out.push_back(gui::AnyElement(gui::div()
                                    .id("file-drop-line")
                                    .absolute()
                                    .left(px(line.left() - origin.x))
                                    .top(px(line.top() - origin.y))
                                    .w(px(line.size.w))
                                    .h(px(2))
                                    .rounded(1)
                                    .bg(editor_theme::Theme::primary())));
  return out;
}

// The state shared by the functions here (players, mute, thumbnails, the queue and the drop
// target) is kept in a slot of the editor, so each editor has its own.
FileUi& ui(view::Editor& e) { return e.slot<FileUi>(); }
const FileUi& ui(const view::Editor& e) { return e.slot<FileUi>(); }

}  // namespace editor::file
